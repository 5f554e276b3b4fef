// Bar records turned into columns once per series (same array in, same columns out).

import type { Bar, BarColumns } from './types';

const cache = new WeakMap<readonly Bar[], BarColumns>();

export function emptyColumns(n = 0): BarColumns {
  return {
    length: n,
    time: new Float64Array(n),
    open: new Float64Array(n),
    high: new Float64Array(n),
    low: new Float64Array(n),
    close: new Float64Array(n),
    volume: new Float64Array(n),
  };
}

/** The bars copied into new columns of their own (not kept for the bars). */
export function copyColumns(bars: readonly Bar[]): BarColumns {
  const n = bars.length;
  const c = emptyColumns(n);
  for (let i = 0; i < n; i++) {
    const b = bars[i];
    c.time[i] = b.time;
    c.open[i] = b.open;
    c.high[i] = b.high;
    c.low[i] = b.low;
    c.close[i] = b.close;
    c.volume[i] = b.volume;
  }
  return c;
}

export function columnsOf(bars: readonly Bar[]): BarColumns {
  let c = cache.get(bars);
  if (c) return c;
  c = copyColumns(bars);
  cache.set(bars, c);
  return c;
}

/**
 * Hands `columnsOf` ready columns for `bars` (kept up to date elsewhere, e.g. row by row as a live
 * bar changes) so it does not copy the records again; `drop` forgets the columns of an array whose
 * storage the caller is about to reuse. `fixed` says the columns are never written again, so a
 * reader may keep them as they are instead of copying them.
 */
export function seedColumns(bars: readonly Bar[], c: BarColumns, drop?: readonly Bar[], fixed = false): void {
  if (drop && drop !== bars) forgetColumns(drop, c);
  cache.set(bars, c);
  if (fixed) fixedColumns.add(c);
}

/** Forgets the columns `columnsOf` holds for `bars` when they share storage with `c`. */
export function forgetColumns(bars: readonly Bar[], c: BarColumns): void {
  if (cache.get(bars)?.time.buffer === c.time.buffer) cache.delete(bars);
}

const fixedColumns = new WeakSet<BarColumns>();

/** The columns `columnsOf` holds for `bars` already, without making them, and whether they are fixed. */
export function heldColumns(bars: readonly Bar[]): { columns: BarColumns; fixed: boolean } | undefined {
  const c = cache.get(bars);
  return c && { columns: c, fixed: fixedColumns.has(c) };
}

/** The first `n` rows of `c`, sharing its storage. */
export function sliceColumns(c: BarColumns, n: number): BarColumns {
  if (n === c.length) return c;
  return {
    length: n,
    time: c.time.subarray(0, n),
    open: c.open.subarray(0, n),
    high: c.high.subarray(0, n),
    low: c.low.subarray(0, n),
    close: c.close.subarray(0, n),
    volume: c.volume.subarray(0, n),
  };
}

export function barAt(c: BarColumns, i: number): Bar {
  return {
    time: c.time[i],
    open: c.open[i],
    high: c.high[i],
    low: c.low[i],
    close: c.close[i],
    volume: c.volume[i],
  };
}

/**
 * A series handed over as columns, never written again, with its records made only for a reader
 * that needs them: `records()` makes them on the first call (new objects, in one pass) and
 * answers the same array on every later call.
 */
export interface ColumnBars {
  readonly columns: BarColumns;
  records(): readonly Bar[];
  /** The records if they were made already, else null (then no other series holds them). */
  madeRecords(): readonly Bar[] | null;
}

/** What a chart takes as its bars: the records, or columns with the records made on demand. */
export type BarsInput = readonly Bar[] | ColumnBars;

export const isColumnBars = (b: BarsInput): b is ColumnBars => !Array.isArray(b);

export const barCount = (b: BarsInput): number => (isColumnBars(b) ? b.columns.length : b.length);

/** The close of bar `i`, read from whichever form the bars come in. */
export const closeAt = (b: BarsInput, i: number): number =>
  isColumnBars(b) ? b.columns.close[i] : (b as readonly Bar[])[i].close;

/** The records of `c`, in one pass; `columnsOf` answers `c` for them afterwards. */
export function recordsOf(c: BarColumns): Bar[] {
  const out: Bar[] = [];
  for (let i = 0; i < c.length; i++) out.push(barAt(c, i));
  seedColumns(out, c, undefined, true);
  return out;
}

/** Columns handed over as they are, their records made by `recordsOf` when first asked for. */
export function columnBars(columns: BarColumns): ColumnBars {
  let made: readonly Bar[] | null = null;
  return {
    columns,
    records: () => (made ??= recordsOf(columns)),
    madeRecords: () => made,
  };
}
