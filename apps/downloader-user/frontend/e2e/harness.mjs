// End-to-end harness: a real tarvex-devhost on a temporary drives folder,
// Debian's Chromium driven by playwright-core, and small helpers to wait for
// and check what the page shows.

import { spawn, spawnSync } from "node:child_process";
import crypto from "node:crypto";
import http from "node:http";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "../../../..");
export const artifactsDir = path.join(here, "artifacts");
export const devhostPath = process.env.TX_DEVHOST || path.join(repoRoot, "build/bin/tarvex-devhost");
// Set by scripts/win/test.sh: the dev host is tarvex-devhost.exe under Wine, drive D: of
// its prefix is the drives folder's "d", and programs are real Windows programs.
const windowsHost = process.env.TX_E2E_WINDOWS === "1";
const standInProgram = process.env.TX_E2E_STAND_IN_EXE;
const chromiumPath = process.env.TX_CHROMIUM || "/usr/bin/chromium";

export const VIEWPORT = { width: 460, height: 820 };

/**
 * Starts a dev host with its own drives folder (c and d), APPDATA and HOME.
 * The catalogue address points at a closed loopback port unless `manifestURL`
 * is given, so the launcher falls back to its embedded sample at once and
 * nothing leaves the machine.
 * `xdg-open` is a stub that records its argument in <tmp>/opened.txt.
 */
export async function startDevhost({ manifestURL = "http://127.0.0.1:9/manifest.json" } = {}) {
  if (!fs.existsSync(devhostPath)) {
    throw new Error(`dev host not found at ${devhostPath} (build it, or set TX_DEVHOST)`);
  }
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "tx-e2e-"));
  const drives = path.join(tmp, "drives");
  for (const dir of ["drives/c", "drives/d", "appdata", "home", "bin"]) {
    fs.mkdirSync(path.join(tmp, dir), { recursive: true });
  }
  const opened = path.join(tmp, "opened.txt");
  const stub = path.join(tmp, "bin", "xdg-open");
  fs.writeFileSync(stub, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });

  const env = {
    ...process.env,
    TX_DRIVES_DIR: drives,
    APPDATA: path.join(tmp, "appdata"),
    HOME: path.join(tmp, "home"),
    XDG_DATA_HOME: path.join(tmp, "home", ".local", "share"),
    TMPDIR: tmp,
    PATH: `${path.join(tmp, "bin")}:${process.env.PATH}`,
    TX_MANIFEST_URL: manifestURL,
  };
  delete env.http_proxy;
  delete env.https_proxy;
  delete env.HTTP_PROXY;
  delete env.HTTPS_PROXY;
  delete env.all_proxy;
  delete env.ALL_PROXY;

  const child = spawn(devhostPath, ["--listen", "127.0.0.1:0"], { env, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));

  const lines = readline.createInterface({ input: child.stdout });
  const first = await Promise.race([
    new Promise((resolve) => lines.once("line", resolve)),
    exited.then(({ code }) => {
      throw new Error(`dev host exited (${code}) before listening: ${stderr.trim()}`);
    }),
    new Promise((_, reject) => setTimeout(() => reject(new Error("dev host did not start in 10 s")), 10_000)),
  ]);
  lines.on("line", () => {}); // keep draining
  const m = /^devhost listening on (http:\/\/127\.0\.0\.1:(\d+)\/)\?token=(\S+)$/.exec(first);
  if (!m) {
    child.kill("SIGKILL");
    throw new Error(`unexpected first line from the dev host: ${JSON.stringify(first)}`);
  }

  // A native dialog on Windows answers with a drive path.
  const winPathOnDrives = (host) => {
    const rel = path.relative(drives, host);
    if (!host || rel.startsWith("..") || path.isAbsolute(rel)) return host;
    const [letter, ...rest] = rel.split(path.sep);
    return `${letter.toUpperCase()}:\\${rest.join("\\")}`;
  };
  const dev = {
    url: `${m[1]}?token=${m[3]}`,
    origin: m[1].replace(/\/$/, ""),
    token: decodeURIComponent(m[3]),
    tmp,
    drives,
    child,
    exited,
    stderr: () => stderr,
    /** Content for a product's program file: one that records its start when run. */
    programBytes() {
      // On Windows a file is started by the system, so it must be a real program: the
      // stand-in appends its own path to the log named by TX_FAKE_OPEN_LOG.
      return windowsHost ? fs.readFileSync(standInProgram) : "MZ demo";
    },
    /** Host path of a Windows-form path on the temporary drives. */
    hostPath(winPath) {
      const mm = /^([A-Za-z]):\\?(.*)$/.exec(winPath);
      if (!mm) throw new Error(`not a drive path: ${winPath}`);
      return path.join(drives, mm[1].toLowerCase(), ...mm[2].split("\\").filter(Boolean));
    },
    opened() {
      const lines = (file) => (fs.existsSync(file) ? fs.readFileSync(file, "utf8").split(/\r?\n/).filter(Boolean) : []);
      // Windows: addresses reach the stub through Wine's browser launcher; programs log
      // their own Windows path, reported here in host form like the stub's.
      return [...lines(opened), ...lines(path.join(tmp, "opened-win.txt")).map((w) => dev.hostPath(w))];
    },
    async call(op, ...args) {
      const res = await fetch(`${dev.origin}/call/${op}`, {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Tx-Token": dev.token },
        body: JSON.stringify(args),
      });
      const body = await res.json();
      if (!res.ok || "error" in body) throw new Error(`${op}: ${res.status} ${JSON.stringify(body)}`);
      return body.result;
    },
    /** Queues answers for the next folder or file dialogs. */
    async dialog(...answers) {
      const res = await fetch(`${dev.origin}/dev/dialog`, {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Tx-Token": dev.token },
        body: JSON.stringify(windowsHost ? answers.map(winPathOnDrives) : answers),
      });
      if (!res.ok) throw new Error(`/dev/dialog: ${res.status} ${await res.text()}`);
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill("SIGTERM");
        const done = await Promise.race([exited, sleep(3000).then(() => null)]);
        if (!done) child.kill("SIGKILL");
      }
      fs.rmSync(tmp, { recursive: true, force: true });
    },
  };
  return dev;
}

const chromiumArgs = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--font-render-hinting=none",
];

/**
 * Starts Chromium on a fresh, empty profile folder (its own --user-data-dir,
 * which playwright passes for a persistent context) and returns the context.
 * Closing it removes the profile.
 */
export async function openBrowser(options = {}) {
  if (!fs.existsSync(chromiumPath)) throw new Error(`Chromium not found at ${chromiumPath}`);
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), "tx-e2e-chromium-"));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumPath,
    headless: true,
    args: chromiumArgs,
    ...options,
  });
  const close = context.close.bind(context);
  context.close = async () => {
    await close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  };
  return context;
}

/**
 * Every state a card goes through, as the page shows it, recorded in the page
 * by a mutation observer: window.__txSeen[id] = [{status, hint, percent, main, rate, barTop, height}].
 */
export const recordCardStates = () => {
  const seen = {};
  window.__txSeen = seen;
  const read = () => {
    for (const card of document.querySelectorAll('[data-testid="card"]')) {
      const id = card.getAttribute("data-id");
      const state = {
        status: card.querySelector('[data-testid="status"]')?.textContent ?? "",
        hint: card.querySelector('[data-testid="hint"]')?.textContent ?? "",
        percent: card.querySelector('[data-testid="percent"]')?.textContent ?? "",
        main: card.querySelector('[data-testid="main"]')?.textContent?.trim() ?? "",
        rate: card.querySelector('[data-testid="rate"]')?.textContent ?? "",
        // Where the bar sits in the card and how tall the card is: the speed must not move them.
        barTop: Math.round((card.querySelector('[data-testid="bar"]')?.getBoundingClientRect().top ?? 0) - card.getBoundingClientRect().top),
        height: Math.round(card.getBoundingClientRect().height),
      };
      const list = (seen[id] ??= []);
      const last = list[list.length - 1];
      if (!last || JSON.stringify(last) !== JSON.stringify(state)) list.push(state);
    }
  };
  new MutationObserver(read).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
};

/**
 * Serves on loopback the sample catalogue with one component's package
 * replaced by a real zip (`files`: name -> size of random bytes, stored
 * uncompressed) sent at about `bytesPerSecond`. Returns the catalogue's
 * address and close().
 */
export async function servePackage({ id, files, bytesPerSecond }) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "tx-e2e-pkg-"));
  const zip = path.join(tmp, `${id}.zip`);
  const made = spawnSync("python3", [
    "-c",
    `import json, os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_STORED) as z:
    for name, size in json.loads(sys.argv[2]).items():
        z.writestr(name, os.urandom(size))`,
    zip,
    JSON.stringify(files),
  ]);
  if (made.status !== 0) throw new Error(`making the package failed: ${made.stderr}`);
  const body = fs.readFileSync(zip);
  fs.rmSync(tmp, { recursive: true, force: true });

  const catalogue = JSON.parse(fs.readFileSync(path.join(repoRoot, "libs/manifest/sample_manifest.json"), "utf8"));
  const server = http.createServer((req, res) => {
    if (req.url === "/manifest.json") {
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(JSON.stringify(catalogue));
      return;
    }
    if (req.url !== `/${id}.zip`) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": "application/zip", "Content-Length": body.length });
    if (req.method === "HEAD") return res.end();
    const tickMs = 50;
    const chunk = Math.max(1, Math.round((bytesPerSecond * tickMs) / 1000));
    let at = 0;
    const timer = setInterval(() => {
      const end = Math.min(body.length, at + chunk);
      res.write(body.subarray(at, end));
      at = end;
      if (at >= body.length) {
        clearInterval(timer);
        res.end();
      }
    }, tickMs);
    res.on("close", () => clearInterval(timer));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const component = catalogue.components.find((c) => c.id === id);
  Object.assign(component, {
    url: `${origin}/${id}.zip`,
    size: body.length,
    md5: crypto.createHash("md5").update(body).digest("hex"),
    sha256: crypto.createHash("sha256").update(body).digest("hex"),
  });
  return {
    manifestURL: `${origin}/manifest.json`,
    size: body.length,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

export function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

/** Polls fn until it returns a truthy value; fails with what it last saw. */
export async function until(fn, what, timeout = 15_000) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (err) {
      last = err;
    }
    if (Date.now() > end) {
      const seen = last instanceof Error ? last.message : JSON.stringify(last);
      throw new Error(`timed out waiting for ${what} (last: ${seen})`);
    }
    await sleep(100);
  }
}

export function check(cond, message) {
  if (!cond) throw new Error(message);
}

export function equal(got, want, what) {
  const g = JSON.stringify(got);
  const w = JSON.stringify(want);
  if (g !== w) throw new Error(`${what}: got ${g}, want ${w}`);
}

/**
 * Waits until fn() equals want, for values that settle a moment after the
 * state the test waited for (a busy label cleared after the refresh lands,
 * a colour at the end of its CSS transition); fails like `equal`.
 */
export async function settles(fn, want, what, timeout = 5_000) {
  const w = JSON.stringify(want);
  let got;
  try {
    await until(async () => JSON.stringify((got = await fn())) === w, what, timeout);
  } catch {
    equal(got, want, what);
  }
}

export async function screenshot(page, name) {
  fs.mkdirSync(artifactsDir, { recursive: true });
  await page.screenshot({ path: path.join(artifactsDir, `${name}.png`) });
}
