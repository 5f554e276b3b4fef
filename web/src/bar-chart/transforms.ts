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
const LINE_BREAK_LINES = 3;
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
      const t = tpoRows(bars, row);
      return { type, count: n, timeAligned: false, tpoRows: t.rows, tpoMax: t.max, box: row };
    }
    case 'volZevirov': {
      const v = volumeRows(bars, row);
      return { type, count: n, timeAligned: false, volRows: v.rows, volMax: v.max, box: row };
    }
    default:
      return { type, count: n, timeAligned: isTimeAlignedType(type), bars: columnsOf(bars) };
  }
}

export function heikinAshi(bars: readonly Bar[]): BarColumns {
  const n = bars.length;
  const c = emptyColumns(n);
  let pOpen = 0;
  let pClose = 0;
  for (let i = 0; i < n; i++) {
    const b = bars[i];
    const close = (b.open + b.high + b.low + b.close) / 4;
    const open = i === 0 ? (b.open + b.close) / 2 : (pOpen + pClose) / 2;
    c.time[i] = b.time;
    c.open[i] = open;
    c.close[i] = close;
    c.high[i] = Math.max(b.high, open, close);
    c.low[i] = Math.min(b.low, open, close);
    c.volume[i] = b.volume;
    pOpen = open;
    pClose = close;
  }
  return c;
}

export function renko(bars: readonly Bar[], box: number): RenkoBrick[] {
  const out: RenkoBrick[] = [];
  if (!(box > 0) || bars.length === 0) return out;
  let level = Math.round(bars[0].close / box) * box;
  for (let i = 0; i < bars.length && out.length < MAX_RENKO_BRICKS; i++) {
    const c = bars[i].close;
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
  const out: BreakLine[] = [];
  if (bars.length < 2) return out;
  let ref = bars[0].close;
  for (let i = 1; i < bars.length; i++) {
    const c = bars[i].close;
    if (out.length === 0) {
      if (c !== ref) out.push({ dir: c > ref ? 1 : -1, open: ref, close: c });
      ref = c;
      continue;
    }
    let top = -Infinity;
    let bottom = Infinity;
    for (let k = Math.max(0, out.length - LINE_BREAK_LINES); k < out.length; k++) {
      const l = out[k];
      top = Math.max(top, l.open, l.close);
      bottom = Math.min(bottom, l.open, l.close);
    }
    const from = out[out.length - 1].close;
    if (c > top) out.push({ dir: 1, open: from, close: c });
    else if (c < bottom) out.push({ dir: -1, open: from, close: c });
  }
  return out;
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
  let dir = 0;
  let top = Math.round(bars[0].close / box) * box;
  let bottom = top;
  for (let i = 0; i < bars.length; i++) {
    const h = bars[i].close;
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
  turns.push(bars[0].close);
  let dir = 0;
  for (let i = 1; i < bars.length; i++) {
    const c = bars[i].close;
    const last = turns[turns.length - 1];
    if (dir === 0) {
      if (Math.abs(c - last) >= box && c !== last) {
        dir = c > last ? 1 : -1;
        turns.push(c);
      }
    } else if (dir === 1) {
      if (c > last) turns[turns.length - 1] = c;
      else if (last - c >= box) {
        dir = -1;
        turns.push(c);
      }
    } else if (c < last) turns[turns.length - 1] = c;
    else if (c - last >= box) {
      dir = 1;
      turns.push(c);
    }
  }
  const thick = turns.map((t, i) => {
    if (i < 2) return false;
    const prev = turns[i - 1];
    const back = turns[i - 2];
    return t > prev ? t > back : t < back;
  });
  return { turns, thick };
}

export function tpoRows(bars: readonly Bar[], row: number): { rows: Map<number, number[]>; max: number } {
  const rows = new Map<number, number[]>();
  let max = 0;
  if (bars.length === 0 || !(row > 0)) return { rows, max };
  const t0 = bars[0].time;
  for (const b of bars) {
    const period = Math.floor((b.time - t0) / TPO_PERIOD_MS);
    const r1 = Math.floor(b.high / row);
    for (let r = Math.floor(b.low / row); r <= r1; r++) {
      let list = rows.get(r);
      if (!list) rows.set(r, (list = []));
      if (list.length === 0 || list[list.length - 1] !== period) {
        // Periods only grow with time, so an unseen one always goes last.
        list.push(period);
        if (list.length > max) max = list.length;
      }
    }
  }
  return { rows, max };
}

export function volumeRows(bars: readonly Bar[], row: number): { rows: Map<number, number>; max: number } {
  const rows = new Map<number, number>();
  let max = 0;
  if (bars.length === 0 || !(row > 0)) return { rows, max };
  for (const b of bars) {
    const r0 = Math.floor(b.low / row);
    const r1 = Math.floor(b.high / row);
    const share = b.volume / (r1 - r0 + 1);
    for (let r = r0; r <= r1; r++) {
      const v = (rows.get(r) ?? 0) + share;
      rows.set(r, v);
      if (v > max) max = v;
    }
  }
  return { rows, max };
}

/** Highest and lowest price of the slots in view (margin 0), before margins and vertical scale. */
export function visiblePriceRange(
  series: ChartSeries,
  view: ChartViewport,
  rawBars: readonly Bar[],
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
  else if (series.lines)
    for (let i = a; i <= end(series.lines.length); i++) {
      const l = series.lines[i];
      take(Math.min(l.open, l.close), Math.max(l.open, l.close));
    }
  else if (series.cols)
    for (let i = a; i <= end(series.cols.length); i++) take(series.cols[i].bottom, series.cols[i].top);
  else if (series.kagiTurns)
    for (let i = a; i <= end(series.kagiTurns.length); i++) take(series.kagiTurns[i], series.kagiTurns[i]);
  else if (series.bars) {
    const c = series.bars;
    for (let i = a; i <= end(c.length); i++) take(c.low[i], c.high[i]);
  } else {
    for (let i = a; i <= end(rawBars.length); i++) take(rawBars[i].low, rawBars[i].high);
    if (!(hi >= lo)) for (const r of rawBars) take(r.low, r.high);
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
