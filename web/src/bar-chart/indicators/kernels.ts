// The indicator formulas as scans that write their values into storage from a given bar on.
//
// Each scan reads what it needs of the earlier bars from its own earlier output (and state) and
// may start earlier than asked when that is not possible; it returns the bar it started at. A scan
// resumed at bar `from` does exactly the arithmetic a scan from the first bar does there, so the
// values are the same to the last bit. Windowed sums restart from exact sums at fixed bars (every
// `anchorEvery` bars), which keeps their rounding from building up over long series.

export type Src = ArrayLike<number>;

/**
 * Recursive formulas keep their running state after every `CHECKPOINT`-th bar (bars 1023, 2047,
 * ...), `stride` numbers per checkpoint; a resumed scan starts over at the bar after the last
 * checkpoint before the changed bar. Without checkpoint storage (null) a scan starts at bar 0.
 */
export const CHECKPOINT_SHIFT = 10;
const CP_MASK = (1 << CHECKPOINT_SHIFT) - 1;

export function checkpointSize(len: number, stride: number): number {
  return ((len >> CHECKPOINT_SHIFT) + 1) * stride;
}

/** The bar a scan with checkpoints restarts at for a change at `from`. */
const restartAt = (cp: Float64Array | null, from: number) =>
  cp ? (from >> CHECKPOINT_SHIFT) << CHECKPOINT_SHIFT : 0;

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

// Branch-free choices between two numbers: both go into a scratch pair and the comparison's 0 or 1
// picks one. A comparison that goes either way at random (a new high, a gain or a loss) costs a
// mispredicted branch as `if` or `?:`; these return the same value without one, NaN included.
const pair = new Float64Array(2);

/** `b > a ? b : a` */
const higher = (a: number, b: number): number => {
  pair[0] = a;
  pair[1] = b;
  return pair[+(b > a)];
};

/** `b < a ? b : a` */
const lower = (a: number, b: number): number => {
  pair[0] = a;
  pair[1] = b;
  return pair[+(b < a)];
};

/** `yes ? b : a` */
const choose = (a: number, b: number, yes: number): number => {
  pair[0] = a;
  pair[1] = b;
  return pair[yes];
};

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
  const B = anchorEvery(n);
  let i: number;
  if (from <= first) {
    nan(mean, 0, first);
    if (dev) nan(dev, 0, first);
    i = first;
  } else i = first + Math.floor((from - first) / B) * B;
  const start = i;
  if (n === 1) {
    mean.set(src instanceof Float64Array ? src.subarray(i, len) : Array.prototype.slice.call(src, i, len), i);
    if (dev) dev.fill(0, i, len);
    return start;
  }
  const inv = 1 / n;
  // Each block starts from exact sums of its first window, taken about its first value.
  for (; i < len; i += B) {
    const end = Math.min(len, i + B);
    const ref = src[i];
    let s1 = 0;
    let s2 = 0;
    for (let k = i - n + 1; k <= i; k++) {
      const d = src[k] - ref;
      s1 += d;
      s2 += d * d;
    }
    let m = s1 * inv;
    mean[i] = ref + m;
    if (dev) {
      let v = s2 * inv - m * m;
      dev[i] = v > 0 ? Math.sqrt(v) : 0;
      for (let j = i + 1; j < end; j++) {
        const a = src[j] - ref;
        const b = src[j - n] - ref;
        s1 += a - b;
        s2 += a * a - b * b;
        m = s1 * inv;
        mean[j] = ref + m;
        v = s2 * inv - m * m;
        dev[j] = v > 0 ? Math.sqrt(v) : 0;
      }
    } else
      for (let j = i + 1; j < end; j++) {
        s1 += src[j] - ref - (src[j - n] - ref);
        mean[j] = ref + s1 * inv;
      }
  }
  return start;
}

/**
 * Bollinger bands: the mean over the last `n` values ± `mult` population deviations, in one pass
 * with the same sums, blocks and arithmetic as `windowInto` with a deviation series; none where
 * the window is not whole.
 */
export function bandsWindowInto(
  src: Src,
  n: number,
  mult: number,
  mean: Float64Array,
  upper: Float64Array,
  lower: Float64Array,
  from: number,
  len: number,
): number {
  const first = n - 1;
  if (n <= 0 || first >= len) {
    nan(mean, 0, len);
    nan(upper, 0, len);
    nan(lower, 0, len);
    return 0;
  }
  const B = anchorEvery(n);
  let i: number;
  if (from <= first) {
    nan(mean, 0, first);
    nan(upper, 0, first);
    nan(lower, 0, first);
    i = first;
  } else i = first + Math.floor((from - first) / B) * B;
  const start = i;
  if (n === 1) {
    // A deviation of 0 everywhere.
    const w = mult * 0;
    for (; i < len; i++) {
      const m = src[i];
      mean[i] = m;
      upper[i] = m + w;
      lower[i] = m - w;
    }
    return start;
  }
  const inv = 1 / n;
  for (; i < len; i += B) {
    const end = Math.min(len, i + B);
    const ref = src[i];
    let s1 = 0;
    let s2 = 0;
    for (let k = i - n + 1; k <= i; k++) {
      const d = src[k] - ref;
      s1 += d;
      s2 += d * d;
    }
    for (let j = i; j < end; j++) {
      if (j > i) {
        const a = src[j] - ref;
        const b = src[j - n] - ref;
        s1 += a - b;
        s2 += a * a - b * b;
      }
      const m = s1 * inv;
      const basis = ref + m;
      const v = s2 * inv - m * m;
      const w = mult * (v > 0 ? Math.sqrt(v) : 0);
      mean[j] = basis;
      upper[j] = basis + w;
      lower[j] = basis - w;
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

/** Wilder's RSI; `cp` holds the average gain and loss at the checkpoints. */
export function rsiInto(
  c: Src,
  n: number,
  out: Float64Array,
  cp: Float64Array | null,
  from: number,
  len: number,
): number {
  if (n <= 0 || len <= n) {
    nan(out, 0, len);
    return 0;
  }
  let i = restartAt(cp, from);
  let g = 0;
  let l = 0;
  if (i <= n + 1) {
    nan(out, 0, n);
    for (let k = 1; k <= n; k++) {
      const d = c[k] - c[k - 1];
      if (d >= 0) g += d;
      else l -= d;
    }
    g /= n;
    l /= n;
    out[n] = l === 0 ? 100 : 100 - 100 / (1 + g / l);
    if (cp && (n & CP_MASK) === CP_MASK) {
      cp[(n >> CHECKPOINT_SHIFT) * 2] = g;
      cp[(n >> CHECKPOINT_SHIFT) * 2 + 1] = l;
    }
    i = n + 1;
  } else {
    const k = ((i >> CHECKPOINT_SHIFT) - 1) * 2;
    g = cp![k];
    l = cp![k + 1];
  }
  const start = i;
  const m = n - 1;
  for (; i < len; i++) {
    const d = c[i] - c[i - 1];
    g = (g * m + choose(0, d, +(d > 0))) / n;
    l = (l * m + choose(0, -d, +(d < 0))) / n;
    out[i] = l === 0 ? 100 : 100 - 100 / (1 + g / l);
    if (cp && (i & CP_MASK) === CP_MASK) {
      cp[(i >> CHECKPOINT_SHIFT) * 2] = g;
      cp[(i >> CHECKPOINT_SHIFT) * 2 + 1] = l;
    }
  }
  return start;
}

// |x − pc| is what `x > pc ? x − pc : pc − x` gives, NaN included (subtraction rounds alike both ways).
const trueRange = (h: Src, l: Src, c: Src, u: number) => {
  const pc = c[u - 1];
  const a = h[u] - l[u];
  const b = Math.abs(h[u] - pc);
  const d = Math.abs(l[u] - pc);
  // a > b ? (a > d ? a : d) : b > d ? b : d
  const m = choose(b, a, +(a > b));
  return choose(d, m, +(m > d));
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
 * Raw stochastic %K over the last `n` bars (50 where the range is 0), from bar n − 1. The highest
 * high and lowest low of a window come from blocks of `n` bars: the running extremes from the
 * start of the window's last block and the trailing extremes of the block before. On resume the
 * blocks start over at the window before `from`; extremes are exact, so the values are the same.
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
  // Short blocks change their running extreme often: comparisons without branches there.
  if (n < 64) shortBlocks(h, l, c, n, out, write, len);
  else longBlocks(h, l, c, n, out, write, len);
  return write;
}

// Each block's trailing extremes are taken backwards in the same loop as its running extremes
// forwards: four independent chains per bar instead of two, then two more. The picks are written
// out on a scratch pair of this call's own, and a whole block past the first bar written runs
// without the checks a block at either end needs.
function shortBlocks(h: Src, l: Src, c: Src, n: number, out: Float64Array, write: number, len: number): void {
  const x = new Float64Array(2);
  // The trailing highs and lows of the block before at `p` and `p + n`, this block's at `s`, `s + n`.
  const st = new Float64Array(4 * n);
  let p = 0;
  let s = 2 * n;
  for (let b0 = write - n + 1; b0 < len; b0 += n) {
    const e = b0 + n < len ? b0 + n : len;
    let mH = -Infinity;
    let mL = Infinity;
    let a = -Infinity;
    let b = Infinity;
    if (e - b0 === n && b0 >= write) {
      for (let t = 0; t < n - 1; t++) {
        const i = b0 + t;
        const q = n - 1 - t;
        let v = h[i];
        x[0] = mH;
        x[1] = v;
        mH = x[+(v > mH)];
        v = l[i];
        x[0] = mL;
        x[1] = v;
        mL = x[+(v < mL)];
        v = h[b0 + q];
        x[0] = a;
        x[1] = v;
        a = x[+(v > a)];
        v = l[b0 + q];
        x[0] = b;
        x[1] = v;
        b = x[+(v < b)];
        st[s + q] = a;
        st[s + n + q] = b;
        v = st[p + t + 1];
        x[0] = mH;
        x[1] = v;
        const top = x[+(v > mH)];
        v = st[p + n + t + 1];
        x[0] = mL;
        x[1] = v;
        const bot = x[+(v < mL)];
        const r = top - bot;
        out[i] = r === 0 ? 50 : (100 * (c[i] - bot)) / r;
      }
      // The block's last bar: its window is the block itself.
      const i = e - 1;
      let v = h[i];
      x[0] = mH;
      x[1] = v;
      mH = x[+(v > mH)];
      v = l[i];
      x[0] = mL;
      x[1] = v;
      mL = x[+(v < mL)];
      v = h[b0];
      x[0] = a;
      x[1] = v;
      st[s] = x[+(v > a)];
      v = l[b0];
      x[0] = b;
      x[1] = v;
      st[s + n] = x[+(v < b)];
      const r = mH - mL;
      out[i] = r === 0 ? 50 : (100 * (c[i] - mL)) / r;
    } else {
      // Only a whole block has a block after it.
      const whole = e - b0 === n;
      for (let t = 0, i = b0; i < e; t++, i++) {
        mH = higher(mH, h[i]);
        mL = lower(mL, l[i]);
        if (whole) {
          const q = n - 1 - t;
          a = higher(a, h[b0 + q]);
          b = lower(b, l[b0 + q]);
          st[s + q] = a;
          st[s + n + q] = b;
        }
        if (i < write) continue;
        // The window's part in the block before, as an index into its trailing extremes.
        const k = t + 1;
        let top = mH;
        let bot = mL;
        if (k < n) {
          top = higher(top, st[p + k]);
          bot = lower(bot, st[p + n + k]);
        }
        const r = top - bot;
        out[i] = r === 0 ? 50 : (100 * (c[i] - bot)) / r;
      }
    }
    const was = p;
    p = s;
    s = was;
  }
}

function longBlocks(h: Src, l: Src, c: Src, n: number, out: Float64Array, write: number, len: number): void {
  const sH = new Float64Array(n);
  const sL = new Float64Array(n);
  for (let b0 = write - n + 1; b0 < len; b0 += n) {
    const e = b0 + n < len ? b0 + n : len;
    let mH = -Infinity;
    let mL = Infinity;
    for (let i = b0; i < e; i++) {
      mH = Math.max(mH, h[i]);
      mL = Math.min(mL, l[i]);
      if (i < write) continue;
      const k = i + 1 - b0;
      const top = k < n ? Math.max(sH[k], mH) : mH;
      const bot = k < n ? Math.min(sL[k], mL) : mL;
      const r = top - bot;
      out[i] = r === 0 ? 50 : (100 * (c[i] - bot)) / r;
    }
    if (e - b0 === n) {
      let a = -Infinity;
      let b = Infinity;
      for (let q = e - 1; q >= b0; q--) {
        a = Math.max(a, h[q]);
        b = Math.min(b, l[q]);
        sH[q - b0] = a;
        sL[q - b0] = b;
      }
    }
  }
}

/**
 * Supertrend over an ATR series defined from bar `n`; `dir` holds the direction per bar and `cp`
 * the two bands at the checkpoints.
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
  cp: Float64Array | null,
  from: number,
  len: number,
): number {
  if (n <= 0 || len <= n) {
    nan(line, 0, len);
    nan(dir, 0, len);
    return 0;
  }
  let i = restartAt(cp, from);
  let u: number;
  let w: number;
  let d: number;
  if (i <= n + 1) {
    nan(line, 0, n);
    nan(dir, 0, n);
    const mid = (h[n] + l[n]) / 2;
    u = mid + mult * atr[n];
    w = mid - mult * atr[n];
    d = c[n] >= mid ? 1 : -1;
    dir[n] = d;
    line[n] = d === 1 ? w : u;
    if (cp && (n & CP_MASK) === CP_MASK) {
      cp[(n >> CHECKPOINT_SHIFT) * 2] = u;
      cp[(n >> CHECKPOINT_SHIFT) * 2 + 1] = w;
    }
    i = n + 1;
  } else {
    const k = ((i >> CHECKPOINT_SHIFT) - 1) * 2;
    u = cp![k];
    w = cp![k + 1];
    d = dir[i - 1];
  }
  const start = i;
  for (; i < len; i++) {
    const mid = (h[i] + l[i]) / 2;
    const bu = mid + mult * atr[i];
    const bl = mid - mult * atr[i];
    const p = c[i - 1];
    // if (bu < u || p > u) u = bu; if (bl > w || p < w) w = bl;
    u = choose(u, bu, +(bu < u) | +(p > u));
    w = choose(w, bl, +(bl > w) | +(p < w));
    if (d === 1) {
      if (c[i] < w) d = -1;
    } else if (c[i] > u) d = 1;
    dir[i] = d;
    line[i] = d === 1 ? w : u;
    if (cp && (i & CP_MASK) === CP_MASK) {
      cp[(i >> CHECKPOINT_SHIFT) * 2] = u;
      cp[(i >> CHECKPOINT_SHIFT) * 2 + 1] = w;
    }
  }
  return start;
}

/**
 * Volume-weighted average of the typical price from the first bar, with its deviation; `cp` holds
 * the three running sums at the checkpoints.
 */
export function vwapInto(
  h: Src,
  l: Src,
  c: Src,
  v: Src,
  vwap: Float64Array,
  dev: Float64Array,
  cp: Float64Array | null,
  from: number,
  len: number,
): number {
  const start = Math.min(restartAt(cp, from), len);
  let W = 0;
  let PW = 0;
  let P2W = 0;
  if (start > 0) {
    const k = ((start >> CHECKPOINT_SHIFT) - 1) * 3;
    W = cp![k];
    PW = cp![k + 1];
    P2W = cp![k + 2];
  }
  let i = start;
  // Until the first volume the average is the bar's own typical price.
  for (; i < len && !(W > 0); i++) {
    const tp = (h[i] + l[i] + c[i]) / 3;
    const vol = v[i];
    if (vol > 0) {
      W += vol;
      PW += tp * vol;
      P2W += tp * tp * vol;
    }
    if (W > 0) {
      const m = PW / W;
      const x = P2W / W - m * m;
      vwap[i] = m;
      dev[i] = x > 0 ? Math.sqrt(x) : 0;
    } else {
      vwap[i] = tp;
      dev[i] = 0;
    }
    if (cp && (i & CP_MASK) === CP_MASK) {
      const k = (i >> CHECKPOINT_SHIFT) * 3;
      cp[k] = W;
      cp[k + 1] = PW;
      cp[k + 2] = P2W;
    }
  }
  // From there on the weight only grows: checkpoint to checkpoint, with the sums stored after each.
  while (i < len) {
    const end = Math.min(len, (i | CP_MASK) + 1);
    for (; i < end; i++) {
      const tp = (h[i] + l[i] + c[i]) / 3;
      const vol = v[i];
      if (vol > 0) {
        W += vol;
        PW += tp * vol;
        P2W += tp * tp * vol;
      }
      const m = PW / W;
      const x = P2W / W - m * m;
      vwap[i] = m;
      dev[i] = x > 0 ? Math.sqrt(x) : 0;
    }
    if (cp && ((i - 1) & CP_MASK) === CP_MASK) {
      const k = ((i - 1) >> CHECKPOINT_SHIFT) * 3;
      cp[k] = W;
      cp[k + 1] = PW;
      cp[k + 2] = P2W;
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
