// Download speed and time left, measured in the page from the progress
// events' received bytes and their arrival times.
//
// A transfer's samples are kept for the last few seconds; the speed is the
// bytes received across that window divided by its length up to "now", so a
// burst or a short pause moves the figure gently and a stalled transfer
// decays to nothing. Nothing is estimated while the total is unknown, during
// the first second of a transfer, or when no byte arrived in the window.
// Pure values and functions: the caller supplies the clock (milliseconds).

export const WINDOW_MS = 3000;
export const SETTLE_MS = 1000;

export interface Sample {
  t: number;
  received: number;
}

export interface Transfer {
  /** When the first sample of this transfer arrived. */
  since: number;
  total: number;
  /** Oldest first; the first one may lie before the window (the window's anchor). */
  samples: Sample[];
}

export interface Estimate {
  bytesPerSecond: number;
  secondsLeft: number;
}

/**
 * The transfer after one more progress report. A report with fewer bytes
 * than the last one, or another total, starts a new transfer (a restart from
 * zero, or the next file of the same card).
 */
export function addSample(prev: Transfer | null, t: number, received: number, total: number): Transfer {
  const last = prev?.samples[prev.samples.length - 1];
  if (!prev || !last || received < last.received || total !== prev.total) {
    return { since: t, total, samples: [{ t, received }] };
  }
  const samples = [...prev.samples, { t, received }];
  // Keep one sample at or before the window's start as its anchor.
  let first = 0;
  while (first + 1 < samples.length && samples[first + 1].t <= t - WINDOW_MS) first++;
  return { since: prev.since, total, samples: samples.slice(first) };
}

/** Speed and time left at `now`, or null when there is nothing sound to show. */
export function estimate(tr: Transfer | null, now: number): Estimate | null {
  if (!tr || !(tr.total > 0) || now - tr.since < SETTLE_MS) return null;
  // Measure from the last sample at or before the window's start (else the
  // first one) up to now: bytes and time are then counted over the same span.
  let anchor = tr.samples[0];
  for (const s of tr.samples) if (s.t <= now - WINDOW_MS) anchor = s;
  const last = tr.samples[tr.samples.length - 1];
  const span = now - anchor.t;
  const bytes = last.received - anchor.received;
  if (span <= 0 || bytes <= 0) return null;
  const bytesPerSecond = (bytes * 1000) / span;
  const left = Math.max(0, tr.total - last.received);
  return { bytesPerSecond, secondsLeft: Math.ceil(left / bytesPerSecond) };
}

/** "512 B/s", "850 KB/s", "2.3 MB/s", "1.05 GB/s" (units of 1024, as the size text). */
export function speedText(bytesPerSecond: number): string {
  const kb = 1024;
  if (bytesPerSecond < kb) return `${Math.round(bytesPerSecond)} B/s`;
  if (bytesPerSecond < kb * kb) return `${Math.round(bytesPerSecond / kb)} KB/s`;
  if (bytesPerSecond < kb * kb * kb) return `${(bytesPerSecond / kb / kb).toFixed(1)} MB/s`;
  return `${(bytesPerSecond / kb / kb / kb).toFixed(2)} GB/s`;
}

/** "剩余 12 秒", "剩余 3 分 5 秒", "剩余 2 小时 7 分" (whole seconds, rounded up). */
export function timeLeftText(seconds: number): string {
  const s = Math.max(0, Math.ceil(seconds));
  if (s < 60) return `剩余 ${s} 秒`;
  if (s < 3600) return `剩余 ${Math.floor(s / 60)} 分 ${s % 60} 秒`;
  return `剩余 ${Math.floor(s / 3600)} 小时 ${Math.floor((s % 3600) / 60)} 分`;
}

/** "2.3 MB/s · 剩余 12 秒", or "" when there is no estimate. */
export function rateText(est: Estimate | null): string {
  return est ? `${speedText(est.bytesPerSecond)} · ${timeLeftText(est.secondsLeft)}` : "";
}
