// The indicator formulas over a whole series (NaN where a value is not defined yet), and the
// approximate volume delta of a bar.

import type { BarColumns } from '../types';
import {
  atrInto,
  bandsWindowInto,
  cumulativeInto,
  emaInto,
  rawStochInto,
  rsiInto,
  supertrendInto,
  vwapInto,
  windowInto,
  type Src,
} from './kernels';

const series = (n: number) => new Float64Array(n);

export function sma(close: Src, n: number): Float64Array {
  const out = series(close.length);
  windowInto(close, n, 0, out, null, 0, close.length);
  return out;
}

/** Starts at the first defined value, so it also serves a derived series (the MACD signal). */
export function ema(values: Src, n: number): Float64Array {
  const out = series(values.length);
  emaInto(values, n, out, 0, values.length);
  return out;
}

export function rsi(close: Src, n: number): Float64Array {
  const len = close.length;
  const out = series(len);
  rsiInto(close, n, out, null, 0, len);
  return out;
}

export function atr(b: BarColumns, n: number): Float64Array {
  const out = series(b.length);
  atrInto(b.high, b.low, b.close, n, out, 0, b.length);
  return out;
}

export function stochastic(
  b: BarColumns,
  length: number,
  smooth: number,
  dlen: number,
): { k: Float64Array; d: Float64Array } {
  const len = b.length;
  const raw = series(len);
  const k = series(len);
  const d = series(len);
  rawStochInto(b.high, b.low, b.close, length, raw, 0, len);
  windowInto(raw, smooth, length - 1, k, null, 0, len);
  windowInto(k, dlen, length + smooth - 2, d, null, 0, len);
  return { k, d };
}

/** Difference where both inputs are defined (NaN propagates). */
export function differenceInto(a: Src, b: Src, out: Float64Array, from: number, len: number): void {
  for (let i = from; i < len; i++) out[i] = a[i] - b[i];
}

export function macd(
  close: Src,
  fast: number,
  slow: number,
  signal: number,
): { line: Float64Array; signal: Float64Array; hist: Float64Array } {
  const len = close.length;
  const line = series(len);
  differenceInto(ema(close, fast), ema(close, slow), line, 0, len);
  const sig = ema(line, signal);
  const hist = series(len);
  differenceInto(line, sig, hist, 0, len);
  return { line, signal: sig, hist };
}

/** Basis ± mult × the band's width series, where both are defined. */
export function bandsInto(
  basis: Src,
  width: Src,
  mult: number,
  upper: Float64Array,
  lower: Float64Array,
  from: number,
  len: number,
): void {
  for (let i = from; i < len; i++) {
    const w = mult * width[i];
    upper[i] = basis[i] + w;
    lower[i] = basis[i] - w;
  }
}

export function bollinger(
  close: Src,
  n: number,
  mult: number,
): { basis: Float64Array; upper: Float64Array; lower: Float64Array } {
  const len = close.length;
  const basis = series(len);
  const upper = series(len);
  const lower = series(len);
  bollingerInto(close, n, mult, basis, upper, lower, 0, len);
  return { basis, upper, lower };
}

export function bollingerInto(
  close: Src,
  n: number,
  mult: number,
  basis: Float64Array,
  upper: Float64Array,
  lower: Float64Array,
  from: number,
  len: number,
): void {
  bandsWindowInto(close, n, mult, basis, upper, lower, from, len);
}

export function keltner(
  b: BarColumns,
  n: number,
  atrlen: number,
  mult: number,
): { basis: Float64Array; upper: Float64Array; lower: Float64Array } {
  const basis = ema(b.close, n);
  const upper = series(b.length);
  const lower = series(b.length);
  bandsInto(basis, atr(b, atrlen), mult, upper, lower, 0, b.length);
  return { basis, upper, lower };
}

export function supertrend(
  b: BarColumns,
  n: number,
  mult: number,
): { line: Float64Array; dir: Float64Array } {
  const len = b.length;
  const line = series(len);
  const dir = series(len);
  supertrendInto(b.high, b.low, b.close, atr(b, n), n, mult, line, dir, null, 0, len);
  return { line, dir };
}

export function vwap(b: BarColumns): { vwap: Float64Array; dev: Float64Array } {
  const len = b.length;
  const v = series(len);
  const d = series(len);
  vwapInto(b.high, b.low, b.close, b.volume, v, d, null, 0, len);
  return { vwap: v, dev: d };
}

/** Running total of the delta bars' closes from the first bar. */
export function cvd(deltas: Src): Float64Array {
  const out = series(deltas.length);
  cumulativeInto(deltas, out, 0, deltas.length);
  return out;
}

/** The approximate delta of one bar as a bar of running totals. */
export interface DeltaBar {
  open: number;
  high: number;
  low: number;
  close: number;
}

export interface DeltaAccumulator {
  cum: number;
  hi: number;
  lo: number;
}

interface RangeBar {
  high: number;
  low: number;
  close: number;
  volume: number;
}

/** The close's place in the bar's range times its volume (no bid or ask is known). */
export function barDelta(bar: RangeBar): number {
  const r = bar.high - bar.low;
  if (!(r > 0)) return 0;
  return ((bar.close - bar.low - (bar.high - bar.close)) / r) * bar.volume;
}

/** `barDelta` of every bar from `from` on. */
export function barDeltasInto(b: BarColumns, out: Float64Array, from: number, len: number): void {
  const { high, low, close, volume } = b;
  for (let i = from; i < len; i++) {
    const r = high[i] - low[i];
    out[i] = r > 0 ? ((close[i] - low[i] - (high[i] - close[i])) / r) * volume[i] : 0;
  }
}

export function newDeltaAccumulator(): DeltaAccumulator {
  return { cum: 0, hi: 0, lo: 0 };
}

// The running total's new high or low goes either way at random from bar to bar: it is picked
// from a scratch pair by the comparison's 0 or 1 instead of a mispredicted branch (NaN included).
const pick = new Float64Array(2);

/** Adds one of the bars that make up a chart bar, in time order. */
export function addToDelta(acc: DeltaAccumulator, bar: RangeBar): DeltaAccumulator {
  const h = bar.high;
  const l = bar.low;
  const close = bar.close;
  const volume = bar.volume;
  const r = h - l;
  const c = r > 0 ? acc.cum + ((close - l - (h - close)) / r) * volume : acc.cum + 0;
  acc.cum = c;
  const hi = acc.hi;
  const lo = acc.lo;
  // if (c > hi) acc.hi = c; if (c < lo) acc.lo = c;
  pick[0] = hi;
  pick[1] = c;
  acc.hi = pick[+(c > hi)];
  pick[0] = lo;
  acc.lo = pick[+(c < lo)];
  return acc;
}

// Delta bars are made by the ten thousand (one per chart bar): a class's records come out of
// the allocator faster than object literals, with the same fields in the same order.
class DeltaRecord implements DeltaBar {
  open: number;
  high: number;
  low: number;
  close: number;
  constructor(high: number, low: number, close: number) {
    this.open = 0;
    this.high = high;
    this.low = low;
    this.close = close;
  }
}

/** A delta bar of running totals that opens at 0. */
export function newDeltaBar(high: number, low: number, close: number): DeltaBar {
  return new DeltaRecord(high, low, close);
}

export function deltaBar(acc: DeltaAccumulator): DeltaBar {
  return new DeltaRecord(acc.hi, acc.lo, acc.cum);
}

/** Delta bars as columns, row for row: each bar's running-delta high, low and close (its open is 0). */
export interface DeltaColumns {
  length: number;
  high: Float64Array;
  low: Float64Array;
  close: Float64Array;
}

/**
 * Makes delta bars straight into columns, as `addToDelta` and `deltaBar` make records: `add` the
 * bars of one chart bar in time order, then `push` that chart bar's delta bar and start the next.
 * The columns grow as bars are pushed; `columns` hands out the rows pushed so far.
 */
export class DeltaColumnsBuilder {
  private rows = 0;
  private high: Float64Array;
  private low: Float64Array;
  private close: Float64Array;
  // The running total, high and low of the chart bar being added to.
  private readonly acc: DeltaAccumulator = newDeltaAccumulator();

  /** `capacity`: the chart bars expected (the columns grow past it). */
  constructor(capacity = 256) {
    const n = capacity >= 1 ? Math.ceil(capacity) : 1;
    this.high = new Float64Array(n);
    this.low = new Float64Array(n);
    this.close = new Float64Array(n);
  }

  /** The chart bars pushed so far. */
  get length(): number {
    return this.rows;
  }

  /** `addToDelta` into the chart bar being made. */
  add(bar: RangeBar): void {
    addToDelta(this.acc, bar);
  }

  /** Ends the chart bar added to so far (a bar of zeros when nothing was added). */
  push(): void {
    const at = this.rows;
    if (at === this.close.length) this.grow(2 * at);
    const acc = this.acc;
    this.high[at] = acc.hi;
    this.low[at] = acc.lo;
    this.close[at] = acc.cum;
    acc.cum = acc.hi = acc.lo = 0;
    this.rows = at + 1;
  }

  private grow(n: number): void {
    const more = (a: Float64Array) => {
      const b = new Float64Array(n);
      b.set(a.subarray(0, this.rows));
      return b;
    };
    this.high = more(this.high);
    this.low = more(this.low);
    this.close = more(this.close);
  }

  /** The rows pushed so far (views of the builder's storage; later pushes leave them as they are). */
  columns(): DeltaColumns {
    const n = this.rows;
    return {
      length: n,
      high: this.high.subarray(0, n),
      low: this.low.subarray(0, n),
      close: this.close.subarray(0, n),
    };
  }
}

/** Row `i` of delta-bar columns as a record. */
export function deltaBarAt(c: DeltaColumns, i: number): DeltaBar {
  return new DeltaRecord(c.high[i], c.low[i], c.close[i]);
}

/** Every row of delta-bar columns as a record, for a reader that takes records. */
export function deltaBarsOf(c: DeltaColumns): DeltaBar[] {
  const out: DeltaBar[] = [];
  for (let i = 0; i < c.length; i++) out.push(new DeltaRecord(c.high[i], c.low[i], c.close[i]));
  return out;
}
