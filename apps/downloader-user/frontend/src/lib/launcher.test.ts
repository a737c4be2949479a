import { describe, expect, it, vi } from "vitest";
import { LauncherPage } from "./launcher.svelte";
import type { RootStorage } from "./storage";
import { app, deferred, FakeBackend } from "./testdata";

function memoryStorage(initial = ""): RootStorage & { value: string; writes: string[] } {
  const s = {
    value: initial,
    writes: [] as string[],
    read: () => s.value,
    write: (root: string) => {
      const v = root.trim();
      if (v === "") return;
      s.writes.push(v);
      s.value = v;
    },
  };
  return s;
}

const five = () => [
  app({ id: "ios_center", title: "iOS群控 USB版本", available: true }),
  app({ id: "corvyn_run", title: "CorvynRun", available: true }),
  app({ id: "harmony_center", title: "鸿蒙群控", available: true }),
  app({ id: "android_center", title: "安卓群控", installed: true, status: "installed", available: true }),
  app({ id: "vc_lib_zip", title: "VC 类库", available: false }),
];

function setup(answers: Record<string, unknown> = {}, saved = "") {
  const backend = new FakeBackend({
    ListLauncherApps: () => five(),
    AppInfo: { version: "1.1.1", install_root: "D:\\Tarvex" },
    ...answers,
  });
  const storage = memoryStorage(saved);
  const page = new LauncherPage(backend, storage);
  return { backend, storage, page };
}

async function started(answers: Record<string, unknown> = {}, saved = "") {
  const s = setup(answers, saved);
  await s.page.start();
  s.backend.calls = [];
  return s;
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("start-up", () => {
  it("restores the saved root, lists the products and learns root and version", async () => {
    const { backend, storage, page } = setup({ AppInfo: { version: "2.0.0", install_root: "E:\\Apps" } }, " E:\\Saved ");
    expect(page.loading).toBe(true);
    await page.start();
    expect(backend.names()).toEqual(["SetInstallRoot", "ListLauncherApps", "AppInfo"]);
    expect(backend.calls[0].args).toEqual(["E:\\Saved"]);
    expect(page.cards.map((c) => c.id)).toEqual(["ios_center", "corvyn_run", "harmony_center", "android_center", "vc_lib_zip"]);
    expect(page.installRoot).toBe("E:\\Apps");
    expect(page.version).toBe("2.0.0");
    expect(storage.value).toBe("E:\\Apps");
    expect(page.loading).toBe(false);
    expect(page.errorText).toBe("");
  });

  it("without a saved root calls no SetInstallRoot and ignores its refusal otherwise", async () => {
    const none = setup();
    await none.page.start();
    expect(none.backend.names()).not.toContain("SetInstallRoot");

    const refused = setup({ SetInstallRoot: () => { throw new Error("安装目录不能包含空格"); } }, "D:\\My Apps");
    await refused.page.start();
    expect(refused.page.errorText).toBe("");
    expect(refused.page.cards).toHaveLength(5);
  });

  it("shows a failed first listing but still receives events", async () => {
    const { backend, page } = setup({ ListLauncherApps: () => { throw new Error("加载产品清单失败：boom"); } });
    await page.start();
    expect(page.errorText).toBe("加载产品清单失败：boom");
    expect(page.loading).toBe(false);
    expect(page.cards).toEqual([]);
    backend.emit("app:close-request", "close");
    expect(page.closeDialogOpen).toBe(true);
  });

  it("keeps defaults when AppInfo fails, and an empty root is never stored", async () => {
    const failing = setup({ AppInfo: () => { throw new Error("x"); } });
    await failing.page.start();
    expect(failing.page.errorText).toBe("");
    expect(failing.page.version).toBe("1.1.1");
    expect(failing.page.installRoot).toBe("");

    const empty = setup({ AppInfo: { install_root: "" } }, "");
    await empty.page.start();
    expect(empty.storage.writes).toEqual([]);
    expect(empty.page.version).toBe("1.1.1");
  });

  it("treats a listing that is not a list as no cards", async () => {
    const { page } = setup({ ListLauncherApps: null });
    await page.start();
    expect(page.cards).toEqual([]);
  });

  it("stops listening when torn down", async () => {
    const stopRuntime = vi.fn();
    const backend = new FakeBackend({ ListLauncherApps: [] });
    const page = new LauncherPage(backend, memoryStorage(), { startRuntime: () => stopRuntime });
    await page.start();
    expect(backend.listenerCount("dl:progress")).toBe(1);
    expect(backend.listenerCount("app:close-request")).toBe(1);
    page.stop();
    expect(backend.listenerCount("dl:progress")).toBe(0);
    expect(backend.listenerCount("app:close-request")).toBe(0);
    expect(stopRuntime).toHaveBeenCalledOnce();
  });
});

describe("progress events", () => {
  it("ignores missing payloads, empty ids and ids without a card", async () => {
    const { backend, page } = await started();
    const before = JSON.stringify(page.cards);
    for (const p of [null, undefined, "close", { component_id: "" , status: "error" }, { component_id: "ios_dev_image", status: "error", message: "x" }]) {
      page.onProgress(p);
    }
    expect(JSON.stringify(page.cards)).toBe(before);
    expect(page.errorText).toBe("");
    expect(backend.calls).toEqual([]);
  });

  it("replaces the card in place with the event's status, percent and message", async () => {
    const { backend, page } = await started();
    page.onProgress({ component_id: "corvyn_run", status: "downloading", percent: 42.5, message: "下载中", name: "ignored" });
    expect(page.cards[1]).toMatchObject({ id: "corvyn_run", status: "downloading", percent: 42.5, message: "下载中", title: "CorvynRun", installed: false });
    expect(page.cards.map((c) => c.id)[1]).toBe("corvyn_run");
    expect(backend.calls).toEqual([]);
  });

  it("an installed event for the busy card clears busy, marks it installed and refreshes", async () => {
    const { backend, page } = await started({ ListLauncherApps: () => five() });
    page.busyId = "corvyn_run";
    backend.answers.ListLauncherApps = () => five().map((c) => (c.id === "corvyn_run" ? { ...c, installed: true, status: "installed" } : c));
    page.onProgress({ component_id: "corvyn_run", status: "installed", percent: 100, message: "已安装" });
    expect(page.busyId).toBe("");
    expect(page.cards[1].installed).toBe(true);
    await flush();
    expect(backend.names()).toEqual(["ListLauncherApps", "AppInfo"]);
  });

  it("an error event clears busy and shows its message, or 操作失败 without one", async () => {
    const { page } = await started();
    page.busyId = "corvyn_run";
    page.onProgress({ component_id: "corvyn_run", status: "error", percent: 10, message: "md5 mismatch: got a want b" });
    expect(page.busyId).toBe("");
    expect(page.errorText).toBe("md5 mismatch: got a want b");
    page.onProgress({ component_id: "ios_center", status: "error", percent: 0, message: "" });
    expect(page.errorText).toBe("操作失败");
  });

  it("a settling event of another card leaves the busy id alone", async () => {
    const { page } = await started();
    page.busyId = "ios_center";
    page.onProgress({ component_id: "corvyn_run", status: "installed", percent: 100, message: "" });
    expect(page.busyId).toBe("ios_center");
  });

  it("a refresh failing after an event is not shown", async () => {
    const { backend, page } = await started();
    backend.answers.ListLauncherApps = () => { throw new Error("offline"); };
    page.onProgress({ component_id: "corvyn_run", status: "installed", percent: 100, message: "" });
    await flush();
    expect(page.errorText).toBe("");
  });
});

describe("main button", () => {
  it("opening an installed product clears busy and refreshes", async () => {
    const open = deferred();
    const { backend, page } = await started({ InstallAndOpen: () => open.promise });
    const click = page.mainClicked(page.cards[3]);
    expect(page.busyId).toBe("android_center");
    open.resolve(null);
    await click;
    expect(page.busyId).toBe("");
    expect(backend.names()).toEqual(["InstallAndOpen", "ListLauncherApps", "AppInfo"]);
    expect(backend.calls[0].args).toEqual(["android_center"]);
  });

  it("an install keeps the card busy until its job settles", async () => {
    const { backend, page } = await started();
    await page.mainClicked(page.cards[0]);
    expect(page.busyId).toBe("ios_center");
    expect(backend.names()).toEqual(["InstallAndOpen"]);
    page.onProgress({ component_id: "ios_center", status: "installed", percent: 100, message: "已安装" });
    expect(page.busyId).toBe("");
  });

  it("a failed call clears busy, shows the text and refreshes", async () => {
    const { backend, page } = await started({ InstallAndOpen: () => { throw "该产品暂无下载地址"; } });
    page.errorText = "old";
    await page.mainClicked(page.cards[0]);
    expect(page.busyId).toBe("");
    expect(page.errorText).toBe("该产品暂无下载地址");
    expect(backend.names()).toEqual(["InstallAndOpen", "ListLauncherApps", "AppInfo"]);
  });

  it.each([
    ["unavailable card", (p: LauncherPage) => p.cards[4]],
    ["card in progress", (p: LauncherPage) => ({ ...p.cards[0], status: "downloading" })],
    ["another card busy", (p: LauncherPage) => { p.busyId = "corvyn_run"; return p.cards[0]; }],
    ["this card busy", (p: LauncherPage) => { p.busyId = "ios_center"; return p.cards[0]; }],
    ["uninstall dialog open", (p: LauncherPage) => { p.openUninstall(p.cards[3]); return p.cards[0]; }],
    ["close dialog open", (p: LauncherPage) => { p.openCloseDialog(); return p.cards[0]; }],
  ])("does nothing for a %s but clears the error", async (_name, prepare) => {
    const { backend, page } = await started();
    const card = prepare(page);
    page.errorText = "old";
    await page.mainClicked(card);
    expect(backend.calls).toEqual([]);
    expect(page.errorText).toBe("");
  });
});

describe("uninstall dialog", () => {
  it("confirm runs the call with busy state, then closes and refreshes", async () => {
    const call = deferred();
    const { backend, page } = await started({ UninstallProduct: () => call.promise });
    page.openUpgrade(page.cards[3]);
    page.openUninstall(page.cards[3]);
    expect(page.upgradeTarget).toBeNull();
    const confirm = page.confirmUninstall();
    expect(page.uninstalling).toBe(true);
    expect(page.busyId).toBe("android_center");
    page.cancelUninstall(); // the background click is ignored while the call runs
    expect(page.uninstallTarget).not.toBeNull();
    call.resolve(null);
    await confirm;
    expect(page.uninstallTarget).toBeNull();
    expect(page.uninstalling).toBe(false);
    expect(page.busyId).toBe("");
    expect(backend.names()).toEqual(["UninstallProduct", "ListLauncherApps", "AppInfo"]);
    expect(backend.calls[0].args).toEqual(["android_center"]);
  });

  it("a refusal stays open with the error shown", async () => {
    const { page } = await started({ UninstallProduct: () => { throw new Error("该软件正在下载/安装，请稍后再卸载"); } });
    page.openUninstall(page.cards[3]);
    await page.confirmUninstall();
    expect(page.uninstallTarget?.id).toBe("android_center");
    expect(page.errorText).toBe("该软件正在下载/安装，请稍后再卸载");
    expect(page.busyId).toBe("");
    expect(page.uninstalling).toBe(false);
  });

  it("cancel closes without a call", async () => {
    const { backend, page } = await started();
    page.openUninstall(page.cards[3]);
    page.cancelUninstall();
    expect(page.uninstallTarget).toBeNull();
    expect(backend.calls).toEqual([]);
  });
});

describe("upgrade dialog", () => {
  it("confirm closes the dialog and keeps busy until the job settles", async () => {
    const { backend, page } = await started();
    page.openUninstall(page.cards[3]);
    page.openUpgrade(page.cards[3]);
    expect(page.uninstallTarget).toBeNull();
    await page.confirmUpgrade();
    expect(backend.names()).toEqual(["UpgradeProduct"]);
    expect(page.upgradeTarget).toBeNull();
    expect(page.upgrading).toBe(false);
    expect(page.busyId).toBe("android_center");
  });

  it("a failure clears busy, shows the text, refreshes and stays open", async () => {
    const { backend, page } = await started({ UpgradeProduct: () => { throw new Error("不支持升级该产品：x"); } });
    page.openUpgrade(page.cards[3]);
    await page.confirmUpgrade();
    expect(page.upgradeTarget?.id).toBe("android_center");
    expect(page.busyId).toBe("");
    expect(page.errorText).toBe("不支持升级该产品：x");
    expect(backend.names()).toEqual(["UpgradeProduct", "ListLauncherApps", "AppInfo"]);
  });
});

describe("refresh and choose", () => {
  it("刷新 shows a failed listing and clears the old error first", async () => {
    const { backend, page } = await started();
    page.errorText = "old";
    backend.answers.ListLauncherApps = () => { throw new Error("加载产品清单失败：x"); };
    await page.refreshClicked();
    expect(page.errorText).toBe("加载产品清单失败：x");
    backend.answers.ListLauncherApps = () => five();
    await page.refreshClicked();
    expect(page.errorText).toBe("");
  });

  it("选择 adopts and stores the chosen root, then refreshes", async () => {
    const { backend, page, storage } = await started({ SelectInstallDirectory: "E:\\Games" });
    backend.answers.AppInfo = { install_root: "E:\\Games" };
    await page.chooseRoot();
    expect(backend.calls[0]).toEqual({ name: "SelectInstallDirectory", args: ["D:\\Tarvex"] });
    expect(page.installRoot).toBe("E:\\Games");
    expect(storage.value).toBe("E:\\Games");
    expect(backend.names()).toEqual(["SelectInstallDirectory", "ListLauncherApps", "AppInfo"]);
  });

  it("a cancelled dialog changes nothing", async () => {
    const { backend, page, storage } = await started({ SelectInstallDirectory: "" });
    const writes = storage.writes.length;
    await page.chooseRoot();
    expect(page.installRoot).toBe("D:\\Tarvex");
    expect(storage.writes.length).toBe(writes);
    expect(backend.names()).toEqual(["SelectInstallDirectory"]);
  });

  it("a refused folder shows its text; with no root the dialog starts from empty", async () => {
    const { backend, page } = await started({
      AppInfo: { install_root: "" },
      SelectInstallDirectory: () => { throw new Error("安装目录不能包含空格，请改用英文路径（如 D:\\Tarvex）"); },
    });
    await page.chooseRoot();
    expect(backend.calls[0].args).toEqual([""]);
    expect(page.errorText).toBe("安装目录不能包含空格，请改用英文路径（如 D:\\Tarvex）");
  });

  it("busy blocks both", async () => {
    const { backend, page } = await started();
    page.busyId = "ios_center";
    await page.chooseRoot();
    await page.refreshClicked();
    expect(backend.calls).toEqual([]);
  });
});

describe("close dialog", () => {
  it("replaces an open upgrade dialog and a second request changes nothing", async () => {
    const { page } = await started();
    page.openUpgrade(page.cards[3]);
    page.openCloseDialog();
    expect(page.upgradeTarget).toBeNull();
    expect(page.closeDialogOpen).toBe(true);
    page.openUninstall(page.cards[3]);
    page.uninstallTarget = null;
    page.errorText = "下载失败";
    page.openCloseDialog();
    expect(page.closeDialogOpen).toBe(true);
    expect(page.errorText).toBe("下载失败");
  });

  it.each([
    ["hideToTray", "HideToTray"],
    ["quit", "QuitApp"],
  ] as const)("%s closes the dialog, calls %s and shows its failure", async (method, op) => {
    const { backend, page } = await started({ [op]: () => { throw new Error("应用未就绪"); } });
    page.openCloseDialog();
    await page[method]();
    expect(page.closeDialogOpen).toBe(false);
    expect(backend.names()).toEqual([op]);
    expect(page.errorText).toBe("应用未就绪");
  });

  it("minimise ignores a failure", async () => {
    const { backend, page } = await started({ MinimizeWindow: () => { throw new Error("x"); } });
    await page.minimize();
    expect(backend.names()).toEqual(["MinimizeWindow"]);
    expect(page.errorText).toBe("");
  });
});

describe("the error line", () => {
  it.each([
    ["minimise", (p: LauncherPage) => p.minimize()],
    ["the close button", (p: LauncherPage) => p.openCloseDialog()],
    ["取消 in the close dialog", (p: LauncherPage) => { p.openCloseDialog(); p.errorText = "old"; p.cancelClose(); }],
    ["退到托盘", (p: LauncherPage) => { p.openCloseDialog(); p.errorText = "old"; return p.hideToTray(); }],
    ["关闭程序", (p: LauncherPage) => { p.openCloseDialog(); p.errorText = "old"; return p.quit(); }],
    ["the uninstall link", (p: LauncherPage) => p.openUninstall(p.cards[3])],
    ["cancelling the uninstall dialog", (p: LauncherPage) => { p.openUninstall(p.cards[3]); p.errorText = "old"; p.cancelUninstall(); }],
    ["the upgrade button", (p: LauncherPage) => p.openUpgrade(p.cards[3])],
    ["cancelling the upgrade dialog", (p: LauncherPage) => { p.openUpgrade(p.cards[3]); p.errorText = "old"; p.cancelUpgrade(); }],
    ["刷新", (p: LauncherPage) => p.refreshClicked()],
    ["选择", (p: LauncherPage) => p.chooseRoot()],
    ["the site link", (p: LauncherPage) => p.openingAddress()],
  ])("%s clears an old error", async (_name, act) => {
    const { page } = await started();
    page.errorText = "old";
    await act(page);
    expect(page.errorText).toBe("");
  });

  it("the close request from the system clears it too", async () => {
    const { backend, page } = await started();
    page.errorText = "old";
    backend.emit("app:close-request", "close");
    expect(page.closeDialogOpen).toBe(true);
    expect(page.errorText).toBe("");
  });

  it("a refresh failing after a successful uninstall is shown", async () => {
    const { backend, page } = await started();
    page.openUninstall(page.cards[3]);
    backend.answers.ListLauncherApps = () => { throw new Error("加载产品清单失败：offline"); };
    await page.confirmUninstall();
    expect(page.uninstallTarget).toBeNull();
    expect(page.errorText).toBe("加载产品清单失败：offline");
  });

  it("after a failed call, a failing follow-up refresh leaves the call's own text", async () => {
    const { backend, page } = await started({ InstallAndOpen: () => { throw new Error("该产品暂无下载地址"); } });
    backend.answers.ListLauncherApps = () => { throw new Error("offline"); };
    await page.mainClicked(page.cards[0]);
    expect(page.errorText).toBe("该产品暂无下载地址");
  });

  it("a failed open-address call of the site link is shown", async () => {
    const backend = new FakeBackend({ ListLauncherApps: [] });
    let hooks!: { onOpen: () => void; onError: (err: unknown) => void };
    const page = new LauncherPage(backend, memoryStorage(), {
      startRuntime: (h) => {
        hooks = h;
        return () => {};
      },
    });
    await page.start();
    page.errorText = "old";
    hooks.onOpen();
    expect(page.errorText).toBe("");
    hooks.onError(new Error("exec: xdg-open not found"));
    expect(page.errorText).toBe("exec: xdg-open not found");
  });
});

describe("download speed", () => {
  const MiB = 1024 * 1024;

  it("follows a card's reports, ticks while it runs and forgets it when the download ends", async () => {
    vi.useFakeTimers();
    try {
      let clock = 0;
      const backend = new FakeBackend({ ListLauncherApps: () => five() });
      const page = new LauncherPage(backend, memoryStorage(), { now: () => clock });
      await page.start();
      const report = (received: number, total: number, status = "downloading") =>
        page.onProgress({ component_id: "corvyn_run", status, percent: 0, message: "下载中", received, total });

      for (clock = 0; clock <= 800; clock += 200) report((clock / 1000) * MiB, 0);
      expect(page.rateText("corvyn_run")).toBe(""); // total unknown
      for (clock = 1000; clock <= 1800; clock += 200) report((clock / 1000) * MiB, 10 * MiB);
      expect(page.rateText("corvyn_run")).toBe(""); // this transfer began at 1.0 s
      for (clock = 2000; clock <= 3000; clock += 200) report((clock / 1000) * MiB, 10 * MiB);
      expect(page.rateText("corvyn_run")).toBe("1.0 MB/s · 剩余 7 秒");
      expect(page.rateText("ios_center")).toBe("");

      // No report for a while: the clock still moves and the speed decays.
      clock = 8000;
      vi.advanceTimersByTime(1000);
      expect(page.now).toBe(8000);
      expect(page.rateText("corvyn_run")).toBe("");

      report(9 * MiB, 10 * MiB, "verifying");
      expect(page.transfers).toEqual({});
      clock = 9000;
      vi.advanceTimersByTime(5000);
      expect(page.now).toBe(8000); // the ticker stopped with the last download
    } finally {
      vi.useRealTimers();
    }
  });
});
