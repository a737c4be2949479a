// The page's small window runtime: the two declarative markings that the
// frameless window needs.
//
// Drag regions. An element whose computed CSS custom property --tx-drag is
// "drag" moves the window when pressed; "no-drag" excludes an element (and,
// since custom properties inherit, everything inside it) from a region. On a
// left-button press in a drag region the page posts null to the shell's
// script message handler "txdrag"; the shell then starts the window move from
// its own record of the real press event. Without that handler (an ordinary
// browser) nothing happens.
//
// Open-address attribute. A click on an element carrying
// data-tx-open-url="https://..." (or inside one) calls the bound operation
// OpenURL with that address, which opens it in the default browser, and the
// page itself does not navigate. Only http and https addresses are handed on.

import type { Backend } from "./backend";
import { nativeHandler } from "./backend";

export interface RuntimeOptions {
  /** Told of a click that is about to call OpenURL (a user action). */
  onOpen?: () => void;
  /** Receives the failure of an OpenURL call. */
  onError?: (err: unknown) => void;
  win?: Window;
}

export function dragValue(el: Element, win: Window): string {
  return win.getComputedStyle(el).getPropertyValue("--tx-drag").trim();
}

/** The address to open for a click on target, or "" when it is not inside such an element. */
export function openURLFor(target: EventTarget | null): string {
  if (!target || typeof (target as Element).closest !== "function") return "";
  const el = (target as Element).closest("[data-tx-open-url]");
  if (!el) return "";
  const address = (el.getAttribute("data-tx-open-url") ?? "").trim();
  return /^https?:\/\//i.test(address) ? address : "";
}

/**
 * Starts listening on the document. Call once the page is shown; the
 * returned function stops it. Listening on the document covers elements the
 * page adds later, so no rescan is needed after the page changes.
 */
export function startRuntime(backend: Backend, opts: RuntimeOptions = {}): () => void {
  const win = opts.win ?? window;
  const doc = win.document;

  const onMouseDown = (ev: MouseEvent): void => {
    if (ev.button !== 0) return;
    const target = ev.target as Element | null;
    if (!target || typeof target.closest !== "function") return;
    if (dragValue(target, win) !== "drag") return;
    const handler = nativeHandler("txdrag", win);
    if (!handler) return;
    ev.preventDefault();
    try {
      const answer = handler.postMessage(null);
      if (answer && typeof (answer as Promise<unknown>).catch === "function") {
        (answer as Promise<unknown>).catch(() => {});
      }
    } catch {
      // A failed move leaves the window where it is; nothing to tell the user.
    }
  };

  const onClick = (ev: MouseEvent): void => {
    const address = openURLFor(ev.target);
    if (!address) return;
    ev.preventDefault();
    opts.onOpen?.();
    backend.call("OpenURL", address).catch((err) => opts.onError?.(err));
  };

  doc.addEventListener("mousedown", onMouseDown);
  doc.addEventListener("click", onClick);
  return () => {
    doc.removeEventListener("mousedown", onMouseDown);
    doc.removeEventListener("click", onClick);
  };
}
