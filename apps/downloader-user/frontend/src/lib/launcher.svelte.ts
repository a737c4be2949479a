// The page's state and everything it does with the back end: start-up,
// refresh, the card actions, the dialogs and the two events. Components read
// the fields (reactive) and call the methods; nothing here touches the DOM.
// Single-threaded like the page; several back-end calls may be in flight, and
// a later answer overwrites an earlier one.
//
// The error line: every user action clears it first, and every failed call
// the user caused shows there, including the refresh that follows a
// successful action. After a failed call the follow-up refresh is quiet, so
// the call's own text stays; refreshes started by progress events are quiet.

import type { Backend } from "./backend";
import type { JobState, LauncherApp } from "./types";
import type { RootStorage } from "./storage";
import type { ActionState } from "./rules";
import { errorText, isInProgress, isInstalled } from "./rules";
import type { Transfer } from "./rate";
import { addSample, estimate, rateText } from "./rate";

/** What the page's runtime reports back: a click on an open-address element and its failure. */
export interface RuntimeHooks {
  onOpen: () => void;
  onError: (err: unknown) => void;
}

export interface LauncherOptions {
  /** Activates the page's declarative markings; returns the function that stops it. */
  startRuntime?: (hooks: RuntimeHooks) => () => void;
  /** Milliseconds of a steady clock; performance.now() by default. */
  now?: () => number;
}

/** How often the speed is looked at again while a download runs without reports. */
const RATE_TICK_MS = 1000;

export class LauncherPage {
  errorText = $state("");
  cards = $state<LauncherApp[]>([]);
  installRoot = $state("");
  version = $state("1.1.1");
  busyId = $state("");
  uninstallTarget = $state<LauncherApp | null>(null);
  uninstalling = $state(false);
  upgradeTarget = $state<LauncherApp | null>(null);
  upgrading = $state(false);
  loading = $state(true);
  closeDialogOpen = $state(false);
  /** Recent received counts of each card that is downloading, for its speed. */
  transfers = $state.raw<Record<string, Transfer>>({});
  /** The clock as of the last report or tick; the speed texts are read at this time. */
  now = $state(0);

  private stops: Array<() => void> = [];
  private ticker: ReturnType<typeof setInterval> | null = null;
  private readonly clock: () => number;

  constructor(
    private backend: Backend,
    private storage: RootStorage,
    private opts: LauncherOptions = {},
  ) {
    this.clock = opts.now ?? (() => performance.now());
  }

  /** The state that the card rules read. */
  get actionState(): ActionState {
    return {
      busyId: this.busyId,
      actionDialogOpen: this.uninstallTarget !== null || this.upgradeTarget !== null,
      uninstalling: this.uninstalling,
      upgrading: this.upgrading,
      upgradeDialogOpen: this.upgradeTarget !== null,
    };
  }

  private fail(err: unknown): void {
    this.errorText = errorText(err);
  }

  /**
   * Runs once when the page is shown. The events are subscribed first, so a
   * close request or progress reaches the page even while the first listing
   * is slow or has failed.
   */
  async start(): Promise<void> {
    try {
      this.stops.push(this.backend.on("dl:progress", (p) => this.onProgress(p)));
      this.stops.push(this.backend.on("app:close-request", () => this.openCloseDialog()));
      if (this.opts.startRuntime) {
        this.stops.push(this.opts.startRuntime({ onOpen: () => this.openingAddress(), onError: (err) => this.fail(err) }));
      }

      const saved = this.storage.read().trim();
      if (saved !== "") {
        try {
          await this.backend.call("SetInstallRoot", saved);
        } catch {
          // The launcher falls back to its own remembered or default root.
        }
      }
      await this.refresh();
    } catch (err) {
      this.fail(err);
    } finally {
      this.loading = false;
    }
  }

  stop(): void {
    for (const stop of this.stops.splice(0)) stop();
    this.transfers = {};
    this.updateTicker();
  }

  /** "2.3 MB/s · 剩余 12 秒" for a card that is downloading, "" when nothing sound is known. */
  rateText(id: string): string {
    return rateText(estimate(this.transfers[id] ?? null, this.now));
  }

  private track(id: string, p: Partial<JobState>, status: string): void {
    const t = this.clock();
    const { [id]: prev, ...others } = this.transfers;
    if (status === "downloading" && typeof p.received === "number" && typeof p.total === "number") {
      this.transfers = { ...others, [id]: addSample(prev ?? null, t, p.received, p.total) };
    } else if (prev) {
      this.transfers = others;
    }
    this.now = t;
    this.updateTicker();
  }

  // Runs only while some card downloads, so a stalled transfer's speed decays.
  private updateTicker(): void {
    const active = Object.keys(this.transfers).length > 0;
    if (active && !this.ticker) {
      this.ticker = setInterval(() => (this.now = this.clock()), RATE_TICK_MS);
    } else if (!active && this.ticker) {
      clearInterval(this.ticker);
      this.ticker = null;
    }
  }

  /** Reloads the cards, then the install root and version; a listing failure is thrown. */
  async refresh(): Promise<void> {
    const list = await this.backend.call<unknown>("ListLauncherApps");
    this.cards = Array.isArray(list) ? (list as LauncherApp[]) : [];
    try {
      const info = (await this.backend.call<Record<string, unknown> | null>("AppInfo")) ?? {};
      const root = typeof info.install_root === "string" ? info.install_root : "";
      this.installRoot = root;
      if (root !== "") this.storage.write(root);
      if (typeof info.version === "string") this.version = info.version;
    } catch {
      // The cards are what matters; the root and version keep their last values.
    }
  }

  private async refreshQuietly(): Promise<void> {
    try {
      await this.refresh();
    } catch {
      // Best effort after an event or a failure already shown.
    }
  }

  /** The "刷新" button. */
  async refreshClicked(): Promise<void> {
    this.errorText = "";
    if (this.busyId !== "") return;
    try {
      await this.refresh();
    } catch (err) {
      this.fail(err);
    }
  }

  /** The "选择" button. */
  async chooseRoot(): Promise<void> {
    this.errorText = "";
    if (this.busyId !== "") return;
    try {
      const answer = await this.backend.call<unknown>("SelectInstallDirectory", this.installRoot || "");
      const root = typeof answer === "string" ? answer : "";
      if (root === "") return;
      this.installRoot = root;
      this.storage.write(root);
      await this.refresh();
    } catch (err) {
      this.fail(err);
    }
  }

  private anyDialogOpen(): boolean {
    return this.uninstallTarget !== null || this.upgradeTarget !== null || this.closeDialogOpen;
  }

  /** The card's main button: open an installed product, else install it. */
  async mainClicked(card: LauncherApp): Promise<void> {
    this.errorText = "";
    if (this.anyDialogOpen() || this.busyId !== "") return;
    if (isInProgress(card)) return;
    if (!isInstalled(card) && !card.available) return;

    const wasInstalled = isInstalled(card);
    this.busyId = card.id;
    try {
      await this.backend.call("InstallAndOpen", card.id);
    } catch (err) {
      this.busyId = "";
      this.fail(err);
      await this.refreshQuietly();
      return;
    }
    if (wasInstalled) {
      this.busyId = "";
      try {
        await this.refresh();
      } catch (err) {
        this.fail(err);
      }
    }
    // Otherwise the card stays busy until its job reports "installed" or "error".
  }

  openUninstall(card: LauncherApp): void {
    this.errorText = "";
    this.upgradeTarget = null;
    this.uninstallTarget = card;
  }

  cancelUninstall(): void {
    this.errorText = "";
    if (this.uninstalling) return;
    this.uninstallTarget = null;
  }

  async confirmUninstall(): Promise<void> {
    const card = this.uninstallTarget;
    if (!card || this.uninstalling) return;
    this.errorText = "";
    this.uninstalling = true;
    this.busyId = card.id;
    let failed = false;
    try {
      await this.backend.call("UninstallProduct", card.id);
      this.uninstallTarget = null;
    } catch (err) {
      failed = true;
      this.fail(err);
    }
    try {
      await this.refresh();
    } catch (err) {
      if (!failed) this.fail(err);
    } finally {
      this.uninstalling = false;
      this.busyId = "";
    }
  }

  openUpgrade(card: LauncherApp): void {
    this.errorText = "";
    this.uninstallTarget = null;
    this.upgradeTarget = card;
  }

  cancelUpgrade(): void {
    this.errorText = "";
    if (this.upgrading) return;
    this.upgradeTarget = null;
  }

  async confirmUpgrade(): Promise<void> {
    const card = this.upgradeTarget;
    if (!card || this.upgrading) return;
    this.errorText = "";
    this.upgrading = true;
    this.busyId = card.id;
    try {
      await this.backend.call("UpgradeProduct", card.id);
      this.upgradeTarget = null;
      // The card stays busy until its job reports "installed" or "error".
    } catch (err) {
      this.busyId = "";
      this.fail(err);
      await this.refreshQuietly();
    } finally {
      this.upgrading = false;
    }
  }

  /** "dl:progress": one job changed. */
  onProgress(payload: unknown): void {
    if (!payload || typeof payload !== "object") return;
    const p = payload as Partial<JobState>;
    const id = typeof p.component_id === "string" ? p.component_id : "";
    if (id === "") return;
    const index = this.cards.findIndex((c) => c.id === id);
    if (index < 0) return;

    const status = typeof p.status === "string" ? p.status : "";
    const message = typeof p.message === "string" ? p.message : "";
    const copy: LauncherApp = {
      ...this.cards[index],
      status,
      percent: typeof p.percent === "number" ? p.percent : 0,
      message,
    };
    if (status === "installed") copy.installed = true;
    this.track(id, p, status);
    const settled = status === "installed" || status === "error";
    if (settled && this.busyId === id) this.busyId = "";
    this.cards[index] = copy;
    if (status === "error") this.errorText = message || "操作失败";
    if (settled) void this.refreshQuietly();
  }

  /** The title bar's close button and the system's close request (both the user's doing). */
  openCloseDialog(): void {
    if (this.closeDialogOpen) return; // a second request changes nothing
    this.errorText = "";
    this.uninstallTarget = null;
    this.upgradeTarget = null;
    this.closeDialogOpen = true;
  }

  cancelClose(): void {
    this.errorText = "";
    this.closeDialogOpen = false;
  }

  async hideToTray(): Promise<void> {
    this.errorText = "";
    this.closeDialogOpen = false;
    try {
      await this.backend.call("HideToTray");
    } catch (err) {
      this.fail(err);
    }
  }

  async quit(): Promise<void> {
    this.errorText = "";
    this.closeDialogOpen = false;
    try {
      await this.backend.call("QuitApp");
    } catch (err) {
      this.fail(err);
    }
  }

  async minimize(): Promise<void> {
    this.errorText = "";
    try {
      await this.backend.call("MinimizeWindow");
    } catch {
      // Nothing useful to tell: the window just stays as it is.
    }
  }

  /** A click on the site link, just before the shell is asked to open it. */
  openingAddress(): void {
    this.errorText = "";
  }
}
