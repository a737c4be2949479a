import { afterEach, describe, expect, it, vi } from "vitest";
import { openURLFor, startRuntime } from "./runtime";
import { FakeBackend } from "./testdata";

let stop: (() => void) | undefined;

afterEach(() => {
  stop?.();
  stop = undefined;
  document.body.innerHTML = "";
  delete (window as unknown as { webkit?: unknown }).webkit;
});

function withDragHandler() {
  const postMessage = vi.fn(() => Promise.resolve(null));
  (window as unknown as { webkit: unknown }).webkit = { messageHandlers: { txdrag: { postMessage } } };
  return postMessage;
}

function press(el: Element, button = 0) {
  const ev = new MouseEvent("mousedown", { bubbles: true, cancelable: true, button });
  el.dispatchEvent(ev);
  return ev;
}

describe("drag regions", () => {
  it("asks the shell to move the window on a left press in a drag region only", () => {
    document.body.innerHTML = `
      <div id="bar" style="--tx-drag: drag">bar</div>
      <button id="ctl" style="--tx-drag: no-drag">x</button>
      <div id="plain">text</div>`;
    const postMessage = withDragHandler();
    stop = startRuntime(new FakeBackend());

    const ev = press(document.getElementById("bar")!);
    expect(postMessage).toHaveBeenCalledExactlyOnceWith(null);
    expect(ev.defaultPrevented).toBe(true);

    press(document.getElementById("bar")!, 2);
    press(document.getElementById("ctl")!);
    press(document.getElementById("plain")!);
    expect(postMessage).toHaveBeenCalledTimes(1);
  });

  it("does nothing in a plain browser", () => {
    document.body.innerHTML = `<div id="bar" style="--tx-drag: drag">bar</div>`;
    stop = startRuntime(new FakeBackend());
    expect(press(document.getElementById("bar")!).defaultPrevented).toBe(false);
  });
});

describe("open-address attribute", () => {
  it("opens the address through OpenURL instead of navigating", async () => {
    document.body.innerHTML = `<a id="site" href="https://www.tarvex.example/" data-tx-open-url="https://www.tarvex.example/"><b id="inner">www</b></a>`;
    const backend = new FakeBackend();
    stop = startRuntime(backend);
    const ev = new MouseEvent("click", { bubbles: true, cancelable: true });
    document.getElementById("inner")!.dispatchEvent(ev);
    expect(ev.defaultPrevented).toBe(true);
    expect(backend.calls).toEqual([{ name: "OpenURL", args: ["https://www.tarvex.example/"] }]);
  });

  it("tells of the click before the call, then reports a failed OpenURL", async () => {
    document.body.innerHTML = `<a id="site" data-tx-open-url="https://a.example/">a</a>`;
    const order: string[] = [];
    const onOpen = vi.fn(() => order.push("open"));
    const onError = vi.fn();
    const backend = new FakeBackend({ OpenURL: () => { order.push("call"); throw new Error("exec: xdg-open not found"); } });
    stop = startRuntime(backend, { onOpen, onError });
    document.getElementById("site")!.click();
    await new Promise((r) => setTimeout(r, 0));
    expect(order).toEqual(["open", "call"]);
    expect(onError).toHaveBeenCalledOnce();
    expect((onError.mock.calls[0][0] as Error).message).toBe("exec: xdg-open not found");
  });

  it.each([
    [`<a data-tx-open-url=" https://x.example/a ">x</a>`, "https://x.example/a"],
    [`<a data-tx-open-url="http://x.example/">x</a>`, "http://x.example/"],
    [`<a data-tx-open-url="file:///etc/passwd">x</a>`, ""],
    [`<a data-tx-open-url="javascript:alert(1)">x</a>`, ""],
    [`<a data-tx-open-url="">x</a>`, ""],
    [`<a href="https://x.example/">x</a>`, ""],
  ])("%s -> %j", (html, want) => {
    document.body.innerHTML = html;
    expect(openURLFor(document.body.firstElementChild)).toBe(want);
  });

  it("stops listening when stopped", () => {
    document.body.innerHTML = `<a id="site" data-tx-open-url="https://a.example/">a</a>`;
    const backend = new FakeBackend();
    startRuntime(backend)();
    document.getElementById("site")!.click();
    expect(backend.calls).toEqual([]);
  });
});
