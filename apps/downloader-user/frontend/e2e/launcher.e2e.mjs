// The launcher page in Chromium against the real dev host.

import fs from "node:fs";
import path from "node:path";
import { check, equal, openBrowser, recordCardStates, screenshot, servePackage, settles, sleep, until, VIEWPORT } from "./harness.mjs";

const ROOT_KEY = "tarvex.tx_startup.installRoot";
const PRODUCTS = ["ios_center", "corvyn_run", "harmony_center", "android_center", "vc_lib_zip"];

/** Opens the page in a fresh profile; `saved` pre-fills the remembered root. */
async function openPage(t, { saved, initScripts = [], wait = "cards" } = {}) {
  const context = await openBrowser({ viewport: VIEWPORT, deviceScaleFactor: 1, locale: "zh-CN" });
  t.defer(() => context.close());
  if (saved !== undefined) {
    await context.addInitScript(
      ([key, value]) => {
        if (!sessionStorage.getItem("tx-e2e-seeded")) {
          localStorage.setItem(key, value);
          sessionStorage.setItem("tx-e2e-seeded", "1");
        }
      },
      [ROOT_KEY, saved],
    );
  }
  await context.addInitScript(recordCardStates);
  for (const script of initScripts) await context.addInitScript(script);
  const page = context.pages()[0] ?? (await context.newPage());
  const requests = [];
  page.on("request", (r) => requests.push(r.url()));
  const pageErrors = [];
  page.on("pageerror", (e) => pageErrors.push(String(e)));
  t.defer(() => check(pageErrors.length === 0, `page errors: ${pageErrors.join("; ")}`));
  await page.goto(t.dev.url);
  if (wait === "cards") await loaded(page);
  else if (wait === "settled") await settled(page);
  return { context, page, requests };
}

async function loaded(page) {
  await settled(page);
  const count = await page.locator('[data-testid="card"]').count();
  if (count !== 5) throw new Error(`${count} cards after loading; error line: ${JSON.stringify(await errorLine(page))}`);
}

/** The first load finished, whatever it showed. */
async function settled(page) {
  await until(async () => (await page.locator('[data-testid="loading"]').count()) === 0, "the first load to finish", 30_000);
}

const card = (page, id) => page.locator(`[data-testid="card"][data-id="${id}"]`);
// The first match's text, or null when nothing matches, read in one step: counting first
// and reading after could find the element gone in between and wait for it.
const text = (loc) => loc.evaluateAll((els) => (els.length ? els[0].textContent : null));
const status = (page, id) => text(card(page, id).locator('[data-testid="status"]'));
const mainLabel = async (page, id) => (await text(card(page, id).locator('[data-testid="main"]')))?.trim();
const errorLine = (page) => text(page.locator('[data-testid="error-line"]'));
const installRootText = (page) => text(page.locator('[data-testid="install-root"]'));
const saved = (page) => page.evaluate((k) => localStorage.getItem(k), ROOT_KEY);

/** Collects the dl:progress events in the page on a stream of its own. */
async function recordEvents(page, dev) {
  await page.evaluate((token) => {
    window.__txEvents = [];
    const es = new EventSource(`/events?token=${encodeURIComponent(token)}`);
    es.addEventListener("dl:progress", (e) => window.__txEvents.push(JSON.parse(e.data)));
    return new Promise((resolve) => (es.onopen = resolve));
  }, dev.token);
}
const events = (page) => page.evaluate(() => window.__txEvents);
const seen = (page, id) => page.evaluate((i) => window.__txSeen[i] ?? [], id);

/** An installed product folder under the default root, made before the page opens. */
function installByHand(dev, dir, exe, stamp) {
  const folder = dev.hostPath(`D:\\Tarvex\\${dir}`);
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, exe), dev.programBytes());
  if (stamp !== undefined) fs.writeFileSync(path.join(folder, ".tx_installed_version"), `${stamp}\n`);
  return folder;
}

async function waitInstalled(page, id, timeout = 60_000) {
  await until(async () => (await status(page, id)) === "已安装" && (await mainLabel(page, id)) !== "处理中…", `${id} installed`, timeout);
}

export const tests = [
  {
    name: "first start restores the saved root and shows five cards",
    async run(t) {
      let release;
      const gate = new Promise((r) => (release = r));
      const { page, requests } = await openPage(t, { saved: " D:\\Saved ", wait: "none" });
      // Hold the first listing to see the page before anything is known.
      await page.route("**/call/ListLauncherApps", async (route) => {
        await gate;
        await route.continue();
      });
      await page.reload();
      await until(async () => (await text(page.locator('[data-testid="loading"]'))) === "正在加载软件列表…", "loading text");
      equal(await installRootText(page), "未设置", "install row before the first answer");
      release();
      await loaded(page);
      await page.unroute("**/call/ListLauncherApps");

      equal(await page.title(), "Tarvex 产品下载器", "document title");
      equal(await page.locator('[data-testid="card"]').evaluateAll((els) => els.map((e) => e.dataset.id)), PRODUCTS, "cards");
      equal(await installRootText(page), "D:\\Saved", "install row");
      check(fs.statSync(t.dev.hostPath("D:\\Saved")).isDirectory(), "the saved root was set up on the drive");
      equal(await saved(page), "D:\\Saved", "stored root");
      equal(await text(page.locator(".titlebar .title")), "Tarvex 启动器（用户版）", "title bar title");
      equal(await text(page.locator(".titlebar .version")), "v1.1.1", "title bar version");
      equal(await text(page.locator('[data-testid="site-link"]')), "www.tarvex.example", "site link");
      for (const id of PRODUCTS) {
        const want = (await status(page, id)) === "未安装" ? "一键安装" : "不可用";
        equal(await mainLabel(page, id), want, `${id} button`);
      }

      // Layout at the window size: no sideways scrolling, every button inside its card.
      const layout = await page.evaluate(() => {
        const problems = [];
        const content = document.querySelector(".content");
        if (content.scrollWidth > content.clientWidth) problems.push(`content scrolls sideways (${content.scrollWidth})`);
        if (document.documentElement.scrollWidth > window.innerWidth) problems.push("page wider than the window");
        for (const c of document.querySelectorAll('[data-testid="card"]')) {
          const box = c.getBoundingClientRect();
          const btn = c.querySelector('[data-testid="main"]').getBoundingClientRect();
          if (btn.left < box.left || btn.right > box.right || btn.top < box.top || btn.bottom > box.bottom) {
            problems.push(`${c.dataset.id}: button outside its card`);
          }
          if (btn.width < 96) problems.push(`${c.dataset.id}: button narrower than 96px`);
        }
        const bar = document.querySelector(".titlebar").getBoundingClientRect();
        if (bar.height !== 36) problems.push(`title bar ${bar.height}px high`);
        return problems;
      });
      equal(layout, [], "layout problems");

      const foreign = requests.filter((u) => !u.startsWith(t.dev.origin + "/"));
      equal(foreign, [], "requests leaving the app");
      await screenshot(page, "01-card-list");
    },
  },
  {
    name: "without a saved root the launcher's default is shown and remembered",
    async run(t) {
      const { page } = await openPage(t);
      equal(await installRootText(page), "D:\\Tarvex", "install row");
      equal(await saved(page), "D:\\Tarvex", "stored root");
    },
  },
  {
    name: "one-click install shows live progress and ends as 已安装 with 打开",
    async run(t) {
      const { page } = await openPage(t);
      await recordEvents(page, t.dev);
      const id = "corvyn_run";
      equal(await mainLabel(page, id), "一键安装", "button before");
      await card(page, id).locator('[data-testid="main"]').click();
      await waitInstalled(page, id);
      await settles(() => mainLabel(page, id), "打开", "button after");
      await settles(() => card(page, id).locator('[data-testid="main"]').evaluate((b) => getComputedStyle(b).backgroundColor), "rgb(5, 150, 105)", "green open button");
      equal(await errorLine(page), null, "error line");

      const own = (await events(page)).filter((e) => e.component_id === id);
      const statuses = [...new Set(own.map((e) => e.status))];
      check(statuses.includes("downloading") && statuses.at(-1) === "installed", `event statuses ${statuses}`);
      const states = await seen(page, id);
      check(states.some((s) => s.hint !== "" && /%$/.test(s.percent)), `no progress block was shown: ${JSON.stringify(states)}`);
      check(states.some((s) => s.main === "处理中…" || s.main === "进行中…"), "busy label shown");
      check(fs.existsSync(t.dev.hostPath("D:\\Tarvex\\CorvynRun")), "product folder exists");

      // The next click opens the product. The demo package holds no program,
      // so one is put where a real package would have left it.
      fs.writeFileSync(t.dev.hostPath("D:\\Tarvex\\CorvynRun\\CorvynRun-AI-Agent.exe"), t.dev.programBytes());
      await card(page, id).locator('[data-testid="main"]').click();
      await until(() => t.dev.opened().length > 0, "the product to be opened");
      check(t.dev.opened()[0].endsWith("/d/Tarvex/CorvynRun/CorvynRun-AI-Agent.exe"), `opened ${t.dev.opened()[0]}`);
      await until(async () => (await mainLabel(page, id)) === "打开", "busy cleared after opening");
    },
  },
  {
    name: "install progress is drawn on the card while it runs",
    async run(t) {
      // The demo packages install in a blink, so this one state is scripted:
      // the event stream is answered with one progress event per product.
      const { page } = await openPage(t, { wait: "none" });
      const sse = [
        ["ios_center", "downloading", 42.7, "开发者镜像：下载中"],
        ["corvyn_run", "installing", 63.2, "解压 CorvynRun.zip"],
        ["harmony_center", "pending", 0, ""],
      ]
        .map(([component_id, st, percent, message]) => `event: dl:progress\ndata: ${JSON.stringify({ component_id, status: st, percent, message, name: "", version: "", received: 0, total: 0, zip_path: "", target_dir: "" })}\n\n`)
        .join("");
      // Answered once the cards are there: the page ignores progress for cards it does not show.
      let cardsShown;
      const shown = new Promise((r) => (cardsShown = r));
      await page.route(
        (url) => url.pathname === "/events",
        async (route) => {
          await shown;
          await route.fulfill({ status: 200, headers: { "Content-Type": "text/event-stream" }, body: "retry: 600000\n\n" + sse });
        },
      );
      await page.reload();
      await loaded(page);
      cardsShown();
      await until(async () => (await status(page, "harmony_center")) === "排队中", "scripted progress");
      equal(await text(card(page, "ios_center").locator('[data-testid="hint"]')), "开发者镜像：下载中", "ios hint");
      equal(await text(card(page, "ios_center").locator('[data-testid="percent"]')), "42%", "ios percent");
      equal(await text(card(page, "corvyn_run").locator('[data-testid="hint"]')), "正在解压安装：解压 CorvynRun.zip", "corvyn hint");
      equal(await status(page, "corvyn_run"), "安装中", "corvyn status");
      equal(await text(card(page, "harmony_center").locator('[data-testid="hint"]')), "排队中，即将开始下载…", "harmony hint");
      const bar = await card(page, "harmony_center").locator('[data-testid="bar"]').evaluate((b) => b.getBoundingClientRect().width / b.parentElement.getBoundingClientRect().width);
      check(Math.abs(bar - 0.02) < 0.01, `a 0% bar is drawn 2% wide (${bar})`);
      for (const id of ["ios_center", "corvyn_run", "harmony_center"]) {
        equal(await mainLabel(page, id), "进行中…", `${id} button`);
      }
      await sleep(300); // let the bar animation finish
      await screenshot(page, "02-install-in-progress");
    },
  },
  {
    name: "一键安装 of ios_center shows its companions on the one card",
    async run(t) {
      const { page } = await openPage(t);
      await recordEvents(page, t.dev);
      await card(page, "ios_center").locator('[data-testid="main"]').click();
      // The center's own job finishes before its companions run, so wait for the last one.
      await until(async () => (await events(page)).some((e) => e.component_id === "tj-signed-ipa" && e.status === "installed"), "the last companion", 90_000);
      await waitInstalled(page, "ios_center", 90_000);
      await settles(() => mainLabel(page, "ios_center"), "打开", "button after");
      const all = await events(page);
      const ids = new Set(all.map((e) => e.component_id));
      check(ids.has("ios_dev_image") && ids.has("tj-signed-ipa"), `companions ran: ${[...ids]}`);
      const mirrored = all.filter((e) => e.component_id === "ios_center").map((e) => e.message);
      check(mirrored.some((m) => m.startsWith("开发者镜像：")), `disk image mirrored on the card: ${mirrored}`);
      check(mirrored.some((m) => m.startsWith("脱机主程序：")), `offline package mirrored on the card: ${mirrored}`);
      const hints = (await seen(page, "ios_center")).map((s) => s.hint).filter(Boolean);
      check(hints.length > 0, "the card showed progress");
      // Other cards saw none of the companions' progress.
      for (const id of PRODUCTS.filter((p) => p !== "ios_center")) {
        check((await seen(page, id)).every((s) => s.hint === ""), `${id} showed progress`);
      }
    },
  },
  {
    name: "选择 sets the install folder from the dialog; cancel and a refused folder change nothing",
    async run(t) {
      const { page } = await openPage(t);
      fs.mkdirSync(t.dev.hostPath("D:\\Games"), { recursive: true });
      await t.dev.dialog(t.dev.hostPath("D:\\Games"));
      await page.locator('[data-testid="choose"]').click();
      await until(async () => (await installRootText(page)) === "D:\\Games", "the chosen root");
      equal(await saved(page), "D:\\Games", "stored root");
      equal(await page.locator('[data-testid="install-root"]').getAttribute("title"), "D:\\Games", "tooltip");

      await t.dev.dialog("");
      await page.locator('[data-testid="choose"]').click();
      await sleep(500);
      equal(await installRootText(page), "D:\\Games", "after cancel");
      equal(await saved(page), "D:\\Games", "stored after cancel");
      equal(await errorLine(page), null, "no error after cancel");

      fs.mkdirSync(t.dev.hostPath("D:\\My Apps"), { recursive: true });
      await t.dev.dialog(t.dev.hostPath("D:\\My Apps"));
      await page.locator('[data-testid="choose"]').click();
      await until(async () => (await errorLine(page)) === "安装目录不能包含空格，请改用英文路径（如 D:\\Tarvex）", "the refusal in the error line");
      equal(await installRootText(page), "D:\\Games", "root after the refusal");
      await screenshot(page, "06-error-line");

      await page.locator('[data-testid="refresh"]').click();
      await until(async () => (await errorLine(page)) === null, "the next action to clear the error");
    },
  },
  {
    name: "upgrade dialog: cancel keeps the product, confirm reinstalls it",
    async run(t) {
      const folder = installByHand(t.dev, "AndroidCenter", "duvaroviz-new.exe", "0.9");
      const { page } = await openPage(t);
      const id = "android_center";
      const latest = (await t.dev.call("ListLauncherApps")).find((a) => a.id === id);
      equal(await status(page, id), "有新版本", "status");
      equal(await text(card(page, id).locator('[data-testid="version"]')), ` 本地 v0.9 → 最新 v${latest.version || "—"}`, "version text");
      const upgrade = card(page, id).locator('[data-testid="upgrade"]');
      equal((await text(upgrade))?.trim(), "升级", "upgrade button");

      await upgrade.click();
      const dialog = page.locator('[data-testid="upgrade-dialog"]');
      equal(
        await text(dialog.locator(".body")),
        ` 将「${latest.title}」从 v0.9 升级到 v${latest.version || "最新"}。 会覆盖安装包内的文件，配置等本地数据会尽量保留。确定升级吗？ `,
        "dialog body",
      );
      check(await card(page, "corvyn_run").locator('[data-testid="main"]').isDisabled(), "other buttons wait while the dialog is open");
      await screenshot(page, "03-upgrade-dialog");
      await dialog.getByText("取消").click();
      equal(await dialog.count(), 0, "dialog closed by cancel");
      equal(fs.readFileSync(path.join(folder, ".tx_installed_version"), "utf8"), "0.9\n", "stamp untouched");

      // A close request replaces the open upgrade dialog.
      await upgrade.click();
      await t.dev.call("RequestClosePrompt");
      const closeDialog = page.locator('[data-testid="close-dialog"]');
      await until(async () => (await closeDialog.count()) === 1, "close dialog");
      equal(await dialog.count(), 0, "upgrade dialog replaced by the close dialog");
      await closeDialog.getByText("取消", { exact: true }).click();

      await upgrade.click();
      await dialog.locator('[data-testid="confirm"]').click();
      await until(async () => (await dialog.count()) === 0, "dialog closed by confirm");
      await waitInstalled(page, id);
      await until(async () => (await card(page, id).locator('[data-testid="upgrade"]').count()) === 0, "no upgrade offered after upgrading");
      equal(fs.readFileSync(path.join(folder, ".tx_installed_version"), "utf8").trim(), latest.version || "unknown", "new stamp");
      equal(await errorLine(page), null, "error line");
    },
  },
  {
    name: "uninstall dialog: background click cancels, confirm removes the product",
    async run(t) {
      const folder = installByHand(t.dev, "CorvynRun", "CorvynRun-AI-Agent.exe", "placeholder");
      const { page } = await openPage(t);
      const id = "corvyn_run";
      equal(await status(page, id), "已安装", "status");
      const title = await text(card(page, id).locator(".title"));
      const link = card(page, id).locator('[data-testid="uninstall"]');
      equal(await text(link), " 卸载 ", "uninstall link");

      await link.click();
      const dialog = page.locator('[data-testid="uninstall-dialog"]');
      equal(await text(dialog.locator(".body")), ` 将删除「${title}」的安装目录。确定卸载吗？ `, "dialog body");
      equal(await text(dialog.locator('[data-testid="confirm"]')), "确认卸载", "confirm button");
      await screenshot(page, "04-uninstall-dialog");
      await page.mouse.click(10, 810); // the dim background
      equal(await dialog.count(), 0, "closed by the background");
      check(fs.existsSync(folder), "folder kept after cancel");

      await link.click();
      await dialog.locator('[data-testid="confirm"]').click();
      await until(async () => (await dialog.count()) === 0, "dialog closed by confirm");
      await until(async () => (await status(page, id)) === "未安装", "not installed after uninstall");
      await settles(() => mainLabel(page, id), "一键安装", "button after");
      check(!fs.existsSync(folder), "folder removed");
      equal(await errorLine(page), null, "error line");
    },
  },
  {
    name: "close dialog: from a close request and the close button; tray and quit",
    async run(t) {
      const { page } = await openPage(t, { wait: "settled" });
      const dialog = page.locator('[data-testid="close-dialog"]');

      await t.dev.call("RequestClosePrompt");
      await until(async () => (await dialog.count()) === 1, "close dialog after the close request");
      equal(await text(dialog.locator(".title")), "关闭窗口", "title");
      equal(await text(dialog.locator(".body")), " 要退出程序，还是最小化到系统托盘继续在后台运行？ ", "body");
      equal(await dialog.locator("button").allTextContents(), ["取消", "退到托盘", "关闭程序"], "buttons");
      if ((await page.locator('[data-testid="card"]').count()) === 5) await screenshot(page, "05-close-dialog");
      await t.dev.call("RequestClosePrompt");
      await sleep(300);
      equal(await dialog.count(), 1, "a second request changes nothing");
      await dialog.getByText("取消", { exact: true }).click();
      equal(await dialog.count(), 0, "closed by 取消");

      await page.locator('.titlebar button[title="关闭"]').click();
      equal(await dialog.count(), 1, "opened by the close button");
      await page.mouse.click(10, 810);
      equal(await dialog.count(), 0, "closed by the background");

      const errorBefore = await errorLine(page);
      await page.locator('.titlebar button[title="关闭"]').click();
      await dialog.getByText("退到托盘").click();
      equal(await dialog.count(), 0, "closed by 退到托盘");
      await sleep(300);
      equal(await errorLine(page), errorBefore, "HideToTray succeeded");

      await page.locator('.titlebar button[title="关闭"]').click();
      await dialog.getByText("关闭程序").click();
      const exit = await Promise.race([t.dev.exited, sleep(20_000).then(() => null)]);
      check(exit !== null, "the dev host did not quit");
      equal(exit.code, 0, "exit status");
    },
  },
  {
    name: "title bar: drag regions, controls, hover colours; the site link opens in the browser",
    async run(t) {
      const fakeShellDrag = () => {
        window.__drags = 0;
        window.webkit = { messageHandlers: { txdrag: { postMessage: () => { window.__drags++; return Promise.resolve(); } } } };
      };
      const { page } = await openPage(t, { initScripts: [fakeShellDrag], wait: "settled" });
      const drags = () => page.evaluate(() => window.__drags);
      const press = async (selector) => {
        const box = await page.locator(selector).boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.down();
        await page.mouse.up();
      };
      await press(".titlebar .title");
      await press(".titlebar .version");
      await press(".titlebar .spacer");
      equal(await drags(), 3, "drags from the brand area and the spacer");
      await press(".header .brand");
      await press('.titlebar button[title="最小化"]');
      await press('.titlebar button[title="关闭"]'); // opens the close dialog
      equal(await drags(), 3, "no drag from the controls or the page");
      equal(await page.locator('[data-testid="close-dialog"]').count(), 1, "close dialog");
      await page.mouse.click(10, 810);

      const closeBtn = page.locator('.titlebar button[title="关闭"]');
      await closeBtn.hover();
      await settles(() => closeBtn.evaluate((b) => [getComputedStyle(b).backgroundColor, getComputedStyle(b).color]), ["rgb(239, 68, 68)", "rgb(255, 255, 255)"], "close hover");
      const minBtn = page.locator('.titlebar button[title="最小化"]');
      await minBtn.hover();
      await settles(() => minBtn.evaluate((b) => [getComputedStyle(b).backgroundColor, getComputedStyle(b).color]), ["rgb(243, 244, 246)", "rgb(17, 24, 39)"], "minimise hover");
      equal(await minBtn.evaluate((b) => [b.getBoundingClientRect().width, b.getBoundingClientRect().height]), [40, 35], "control size");
      const errorBefore = await errorLine(page);
      await minBtn.click();
      await sleep(300);
      equal(await errorLine(page), errorBefore, "minimise changes nothing on the page");
      const icon = await page.locator(".titlebar .appicon").evaluate((i) => [i.naturalWidth, i.getBoundingClientRect().width, i.getBoundingClientRect().height]);
      equal(icon, [512, 18, 18], "app icon");

      const before = page.url();
      await page.locator('[data-testid="site-link"]').click();
      await until(() => t.dev.opened().includes("https://www.tarvex.example/"), "the site opened through OpenURL");
      equal(page.url(), before, "the page did not navigate");
    },
  },
  {
    name: "a failure without text shows 未知错误 through the dev host and through the native bridge",
    async run(t) {
      const { page } = await openPage(t);
      await page.route("**/call/InstallAndOpen", (route) => route.fulfill({ status: 200, contentType: "application/json", body: '{"error":""}' }));
      await card(page, "corvyn_run").locator('[data-testid="main"]').click();
      await until(async () => (await errorLine(page)) === "未知错误", "未知错误 from the dev host");

      // The shell's bridge, played by a script handler that forwards to the
      // dev host and rejects the install with nothing at all.
      const bridge = () => {
        const token = new URLSearchParams(location.search).get("token") ?? "";
        const postMessage = async ({ name, args }) => {
          if (name === "InstallAndOpen") throw null;
          const res = await fetch(`/call/${name}`, {
            method: "POST",
            headers: { "Content-Type": "application/json", "X-Tx-Token": token },
            body: JSON.stringify(args),
          });
          const body = await res.json();
          if ("error" in body) throw body.error;
          return body.result;
        };
        window.webkit = { messageHandlers: { tx: { postMessage } } };
      };
      const native = await openPage(t, { initScripts: [bridge] });
      await card(native.page, "corvyn_run").locator('[data-testid="main"]').click();
      await until(async () => (await errorLine(native.page)) === "未知错误", "未知错误 from the native bridge");
      equal(await mainLabel(native.page, "corvyn_run"), "一键安装", "button after the failure");
    },
  },
  {
    name: "the error line: every user action clears it, a failed refresh after an uninstall shows",
    async run(t) {
      installByHand(t.dev, "CorvynRun", "CorvynRun-AI-Agent.exe", "placeholder");
      const { page } = await openPage(t);
      fs.mkdirSync(t.dev.hostPath("D:\\My Apps"), { recursive: true });
      const refused = async () => {
        await t.dev.dialog(t.dev.hostPath("D:\\My Apps"));
        await page.locator('[data-testid="choose"]').click();
        await until(async () => (await errorLine(page)) !== null, "the refused folder in the error line");
      };

      await refused();
      await page.locator('.titlebar button[title="最小化"]').click();
      await until(async () => (await errorLine(page)) === null, "minimise to clear the error");

      await refused();
      await page.locator('.titlebar button[title="关闭"]').click();
      equal(await errorLine(page), null, "the close button cleared the error");
      await page.locator('[data-testid="close-dialog"]').getByText("取消", { exact: true }).click();

      await refused();
      await t.dev.call("RequestClosePrompt");
      await until(async () => (await errorLine(page)) === null, "the close request to clear the error");
      await page.locator('[data-testid="close-dialog"]').getByText("取消", { exact: true }).click();

      // The uninstall succeeds; the refresh after it fails once and says so.
      await card(page, "corvyn_run").locator('[data-testid="uninstall"]').click();
      await page.route(
        "**/call/ListLauncherApps",
        (route) => route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ error: "加载产品清单失败：连接被拒绝" }) }),
        { times: 1 },
      );
      await page.locator('[data-testid="uninstall-dialog"] [data-testid="confirm"]').click();
      await until(async () => (await errorLine(page)) === "加载产品清单失败：连接被拒绝", "the failed refresh in the error line");
      equal(await page.locator('[data-testid="uninstall-dialog"]').count(), 0, "dialog closed after the uninstall");
      check(!fs.existsSync(t.dev.hostPath("D:\\Tarvex\\CorvynRun")), "folder removed");
      await screenshot(page, "07-refresh-failed-after-uninstall");
    },
  },
  {
    name: "a throttled download shows its speed and time left on the card without moving it",
    async setup(t) {
      const MiB = 1024 * 1024;
      const served = await servePackage({
        id: "corvyn_run",
        files: { "CorvynRun-AI-Agent.exe": 64 * 1024, "data/payload.bin": 6 * MiB },
        bytesPerSecond: MiB,
      });
      t.defer(() => served.close());
      return { manifestURL: served.manifestURL };
    },
    async run(t) {
      const { page } = await openPage(t);
      const id = "corvyn_run";
      await card(page, id).locator('[data-testid="main"]').click();
      const rate = card(page, id).locator('[data-testid="rate"]');
      const shown = await until(() => text(rate), "the speed on the card", 20_000);
      const m = /^(\d+(?:\.\d+)?) (KB|MB)\/s · 剩余 (\d+ 秒|\d+ 分 \d+ 秒)$/.exec(shown);
      check(m, `speed text ${JSON.stringify(shown)}`);
      const kbps = Number(m[1]) * (m[2] === "MB" ? 1024 : 1);
      check(kbps > 0 && kbps <= 1.5 * 1024, `speed ${shown} against a 1 MB/s server`);
      equal(await status(page, id), "下载中", "status while the speed shows");

      // On the hint's line, inside the card, clear of the button.
      const boxes = await card(page, id).evaluate((c) => {
        const r = (sel) => c.querySelector(sel).getBoundingClientRect();
        const [rate, hint, main, info] = [r('[data-testid="rate"]'), r('[data-testid="hint"]'), r('[data-testid="main"]'), r(".info")];
        return { rate, hint, main, info };
      });
      check(Math.abs(boxes.rate.bottom - boxes.hint.bottom) < 2, "the speed sits on the hint's line");
      check(boxes.rate.left >= boxes.hint.right && boxes.rate.right <= boxes.info.right + 0.5, "the speed fits beside the hint");
      check(boxes.rate.right <= boxes.main.left, "the speed stays clear of the button");
      await screenshot(page, "08-download-speed");

      await waitInstalled(page, id, 60_000);
      const downloading = (await seen(page, id)).filter((s) => s.status === "下载中" && s.hint !== "");
      check(downloading.some((s) => s.rate === "") && downloading.some((s) => s.rate !== ""), `states with and without the speed: ${JSON.stringify(downloading)}`);
      equal([...new Set(downloading.map((s) => s.barTop))].length, 1, `bar position while downloading (${JSON.stringify(downloading.map((s) => s.barTop))})`);
      equal([...new Set(downloading.map((s) => s.height))].length, 1, "card height while downloading");
      check((await seen(page, id)).filter((s) => s.status !== "下载中").every((s) => s.rate === ""), "no speed outside the download");
      equal(await errorLine(page), null, "error line");
    },
  },
];
