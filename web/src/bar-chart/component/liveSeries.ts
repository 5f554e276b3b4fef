// Changed bars (a live bar, a bar appended, a bar corrected anywhere) update the chart's extent,
// series and bar interval from the first changed bar instead of rebuilding from the records. The
// host hands a new array whose unchanged bars are the same records as before, as a store's
// copy-on-write does, or columns a producer laid out (never written again) with their records made
// on demand.

import {
  barCount,
  emptyColumns,
  forgetColumns,
  heldColumns,
  isColumnBars,
  seedColumns,
  type BarsInput,
} from '../columns';
import { firstChangedRecord } from '../indicators/runs';
import { medianTimeGap } from '../timeMap';
import { buildSeries } from '../transforms';
import type { Bar, BarColumns, ChartSeries } from '../types';
import { isTimeAlignedType } from '../types';

export { firstChangedRecord as firstChanged };

/** The bars as records: the bars themselves, or the records of columns (made on first ask). */
export const recordsOfInput = (b: BarsInput): readonly Bar[] => (isColumnBars(b) ? b.records() : b);

/**
 * First index where `next` holds other bars than `prev`, by their records: bars whose records
 * were not made yet share none with another series (all of them when it is the same series).
 */
export function firstChangedBar(prev: BarsInput, next: BarsInput): number {
  if (prev === next) return barCount(next);
  const a = isColumnBars(prev) ? prev.madeRecords() : prev;
  const b = isColumnBars(next) ? next.madeRecords() : next;
  return a && b ? firstChangedRecord(a, b) : 0;
}

/** Types whose series is the bars themselves, column by column. */
const PLAIN = new Set([
  'bars',
  'candles',
  'hollow',
  'volCandles',
  'line',
  'lineMarkers',
  'stepLine',
  'area',
  'hlcArea',
  'columns',
  'highLow',
  'footprint',
]);

interface Store {
  bars: BarsInput;
  cap: number;
  time: Float64Array;
  open: Float64Array;
  high: Float64Array;
  low: Float64Array;
  close: Float64Array;
  volume: Float64Array;
  /**
   * Running highest high and lowest low from the first bar, in the first `runs` rows (a store
   * that reads a producer's columns finds its extremes in one pass and fills them only once its
   * bars change).
   */
  hiRun: Float64Array;
  loRun: Float64Array;
  runs: number;
  hi: number;
  lo: number;
  interval: number;
  /** The bar columns are a producer's (read only): the first change copies them. */
  shared: boolean;
}

export interface LiveFrame {
  hi: number;
  lo: number;
  interval: number;
  series: ChartSeries;
  /** The bars as columns (the chart's own store, or a producer's fixed columns). */
  columns: BarColumns;
}

function grow(s: Store, n: number): void {
  if (n <= s.cap && !s.shared) return;
  const cap = Math.max(n, Math.ceil(s.cap * 1.5), 1024);
  for (const k of ['time', 'open', 'high', 'low', 'close', 'volume', 'hiRun', 'loRun'] as const) {
    const a = new Float64Array(cap);
    a.set(s[k].subarray(0, Math.min(s.cap, barCount(s.bars))));
    s[k] = a;
  }
  s.cap = cap;
  s.shared = false;
}

/**
 * The running highest high and lowest low of rows `from`..`n` − 1, on from those before. A small
 * function of its own: each chart of a board calls it once as it opens, and the optimiser takes
 * up a short hot function sooner than a loop inside a long one.
 */
function runExtremes(
  high: Float64Array,
  low: Float64Array,
  hiRun: Float64Array,
  loRun: Float64Array,
  from: number,
  n: number,
): void {
  let ph = from > 0 ? hiRun[from - 1] : -Infinity;
  let pl = from > 0 ? loRun[from - 1] : Infinity;
  for (let i = from; i < n; i++) {
    const h = high[i];
    const l = low[i];
    ph = h > ph ? h : ph;
    pl = l < pl ? l : pl;
    hiRun[i] = ph;
    loRun[i] = pl;
  }
}

/** The highest high and lowest low of the first `n` rows (−∞ and ∞ for none). */
function extremes(high: Float64Array, low: Float64Array, n: number): { hi: number; lo: number } {
  let ph = -Infinity;
  let pl = Infinity;
  for (let i = 0; i < n; i++) {
    const h = high[i];
    const l = low[i];
    ph = h > ph ? h : ph;
    pl = l < pl ? l : pl;
  }
  return { hi: ph, lo: pl };
}

/** Keeps one chart's extent, interval and series in step with its bars. */
export class LiveSeries {
  private store: Store | null = null;
  private last: { type: string; frame: LiveFrame } | null = null;

  update(type: string, bars: BarsInput): LiveFrame {
    if (this.last && this.store?.bars === bars && this.last.type === type) return this.last.frame;
    const prev = this.store;
    const prevBars = prev?.bars;
    const prevCount = prevBars ? barCount(prevBars) : 0;
    const from = prevBars ? firstChangedBar(prevBars, bars) : 0;
    const n = barCount(bars);
    // As many bars at the same times (changed records, as a live bar's): the gaps are the same.
    let sameTimes = !!prev && n === prevCount;
    if (isColumnBars(bars)) {
      const t = bars.columns.time;
      for (let i = from; sameTimes && i < n; i++) if (prev!.time[i] !== t[i]) sameTimes = false;
    } else for (let i = from; sameTimes && i < n; i++) if (prev!.time[i] !== bars[i].time) sameTimes = false;
    const s = this.extend(bars, from);
    const hi = n ? s.hi : 1;
    const lo = n ? s.lo : 0;
    // The median gap only moves when bar times change before the newest bar.
    if (!prev || (!sameTimes && (from < prevCount - 1 || n > prevCount + 1)))
      s.interval = medianTimeGap(s.time.subarray(0, n));
    const cols: BarColumns = {
      length: n,
      time: s.time.subarray(0, n),
      open: s.open.subarray(0, n),
      high: s.high.subarray(0, n),
      low: s.low.subarray(0, n),
      close: s.close.subarray(0, n),
      volume: s.volume.subarray(0, n),
    };
    // Painters and indicators read the bars as columns too: hand them these instead of a fresh copy
    // (fixed columns taken over are there already). Records whose columns were this store's, now
    // written for other bars, no longer read them.
    const prevRecords = prevBars && !isColumnBars(prevBars) ? prevBars : undefined;
    if (prevBars !== bars && !s.shared) {
      if (!isColumnBars(bars)) seedColumns(bars, cols, prevRecords);
      else if (prevRecords) forgetColumns(prevRecords, cols);
    }
    const series: ChartSeries = PLAIN.has(type)
      ? { type, count: n, timeAligned: isTimeAlignedType(type), bars: cols }
      : buildSeries(type, recordsOfInput(bars), hi, lo);
    const frame = { hi, lo, interval: s.interval, series, columns: cols };
    this.last = { type, frame };
    return frame;
  }

  private extend(bars: BarsInput, from: number): Store {
    const n = barCount(bars);
    // A producer that laid the bars out as columns handed them on: a new store reads fixed ones as
    // they are (until the bars change); otherwise they are copied.
    const seen = isColumnBars(bars) ? { columns: bars.columns, fixed: true } : heldColumns(bars);
    const held = seen && seen.columns.length === n ? seen.columns : null;
    let s = this.store;
    if (s) grow(s, n);
    else {
      // Built whole (no property deleted afterwards), so the loop below reads it on the fast path.
      const adopt = !!held && seen!.fixed;
      const { time, open, high, low, close, volume } = adopt ? held : emptyColumns(0);
      s = {
        bars,
        cap: adopt ? n : 0,
        time,
        open,
        high,
        low,
        close,
        volume,
        hiRun: new Float64Array(0),
        loRun: new Float64Array(0),
        runs: 0,
        hi: -Infinity,
        lo: Infinity,
        interval: 60_000,
        shared: adopt,
      };
      if (adopt) {
        const e = extremes(high, low, n);
        s.hi = e.hi;
        s.lo = e.lo;
        s.bars = bars;
        this.store = s;
        return s;
      }
      grow(s, n);
    }
    const { time, open, high, low, close, volume, hiRun, loRun } = s;
    // The rows before `from` keep their values: their running extremes are filled first if they
    // were not yet.
    if (s.runs < from) runExtremes(high, low, hiRun, loRun, s.runs, from);
    if (held) {
      if (!s.shared) {
        time.set(held.time.subarray(from, n), from);
        open.set(held.open.subarray(from, n), from);
        high.set(held.high.subarray(from, n), from);
        low.set(held.low.subarray(from, n), from);
        close.set(held.close.subarray(from, n), from);
        volume.set(held.volume.subarray(from, n), from);
      }
      runExtremes(high, low, hiRun, loRun, from, n);
    } else {
      const records = bars as readonly Bar[];
      let ph = from > 0 ? hiRun[from - 1] : -Infinity;
      let pl = from > 0 ? loRun[from - 1] : Infinity;
      for (let i = from; i < n; i++) {
        const b = records[i];
        time[i] = b.time;
        open[i] = b.open;
        high[i] = b.high;
        low[i] = b.low;
        close[i] = b.close;
        volume[i] = b.volume;
        if (b.high > ph) ph = b.high;
        if (b.low < pl) pl = b.low;
        hiRun[i] = ph;
        loRun[i] = pl;
      }
    }
    s.runs = n;
    s.hi = n ? hiRun[n - 1] : -Infinity;
    s.lo = n ? loRun[n - 1] : Infinity;
    s.bars = bars;
    this.store = s;
    return s;
  }
}
