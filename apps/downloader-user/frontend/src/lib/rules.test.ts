import { describe, expect, it } from "vitest";
import type { ActionState } from "./rules";
import {
  barColor,
  barWidth,
  errorText,
  mainButton,
  percentOf,
  progressHint,
  showUninstall,
  showUpgrade,
  sizeText,
  statusLabel,
  upgradeBody,
  upgradeEnabled,
  uninstallBody,
  versionText,
} from "./rules";
import { app } from "./testdata";

const idle: ActionState = {
  busyId: "",
  actionDialogOpen: false,
  uninstalling: false,
  upgrading: false,
  upgradeDialogOpen: false,
};

describe("sizeText", () => {
  it.each([
    [0, ""],
    [-5, ""],
    [Number.NaN, ""],
    ["1024", ""],
    [1, "1 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1048575, "1024.0 KB"],
    [1048576, "1.0 MB"],
    [125829120, "120.0 MB"],
    [1073741824, "1.00 GB"],
    [2040109465, "1.90 GB"],
  ])("%s -> %j", (size, want) => {
    expect(sizeText(size)).toBe(want);
  });
});

describe("percent and bar", () => {
  it.each([
    [99.9, 99, 99],
    [0, 0, 2],
    [1.5, 1, 2],
    [2.7, 2, 2],
    [100, 100, 100],
    [150, 100, 100],
    [-3, 0, 2],
    [Number.NaN, 0, 2],
    [undefined, 0, 2],
    ["50", 0, 2],
  ])("percent %s shows %s%%, bar %s%% wide", (percent, shown, width) => {
    expect(percentOf(percent)).toBe(shown);
    expect(barWidth(percent)).toBe(width);
  });

  it.each([
    ["downloading", "#0B7DDA"],
    ["installing", "#0D9488"],
    ["verifying", "#0D9488"],
    ["pending", "#94A3B8"],
  ])("bar colour for %s", (status, color) => {
    expect(barColor(status)).toBe(color);
  });
});

describe("statusLabel", () => {
  it.each([
    [{ status: "downloading" }, "下载中", "#0B7DDA"],
    [{ status: "verifying" }, "下载中", "#0B7DDA"],
    [{ status: "installing", installed: true }, "安装中", "#0B7DDA"],
    [{ status: "error", installed: true }, "失败", "#DC2626"],
    [{ status: "pending" }, "排队中", "#0B7DDA"],
    [{ status: "installed", update_available: true }, "有新版本", "#C2410C"],
    [{ status: "idle", installed: true, update_available: true }, "有新版本", "#C2410C"],
    [{ status: "installed" }, "已安装", "#059669"],
    [{ status: "done", installed: true }, "已安装", "#059669"],
    [{ status: "idle", available: true }, "未安装", "#6B7280"],
    [{ status: "", available: true }, "未安装", "#6B7280"],
    [{ status: "paused", available: true }, "未安装", "#6B7280"],
    [{ status: "idle", available: false }, "暂不可用", "#6B7280"],
  ])("%j -> %s", (fields, text, color) => {
    expect(statusLabel(app(fields))).toEqual({ text, color });
  });
});

describe("progressHint", () => {
  it.each([
    ["pending", "重试", "排队中，即将开始下载…"],
    ["verifying", "", "正在校验安装包…"],
    ["verifying", "  校验中 ", "校验中"],
    ["installing", "", "正在安装到本地目录…"],
    ["installing", "   ", "正在安装到本地目录…"],
    ["installing", "开发者镜像：解压 a.zip", "开发者镜像：解压 a.zip"],
    ["installing", "解压 a.zip 50%", "正在解压安装：解压 a.zip 50%"],
    ["installing", "已安装", "已安装"],
    ["downloading", "下载中", "正在下载安装包…"],
    ["downloading", "", "正在下载安装包…"],
    ["downloading", " 下载中 ", "正在下载安装包…"],
    ["downloading", "生成演示包", "生成演示包"],
    ["downloading", "开发者镜像：下载中", "开发者镜像：下载中"],
    ["downloading", "重试 2/5：timeout", "重试 2/5：timeout"],
  ])("%s %j -> %s", (status, message, want) => {
    expect(progressHint(status, message)).toBe(want);
  });
});

describe("versionText", () => {
  it.each([
    [{ version: "2.0", local_version: "1.0", update_available: true }, " 本地 v1.0 → 最新 v2.0"],
    [{ version: "", local_version: "1.0", update_available: true }, " 本地 v1.0 → 最新 v—"],
    [{ version: "2.0", local_version: "", update_available: true }, "v2.0"],
    [{ version: "2.0", local_version: "2.0", update_available: false }, "v2.0"],
    [{ version: "", local_version: "", update_available: false }, ""],
  ])("%j -> %j", (fields, want) => {
    expect(versionText(app(fields))).toBe(want);
  });
});

describe("errorText", () => {
  it.each([
    ["安装目录不能为空", "安装目录不能为空"],
    [new Error("下载 Manifest 失败：timeout"), "下载 Manifest 失败：timeout"],
    [{ message: "from a bridge" }, "from a bridge"],
    [{ message: "", toString: () => "text form" }, "text form"],
    [42, "42"],
    [null, "未知错误"],
    [undefined, "未知错误"],
    ["", "未知错误"],
    [new Error(""), "未知错误"],
    [new TypeError(""), "未知错误"],
  ])("%j -> %s", (err, want) => {
    expect(errorText(err)).toBe(want);
  });
});

describe("main button", () => {
  // Each row: the card, the page state, then label, icon, green, allowed, enabled.
  it.each([
    ["installed runnable", app({ installed: true, status: "installed" }), idle, "打开", "external", true, true, true],
    ["installed folder", app({ installed: true, status: "installed", open_mode: "folder" }), idle, "打开目录", "folder", true, true, true],
    ["available", app({ available: true }), idle, "一键安装", "download", false, true, true],
    ["unavailable", app({ available: false }), idle, "不可用", "none", false, false, false],
    ["in progress", app({ available: true, status: "downloading" }), idle, "进行中…", "spinner", false, false, false],
    ["installed, updating", app({ installed: true, status: "installing" }), idle, "进行中…", "spinner", false, false, false],
    ["busy itself", app({ id: "a", available: true }), { ...idle, busyId: "a" }, "处理中…", "spinner", false, true, false],
    ["other busy", app({ id: "a", available: true }), { ...idle, busyId: "b" }, "一键安装", "download", false, false, false],
    ["other busy, installed", app({ id: "a", installed: true }), { ...idle, busyId: "b" }, "打开", "external", true, false, false],
    ["dialog open", app({ installed: true }), { ...idle, actionDialogOpen: true }, "打开", "external", true, true, false],
    ["error, available", app({ available: true, status: "error" }), idle, "一键安装", "download", false, true, true],
  ] as const)("%s", (_name, card, st, label, icon, green, allowed, enabled) => {
    expect(mainButton(card, st)).toEqual({ label, icon, green, allowed, enabled });
  });
});

describe("uninstall link and upgrade button", () => {
  const installed = app({ id: "a", installed: true, status: "installed", update_available: true, available: true });
  // Each row: card, state, uninstall shown, upgrade shown, upgrade enabled.
  it.each([
    ["installed with update", installed, idle, true, true, true],
    ["not installed", app({ id: "a", available: true, update_available: true }), idle, false, false, true],
    ["no update", { ...installed, update_available: false }, idle, true, false, true],
    ["update but unavailable", { ...installed, available: false }, idle, true, false, true],
    ["in progress", { ...installed, status: "downloading" }, idle, false, false, true],
    ["other busy", installed, { ...idle, busyId: "b" }, false, false, true],
    ["busy itself", installed, { ...idle, busyId: "a" }, true, true, false],
    ["uninstall running", installed, { ...idle, uninstalling: true }, false, true, true],
    ["upgrade running", installed, { ...idle, upgrading: true }, false, false, true],
    ["upgrade dialog open", installed, { ...idle, upgradeDialogOpen: true, actionDialogOpen: true }, false, false, false],
    ["uninstall dialog open", installed, { ...idle, actionDialogOpen: true }, true, false, false],
  ] as const)("%s", (_name, card, st, uninstall, upgrade, upgradeOn) => {
    expect(showUninstall(card, st)).toBe(uninstall);
    expect(showUpgrade(card, st)).toBe(upgrade);
    expect(upgradeEnabled(card, st)).toBe(upgradeOn);
  });
});

describe("dialog texts", () => {
  it("uninstall names the product", () => {
    expect(uninstallBody("安卓群控")).toBe(" 将删除「安卓群控」的安装目录。确定卸载吗？ ");
  });

  it.each([
    ["1.0", "2.0", " 将「X」从 v1.0 升级到 v2.0。 会覆盖安装包内的文件，配置等本地数据会尽量保留。确定升级吗？ "],
    ["", "", " 将「X」从 v未知 升级到 v最新。 会覆盖安装包内的文件，配置等本地数据会尽量保留。确定升级吗？ "],
  ])("upgrade from %j to %j", (local, latest, want) => {
    expect(upgradeBody({ title: "X", local_version: local, version: latest })).toBe(want);
  });
});
