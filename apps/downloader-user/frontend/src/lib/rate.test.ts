import { describe, expect, it } from "vitest";
import type { Transfer } from "./rate";
import { addSample, estimate, rateText, speedText, timeLeftText } from "./rate";

const MiB = 1024 * 1024;

/** Reports every 200 ms from `from` to `to` (ms) at `perSecond` bytes per second. */
function steady(tr: Transfer | null, from: number, to: number, perSecond: number, total: number, start = 0): Transfer {
  let cur = tr;
  for (let t = from; t <= to; t += 200) cur = addSample(cur, t, start + Math.round(((t - from) * perSecond) / 1000), total);
  return cur!;
}

describe("estimate", () => {
  it("measures a steady transfer and the time its remaining bytes take", () => {
    const tr = steady(null, 0, 2000, MiB, 10 * MiB);
    const est = estimate(tr, 2000)!;
    expect(est.bytesPerSecond).toBeCloseTo(MiB, -2);
    expect(est.secondsLeft).toBe(8);
    expect(rateText(est)).toBe("1.0 MB/s · 剩余 8 秒");
  });

  it.each([
    ["the total is unknown", steady(null, 0, 2000, MiB, 0), 2000],
    ["the transfer has just started", steady(null, 0, 800, MiB, 10 * MiB), 800],
    ["no byte arrived in the window", steady(null, 0, 2000, MiB, 10 * MiB), 5200],
    ["there is no transfer", null, 1000],
  ])("shows nothing when %s", (_name, tr, now) => {
    expect(estimate(tr, now)).toBeNull();
  });

  it("smooths a burst over the window", () => {
    let tr = steady(null, 0, 5000, MiB, 100 * MiB);
    const at5 = tr.samples[tr.samples.length - 1].received;
    tr = addSample(tr, 5200, at5 + MiB, 100 * MiB); // 5 MiB/s for one report
    const speed = estimate(tr, 5200)!.bytesPerSecond / MiB;
    expect(speed).toBeGreaterThan(1.1);
    expect(speed).toBeLessThan(1.5);
  });

  it("decays while nothing arrives, down to nothing", () => {
    const tr = steady(null, 0, 4000, MiB, 100 * MiB);
    const live = estimate(tr, 4000)!.bytesPerSecond;
    const stalled = estimate(tr, 5500)!.bytesPerSecond;
    expect(stalled).toBeLessThan(live * 0.6);
    expect(estimate(tr, 7200)).toBeNull();
  });

  it("keeps only the window and one anchor before it", () => {
    const tr = steady(null, 0, 10_000, MiB, 100 * MiB);
    expect(tr.samples[0].t).toBe(7000);
    expect(tr.samples.length).toBe(16);
    expect(tr.since).toBe(0);
  });

  it.each([
    ["fewer bytes than before (a restart)", 0, 10 * MiB],
    ["another total (the card's next file)", 3 * MiB, 20 * MiB],
  ])("starts over on %s", (_name, received, total) => {
    let tr = steady(null, 0, 3000, MiB, 10 * MiB);
    tr = addSample(tr, 3200, received, total);
    expect(tr.since).toBe(3200);
    expect(estimate(tr, 3400)).toBeNull();
    tr = steady(tr, 3400, 4400, MiB, total, received);
    expect(estimate(tr, 4400)?.bytesPerSecond).toBeGreaterThan(0);
  });
});

describe("texts", () => {
  it.each([
    [0.4, "0 B/s"],
    [512, "512 B/s"],
    [1023.4, "1023 B/s"],
    [1024, "1 KB/s"],
    [850.4 * 1024, "850 KB/s"],
    [2.34 * MiB, "2.3 MB/s"],
    [1023.9 * MiB, "1023.9 MB/s"],
    [1.05 * 1024 * MiB, "1.05 GB/s"],
  ])("speed %d -> %s", (bps, want) => {
    expect(speedText(bps)).toBe(want);
  });

  it.each([
    [0, "剩余 0 秒"],
    [11.2, "剩余 12 秒"],
    [59, "剩余 59 秒"],
    [60, "剩余 1 分 0 秒"],
    [185, "剩余 3 分 5 秒"],
    [3599, "剩余 59 分 59 秒"],
    [3600, "剩余 1 小时 0 分"],
    [7659, "剩余 2 小时 7 分"],
  ])("time left %d -> %s", (secs, want) => {
    expect(timeLeftText(secs)).toBe(want);
  });

  it("joins both, or says nothing without an estimate", () => {
    expect(rateText({ bytesPerSecond: 2.3 * MiB, secondsLeft: 12 })).toBe("2.3 MB/s · 剩余 12 秒");
    expect(rateText(null)).toBe("");
  });
});
