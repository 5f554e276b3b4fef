// Changed bars (a live bar, a bar appended, a bar corrected anywhere) update the chart's extent,
// series and bar interval from the first changed bar instead of rebuilding from the records. The
// host hands a new array whose unchanged bars are the same records as before, as a store's
// copy-on-write does.

import { emptyColumns, seedColumns } from '../columns';
import { firstChangedRecord } from '../indicators/runs';
import { medianBarInterval } from '../timeMap';
import { buildSeries } from '../transforms';
import type { Bar, BarColumns, ChartSeries } from '../types';
import { isTimeAlignedType } from '../types';

export { firstChangedRecord as firstChanged };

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
  bars: readonly Bar[];
  cap: number;
  time: Float64Array;
  open: Float64Array;
  high: Float64Array;
  low: Float64Array;
  close: Float64Array;
  volume: Float64Array;
  /** Running highest high and lowest low from the first bar. */
  hiRun: Float64Array;
  loRun: Float64Array;
  interval: number;
}

export interface LiveFrame {
  hi: number;
  lo: number;
  interval: number;
  series: ChartSeries;
}

function grow(s: Store, n: number): void {
  if (n <= s.cap) return;
  const cap = Math.max(n, Math.ceil(s.cap * 1.5), 1024);
  for (const k of ['time', 'open', 'high', 'low', 'close', 'volume', 'hiRun', 'loRun'] as const) {
    const a = new Float64Array(cap);
    a.set(s[k].subarray(0, Math.min(s.cap, s.bars.length)));
    s[k] = a;
  }
  s.cap = cap;
}

/** Keeps one chart's extent, interval and series in step with its bars. */
export class LiveSeries {
  private store: Store | null = null;
  private last: { type: string; frame: LiveFrame } | null = null;

  update(type: string, bars: readonly Bar[]): LiveFrame {
    if (this.last && this.store?.bars === bars && this.last.type === type) return this.last.frame;
    const prev = this.store;
    const prevBars = prev?.bars;
    const from = prev ? firstChangedRecord(prev.bars, bars) : 0;
    const s = this.extend(bars, from);
    const n = bars.length;
    const hi = n ? s.hiRun[n - 1] : 1;
    const lo = n ? s.loRun[n - 1] : 0;
    // The median gap only moves when bar times change before the newest bar.
    if (!prev || from < prev.bars.length - 1 || n > prev.bars.length + 1)
      s.interval = medianBarInterval(bars);
    const cols: BarColumns = {
      length: n,
      time: s.time.subarray(0, n),
      open: s.open.subarray(0, n),
      high: s.high.subarray(0, n),
      low: s.low.subarray(0, n),
      close: s.close.subarray(0, n),
      volume: s.volume.subarray(0, n),
    };
    // Painters and indicators read the bars as columns too: hand them these instead of a fresh copy.
    if (prevBars !== bars) seedColumns(bars, cols, prevBars);
    const series: ChartSeries = PLAIN.has(type)
      ? { type, count: n, timeAligned: isTimeAlignedType(type), bars: cols }
      : buildSeries(type, bars, hi, lo);
    const frame = { hi, lo, interval: s.interval, series };
    this.last = { type, frame };
    return frame;
  }

  private extend(bars: readonly Bar[], from: number): Store {
    const n = bars.length;
    let s = this.store;
    if (!s) {
      const e = emptyColumns(0);
      s = { bars, cap: 0, ...e, hiRun: new Float64Array(0), loRun: new Float64Array(0), interval: 60_000 };
      delete (s as { length?: number }).length;
    }
    grow(s, n);
    for (let i = from; i < n; i++) {
      const b = bars[i];
      s.time[i] = b.time;
      s.open[i] = b.open;
      s.high[i] = b.high;
      s.low[i] = b.low;
      s.close[i] = b.close;
      s.volume[i] = b.volume;
      const ph = i > 0 ? s.hiRun[i - 1] : -Infinity;
      const pl = i > 0 ? s.loRun[i - 1] : Infinity;
      s.hiRun[i] = b.high > ph ? b.high : ph;
      s.loRun[i] = b.low < pl ? b.low : pl;
    }
    s.bars = bars;
    this.store = s;
    return s;
  }
}
