// Test helpers: product rows as the back end sends them, and a scripted back end.

import type { Backend, EventHandler } from "./backend";
import type { LauncherApp } from "./types";

export function app(fields: Partial<LauncherApp> = {}): LauncherApp {
  return {
    id: "android_center",
    title: "安卓群控",
    description: "安卓中控投屏客户端",
    version: "",
    local_version: "",
    update_available: false,
    size: 0,
    available: false,
    installed: false,
    exe_path: "",
    open_mode: "run",
    status: "idle",
    percent: 0,
    message: "",
    ...fields,
  };
}

export type Answer = unknown | ((...args: unknown[]) => unknown | Promise<unknown>);

/**
 * A back end whose operations answer from a table: a value, or a function
 * of the arguments (throw to fail). Records every call and lets tests send events.
 */
export class FakeBackend implements Backend {
  calls: Array<{ name: string; args: unknown[] }> = [];
  private handlers = new Map<string, Set<EventHandler>>();

  constructor(public answers: Record<string, Answer> = {}) {}

  async call<T = unknown>(name: string, ...args: unknown[]): Promise<T> {
    this.calls.push({ name, args });
    if (!(name in this.answers)) return null as T;
    const answer = this.answers[name];
    return (typeof answer === "function" ? await answer(...args) : answer) as T;
  }

  on(name: string, handler: EventHandler): () => void {
    if (!this.handlers.has(name)) this.handlers.set(name, new Set());
    this.handlers.get(name)!.add(handler);
    return () => this.handlers.get(name)?.delete(handler);
  }

  emit(name: string, payload: unknown): void {
    for (const h of this.handlers.get(name) ?? []) h(payload);
  }

  listenerCount(name: string): number {
    return this.handlers.get(name)?.size ?? 0;
  }

  names(): string[] {
    return this.calls.map((c) => c.name);
  }
}

/** A promise the test settles by hand, to hold a call in flight. */
export function deferred<T = unknown>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
