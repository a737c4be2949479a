// The page's display rules: pure functions of a product row and the page's
// busy and dialog state. The components only render what these decide, so the
// rules can be checked without a browser.

import type { LauncherApp } from "./types";

export const colors = {
  brand: "#0B7DDA",
  danger: "#DC2626",
  muted: "#6B7280",
  orange: "#C2410C",
  green: "#059669",
  teal: "#0D9488",
  grey: "#94A3B8",
} as const;

const progressStatuses = new Set(["downloading", "verifying", "installing", "pending"]);

/** A card whose job is still moving: its actions wait until it settles. */
export function isInProgress(app: Pick<LauncherApp, "status">): boolean {
  return progressStatuses.has(app.status);
}

export function isInstalled(app: Pick<LauncherApp, "installed" | "status">): boolean {
  return app.installed === true || app.status === "installed";
}

/** The text of a failed call, whatever shape the failure has. */
export function errorText(err: unknown): string {
  if (typeof err === "string") return err !== "" ? err : "未知错误";
  if (err === null || err === undefined) return "未知错误";
  if (typeof err === "object" && "message" in err) {
    const message = (err as { message: unknown }).message;
    if (typeof message === "string" && message !== "") return message;
  }
  // An Error without a message only names its class ("Error"): the transports
  // turn a failure that carried nothing into one, so it reads as nothing.
  if (err instanceof Error) return "未知错误";
  const text = String(err);
  return text !== "" ? text : "未知错误";
}

/** "v1.2", or the local and latest versions when an update waits. */
export function versionText(app: Pick<LauncherApp, "version" | "local_version" | "update_available">): string {
  if (app.local_version && app.update_available) {
    return ` 本地 v${app.local_version} → 最新 v${app.version || "—"}`;
  }
  return app.version ? `v${app.version}` : "";
}

export function sizeText(size: unknown): string {
  if (typeof size !== "number" || !Number.isFinite(size) || size <= 0) return "";
  if (size < 1024) return `${size} B`;
  if (size < 1024 * 1024) return `${(size / 1024).toFixed(1)} KB`;
  if (size < 1024 * 1024 * 1024) return `${(size / 1024 / 1024).toFixed(1)} MB`;
  return `${(size / (1024 * 1024 * 1024)).toFixed(2)} GB`;
}

export interface StatusLabel {
  text: string;
  color: string;
}

export function statusLabel(app: Pick<LauncherApp, "status" | "installed" | "update_available" | "available">): StatusLabel {
  switch (app.status) {
    case "downloading":
    case "verifying":
      return { text: "下载中", color: colors.brand };
    case "installing":
      return { text: "安装中", color: colors.brand };
    case "error":
      return { text: "失败", color: colors.danger };
    case "pending":
      return { text: "排队中", color: colors.brand };
  }
  if (isInstalled(app) && app.update_available) return { text: "有新版本", color: colors.orange };
  if (isInstalled(app)) return { text: "已安装", color: colors.green };
  if (app.available) return { text: "未安装", color: colors.muted };
  return { text: "暂不可用", color: colors.muted };
}

/** The line above the progress bar, from the job's status and message. */
export function progressHint(status: string, message: unknown): string {
  const m = typeof message === "string" ? message.trim() : "";
  switch (status) {
    case "pending":
      return "排队中，即将开始下载…";
    case "verifying":
      return m || "正在校验安装包…";
    case "installing":
      if (m.includes("开发者镜像")) return m;
      if (m.includes("解压")) return "正在解压安装：" + m;
      return m || "正在安装到本地目录…";
    case "downloading":
      if (m.includes("开发者镜像") || (m !== "" && m !== "下载中")) return m;
      return "正在下载安装包…";
  }
  return m;
}

/** Whole percent for display: the integer part, clamped to 0..100. */
export function percentOf(percent: unknown): number {
  if (typeof percent !== "number" || Number.isNaN(percent)) return 0;
  return Math.min(100, Math.max(0, Math.trunc(percent)));
}

/** Bar width in percent: a started job always shows a sliver. */
export function barWidth(percent: unknown): number {
  return Math.max(2, percentOf(percent));
}

export function barColor(status: string): string {
  if (status === "installing" || status === "verifying") return colors.teal;
  if (status === "pending") return colors.grey;
  return colors.brand;
}

/** What the page knows beyond the card itself when it decides a card's actions. */
export interface ActionState {
  busyId: string;
  /** An uninstall or upgrade dialog is open. */
  actionDialogOpen: boolean;
  uninstalling: boolean;
  upgrading: boolean;
  upgradeDialogOpen: boolean;
}

export type ButtonIcon = "spinner" | "folder" | "external" | "download" | "none";

export interface MainButton {
  label: string;
  icon: ButtonIcon;
  /** Green for an installed product at rest, brand blue otherwise. */
  green: boolean;
  allowed: boolean;
  enabled: boolean;
}

function otherBusy(app: Pick<LauncherApp, "id">, busyId: string): boolean {
  return busyId !== "" && busyId !== app.id;
}

export function mainButton(app: LauncherApp, st: ActionState): MainButton {
  const busy = st.busyId !== "" && st.busyId === app.id;
  const moving = isInProgress(app);
  const installed = isInstalled(app);

  let label: string;
  let icon: ButtonIcon;
  if (busy) {
    label = "处理中…";
    icon = "spinner";
  } else if (moving) {
    label = "进行中…";
    icon = "spinner";
  } else if (installed) {
    const folder = app.open_mode === "folder";
    label = folder ? "打开目录" : "打开";
    icon = folder ? "folder" : "external";
  } else if (app.available) {
    label = "一键安装";
    icon = "download";
  } else {
    label = "不可用";
    icon = "none";
  }

  const allowed = otherBusy(app, st.busyId) || moving ? false : installed ? true : app.available === true;
  // The card whose call is in flight takes no second click: a second
  // InstallAndOpen would be refused while the first run starts, and that
  // refusal would clear the busy mark of the install that is still running.
  const enabled = allowed && !st.actionDialogOpen && !busy;
  return { label, icon, green: installed && !busy && !moving, allowed, enabled };
}

export function showUninstall(app: LauncherApp, st: ActionState): boolean {
  return (
    !otherBusy(app, st.busyId) &&
    !st.uninstalling &&
    !st.upgrading &&
    !st.upgradeDialogOpen &&
    !isInProgress(app) &&
    isInstalled(app)
  );
}

export function showUpgrade(app: LauncherApp, st: ActionState): boolean {
  return (
    !otherBusy(app, st.busyId) &&
    !st.actionDialogOpen &&
    !st.upgrading &&
    !isInProgress(app) &&
    isInstalled(app) &&
    app.update_available === true &&
    app.available === true
  );
}

export function upgradeEnabled(app: LauncherApp, st: ActionState): boolean {
  return !st.actionDialogOpen && st.busyId !== app.id;
}

export function uninstallBody(title: string): string {
  return ` 将删除「${title}」的安装目录。确定卸载吗？ `;
}

export function upgradeBody(app: Pick<LauncherApp, "title" | "local_version" | "version">): string {
  return (
    ` 将「${app.title}」从 v${app.local_version || "未知"} 升级到 v${app.version || "最新"}。` +
    " 会覆盖安装包内的文件，配置等本地数据会尽量保留。确定升级吗？ "
  );
}

export const closeBody = " 要退出程序，还是最小化到系统托盘继续在后台运行？ ";
