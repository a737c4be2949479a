import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/svelte";
import App from "./App.svelte";
import { LauncherPage } from "./lib/launcher.svelte";
import type { Backend } from "./lib/backend";
import { DevHostBackend, NativeBackend } from "./lib/backend";
import { app, deferred, FakeBackend } from "./lib/testdata";
import type { Answer } from "./lib/testdata";

afterEach(() => cleanup());

const cards = () => [
  app({ id: "ios_center", title: "iOS群控 USB版本", available: true, version: "3.2.0", size: 2040109465 }),
  app({ id: "corvyn_run", title: "CorvynRun", available: true }),
  app({
    id: "android_center",
    title: "安卓群控",
    installed: true,
    status: "installed",
    available: true,
    version: "2.0",
    local_version: "1.0",
    update_available: true,
  }),
];

function show(answers: Record<string, Answer> = {}, siteURL = "https://www.tarvex.example/") {
  const backend = new FakeBackend({ ListLauncherApps: () => cards(), AppInfo: { version: "1.1.1", install_root: "" }, ...answers });
  const storage = { read: () => "", write: () => {} };
  const page = new LauncherPage(backend, storage);
  render(App, { page, siteURL });
  return { backend, page };
}

/** The page on a real transport whose InstallAndOpen fails as `fail` says. */
function onTransport(kind: "native" | "devhost", fail: unknown) {
  const answer = (name: string): unknown =>
    name === "ListLauncherApps" ? cards() : name === "AppInfo" ? { version: "1.1.1", install_root: "" } : null;
  let backend: Backend;
  if (kind === "native") {
    backend = new NativeBackend({
      postMessage: async (m: unknown) => {
        const { name } = m as { name: string };
        if (name === "InstallAndOpen") throw fail;
        return answer(name);
      },
    });
  } else {
    class SilentSource {
      static CLOSED = 2;
      addEventListener() {}
      close() {}
    }
    backend = new DevHostBackend({
      token: "t",
      EventSource: SilentSource as unknown as typeof EventSource,
      fetch: async (url) => {
        const name = String(url).split("/").pop()!;
        const body = name === "InstallAndOpen" ? (fail as string) : JSON.stringify({ result: answer(name) });
        return new Response(body, { status: 200 });
      },
    });
  }
  render(App, { page: new LauncherPage(backend, { read: () => "", write: () => {} }), siteURL: "https://www.tarvex.example/" });
}

const cardOf = (id: string) => within(document.querySelector(`[data-testid="card"][data-id="${id}"]`) as HTMLElement);
const button = (el: HTMLElement) => el as HTMLButtonElement;

describe("page", () => {
  it("shows loading, then the cards, 未设置 and the site's host", async () => {
    const list = deferred();
    const { backend } = show({ ListLauncherApps: () => list.promise });
    expect(screen.getByTestId("loading").textContent).toBe("正在加载软件列表…");
    list.resolve(cards());
    await waitFor(() => expect(screen.queryByTestId("loading")).toBeNull());
    expect(screen.getAllByTestId("card")).toHaveLength(3);
    expect(screen.getByTestId("install-root").textContent).toBe("未设置");
    expect(screen.getByTestId("site-link").textContent).toBe("www.tarvex.example");
    expect(screen.getByTestId("site-link").getAttribute("data-tx-open-url")).toBe("https://www.tarvex.example/");
    expect(cardOf("ios_center").getByTestId("size").textContent).toBe("1.90 GB");
    expect(screen.getByText("v1.1.1")).toBeTruthy();
    expect(backend.names()).toEqual(["ListLauncherApps", "AppInfo"]);
  });

  it("while one product is busy, every other action waits", async () => {
    show({ InstallAndOpen: () => new Promise(() => {}) });
    await screen.findAllByTestId("card");
    await fireEvent.click(cardOf("ios_center").getByTestId("main"));
    expect(cardOf("ios_center").getByTestId("main").textContent?.trim()).toBe("处理中…");
    for (const id of ["ios_center", "corvyn_run", "android_center"]) {
      expect(button(cardOf(id).getByTestId("main")).disabled).toBe(true);
    }
    expect(cardOf("android_center").queryByTestId("uninstall")).toBeNull();
    expect(cardOf("android_center").queryByTestId("upgrade")).toBeNull();
    expect(button(screen.getByTestId("refresh")).disabled).toBe(true);
    expect(button(screen.getByTestId("choose")).disabled).toBe(true);
  });

  it("uninstall dialog: texts, running state and a background click that waits for the call", async () => {
    const call = deferred();
    const { backend } = show({ UninstallProduct: () => call.promise });
    await screen.findAllByTestId("card");
    await fireEvent.click(cardOf("android_center").getByTestId("uninstall"));
    const dialog = screen.getByTestId("uninstall-dialog");
    expect(within(dialog).getByText("确认卸载", { selector: ".title" })).toBeTruthy();
    expect(dialog.querySelector(".body")!.textContent).toBe(" 将删除「安卓群控」的安装目录。确定卸载吗？ ");
    expect(cardOf("android_center").queryByTestId("upgrade")).toBeNull();
    expect(button(cardOf("corvyn_run").getByTestId("main")).disabled).toBe(true);

    await fireEvent.click(within(dialog).getByTestId("confirm"));
    expect(within(dialog).getByTestId("confirm").textContent).toBe("卸载中…");
    for (const b of within(dialog).getAllByRole("button")) expect(button(b).disabled).toBe(true);
    await fireEvent.click(dialog); // the dim background
    expect(screen.queryByTestId("uninstall-dialog")).not.toBeNull();

    call.resolve(null);
    await waitFor(() => expect(screen.queryByTestId("uninstall-dialog")).toBeNull());
    expect(backend.calls.find((c) => c.name === "UninstallProduct")?.args).toEqual(["android_center"]);
  });

  it("upgrade dialog: texts and background click closes it", async () => {
    show();
    await screen.findAllByTestId("card");
    await fireEvent.click(cardOf("android_center").getByTestId("upgrade"));
    const dialog = screen.getByTestId("upgrade-dialog");
    expect(dialog.querySelector(".body")!.textContent).toBe(
      " 将「安卓群控」从 v1.0 升级到 v2.0。 会覆盖安装包内的文件，配置等本地数据会尽量保留。确定升级吗？ ",
    );
    expect(within(dialog).getByTestId("confirm").textContent).toBe("确认升级");
    expect(within(dialog).getAllByRole("button").map((b) => b.textContent)).toEqual([" 取消 ", "确认升级"]);
    await fireEvent.click(within(dialog).getByRole("dialog")); // inside the box: stays
    expect(screen.queryByTestId("upgrade-dialog")).not.toBeNull();
    await fireEvent.click(dialog);
    expect(screen.queryByTestId("upgrade-dialog")).toBeNull();
  });

  it("close dialog: opened by the close button or the close request, replacing the upgrade dialog", async () => {
    const { backend } = show();
    await screen.findAllByTestId("card");
    await fireEvent.click(cardOf("android_center").getByTestId("upgrade"));
    backend.emit("app:close-request", "close");
    await waitFor(() => expect(screen.queryByTestId("close-dialog")).not.toBeNull());
    expect(screen.queryByTestId("upgrade-dialog")).toBeNull();
    const dialog = screen.getByTestId("close-dialog");
    expect(dialog.querySelector(".title")!.textContent).toBe("关闭窗口");
    expect(dialog.querySelector(".body")!.textContent).toBe(" 要退出程序，还是最小化到系统托盘继续在后台运行？ ");
    expect(within(dialog).getAllByRole("button").map((b) => b.textContent)).toEqual(["取消", "退到托盘", "关闭程序"]);

    await fireEvent.click(dialog);
    expect(screen.queryByTestId("close-dialog")).toBeNull();
    await fireEvent.click(screen.getByTitle("关闭"));
    await fireEvent.click(within(screen.getByTestId("close-dialog")).getByText("退到托盘"));
    expect(screen.queryByTestId("close-dialog")).toBeNull();
    expect(backend.names()).toContain("HideToTray");
  });

  it("a failed call shows in the error line and the next action clears it", async () => {
    show({ InstallAndOpen: () => Promise.reject(new Error("该产品暂无下载地址")) });
    await screen.findAllByTestId("card");
    await fireEvent.click(cardOf("corvyn_run").getByTestId("main"));
    await waitFor(() => expect(screen.getByTestId("error-line").textContent).toBe("该产品暂无下载地址"));
    await fireEvent.click(screen.getByTestId("refresh"));
    await waitFor(() => expect(screen.queryByTestId("error-line")).toBeNull());
  });

  it("shows the site's host name without its port", async () => {
    show({}, "https://www.tarvex.example:8443/download");
    await screen.findAllByTestId("card");
    expect(screen.getByTestId("site-link").textContent).toBe("www.tarvex.example");
    expect(screen.getByTestId("site-link").getAttribute("data-tx-open-url")).toBe("https://www.tarvex.example:8443/download");
  });

  it.each([
    ["native", "a rejection with null", null],
    ["native", "a rejection with nothing", undefined],
    ["native", "a rejection with empty text", ""],
    ["native", "an Error without a message", new Error("")],
    ["devhost", "an empty error answer", '{"error":""}'],
  ] as const)("%s bridge: %s shows 未知错误", async (kind, _name, fail) => {
    onTransport(kind, fail);
    await screen.findAllByTestId("card");
    await fireEvent.click(cardOf("corvyn_run").getByTestId("main"));
    await waitFor(() => expect(screen.getByTestId("error-line").textContent).toBe("未知错误"));
  });
});
