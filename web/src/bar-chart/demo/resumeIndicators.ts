// The running indicator formulas carried on from the first changed bar: the earlier values are
// copied from the last run and the scan picks up the running sums where it left them, so each new
// value comes out of the same arithmetic as a scan from the first bar. A run writes into the
// storage of the run before it (grown ahead), so earlier values read from a replaced run change.

import type { BarColumns } from '../types';

/** One formula's values and the running state behind each of them. */
export interface Run {
  key: string;
  length: number;
  out: Float64Array[];
  /** The storage `out` views, grown ahead. */
  store: Float64Array[];
  /** Per-bar running state (grown ahead, reused by the next run). */
  state: Float64Array[];
}

function grown(prev: Float64Array[] | undefined, keep: number, n: number, count: number): Float64Array[] {
  if (prev && prev.length === count && prev[0].length >= n) return prev;
  const cap = Math.max(n, Math.ceil((prev?.[0]?.length ?? 0) * 1.5), 1024);
  return Array.from({ length: count }, (_, k) => {
    const a = new Float64Array(cap);
    const p = prev?.[k];
    if (p && keep > 0) a.set(p.subarray(0, Math.min(keep, cap)));
    return a;
  });
}

/** Storage for `count` value lists of `n` bars holding the last run's first `from` values. */
function outputs(prev: Run | undefined, from: number, n: number, count: number) {
  const store = grown(prev?.store, from, n, count);
  return { store, out: store.map((a) => a.subarray(0, n)) };
}

function states(prev: Run | undefined, n: number, count: number): Float64Array[] {
  return grown(prev?.state, prev?.length ?? 0, n, count);
}

/** Where the scan may pick up: `from` when the last run reached it under the same key, else 0. */
function resumeAt(prev: Run | undefined, key: string, from: number): number {
  return prev && prev.key === key && from <= prev.length ? from : 0;
}

export function emaRun(c: ArrayLike<number>, n: number, prev: Run | undefined, changed: number): Run {
  const key = `ema:${n}`;
  const len = c.length;
  let start = 0;
  while (start < len && c[start] !== c[start]) start++;
  let from = resumeAt(prev, key, changed);
  // Before the first full window the value is not a running one yet.
  if (from <= start + n) from = 0;
  const o = outputs(prev, from, len, 1);
  const [out] = o.out;
  const run: Run = { key, length: len, ...o, state: [] };
  if (from === 0) {
    out.fill(NaN);
    if (len - start < n) return run;
    let v = 0;
    for (let i = start; i < start + n; i++) v += c[i];
    v /= n;
    out[start + n - 1] = v;
    from = start + n;
  }
  const k = 2 / (n + 1);
  let v = out[from - 1];
  for (let i = from; i < len; i++) out[i] = v = c[i] * k + v * (1 - k);
  return run;
}

export function smaRun(c: ArrayLike<number>, n: number, prev: Run | undefined, changed: number): Run {
  const key = `sma:${n}`;
  const len = c.length;
  const from = resumeAt(prev, key, changed);
  const o = outputs(prev, from, len, 1);
  const [out] = o.out;
  const [sums] = states(prev, len, 1);
  if (from === 0) out.fill(NaN);
  let sum = from > 0 ? sums[from - 1] : 0;
  for (let i = from; i < len; i++) {
    sum += c[i];
    if (i >= n) sum -= c[i - n];
    sums[i] = sum;
    out[i] = i >= n - 1 ? sum / n : NaN;
  }
  return { key, length: len, ...o, state: [sums] };
}

export function vwapRun(b: BarColumns, prev: Run | undefined, changed: number): Run {
  const key = 'vwap';
  const len = b.length;
  const from = resumeAt(prev, key, changed);
  const o = outputs(prev, from, len, 2);
  const [v, d] = o.out;
  const [ws, pws, p2ws] = states(prev, len, 3);
  let w = from > 0 ? ws[from - 1] : 0;
  let pw = from > 0 ? pws[from - 1] : 0;
  let p2w = from > 0 ? p2ws[from - 1] : 0;
  for (let i = from; i < len; i++) {
    const tp = (b.high[i] + b.low[i] + b.close[i]) / 3;
    const wt = b.volume[i] > 0 ? b.volume[i] : 0;
    w += wt;
    pw += tp * wt;
    p2w += tp * tp * wt;
    ws[i] = w;
    pws[i] = pw;
    p2ws[i] = p2w;
    v[i] = w > 0 ? pw / w : tp;
    d[i] = w > 0 ? Math.sqrt(Math.max(0, p2w / w - v[i] * v[i])) : 0;
  }
  return { key, length: len, ...o, state: [ws, pws, p2ws] };
}

export function rsiRun(c: ArrayLike<number>, n: number, prev: Run | undefined, changed: number): Run {
  const key = `rsi:${n}`;
  const len = c.length;
  let from = resumeAt(prev, key, changed);
  if (from <= n) from = 0;
  const o = outputs(prev, from, len, 1);
  const [out] = o.out;
  const [gs, ls] = states(prev, len, 2);
  const run: Run = { key, length: len, ...o, state: [gs, ls] };
  if (from === 0) {
    out.fill(NaN);
    if (len <= n) return run;
    let g = 0;
    let l = 0;
    for (let i = 1; i <= n; i++) {
      const d = c[i] - c[i - 1];
      if (d >= 0) g += d;
      else l -= d;
    }
    gs[n] = g /= n;
    ls[n] = l /= n;
    out[n] = l === 0 ? 100 : 100 - 100 / (1 + g / l);
    from = n + 1;
  }
  let g = gs[from - 1];
  let l = ls[from - 1];
  for (let i = from; i < len; i++) {
    const d = c[i] - c[i - 1];
    g = (g * (n - 1) + Math.max(d, 0)) / n;
    l = (l * (n - 1) + Math.max(-d, 0)) / n;
    gs[i] = g;
    ls[i] = l;
    out[i] = l === 0 ? 100 : 100 - 100 / (1 + g / l);
  }
  return run;
}
