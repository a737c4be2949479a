import { afterEach, describe, expect, it, vi } from "vitest";
import { createBackend, DevHostBackend, NativeBackend } from "./backend";

function fakeFetch(status: number, body: string) {
  return vi.fn(async (_url: RequestInfo | URL, _init?: RequestInit) => new Response(body, { status }));
}

/** Stands in for the browser's EventSource; tests drive it by hand. */
class FakeSource {
  static CONNECTING = 0;
  static OPEN = 1;
  static CLOSED = 2;
  static all: FakeSource[] = [];
  readyState = FakeSource.CONNECTING;
  onerror: ((ev: Event) => void) | null = null;
  private listeners = new Map<string, Array<(ev: Event) => void>>();
  constructor(public url: string) {
    FakeSource.all.push(this);
  }
  addEventListener(name: string, fn: (ev: Event) => void) {
    this.listeners.set(name, [...(this.listeners.get(name) ?? []), fn]);
  }
  close() {
    this.readyState = FakeSource.CLOSED;
  }
  send(name: string, data: string) {
    for (const fn of this.listeners.get(name) ?? []) fn(new MessageEvent(name, { data }));
  }
  fail(closed: boolean) {
    this.readyState = closed ? FakeSource.CLOSED : FakeSource.CONNECTING;
    this.onerror?.(new Event("error"));
  }
}

afterEach(() => {
  FakeSource.all = [];
  vi.useRealTimers();
});

describe("dev host calls", () => {
  it("posts the arguments as a JSON array with the token and returns the result", async () => {
    const fetch = fakeFetch(200, '{"result":[{"id":"ios_center"}]}');
    const backend = new DevHostBackend({ base: "http://127.0.0.1:9/", token: "t0k", fetch });
    await expect(backend.call("SetInstallRoot", "D:\\Tarvex")).resolves.toEqual([{ id: "ios_center" }]);
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe("http://127.0.0.1:9/call/SetInstallRoot");
    expect(init?.method).toBe("POST");
    expect((init?.headers as Record<string, string>)["X-Tx-Token"]).toBe("t0k");
    expect(init?.body).toBe('["D:\\\\Tarvex"]');
  });

  it.each([
    ["a null result", 200, '{"result":null}', { value: null }],
    ["an error answer", 200, '{"error":"尚未安装，请先下载"}', { error: "尚未安装，请先下载" }],
    ["a refused token", 403, "forbidden", { error: "forbidden" }],
    ["an unknown operation with a JSON error", 404, '{"error":"unknown operation: Nope"}', { error: "unknown operation: Nope" }],
    ["an empty failure", 500, "", { error: "HTTP 500" }],
    ["a 200 without result", 200, "{}", { error: "unexpected answer to Op" }],
  ])("%s", async (_name, status, body, want) => {
    const backend = new DevHostBackend({ token: "t", fetch: fakeFetch(status, body) });
    const got = backend.call("Op");
    if ("value" in want) await expect(got).resolves.toBe(want.value);
    else await expect(got).rejects.toThrow(new Error(want.error));
  });

  it("rejects with the transport's text when the host is gone", async () => {
    const fetch = vi.fn(async () => {
      throw new TypeError("Failed to fetch");
    });
    const backend = new DevHostBackend({ token: "t", fetch });
    await expect(backend.call("AppInfo")).rejects.toThrow("Failed to fetch");
  });
});

describe("dev host events", () => {
  function backend() {
    return new DevHostBackend({
      token: "a b",
      fetch: fakeFetch(200, "{}"),
      EventSource: FakeSource as unknown as typeof EventSource,
      reconnectMs: 50,
    });
  }

  it("opens one stream and hands parsed payloads to the handlers of that name", () => {
    const b = backend();
    const progress = vi.fn();
    const close = vi.fn();
    b.on("dl:progress", progress);
    b.on("app:close-request", close);
    expect(FakeSource.all).toHaveLength(1);
    expect(FakeSource.all[0].url).toBe("/events?token=a%20b");
    FakeSource.all[0].send("dl:progress", '{"component_id":"ios_center","percent":5}');
    FakeSource.all[0].send("app:close-request", '"close"');
    expect(progress).toHaveBeenCalledWith({ component_id: "ios_center", percent: 5 });
    expect(close).toHaveBeenCalledWith("close");
  });

  it("opens the stream again after the browser gave up on it, with every subscription", () => {
    vi.useFakeTimers();
    const b = backend();
    const progress = vi.fn();
    b.on("dl:progress", progress);
    FakeSource.all[0].fail(false); // the browser retries by itself
    vi.advanceTimersByTime(100);
    expect(FakeSource.all).toHaveLength(1);
    FakeSource.all[0].fail(true);
    const close = vi.fn();
    b.on("app:close-request", close); // subscribed while the stream is down
    vi.advanceTimersByTime(49);
    expect(FakeSource.all).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(FakeSource.all).toHaveLength(2);
    FakeSource.all[1].send("dl:progress", '{"component_id":"x"}');
    FakeSource.all[1].send("app:close-request", '"close"');
    expect(progress).toHaveBeenCalledOnce();
    expect(close).toHaveBeenCalledOnce();
  });

  it("closes the stream when the last handler goes, and does not come back", () => {
    vi.useFakeTimers();
    const b = backend();
    const off = b.on("dl:progress", () => {});
    FakeSource.all[0].fail(true);
    off();
    vi.advanceTimersByTime(1000);
    expect(FakeSource.all).toHaveLength(1);
  });
});

describe("native bridge", () => {
  it("posts {id, name, args} and returns the answer; a rejection becomes the error text", async () => {
    const posted: unknown[] = [];
    const handler = {
      postMessage: async (m: { name: string }) => {
        posted.push(m);
        if (m.name === "UninstallProduct") throw "拒绝删除安装根目录";
        return { version: "1.1.1" };
      },
    };
    const b = new NativeBackend(handler as never, window);
    await expect(b.call("AppInfo")).resolves.toEqual({ version: "1.1.1" });
    await expect(b.call("UninstallProduct", "vc_lib_zip")).rejects.toThrow(new Error("拒绝删除安装根目录"));
    expect(posted).toEqual([
      { id: 1, name: "AppInfo", args: [] },
      { id: 2, name: "UninstallProduct", args: ["vc_lib_zip"] },
    ]);
  });

  it("receives events as tx:event DOM events until unsubscribed", () => {
    const b = new NativeBackend({ postMessage: async () => null }, window);
    const got = vi.fn();
    const off = b.on("dl:progress", got);
    const fire = (name: string, payload: unknown) =>
      window.dispatchEvent(new CustomEvent("tx:event", { detail: { name, payload } }));
    fire("dl:progress", { component_id: "a" });
    fire("app:close-request", "close");
    off();
    fire("dl:progress", { component_id: "b" });
    expect(got.mock.calls).toEqual([[{ component_id: "a" }]]);
  });

  it("is chosen when the shell injected its handler", () => {
    const w = window as unknown as { webkit?: unknown };
    w.webkit = { messageHandlers: { tx: { postMessage: async () => null } } };
    try {
      expect(createBackend()).toBeInstanceOf(NativeBackend);
    } finally {
      delete w.webkit;
    }
  });

  it("otherwise uses the dev host with the token of the page address", async () => {
    history.replaceState(null, "", "/?token=s3cr%2Ft");
    const fetch = fakeFetch(200, '{"result":"ok"}');
    vi.stubGlobal("fetch", fetch);
    try {
      const b = createBackend();
      expect(b).toBeInstanceOf(DevHostBackend);
      await expect(b.call("GetInstallRoot")).resolves.toBe("ok");
      expect((fetch.mock.calls[0][1]?.headers as Record<string, string>)["X-Tx-Token"]).toBe("s3cr/t");
      expect(fetch.mock.calls[0][0]).toBe("/call/GetInstallRoot");
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
