// Runs the end-to-end tests one after another, each against its own dev host
// and a fresh Chromium profile. Usage: node e2e/run.mjs [name filter]
// Exits non-zero when a test fails; the last line is "N passed, N failed".

import { startDevhost } from "./harness.mjs";
import { tests } from "./launcher.e2e.mjs";

const filter = process.argv[2] ?? "";
const TEST_TIMEOUT_MS = 180_000;
const selected = tests.filter((t) => t.name.includes(filter));

let passed = 0;
let failed = 0;
for (const test of selected) {
  const deferred = [];
  const t = { dev: null, defer: (fn) => deferred.push(fn) };
  const started = Date.now();
  let error = null;
  try {
    // A test may prepare what its dev host needs (a served catalogue) and clean it up with t.defer.
    t.dev = await startDevhost(test.setup ? await test.setup(t) : {});
    let timer;
    await Promise.race([
      test.run(t),
      new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`timed out after ${TEST_TIMEOUT_MS / 1000} s`)), TEST_TIMEOUT_MS))),
    ]).finally(() => clearTimeout(timer));
  } catch (err) {
    error = err;
  }
  for (const fn of deferred.reverse()) {
    try {
      await fn();
    } catch (err) {
      error ??= err;
    }
  }
  const log = t.dev?.stderr().trim();
  if (t.dev) await t.dev.stop().catch(() => {});
  const secs = ((Date.now() - started) / 1000).toFixed(1);
  if (error) {
    failed++;
    console.log(`FAIL ${test.name} (${secs} s)\n     ${String(error.stack ?? error).split("\n").slice(0, 4).join("\n     ")}`);
    if (log) console.log(`     dev host stderr: ${log.split("\n").slice(-5).join("\n     ")}`);
  } else {
    passed++;
    console.log(`ok   ${test.name} (${secs} s)`);
  }
}

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
