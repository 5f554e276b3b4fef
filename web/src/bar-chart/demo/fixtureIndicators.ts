// Indicator values for the demonstration page and the benchmarks: plain textbook formulas, so
// that the painters have realistic lines to draw. The chart's own indicator engine replaces them.

import type { BarColumns } from '../types';

export function sma(c: ArrayLike<number>, n: number): Float64Array {
  const out = new Float64Array(c.length).fill(NaN);
  let sum = 0;
  for (let i = 0; i < c.length; i++) {
    sum += c[i];
    if (i >= n) sum -= c[i - n];
    if (i >= n - 1) out[i] = sum / n;
  }
  return out;
}

export function ema(c: ArrayLike<number>, n: number): Float64Array {
  const out = new Float64Array(c.length).fill(NaN);
  let start = 0;
  while (start < c.length && c[start] !== c[start]) start++;
  if (c.length - start < n) return out;
  let v = 0;
  for (let i = start; i < start + n; i++) v += c[i];
  v /= n;
  out[start + n - 1] = v;
  const k = 2 / (n + 1);
  for (let i = start + n; i < c.length; i++) out[i] = v = c[i] * k + v * (1 - k);
  return out;
}

export function vwap(b: BarColumns): { vwap: Float64Array; dev: Float64Array } {
  const n = b.length;
  const v = new Float64Array(n);
  const d = new Float64Array(n);
  let w = 0;
  let pw = 0;
  let p2w = 0;
  for (let i = 0; i < n; i++) {
    const tp = (b.high[i] + b.low[i] + b.close[i]) / 3;
    const wt = b.volume[i] > 0 ? b.volume[i] : 0;
    w += wt;
    pw += tp * wt;
    p2w += tp * tp * wt;
    v[i] = w > 0 ? pw / w : tp;
    d[i] = w > 0 ? Math.sqrt(Math.max(0, p2w / w - v[i] * v[i])) : 0;
  }
  return { vwap: v, dev: d };
}

export function atr(b: BarColumns, n: number): Float64Array {
  const out = new Float64Array(b.length).fill(NaN);
  if (b.length <= n) return out;
  let a = 0;
  for (let i = 1; i < b.length; i++) {
    const pc = b.close[i - 1];
    const tr = Math.max(b.high[i] - b.low[i], Math.abs(b.high[i] - pc), Math.abs(b.low[i] - pc));
    if (i <= n) {
      a += tr;
      if (i === n) out[i] = a /= n;
    } else out[i] = a = (a * (n - 1) + tr) / n;
  }
  return out;
}

export function rsi(c: ArrayLike<number>, n: number): Float64Array {
  const out = new Float64Array(c.length).fill(NaN);
  if (c.length <= n) return out;
  let g = 0;
  let l = 0;
  for (let i = 1; i <= n; i++) {
    const d = c[i] - c[i - 1];
    if (d >= 0) g += d;
    else l -= d;
  }
  g /= n;
  l /= n;
  out[n] = l === 0 ? 100 : 100 - 100 / (1 + g / l);
  for (let i = n + 1; i < c.length; i++) {
    const d = c[i] - c[i - 1];
    g = (g * (n - 1) + Math.max(d, 0)) / n;
    l = (l * (n - 1) + Math.max(-d, 0)) / n;
    out[i] = l === 0 ? 100 : 100 - 100 / (1 + g / l);
  }
  return out;
}

export function stochastic(b: BarColumns, len: number, smooth: number, dlen: number) {
  const raw = new Float64Array(b.length).fill(NaN);
  for (let i = len - 1; i < b.length; i++) {
    let hi = -Infinity;
    let lo = Infinity;
    for (let k = i - len + 1; k <= i; k++) {
      if (b.high[k] > hi) hi = b.high[k];
      if (b.low[k] < lo) lo = b.low[k];
    }
    raw[i] = hi - lo === 0 ? 50 : (100 * (b.close[i] - lo)) / (hi - lo);
  }
  const k = windowMean(raw, smooth);
  return { k, d: windowMean(k, dlen) };
}

function windowMean(v: Float64Array, n: number): Float64Array {
  const out = new Float64Array(v.length).fill(NaN);
  let sum = 0;
  let run = 0;
  for (let i = 0; i < v.length; i++) {
    if (v[i] !== v[i]) {
      sum = 0;
      run = 0;
      continue;
    }
    sum += v[i];
    run++;
    if (run > n) sum -= v[i - n];
    if (run >= n) out[i] = sum / n;
  }
  return out;
}

export function macd(c: ArrayLike<number>, fast: number, slow: number, signal: number) {
  const f = ema(c, fast);
  const s = ema(c, slow);
  const line = new Float64Array(c.length);
  for (let i = 0; i < c.length; i++) line[i] = f[i] - s[i];
  const sig = ema(line, signal);
  const hist = new Float64Array(c.length);
  for (let i = 0; i < c.length; i++) hist[i] = line[i] - sig[i];
  return { line, signal: sig, hist };
}

export function bollinger(c: ArrayLike<number>, n: number, mult: number) {
  const basis = sma(c, n);
  const upper = new Float64Array(c.length).fill(NaN);
  const lower = new Float64Array(c.length).fill(NaN);
  for (let i = n - 1; i < c.length; i++) {
    let s = 0;
    for (let k = i - n + 1; k <= i; k++) s += (c[k] - basis[i]) ** 2;
    const d = Math.sqrt(s / n);
    upper[i] = basis[i] + mult * d;
    lower[i] = basis[i] - mult * d;
  }
  return { basis, upper, lower };
}

export function supertrend(b: BarColumns, n: number, mult: number) {
  const a = atr(b, n);
  const line = new Float64Array(b.length).fill(NaN);
  const dir = new Float64Array(b.length).fill(NaN);
  let up = 0;
  let lo = 0;
  let d = 0;
  for (let i = 0; i < b.length; i++) {
    if (a[i] !== a[i]) continue;
    const mid = (b.high[i] + b.low[i]) / 2;
    const bu = mid + mult * a[i];
    const bl = mid - mult * a[i];
    if (d === 0) {
      up = bu;
      lo = bl;
      d = b.close[i] >= mid ? 1 : -1;
    } else {
      const p = b.close[i - 1];
      if (bu < up || p > up) up = bu;
      if (bl > lo || p < lo) lo = bl;
      if (d === 1 && b.close[i] < lo) d = -1;
      else if (d === -1 && b.close[i] > up) d = 1;
    }
    dir[i] = d;
    line[i] = d === 1 ? lo : up;
  }
  return { line, dir };
}

/** The close's place in the bar's range times its volume, and the running total. */
export function deltas(b: BarColumns): { delta: Float64Array; cvd: Float64Array } {
  const delta = new Float64Array(b.length);
  const cvd = new Float64Array(b.length);
  let sum = 0;
  for (let i = 0; i < b.length; i++) {
    const r = b.high[i] - b.low[i];
    delta[i] = r > 0 ? ((b.close[i] - b.low[i] - (b.high[i] - b.close[i])) / r) * b.volume[i] : 0;
    cvd[i] = sum += delta[i];
  }
  return { delta, cvd };
}
