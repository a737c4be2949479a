import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, within } from "@testing-library/svelte";
import ProductCard from "./ProductCard.svelte";
import TitleBar from "./TitleBar.svelte";
import type { ActionState } from "../lib/rules";
import { app } from "../lib/testdata";

afterEach(() => cleanup());

const idle: ActionState = {
  busyId: "",
  actionDialogOpen: false,
  uninstalling: false,
  upgrading: false,
  upgradeDialogOpen: false,
};

function card(fields: Parameters<typeof app>[0], st: ActionState = idle, rate = "") {
  const handlers = { onmain: vi.fn(), onuninstall: vi.fn(), onupgrade: vi.fn() };
  const r = render(ProductCard, { card: app(fields), st, rate, ...handlers });
  return { ...r, ...handlers, q: within(r.container) };
}

describe("product card", () => {
  it("shows version, size and status of an installed product with an update", () => {
    const { q, onupgrade, onuninstall } = card({
      title: "CorvynRun",
      installed: true,
      status: "installed",
      version: "2.1.0",
      local_version: "2.0.0",
      update_available: true,
      available: true,
      size: 125829120,
    });
    expect(q.getByTestId("version").textContent).toBe(" 本地 v2.0.0 → 最新 v2.1.0");
    expect(q.getByTestId("size").textContent).toBe("120.0 MB");
    expect(q.getByTestId("status").textContent).toBe("有新版本");
    expect(q.getByTestId("status").style.color).toBe("rgb(194, 65, 12)");
    expect(q.getByTestId("uninstall").textContent).toBe(" 卸载 ");
    expect(q.queryByTestId("progress")).toBeNull();
    const main = q.getByTestId("main") as HTMLButtonElement;
    expect(main.textContent?.trim()).toBe("打开");
    expect(main.classList.contains("green")).toBe(true);
    fireEvent.click(q.getByTestId("upgrade"));
    fireEvent.click(q.getByTestId("uninstall"));
    expect(onupgrade).toHaveBeenCalledOnce();
    expect(onuninstall).toHaveBeenCalledOnce();
  });

  it("draws progress with hint, whole percent and a 2% minimum bar", () => {
    const { q, rerender } = card({ status: "downloading", percent: 99.9, message: "下载中", available: true });
    expect(q.getByTestId("hint").textContent).toBe("正在下载安装包…");
    expect(q.getByTestId("percent").textContent).toBe("99%");
    expect(q.getByTestId("bar").style.width).toBe("99%");
    expect(q.getByTestId("bar").style.backgroundColor).toBe("rgb(11, 125, 218)");
    const main = q.getByTestId("main") as HTMLButtonElement;
    expect(main.textContent?.trim()).toBe("进行中…");
    expect(main.disabled).toBe(true);
    expect(main.querySelector('[data-icon="spinner"]')).not.toBeNull();

    rerender({ card: app({ status: "pending", percent: 0, available: true }), st: idle });
    expect(q.getByTestId("hint").textContent).toBe("排队中，即将开始下载…");
    expect(q.getByTestId("bar").style.width).toBe("2%");
    expect(q.getByTestId("percent").textContent).toBe("0%");
  });

  it("shows the speed on the hint's line, which then stays one line with the whole hint as tooltip", () => {
    const { q, rerender } = card({ status: "downloading", percent: 40, message: "开发者镜像：下载中", available: true }, idle, "2.3 MB/s · 剩余 12 秒");
    expect(q.getByTestId("rate").textContent).toBe("2.3 MB/s · 剩余 12 秒");
    expect(q.getByTestId("hint").textContent).toBe("开发者镜像：下载中");
    expect(q.getByTestId("hint").getAttribute("title")).toBe("开发者镜像：下载中");
    expect(q.getByTestId("rate").parentElement).toBe(q.getByTestId("hint").parentElement);

    rerender({ card: app({ status: "downloading", percent: 0, available: true }), st: idle, rate: "" });
    expect(q.queryByTestId("rate")).toBeNull();
    expect(q.getByTestId("hint").textContent).toBe("正在下载安装包…");
  });

  it("an unavailable product offers a disabled 不可用 without icon", () => {
    const { q } = card({ available: false });
    expect(q.getByTestId("status").textContent).toBe("暂不可用");
    const main = q.getByTestId("main") as HTMLButtonElement;
    expect(main.textContent?.trim()).toBe("不可用");
    expect(main.disabled).toBe(true);
    expect(main.querySelector("svg")).toBeNull();
    expect(q.queryByTestId("size")).toBeNull();
    expect(q.queryByTestId("version")).toBeNull();
  });

  it("a failed job shows its message under the card", () => {
    const { q } = card({ status: "error", message: "md5 mismatch: got a want b", available: true });
    expect(q.getByTestId("card-error").textContent).toBe("md5 mismatch: got a want b");
    expect(q.getByTestId("status").textContent).toBe("失败");
  });

  it("a folder product while another product is busy: no actions", () => {
    const { q } = card(
      { id: "vc_lib_zip", installed: true, status: "installed", open_mode: "folder", update_available: true, available: true },
      { ...idle, busyId: "ios_center" },
    );
    const main = q.getByTestId("main") as HTMLButtonElement;
    expect(main.textContent?.trim()).toBe("打开目录");
    expect(main.disabled).toBe(true);
    expect(q.queryByTestId("uninstall")).toBeNull();
    expect(q.queryByTestId("upgrade")).toBeNull();
  });
});

describe("title bar", () => {
  it("shows the title and the version label only when there is a version", () => {
    const props = { onminimize: vi.fn(), onclose: vi.fn() };
    const { rerender } = render(TitleBar, { ...props, version: "" });
    expect(screen.getByText("Tarvex 启动器（用户版）")).toBeTruthy();
    expect(screen.queryByText(/^v/)).toBeNull();
    rerender({ ...props, version: "1.1.1" });
    expect(screen.getByText("v1.1.1")).toBeTruthy();
  });

  it("minimise and close raise their notifications and stop there", () => {
    const onminimize = vi.fn();
    const onclose = vi.fn();
    render(TitleBar, { onminimize, onclose, version: "1.1.1" });
    // The page's window runtime listens on the document.
    const reached = vi.fn();
    document.addEventListener("click", reached);
    document.addEventListener("mousedown", reached);
    try {
      fireEvent.mouseDown(screen.getByTitle("最小化"));
      fireEvent.click(screen.getByTitle("最小化"));
      fireEvent.mouseDown(screen.getByTitle("关闭"));
      fireEvent.click(screen.getByTitle("关闭"));
    } finally {
      document.removeEventListener("click", reached);
      document.removeEventListener("mousedown", reached);
    }
    expect(onminimize).toHaveBeenCalledOnce();
    expect(onclose).toHaveBeenCalledOnce();
    expect(reached).not.toHaveBeenCalled();
  });
});
