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

export function columnsOf(bars: readonly Bar[]): BarColumns {
  let c = cache.get(bars);
  if (c) return c;
  const n = bars.length;
  c = emptyColumns(n);
  for (let i = 0; i < n; i++) {
    const b = bars[i];
    c.time[i] = b.time;
    c.open[i] = b.open;
    c.high[i] = b.high;
    c.low[i] = b.low;
    c.close[i] = b.close;
    c.volume[i] = b.volume;
  }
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
  if (drop && drop !== bars && cache.get(drop)?.time.buffer === c.time.buffer) cache.delete(drop);
  cache.set(bars, c);
  if (fixed) fixedColumns.add(c);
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
