// Min/max pyramids over a value column, built once per column: where many slots share a pixel,
// each pixel column asks for the extremes of its slot range in a few steps instead of visiting
// every slot. The levels summarise blocks of 8, 64, 512, … values, each block's highest and
// lowest side by side, over the column itself: a query reads the values at its two edges and
// a few entries of each level, all close together, so neighbouring pixel columns walk memory in
// order and the summaries stay a small fraction of the column.

import { slotToX, type BarChartLayout } from '../layout';

export interface MinMax {
  /** Extremes over slots [l, r), NaN values skipped; ±Infinity when none. */
  max(l: number, r: number): number;
  min(l: number, r: number): number;
  /** Both at once, into `found`. */
  both(l: number, r: number): typeof found;
}

const SHIFT = 3;
const FAN = 1 << SHIFT;
const MASK = FAN - 1;
/** Blocks of the running extremes: the pyramid's second level. */
const RUN_SHIFT = 2 * SHIFT;
const RUN = 1 << RUN_SHIFT;
/** Ranges reaching over at most this many block edges read the running extremes. */
const RUN_SPAN = 4;
/** Shorter ranges walk the values and levels, which is as quick and builds nothing. */
const RUN_MIN = RUN >> 1;

/** The extremes `extremes` found last. */
export const found = { max: -Infinity, min: Infinity };

class Pyramid implements MinMax {
  readonly n: number;
  readonly v: ArrayLike<number>;
  /** Level k: for block j of FAN^(k+1) values, its highest at 2j and lowest at 2j + 1. */
  readonly levels: Float64Array[] = [];

  constructor(v: ArrayLike<number>) {
    const n = v.length;
    this.n = n;
    this.v = v;
    let m = n >> SHIFT;
    if (m === 0) return;
    let lv = new Float64Array(2 * m);
    for (let j = 0; j < m; j++) {
      let hi = -Infinity;
      let lo = Infinity;
      for (let i = j << SHIFT, e = i + FAN; i < e; i++) {
        const x = v[i];
        if (x > hi) hi = x;
        if (x < lo) lo = x;
      }
      lv[2 * j] = hi;
      lv[2 * j + 1] = lo;
    }
    this.levels.push(lv);
    for (m >>= SHIFT; m > 0; m >>= SHIFT) {
      const below = lv;
      lv = new Float64Array(2 * m);
      for (let j = 0; j < m; j++) {
        let hi = -Infinity;
        let lo = Infinity;
        for (let i = j << SHIFT, e = i + FAN; i < e; i++) {
          const a = below[2 * i];
          const b = below[2 * i + 1];
          if (a > hi) hi = a;
          if (b < lo) lo = b;
        }
        lv[2 * j] = hi;
        lv[2 * j + 1] = lo;
      }
      this.levels.push(lv);
    }
  }

  /**
   * Running extremes inside each block of RUN values, highest and lowest side by side: from the
   * block's start up to each value, and from each value to the block's end. Made the first time
   * a long range crosses a block edge, which is when slots crowd pixel columns many to one.
   */
  private runs: Float64Array | null = null;

  /** The running extremes, made on first use. */
  runsOf(): Float64Array {
    if (this.runs === null) this.makeRuns();
    return this.runs!;
  }

  private makeRuns(): void {
    const { n, v } = this;
    // Per value the tail's highest and lowest, then the head's: the head at one range's last
    // slot and the tail at the next range's first lie side by side, so neighbouring pixel
    // columns read one stretch of memory between them.
    const runs = blockRuns(v, v, n);
    this.runs = runs;
  }

  /** Highest and lowest over [l, r) into `found`. */
  both(l: number, r: number): typeof found {
    let mx = -Infinity;
    let mn = Infinity;
    if (l < 0) l = 0;
    if (r > this.n) r = this.n;
    // A long range across a few block edges: the tail of its first block, the head of its last
    // and the summaries of the whole blocks between.
    const lb = l >> RUN_SHIFT;
    const rb = (r - 1) >> RUN_SHIFT;
    if (lb < rb && rb - lb <= RUN_SPAN && r - l >= RUN_MIN) {
      if (this.runs === null) this.makeRuns();
      const runs = this.runs!;
      mx = runs[4 * l];
      mn = runs[4 * l + 1];
      const a = runs[4 * r - 2];
      const b = runs[4 * r - 1];
      if (a > mx) mx = a;
      if (b < mn) mn = b;
      const blocks = this.levels[1];
      for (let j = lb + 1; j < rb; j++) {
        const c = blocks[2 * j];
        const d = blocks[2 * j + 1];
        if (c > mx) mx = c;
        if (d < mn) mn = d;
      }
      found.max = mx;
      found.min = mn;
      return found;
    }
    const v = this.v;
    // Values up to the first whole blocks at both ends, then the same one level up.
    if (r - l < 2 * FAN) {
      for (let i = l; i < r; i++) {
        const x = v[i];
        if (x > mx) mx = x;
        if (x < mn) mn = x;
      }
    } else {
      for (; l & MASK; l++) {
        const x = v[l];
        if (x > mx) mx = x;
        if (x < mn) mn = x;
      }
      for (; r & MASK;) {
        const x = v[--r];
        if (x > mx) mx = x;
        if (x < mn) mn = x;
      }
      l >>= SHIFT;
      r >>= SHIFT;
      const levels = this.levels;
      for (let k = 0; l < r; k++) {
        const t = levels[k];
        // The top level, or a short stretch: take its entries one by one.
        if (k === levels.length - 1 || r - l < 2 * FAN) {
          for (let i = l; i < r; i++) {
            const a = t[2 * i];
            const b = t[2 * i + 1];
            if (a > mx) mx = a;
            if (b < mn) mn = b;
          }
          break;
        }
        for (; l & MASK; l++) {
          const a = t[2 * l];
          const b = t[2 * l + 1];
          if (a > mx) mx = a;
          if (b < mn) mn = b;
        }
        for (; r & MASK;) {
          r--;
          const a = t[2 * r];
          const b = t[2 * r + 1];
          if (a > mx) mx = a;
          if (b < mn) mn = b;
        }
        l >>= SHIFT;
        r >>= SHIFT;
      }
    }
    found.max = mx;
    found.min = mn;
    return found;
  }

  max(l: number, r: number): number {
    return this.both(l, r).max;
  }

  min(l: number, r: number): number {
    return this.both(l, r).min;
  }
}

const pyramids = new WeakMap<object, Pyramid>();

/** The pyramid of a column; the same one for the same column object. */
export function pyramidOf(v: ArrayLike<number>): MinMax {
  let p = pyramids.get(v as object);
  if (!p) pyramids.set(v as object, (p = new Pyramid(v)));
  return p;
}

/**
 * Per slot the highest of `u` and the lowest of `d` from the slot to its block's end, then from
 * its block's start to the slot, four numbers side by side (see `makeRuns`).
 */
function blockRuns(u: ArrayLike<number>, d: ArrayLike<number>, n: number): Float64Array {
  const runs = new Float64Array(4 * n);
  for (let b = 0; b < n; b += RUN) {
    const e = Math.min(n, b + RUN);
    let hi = -Infinity;
    let lo = Infinity;
    for (let i = b; i < e; i++) {
      const x = u[i];
      const y = d[i];
      if (x > hi) hi = x;
      if (y < lo) lo = y;
      runs[4 * i + 2] = hi;
      runs[4 * i + 3] = lo;
    }
    hi = -Infinity;
    lo = Infinity;
    for (let i = e - 1; i >= b; i--) {
      const x = u[i];
      const y = d[i];
      if (x > hi) hi = x;
      if (y < lo) lo = y;
      runs[4 * i] = hi;
      runs[4 * i + 1] = lo;
    }
  }
  return runs;
}

const pairs = new WeakMap<Pyramid, { lower: Pyramid; runs: Float64Array }>();

/**
 * Running extremes as a pyramid keeps them (see `makeRuns`), of `upper`'s highest and `lower`'s
 * lowest in one array: a high/low pair (a candle's wicks, a band's edges) reads one place per
 * range end instead of two. Made once per pair of columns.
 */
function pairRuns(U: Pyramid, D: Pyramid): Float64Array {
  const p = pairs.get(U);
  if (p && p.lower === D) return p.runs;
  const runs = blockRuns(U.v, D.v, U.n);
  pairs.set(U, { lower: D, runs });
  return runs;
}

/**
 * The highest of `upper` and the lowest of `lower` over slots [l, r) (the same column for both
 * extremes of one line), into `found`.
 */
export function extremes(upper: MinMax, lower: MinMax, l: number, r: number): typeof found {
  if (upper === lower) return (upper as Pyramid).both(l, r);
  const U = upper as Pyramid;
  const D = lower as Pyramid;
  if (U.n !== D.n) {
    const mn = D.both(l, r).min;
    const mx = U.both(l, r).max;
    found.max = mx;
    found.min = mn;
    return found;
  }
  if (l < 0) l = 0;
  if (r > U.n) r = U.n;
  const lb = l >> RUN_SHIFT;
  const rb = (r - 1) >> RUN_SHIFT;
  if (r - l >= RUN_MIN && rb > lb) {
    if (rb - lb > RUN_SPAN) {
      const mn = D.both(l, r).min;
      found.max = U.both(l, r).max;
      found.min = mn;
      return found;
    }
    // As `both` does, from the running extremes of the two columns kept side by side.
    const runs = pairRuns(U, D);
    let mx = runs[4 * l];
    let mn = runs[4 * l + 1];
    const a = runs[4 * r - 2];
    const b = runs[4 * r - 1];
    if (a > mx) mx = a;
    if (b < mn) mn = b;
    const bu = U.levels[1];
    const bd = D.levels[1];
    for (let j = lb + 1; j < rb; j++) {
      const c = bu[2 * j];
      const d = bd[2 * j + 1];
      if (c > mx) mx = c;
      if (d < mn) mn = d;
    }
    found.max = mx;
    found.min = mn;
    return found;
  }
  // One walk down both: the highest of one column and the lowest of the other.
  let mx = -Infinity;
  let mn = Infinity;
  const u = U.v;
  const d = D.v;
  if (r - l < 2 * FAN) {
    for (let i = l; i < r; i++) {
      const a = u[i];
      const b = d[i];
      if (a > mx) mx = a;
      if (b < mn) mn = b;
    }
  } else {
    for (; l & MASK; l++) {
      const a = u[l];
      const b = d[l];
      if (a > mx) mx = a;
      if (b < mn) mn = b;
    }
    for (; r & MASK;) {
      r--;
      const a = u[r];
      const b = d[r];
      if (a > mx) mx = a;
      if (b < mn) mn = b;
    }
    l >>= SHIFT;
    r >>= SHIFT;
    const top = U.levels.length - 1;
    for (let k = 0; l < r; k++) {
      const tu = U.levels[k];
      const td = D.levels[k];
      if (k === top || r - l < 2 * FAN) {
        for (let i = l; i < r; i++) {
          const a = tu[2 * i];
          const b = td[2 * i + 1];
          if (a > mx) mx = a;
          if (b < mn) mn = b;
        }
        break;
      }
      for (; l & MASK; l++) {
        const a = tu[2 * l];
        const b = td[2 * l + 1];
        if (a > mx) mx = a;
        if (b < mn) mn = b;
      }
      for (; r & MASK;) {
        r--;
        const a = tu[2 * r];
        const b = td[2 * r + 1];
        if (a > mx) mx = a;
        if (b < mn) mn = b;
      }
      l >>= SHIFT;
      r >>= SHIFT;
    }
  }
  found.max = mx;
  found.min = mn;
  return found;
}

/** Ranges shorter than this are scanned value by value. */
export const SHORT_SCAN = 2 * FAN;

// What a column awaits: measuring, from the running extremes at its ends or another way;
// nothing (measured, or given); or its last value only.
const RUNS = 0;
const OTHER = 1;
const DONE = 2;
const GAP = 3;

/**
 * The slot ranges of a line's pixel columns and, once measured, the extremes over each and the
 * value at each column's last slot, in buffers kept from frame to frame.
 */
export class ColumnExtremes {
  count = 0;
  px = new Int32Array(0);
  s = new Int32Array(0);
  e = new Int32Array(0);
  hi = new Float64Array(0);
  lo = new Float64Array(0);
  /** Per column the value at its last slot (NaN past the values). */
  last = new Float64Array(0);
  /** Per column the four running extremes at its ends, when they answer it. */
  private ends = new Float64Array(0);
  private how = new Uint8Array(0);

  /** Starts an empty list able to hold `n` columns. */
  clear(n: number): this {
    if (this.px.length < n) {
      const size = Math.max(n, 2 * this.px.length);
      this.px = new Int32Array(size);
      this.s = new Int32Array(size);
      this.e = new Int32Array(size);
      this.hi = new Float64Array(size);
      this.lo = new Float64Array(size);
      this.last = new Float64Array(size);
      this.ends = new Float64Array(4 * size);
      this.how = new Uint8Array(size);
    }
    this.count = 0;
    return this;
  }

  /**
   * Appends pixel column px over slots [s, e) to be measured; room must have been made by
   * `clear`. A `gap` column needs only its last value (a dashed line's gap carries only the
   * line's place on to the next dash): where that is defined it stands for the extremes too.
   */
  add(px: number, s: number, e: number, gap = false): void {
    const k = this.count++;
    this.px[k] = px;
    this.s[k] = s;
    this.e[k] = e;
    this.how[k] = gap ? GAP : OTHER;
  }

  /** Appends a column its caller has measured. */
  addMeasured(px: number, s: number, e: number, hi: number, lo: number, last: number): void {
    const k = this.count++;
    this.px[k] = px;
    this.s[k] = s;
    this.e[k] = e;
    this.hi[k] = hi;
    this.lo[k] = lo;
    this.last[k] = last;
    this.how[k] = DONE;
  }

  /**
   * Each added column's extremes of `column` (as its `both` answers them) into `hi` and `lo`,
   * and its value at the column's last slot into `last`. Where slots crowd the columns, each
   * column's ends lie in another stretch of long arrays: everything read at the ends is read
   * first in one tight pass, so that the reads of many columns are under way at once instead
   * of each waiting on memory in turn.
   */
  measure(column: MinMax): this {
    const P = column as Pyramid;
    const { count, s, e, hi, lo, last, ends, how } = this;
    const { n, v } = P;
    let runs: Float64Array | null = null;
    for (let k = 0; k < count; k++) {
      const way = how[k];
      if (way === DONE) continue;
      const at = v[e[k] - 1] ?? NaN;
      last[k] = at;
      if (way === GAP && at === at) {
        hi[k] = at;
        lo[k] = at;
        how[k] = DONE;
        continue;
      }
      const l = s[k] < 0 ? 0 : s[k];
      const r = e[k] > n ? n : e[k];
      const lb = l >> RUN_SHIFT;
      const rb = (r - 1) >> RUN_SHIFT;
      if (lb < rb && rb - lb <= RUN_SPAN && r - l >= RUN_MIN) {
        if (runs === null) runs = P.runsOf();
        ends[4 * k] = runs[4 * l];
        ends[4 * k + 1] = runs[4 * l + 1];
        ends[4 * k + 2] = runs[4 * r - 2];
        ends[4 * k + 3] = runs[4 * r - 1];
        how[k] = RUNS;
      } else how[k] = OTHER;
    }
    // As `both` combines them: the two ends, then the summaries of the whole blocks between.
    const blocks = P.levels.length > 1 ? P.levels[1] : null;
    for (let k = 0; k < count; k++) {
      const way = how[k];
      if (way === DONE) continue;
      how[k] = DONE;
      if (way === RUNS) {
        let mx = ends[4 * k];
        let mn = ends[4 * k + 1];
        const a = ends[4 * k + 2];
        const b = ends[4 * k + 3];
        if (a > mx) mx = a;
        if (b < mn) mn = b;
        const l = s[k] < 0 ? 0 : s[k];
        const r = e[k] > n ? n : e[k];
        for (let j = (l >> RUN_SHIFT) + 1, rb = (r - 1) >> RUN_SHIFT; j < rb; j++) {
          const c = blocks![2 * j];
          const d = blocks![2 * j + 1];
          if (c > mx) mx = c;
          if (d < mn) mn = d;
        }
        hi[k] = mx;
        lo[k] = mn;
      } else {
        const m = P.both(s[k], e[k]);
        hi[k] = m.max;
        lo[k] = m.min;
      }
    }
    return this;
  }
}

/** The columns of the line being drawn: lines are drawn one after another. */
export const lineColumns = new ColumnExtremes();

/** Ranges longer than this take their extremes from the column's pyramid instead of a scan. */
const SCAN_LIMIT = 4096;

/**
 * The lowest and highest of `v` over slots a..b (inclusive, cut to the column), NaN skipped;
 * [Infinity, -Infinity] when there is none. Long ranges ask the pyramid, short ones are scanned
 * (which builds nothing).
 */
export function valueExtent(v: ArrayLike<number> | undefined, a: number, b: number): [number, number] {
  if (!v) return [Infinity, -Infinity];
  const e = Math.min(b, v.length - 1);
  if (e - a >= SCAN_LIMIT) {
    const m = pyramidOf(v).both(a, e + 1);
    return [m.min, m.max];
  }
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = Math.max(0, a); i <= e; i++) {
    const x = v[i];
    if (x < lo) lo = x;
    if (x > hi) hi = x;
  }
  return [lo, hi];
}

/** The first slot whose centre lies at or right of pixel column px. */
export function firstSlotOfPixel(L: BarChartLayout, px: number): number {
  return Math.ceil((px - L.plotLeft) / L.slotW + L.first - 0.5);
}

/**
 * Calls `visit(px, s, e)` for each device-pixel column holding slot centres of a..b (inclusive),
 * with the slots [s, e) whose centres fall in it.
 */
export function eachPixelColumn(
  L: BarChartLayout,
  a: number,
  b: number,
  visit: (px: number, s: number, e: number) => void,
): void {
  if (b < a) return;
  const x0 = Math.floor(slotToX(L, a));
  const x1 = Math.floor(slotToX(L, b));
  // Slot i lies in pixel px when floor(centre) = px: i in [ceil(u(px)), ceil(u(px + 1))).
  let s = a;
  for (let px = x0; px <= x1; px++) {
    const e = Math.min(b + 1, Math.max(s, firstSlotOfPixel(L, px + 1)));
    if (e > s) visit(px, s, e);
    s = e;
  }
}
