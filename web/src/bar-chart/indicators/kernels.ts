// The indicator formulas as scans that write their values into storage from a given bar on.
//
// Each scan reads what it needs of the earlier bars from its own earlier output (and state) and
// may start earlier than asked when that is not possible; it returns the bar it started at. A scan
// resumed at bar `from` does exactly the arithmetic a scan from the first bar does there, so the
// values are the same to the last bit. Windowed sums restart from exact sums at fixed bars (every
// `anchorEvery` bars), which keeps their rounding from building up over long series.

export type Src = ArrayLike<number>;

const nan = (a: Float64Array, from: number, to: number) => {
  if (to > from) a.fill(NaN, from, to);
};

/** First index from which `src` holds numbers (the series are defined from there on). */
export function firstDefined(src: Src, len: number): number {
  let s = 0;
  while (s < len && src[s] !== src[s]) s++;
  return s;
}

const anchorEvery = (n: number) => Math.max(n, 1024);

/**
 * Mean over the last `n` values, and with `dev` their population deviation, defined where the
 * whole window lies at or after `s`.
 */
export function windowInto(
  src: Src,
  n: number,
  s: number,
  mean: Float64Array,
  dev: Float64Array | null,
  from: number,
  len: number,
): number {
  const first = s + n - 1;
  if (n <= 0 || first >= len) {
    nan(mean, 0, len);
    if (dev) nan(dev, 0, len);
    return 0;
  }
  let i: number;
  if (from <= first) {
    nan(mean, 0, first);
    if (dev) nan(dev, 0, first);
    i = first;
  } else {
    const B = anchorEvery(n);
    i = first + Math.floor((from - first) / B) * B;
  }
  const start = i;
  if (n === 1) {
    for (; i < len; i++) {
      mean[i] = src[i];
      if (dev) dev[i] = 0;
    }
    return start;
  }
  const B = anchorEvery(n);
  let ref = 0;
  let s1 = 0;
  let s2 = 0;
  let next = i;
  const inv = 1 / n;
  for (; i < len; i++) {
    if (i === next) {
      ref = src[i];
      s1 = 0;
      s2 = 0;
      for (let k = i - n + 1; k <= i; k++) {
        const d = src[k] - ref;
        s1 += d;
        s2 += d * d;
      }
      next = i + B;
    } else {
      const a = src[i] - ref;
      const b = src[i - n] - ref;
      s1 += a - b;
      s2 += a * a - b * b;
    }
    const m = s1 * inv;
    mean[i] = ref + m;
    if (dev) {
      const v = s2 * inv - m * m;
      dev[i] = v > 0 ? Math.sqrt(v) : 0;
    }
  }
  return start;
}

/**
 * Exponential average seeded with the mean of the first `n` defined values; none everywhere when
 * fewer than `n` values are defined.
 */
export function emaInto(src: Src, n: number, out: Float64Array, from: number, len: number): number {
  const s = firstDefined(src, len);
  if (n <= 0 || len - s < n) {
    nan(out, 0, len);
    return 0;
  }
  const seed = s + n - 1;
  let i = from;
  if (from <= seed) {
    nan(out, 0, seed);
    let v = 0;
    for (let k = s; k <= seed; k++) v += src[k];
    out[seed] = v / n;
    i = seed + 1;
  }
  const start = Math.min(i, from);
  const k = 2 / (n + 1);
  const q = 1 - k;
  let v = out[i - 1];
  for (; i < len; i++) out[i] = v = src[i] * k + v * q;
  return start;
}

/** Wilder's RSI; `gain` and `loss` hold the running averages per bar. */
export function rsiInto(
  c: Src,
  n: number,
  out: Float64Array,
  gain: Float64Array,
  loss: Float64Array,
  from: number,
  len: number,
): number {
  if (n <= 0 || len <= n) {
    nan(out, 0, len);
    return 0;
  }
  let i = from;
  if (from <= n) {
    nan(out, 0, n);
    let g = 0;
    let l = 0;
    for (let k = 1; k <= n; k++) {
      const d = c[k] - c[k - 1];
      if (d >= 0) g += d;
      else l -= d;
    }
    gain[n] = g /= n;
    loss[n] = l /= n;
    out[n] = l === 0 ? 100 : 100 - 100 / (1 + g / l);
    i = n + 1;
  }
  const start = Math.min(i, from);
  let g = gain[i - 1];
  let l = loss[i - 1];
  const m = n - 1;
  for (; i < len; i++) {
    const d = c[i] - c[i - 1];
    g = (g * m + (d > 0 ? d : 0)) / n;
    l = (l * m + (d < 0 ? -d : 0)) / n;
    gain[i] = g;
    loss[i] = l;
    out[i] = l === 0 ? 100 : 100 - 100 / (1 + g / l);
  }
  return start;
}

const trueRange = (h: Src, l: Src, c: Src, u: number) => {
  const pc = c[u - 1];
  const a = h[u] - l[u];
  const b = h[u] > pc ? h[u] - pc : pc - h[u];
  const d = l[u] > pc ? l[u] - pc : pc - l[u];
  return a > b ? (a > d ? a : d) : b > d ? b : d;
};

/** Wilder's average true range, first defined at bar `n`. */
export function atrInto(
  h: Src,
  l: Src,
  c: Src,
  n: number,
  out: Float64Array,
  from: number,
  len: number,
): number {
  if (n <= 0 || len <= n) {
    nan(out, 0, len);
    return 0;
  }
  let i = from;
  if (from <= n) {
    nan(out, 0, n);
    let a = 0;
    for (let u = 1; u <= n; u++) a += trueRange(h, l, c, u);
    out[n] = a / n;
    i = n + 1;
  }
  const start = Math.min(i, from);
  let a = out[i - 1];
  const m = n - 1;
  for (; i < len; i++) out[i] = a = (a * m + trueRange(h, l, c, i)) / n;
  return start;
}

/**
 * Raw stochastic %K over the last `n` bars (50 where the range is 0), from bar n − 1; the highest
 * high and lowest low come from monotonic queues, rebuilt over the window before `from` on resume.
 */
export function rawStochInto(
  h: Src,
  l: Src,
  c: Src,
  n: number,
  out: Float64Array,
  from: number,
  len: number,
): number {
  if (n <= 0 || len < n) {
    nan(out, 0, len);
    return 0;
  }
  let write = from;
  if (from <= n - 1) {
    nan(out, 0, n - 1);
    write = n - 1;
  }
  const begin = write - n + 1;
  const size = len - begin;
  const hq = new Int32Array(size);
  const lq = new Int32Array(size);
  let hh = 0;
  let ht = 0;
  let lh = 0;
  let lt = 0;
  for (let i = begin; i < len; i++) {
    const hi = h[i];
    const lo = l[i];
    while (ht > hh && h[hq[ht - 1]] <= hi) ht--;
    hq[ht++] = i;
    while (lt > lh && l[lq[lt - 1]] >= lo) lt--;
    lq[lt++] = i;
    if (i < write) continue;
    const edge = i - n;
    while (hq[hh] <= edge) hh++;
    while (lq[lh] <= edge) lh++;
    const top = h[hq[hh]];
    const bot = l[lq[lh]];
    const r = top - bot;
    out[i] = r === 0 ? 50 : (100 * (c[i] - bot)) / r;
  }
  return write;
}

/**
 * Supertrend over an ATR series defined from bar `n`; `up` and `lo` hold the bands and `dir` the
 * direction per bar.
 */
export function supertrendInto(
  h: Src,
  l: Src,
  c: Src,
  atr: Src,
  n: number,
  mult: number,
  line: Float64Array,
  dir: Float64Array,
  up: Float64Array,
  lo: Float64Array,
  from: number,
  len: number,
): number {
  if (n <= 0 || len <= n) {
    nan(line, 0, len);
    nan(dir, 0, len);
    return 0;
  }
  let i = from;
  if (from <= n) {
    nan(line, 0, n);
    nan(dir, 0, n);
    const mid = (h[n] + l[n]) / 2;
    up[n] = mid + mult * atr[n];
    lo[n] = mid - mult * atr[n];
    dir[n] = c[n] >= mid ? 1 : -1;
    line[n] = dir[n] === 1 ? lo[n] : up[n];
    i = n + 1;
  }
  const start = Math.min(i, from);
  let u = up[i - 1];
  let w = lo[i - 1];
  let d = dir[i - 1];
  for (; i < len; i++) {
    const mid = (h[i] + l[i]) / 2;
    const bu = mid + mult * atr[i];
    const bl = mid - mult * atr[i];
    const p = c[i - 1];
    if (bu < u || p > u) u = bu;
    if (bl > w || p < w) w = bl;
    if (d === 1 && c[i] < w) d = -1;
    else if (d === -1 && c[i] > u) d = 1;
    up[i] = u;
    lo[i] = w;
    dir[i] = d;
    line[i] = d === 1 ? w : u;
  }
  return start;
}

/**
 * Volume-weighted average of the typical price from the first bar, with its deviation; `w`, `pw`
 * and `p2w` hold the running sums per bar.
 */
export function vwapInto(
  h: Src,
  l: Src,
  c: Src,
  v: Src,
  vwap: Float64Array,
  dev: Float64Array,
  w: Float64Array,
  pw: Float64Array,
  p2w: Float64Array,
  from: number,
  len: number,
): number {
  const start = Math.max(0, Math.min(from, len));
  let W = start > 0 ? w[start - 1] : 0;
  let PW = start > 0 ? pw[start - 1] : 0;
  let P2W = start > 0 ? p2w[start - 1] : 0;
  for (let i = start; i < len; i++) {
    const tp = (h[i] + l[i] + c[i]) / 3;
    const wt = v[i] > 0 ? v[i] : 0;
    W += wt;
    PW += tp * wt;
    P2W += tp * tp * wt;
    w[i] = W;
    pw[i] = PW;
    p2w[i] = P2W;
    if (W > 0) {
      const m = PW / W;
      const x = P2W / W - m * m;
      vwap[i] = m;
      dev[i] = x > 0 ? Math.sqrt(x) : 0;
    } else {
      vwap[i] = tp;
      dev[i] = 0;
    }
  }
  return start;
}

/** Running sum from the first value. */
export function cumulativeInto(src: Src, out: Float64Array, from: number, len: number): number {
  const start = Math.max(0, Math.min(from, len));
  let s = start > 0 ? out[start - 1] : 0;
  for (let i = start; i < len; i++) out[i] = s += src[i];
  return start;
}
