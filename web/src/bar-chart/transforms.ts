// Time bars turned into the slots of each chart type, and the price range of the visible part.

import { columnsOf, emptyColumns, sliceColumns } from './columns';
import {
  type Bar,
  type BarColumns,
  type BreakLine,
  type ChartSeries,
  type ChartViewport,
  type PfColumn,
  type RenkoBrick,
  isTimeAlignedType,
} from './types';
import { niceStep, visibleIndexRange } from './viewport';

export const MAX_RENKO_BRICKS = 20_000;
const PF_REVERSAL = 3;
const TPO_PERIOD_MS = 30 * 60_000;
const PROFILE_ROWS = 48;

/** `hi` and `lo` span every bar given to the chart (1 and 0 for none). */
export function buildSeries(type: string, bars: readonly Bar[], hi: number, lo: number): ChartSeries {
  const span = hi - lo;
  const box = niceStep(span);
  const row = span / PROFILE_ROWS || box;
  const n = bars.length;
  switch (type) {
    case 'heikin':
      return { type, count: n, timeAligned: true, bars: heikinAshi(bars) };
    case 'baseline':
      return { type, count: n, timeAligned: true, bars: columnsOf(bars), base: n ? bars[0].close : 0 };
    case 'renko': {
      const bricks = renko(bars, box);
      return { type, count: Math.max(1, bricks.length), timeAligned: false, bricks, box };
    }
    case 'lineBreak': {
      const lines = lineBreak(bars);
      return { type, count: Math.max(1, lines.length), timeAligned: false, lines };
    }
    case 'range': {
      const rb = rangeBars(bars, 2 * box);
      return { type, count: Math.max(1, rb.length), timeAligned: false, bars: rb };
    }
    case 'pointFigure': {
      const cols = pointFigure(bars, box);
      return { type, count: Math.max(1, cols.length), timeAligned: false, cols, box };
    }
    case 'kagi': {
      const k = kagi(bars, box);
      return {
        type,
        count: Math.max(1, k.turns.length),
        timeAligned: false,
        kagiTurns: k.turns,
        kagiThick: k.thick,
      };
    }
    case 'tpo': {
      const t = tpoRows(bars, row, { lo, hi });
      return { type, count: n, timeAligned: false, tpoRows: t.rows, tpoMax: t.max, box: row };
    }
    case 'volZevirov': {
      const v = volumeRows(bars, row, { lo, hi });
      return { type, count: n, timeAligned: false, volRows: v.rows, volMax: v.max, box: row };
    }
    default:
      return { type, count: n, timeAligned: isTimeAlignedType(type), bars: columnsOf(bars) };
  }
}

/** Time and volume are the raw columns themselves (shared with the panes), not copies. */
export function heikinAshi(bars: readonly Bar[]): BarColumns {
  const raw = columnsOf(bars);
  const n = raw.length;
  const open = new Float64Array(n);
  const high = new Float64Array(n);
  const low = new Float64Array(n);
  const close = new Float64Array(n);
  const ro = raw.open;
  const rh = raw.high;
  const rl = raw.low;
  const rc = raw.close;
  let pOpen = 0;
  let pClose = 0;
  for (let i = 0; i < n; i++) {
    const c = (ro[i] + rh[i] + rl[i] + rc[i]) / 4;
    const o = i === 0 ? (ro[i] + rc[i]) / 2 : (pOpen + pClose) / 2;
    open[i] = o;
    close[i] = c;
    high[i] = rh[i] > o ? (rh[i] > c ? rh[i] : c) : o > c ? o : c;
    low[i] = rl[i] < o ? (rl[i] < c ? rl[i] : c) : o < c ? o : c;
    pOpen = o;
    pClose = c;
  }
  return { length: n, time: raw.time, open, high, low, close, volume: raw.volume };
}

export function renko(bars: readonly Bar[], box: number): RenkoBrick[] {
  const out: RenkoBrick[] = [];
  if (!(box > 0) || bars.length === 0) return out;
  const close = columnsOf(bars).close;
  let level = Math.round(close[0] / box) * box;
  for (let i = 0; i < close.length && out.length < MAX_RENKO_BRICKS; i++) {
    const c = close[i];
    while (c >= level + box && out.length < MAX_RENKO_BRICKS) {
      out.push({ dir: 1, lo: level, hi: level + box });
      level += box;
    }
    while (c <= level - box && out.length < MAX_RENKO_BRICKS) {
      out.push({ dir: -1, lo: level - box, hi: level });
      level -= box;
    }
  }
  return out;
}

export function lineBreak(bars: readonly Bar[]): BreakLine[] {
  const n = bars.length;
  if (n < 2) return [];
  const close = columnsOf(bars).close;
  const ref = close[0];
  let i = 1;
  while (i < n && close[i] === ref) i++;
  if (i === n) return [];
  // Closes of the lines as they form; each line opens at the previous one's close (the first at
  // the reference), so the records are built once, at the end, into an array of their own size.
  // Room for a line every other bar from the start: a walk of closes forms fewer, so the store
  // is allocated once instead of doubling (and copying) its way up.
  let ends = new Float64Array(Math.max(16, (n - i + 1) >> 1));
  ends[0] = close[i];
  let m = 1;
  i++;
  // The extremes of the last three lines: each line spans last close → new close, so the
  // extremes are those of the four closes that bound the last three lines.
  // With fewer than three lines the earliest bounds repeat the first open, itself a bound.
  let a = ref;
  let b = ref;
  let c0 = ref;
  let d = ends[0];
  let top = Math.max(a, d);
  let bottom = Math.min(a, d);
  for (; i < n; i++) {
    const c = close[i];
    if (c > top || c < bottom) {
      if (m === ends.length) {
        const next = new Float64Array(m * 2);
        next.set(ends);
        ends = next;
      }
      ends[m++] = c;
      a = b;
      b = c0;
      c0 = d;
      d = c;
      top = Math.max(a, b, c0, d);
      bottom = Math.min(a, b, c0, d);
    }
  }
  return breakLines(ref, ends, m);
}

/**
 * Line-break lines kept as the run of their closes: each line opens where the one before it
 * closed, so the first open and the closes say everything. A million bars form a few hundred
 * thousand lines, and building a record for each costs more than the scan itself, so a record is
 * made the first time its index is read and then kept; the painters read the closes directly.
 */
export interface BreakLineStore {
  readonly first: number;
  readonly ends: Float64Array;
  readonly length: number;
}

const lineStores = new WeakMap<readonly BreakLine[], BreakLineStore>();

/** The closes behind lines from `lineBreak`, when they came from there. */
export function breakLineStore(lines: readonly BreakLine[]): BreakLineStore | undefined {
  return lineStores.get(lines);
}

export function breakLineOpen(s: BreakLineStore, k: number): number {
  return k === 0 ? s.first : s.ends[k - 1];
}

function indexOf(p: string | symbol, n: number): number {
  if (typeof p !== 'string') return -1;
  const k = Number(p);
  return k >= 0 && k < n && Number.isInteger(k) && String(k) === p ? k : -1;
}

function breakLines(first: number, ends: Float64Array, n: number): BreakLine[] {
  const store: BreakLineStore = { first, ends, length: n };
  const made = new Array<BreakLine>(n);
  let all = false;
  const at = (k: number): BreakLine => {
    let l = made[k];
    if (l === undefined) {
      const open = breakLineOpen(store, k);
      const close = ends[k];
      l = made[k] = { dir: close > open ? 1 : -1, open, close };
    }
    return l;
  };
  const fill = () => {
    if (all) return;
    for (let k = 0; k < n; k++) at(k);
    all = true;
  };
  const lines = new Proxy(made, {
    get(t, p, recv) {
      const k = indexOf(p, n);
      return k >= 0 ? at(k) : Reflect.get(t, p, recv);
    },
    has(t, p) {
      return indexOf(p, n) >= 0 || Reflect.has(t, p);
    },
    getOwnPropertyDescriptor(t, p) {
      const k = indexOf(p, n);
      if (k >= 0) at(k);
      return Reflect.getOwnPropertyDescriptor(t, p);
    },
    ownKeys(t) {
      fill();
      return Reflect.ownKeys(t);
    },
  });
  lineStores.set(lines, store);
  return lines;
}

export function rangeBars(bars: readonly Bar[], size: number): BarColumns {
  if (!(size > 0)) return columnsOf(bars);
  if (bars.length === 0) return emptyColumns(0);
  let c = emptyColumns(Math.min(bars.length, 1024));
  let n = 0;
  const grow = () => {
    const next = emptyColumns(c.length * 2);
    for (const k of ['time', 'open', 'high', 'low', 'close', 'volume'] as const) next[k].set(c[k]);
    c = next;
  };
  const b0 = bars[0];
  let t = b0.time;
  let o = b0.open;
  let h = b0.high;
  let l = b0.low;
  let cl = b0.close;
  let v = b0.volume;
  const flush = () => {
    if (n === c.length) grow();
    c.time[n] = t;
    c.open[n] = o;
    c.high[n] = h;
    c.low[n] = l;
    c.close[n] = cl;
    c.volume[n] = v;
    n++;
  };
  for (let i = 1; i < bars.length; i++) {
    const b = bars[i];
    if (b.high > h) h = b.high;
    if (b.low < l) l = b.low;
    cl = b.close;
    v += b.volume;
    if (h - l >= size) {
      flush();
      t = b.time;
      o = h = l = cl = b.close;
      v = 0;
    }
  }
  flush();
  return sliceColumns(c, n);
}

export function pointFigure(bars: readonly Bar[], box: number): PfColumn[] {
  const out: PfColumn[] = [];
  if (!(box > 0) || bars.length === 0) return out;
  const close = columnsOf(bars).close;
  let dir = 0;
  let top = Math.round(close[0] / box) * box;
  let bottom = top;
  for (let i = 0; i < close.length; i++) {
    const h = close[i];
    if (dir === 0) {
      if (h >= top + box) {
        dir = 1;
        top = Math.floor(h / box) * box;
      } else if (h <= bottom - box) {
        dir = -1;
        bottom = Math.floor(h / box) * box;
      }
    } else if (dir === 1) {
      if (h >= top + box) top = Math.floor(h / box) * box;
      else if (h <= top - PF_REVERSAL * box) {
        out.push({ up: true, bottom, top });
        dir = -1;
        top -= box;
        bottom = Math.floor(h / box) * box;
      }
    } else if (h <= bottom - box) bottom = Math.floor(h / box) * box;
    else if (h >= bottom + PF_REVERSAL * box) {
      out.push({ up: false, bottom, top });
      dir = 1;
      bottom += box;
      top = Math.floor(h / box) * box;
    }
  }
  if (dir !== 0) out.push({ up: dir === 1, bottom, top });
  return out;
}

export function kagi(bars: readonly Bar[], box: number): { turns: number[]; thick: boolean[] } {
  const turns: number[] = [];
  if (bars.length === 0) return { turns, thick: [] };
  const close = columnsOf(bars).close;
  const n = close.length;
  // The last turn moves with every new extreme; it is kept here and written when the next turn
  // starts (and at the end).
  let last = close[0];
  let dir = 0;
  for (let i = 1; i < n; i++) {
    const c = close[i];
    if (dir === 0) {
      if (c !== last && Math.abs(c - last) >= box) {
        dir = c > last ? 1 : -1;
        turns.push(last);
        last = c;
      }
    } else if (dir === 1) {
      if (c > last) last = c;
      else if (last - c >= box) {
        dir = -1;
        turns.push(last);
        last = c;
      }
    } else if (c < last) last = c;
    else if (c - last >= box) {
      dir = 1;
      turns.push(last);
      last = c;
    }
  }
  turns.push(last);
  const thick: boolean[] = new Array<boolean>(turns.length);
  for (let i = 0; i < turns.length; i++) {
    const t = turns[i];
    thick[i] = i >= 2 && (t > turns[i - 1] ? t > turns[i - 2] : t < turns[i - 2]);
  }
  return { turns, thick };
}

/**
 * Rows are counted in a dense table spanning the rows of hi..lo (the chart's whole range); a bar
 * outside it, which the caller's extremes should not allow, widens the table.
 */
class RowTable<T> {
  base = 0;
  cells: T[] = [];
  constructor(
    lo: number,
    hi: number,
    private readonly make: () => T,
  ) {
    this.base = lo;
    for (let r = lo; r <= hi; r++) this.cells.push(make());
  }
  at(r: number): T {
    if (r < this.base) {
      const extra: T[] = [];
      for (let k = r; k < this.base; k++) extra.push(this.make());
      this.cells = extra.concat(this.cells);
      this.base = r;
    }
    while (r - this.base >= this.cells.length) this.cells.push(this.make());
    return this.cells[r - this.base];
  }
}

function rowBounds(bars: readonly Bar[], row: number, sample: number): [number, number] {
  // The first bars give the table a start; `at` grows it for the rest.
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = 0; i < Math.min(bars.length, sample); i++) {
    lo = Math.min(lo, Math.floor(bars[i].low / row));
    hi = Math.max(hi, Math.floor(bars[i].high / row));
  }
  return [lo, hi];
}

export function tpoRows(
  bars: readonly Bar[],
  row: number,
  span?: { lo: number; hi: number },
): { rows: Map<number, number[]>; max: number } {
  const rows = new Map<number, number[]>();
  let max = 0;
  if (bars.length === 0 || !(row > 0)) return { rows, max };
  const [r0, r1] = span ? [Math.floor(span.lo / row), Math.floor(span.hi / row)] : rowBounds(bars, row, 64);
  const table = new RowTable<number[]>(r0, r1, () => []);
  const t0 = bars[0].time;
  for (let i = 0; i < bars.length; i++) {
    const b = bars[i];
    const period = Math.floor((b.time - t0) / TPO_PERIOD_MS);
    const top = Math.floor(b.high / row);
    for (let r = Math.floor(b.low / row); r <= top; r++) {
      const list = table.at(r);
      // Periods only grow with time, so an unseen one always goes last.
      if (list.length === 0 || list[list.length - 1] !== period) {
        list.push(period);
        if (list.length > max) max = list.length;
      }
    }
  }
  table.cells.forEach((list, k) => {
    if (list.length > 0) rows.set(table.base + k, list);
  });
  return { rows, max };
}

export function volumeRows(
  bars: readonly Bar[],
  row: number,
  span?: { lo: number; hi: number },
): { rows: Map<number, number>; max: number } {
  const rows = new Map<number, number>();
  let max = 0;
  if (bars.length === 0 || !(row > 0)) return { rows, max };
  const [r0, r1] = span ? [Math.floor(span.lo / row), Math.floor(span.hi / row)] : rowBounds(bars, row, 64);
  const table = new RowTable<{ v: number; seen: boolean }>(r0, r1, () => ({ v: 0, seen: false }));
  for (let i = 0; i < bars.length; i++) {
    const b = bars[i];
    const lo = Math.floor(b.low / row);
    const hi = Math.floor(b.high / row);
    const share = b.volume / (hi - lo + 1);
    for (let r = lo; r <= hi; r++) {
      const cell = table.at(r);
      cell.v += share;
      cell.seen = true;
    }
  }
  table.cells.forEach((cell, k) => {
    if (!cell.seen) return;
    rows.set(table.base + k, cell.v);
    if (cell.v > max) max = cell.v;
  });
  return { rows, max };
}

/** Highest and lowest price of the slots in view (margin 0), before margins and vertical scale. */
export function visiblePriceRange(
  series: ChartSeries,
  view: ChartViewport,
  rawBars: readonly Bar[] | BarColumns,
): { lo: number; hi: number } {
  const [a, b] = visibleIndexRange(view, series.count, 0);
  let lo = Infinity;
  let hi = -Infinity;
  const take = (l: number, h: number) => {
    if (l < lo) lo = l;
    if (h > hi) hi = h;
  };
  const end = (len: number) => Math.min(b, len - 1);
  if (series.bricks)
    for (let i = a; i <= end(series.bricks.length); i++) take(series.bricks[i].lo, series.bricks[i].hi);
  else if (series.lines) {
    const store = breakLineStore(series.lines);
    for (let i = a; i <= end(series.lines.length); i++) {
      const o = store ? breakLineOpen(store, i) : series.lines[i].open;
      const c = store ? store.ends[i] : series.lines[i].close;
      take(Math.min(o, c), Math.max(o, c));
    }
  } else if (series.cols)
    for (let i = a; i <= end(series.cols.length); i++) take(series.cols[i].bottom, series.cols[i].top);
  else if (series.kagiTurns)
    for (let i = a; i <= end(series.kagiTurns.length); i++) take(series.kagiTurns[i], series.kagiTurns[i]);
  else if (series.bars) {
    const c = series.bars;
    for (let i = a; i <= end(c.length); i++) take(c.low[i], c.high[i]);
  } else if (Array.isArray(rawBars)) {
    const raw = rawBars as readonly Bar[];
    for (let i = a; i <= end(raw.length); i++) take(raw[i].low, raw[i].high);
    if (!(hi >= lo)) for (const r of raw) take(r.low, r.high);
  } else {
    const c = rawBars as BarColumns;
    for (let i = a; i <= end(c.length); i++) take(c.low[i], c.high[i]);
    if (!(hi >= lo)) for (let i = 0; i < c.length; i++) take(c.low[i], c.high[i]);
  }
  return hi >= lo ? { lo, hi } : { lo: 0, hi: 1 };
}

/** Highest high and lowest low of all bars (1 and 0 for none), the span `buildSeries` sizes by. */
export function barsExtent(bars: readonly Bar[]): { hi: number; lo: number } {
  let hi = -Infinity;
  let lo = Infinity;
  for (const b of bars) {
    if (b.high > hi) hi = b.high;
    if (b.low < lo) lo = b.low;
  }
  return hi >= lo ? { hi, lo } : { hi: 1, lo: 0 };
}
