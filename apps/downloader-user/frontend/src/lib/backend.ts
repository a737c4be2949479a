// The page's only way to reach the launcher's back end.
//
// Two transports, chosen once when the page loads:
//
// 1. Native bridge (the desktop shell). The shell injects a script message
//    handler named "tx" whose postMessage returns a Promise:
//
//      window.webkit.messageHandlers.tx.postMessage({id, name, args})
//        id    number, unique per call in this page (for the shell's logs)
//        name  the bound operation, e.g. "ListLauncherApps"
//        args  array of the positional arguments ([] for none)
//      resolves with the operation's result as a JSON value (null when the
//      operation has none); rejects with the error text when the operation
//      returned an error, or when the name or the arguments are not accepted.
//
//    The shell delivers back-end events as DOM events on window:
//
//      window.dispatchEvent(new CustomEvent("tx:event",
//        {detail: {name: "dl:progress", payload: <JobState>}}))
//
//    payload is the event's JSON value (an object for "dl:progress", the text
//    "close" for "app:close-request"), not a JSON string.
//
// 2. Dev host (a browser on loopback). The token comes from the page address
//    (?token=...). A call is POST /call/{name} with the header X-Tx-Token and
//    the JSON array of arguments as body; the answer is {"result": ...} or
//    {"error": "text"}. Events come from the Server-Sent Events stream
//    GET /events?token=..., one named SSE event per back-end event with the
//    JSON payload as data; the stream is opened again after it drops.
//
// Either way a failed call rejects with an Error whose message is the text
// the user should see, or empty when the failure carried no text (null,
// undefined, "" or {"error":""}); the page shows that as an unknown error.

export type EventHandler = (payload: unknown) => void;

export interface Backend {
  call<T = unknown>(name: string, ...args: unknown[]): Promise<T>;
  /** Subscribes to a back-end event; the returned function unsubscribes. */
  on(name: string, handler: EventHandler): () => void;
}

interface NativeHandler {
  postMessage(message: unknown): Promise<unknown> | unknown;
}

interface WebkitWindow {
  webkit?: { messageHandlers?: Record<string, NativeHandler | undefined> };
}

/** The shell's script message handler of the given name, when the page runs in the shell. */
export function nativeHandler(name: string, win: Window = window): NativeHandler | undefined {
  const handlers = (win as unknown as WebkitWindow).webkit?.messageHandlers;
  const handler = handlers?.[name];
  return handler && typeof handler.postMessage === "function" ? handler : undefined;
}

function asError(err: unknown): Error {
  if (err instanceof Error) return err;
  if (typeof err === "string") return new Error(err);
  if (err && typeof err === "object" && typeof (err as { message?: unknown }).message === "string") {
    return new Error((err as { message: string }).message);
  }
  return new Error(err === undefined || err === null ? "" : String(err));
}

/** Keeps event handlers by name; shared by both transports. */
class Listeners {
  private byName = new Map<string, Set<EventHandler>>();

  add(name: string, handler: EventHandler): boolean {
    let set = this.byName.get(name);
    const isNew = !set;
    if (!set) {
      set = new Set();
      this.byName.set(name, set);
    }
    set.add(handler);
    return isNew;
  }

  remove(name: string, handler: EventHandler): void {
    const set = this.byName.get(name);
    if (!set) return;
    set.delete(handler);
    if (set.size === 0) this.byName.delete(name);
  }

  names(): string[] {
    return [...this.byName.keys()];
  }

  get size(): number {
    return this.byName.size;
  }

  emit(name: string, payload: unknown): void {
    for (const handler of [...(this.byName.get(name) ?? [])]) {
      try {
        handler(payload);
      } catch (err) {
        // One faulty handler must not keep the event from the others.
        console.error(`tx: handler of ${name} failed`, err);
      }
    }
  }
}

export class NativeBackend implements Backend {
  private nextId = 1;
  private listeners = new Listeners();
  private attached = false;

  constructor(
    private handler: NativeHandler,
    private win: Window = window,
  ) {}

  async call<T = unknown>(name: string, ...args: unknown[]): Promise<T> {
    const id = this.nextId++;
    try {
      return (await this.handler.postMessage({ id, name, args })) as T;
    } catch (err) {
      throw asError(err);
    }
  }

  private onDomEvent = (ev: Event): void => {
    const detail = (ev as CustomEvent).detail as { name?: unknown; payload?: unknown } | null;
    if (!detail || typeof detail.name !== "string") return;
    this.listeners.emit(detail.name, detail.payload);
  };

  on(name: string, handler: EventHandler): () => void {
    this.listeners.add(name, handler);
    if (!this.attached) {
      this.win.addEventListener("tx:event", this.onDomEvent);
      this.attached = true;
    }
    return () => {
      this.listeners.remove(name, handler);
      if (this.listeners.size === 0 && this.attached) {
        this.win.removeEventListener("tx:event", this.onDomEvent);
        this.attached = false;
      }
    };
  }
}

export interface DevHostOptions {
  /** Address of the dev host; the page's own origin by default. */
  base?: string;
  token: string;
  fetch?: typeof fetch;
  EventSource?: typeof EventSource;
  /** Delay before the event stream is opened again after it was closed for good. */
  reconnectMs?: number;
}

export class DevHostBackend implements Backend {
  private listeners = new Listeners();
  private source: EventSource | null = null;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly base: string;
  private readonly fetchFn: typeof fetch;
  private readonly reconnectMs: number;

  constructor(private opts: DevHostOptions) {
    this.base = (opts.base ?? "").replace(/\/+$/, "");
    this.fetchFn = opts.fetch ?? ((input, init) => fetch(input, init));
    this.reconnectMs = opts.reconnectMs ?? 1000;
  }

  async call<T = unknown>(name: string, ...args: unknown[]): Promise<T> {
    let res: Response;
    try {
      res = await this.fetchFn(`${this.base}/call/${encodeURIComponent(name)}`, {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Tx-Token": this.opts.token },
        body: JSON.stringify(args),
      });
    } catch (err) {
      throw asError(err);
    }
    const text = await res.text();
    let body: unknown;
    try {
      body = JSON.parse(text);
    } catch {
      body = undefined;
    }
    if (body && typeof body === "object" && !Array.isArray(body)) {
      const answer = body as { result?: unknown; error?: unknown };
      if (typeof answer.error === "string") throw new Error(answer.error);
      if (res.ok && "result" in answer) return answer.result as T;
    }
    if (res.ok) throw new Error(`unexpected answer to ${name}`);
    throw new Error(text.trim() || `HTTP ${res.status}`);
  }

  on(name: string, handler: EventHandler): () => void {
    const isNew = this.listeners.add(name, handler);
    if (!this.source && !this.reconnectTimer) this.open();
    else if (isNew && this.source) this.source.addEventListener(name, this.onMessage);
    return () => {
      this.listeners.remove(name, handler);
      if (this.listeners.size === 0) this.close();
    };
  }

  private onMessage = (ev: Event): void => {
    const msg = ev as MessageEvent;
    let payload: unknown = msg.data;
    try {
      payload = JSON.parse(msg.data);
    } catch {
      // Not JSON: hand the raw text on.
    }
    this.listeners.emit(msg.type, payload);
  };

  private open(): void {
    const url = `${this.base}/events?token=${encodeURIComponent(this.opts.token)}`;
    const Ctor = this.opts.EventSource ?? globalThis.EventSource;
    const source = new Ctor(url);
    for (const name of this.listeners.names()) source.addEventListener(name, this.onMessage);
    source.onerror = () => {
      // The browser retries a dropped stream by itself; a stream it gave up on
      // (closed) is opened again here so events keep coming after the host
      // restarts or answers an error once.
      if (source.readyState === Ctor.CLOSED && this.source === source) {
        source.close();
        this.source = null;
        this.reconnectTimer = setTimeout(() => {
          this.reconnectTimer = null;
          if (this.listeners.size > 0) this.open();
        }, this.reconnectMs);
      }
    };
    this.source = source;
  }

  private close(): void {
    if (this.reconnectTimer) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
    this.source?.close();
    this.source = null;
  }
}

/** The transport for this page: the shell's bridge when present, else the dev host. */
export function createBackend(win: Window = window): Backend {
  const native = nativeHandler("tx", win);
  if (native) return new NativeBackend(native, win);
  const token = new URLSearchParams(win.location.search).get("token") ?? "";
  return new DevHostBackend({ token });
}
