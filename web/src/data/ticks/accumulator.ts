// Trades into one-minute bars and volume at price (split by aggressor), and the guard that
// lets a chart take only the trade batches of its current subscription.

import type { Bar, VapCell, VapSource } from '../../zevirov/types';
import type { SessionSpine } from '../ib/spine';
import { updateSpine } from '../ib/spine';
import type { VapRow } from '../history/historyCache';

export const MINUTE_MS = 60_000;

/** One trade: `s` is +1 for a buying aggressor, -1 for a selling one, 0 when unknown. */
export interface Trade {
  tMs: number;
  price: number;
  size: number;
  s: number;
}

export interface Cell {
  v: number;
  bv: number;
  av: number;
}

export interface TradeMinuteAccumulator {
  tickSize: number;
  /** Minute start -> tick index -> cell. */
  byMinute: Map<number, Map<number, Cell>>;
  /** Minute start -> bar (the accumulator's own objects; callers get copies). */
  bars: Map<number, Bar>;
  /** Minutes whose cells or bar are not yet written. */
  dirtyMinutes: Set<number>;
  lastTradeMs: number;
  trades: number;
}

export function validTrade(t: Trade | null | undefined): t is Trade {
  return (
    !!t &&
    typeof t.price === 'number' &&
    t.price > 0 &&
    Number.isFinite(t.price) &&
    typeof t.size === 'number' &&
    Number.isFinite(t.size) &&
    t.size >= 0 &&
    typeof t.tMs === 'number' &&
    Number.isFinite(t.tMs)
  );
}

export function newAccumulator(tickSize: number): TradeMinuteAccumulator {
  return {
    tickSize: tickSize > 0 && Number.isFinite(tickSize) ? tickSize : 0.25,
    byMinute: new Map(),
    bars: new Map(),
    dirtyMinutes: new Set(),
    lastTradeMs: -Infinity,
    trades: 0,
  };
}

export const minuteOf = (tMs: number): number => tMs - (((tMs % MINUTE_MS) + MINUTE_MS) % MINUTE_MS);

/** Folds the trades in order; answers the bars that changed (latest version per minute), ascending. */
export function foldTrades(acc: TradeMinuteAccumulator, trades: readonly Trade[]): Bar[] {
  const changed = new Set<number>();
  const tick = acc.tickSize;
  for (let i = 0; i < trades.length; i++) {
    const t = trades[i];
    if (!validTrade(t)) continue;
    const m = minuteOf(t.tMs);
    const p = Math.round(t.price / tick);
    const size = t.size;
    let cells = acc.byMinute.get(m);
    if (!cells) acc.byMinute.set(m, (cells = new Map()));
    let cell = cells.get(p);
    let touched = false;
    if (!cell) {
      cells.set(p, (cell = { v: 0, bv: 0, av: 0 }));
      touched = true;
    }
    if (size > 0) {
      cell.v += size;
      if (t.s === 1) cell.bv += size;
      else if (t.s === -1) cell.av += size;
      touched = true;
    }
    const price = t.price;
    const bar = acc.bars.get(m);
    let barChanged = false;
    if (!bar) {
      acc.bars.set(m, { time: m, open: price, high: price, low: price, close: price, volume: size });
      barChanged = true;
    } else {
      if (price > bar.high) {
        bar.high = price;
        barChanged = true;
      }
      if (price < bar.low) {
        bar.low = price;
        barChanged = true;
      }
      if (bar.close !== price) {
        bar.close = price;
        barChanged = true;
      }
      if (size > 0) {
        bar.volume += size;
        barChanged = true;
      }
    }
    if (barChanged) changed.add(m);
    if (touched || barChanged) acc.dirtyMinutes.add(m);
    if (t.tMs > acc.lastTradeMs) acc.lastTradeMs = t.tMs;
    acc.trades++;
  }
  const out: Bar[] = [];
  for (const m of changed) out.push({ ...acc.bars.get(m)! });
  if (out.length > 1) out.sort((a, b) => a.time - b.time);
  return out;
}

/** Folds, writes the changed bars into the live bar map and moves the spine on; none when nothing changed. */
export function foldIntoSpine(
  acc: TradeMinuteAccumulator,
  liveBars: Map<number, Bar>,
  spine: SessionSpine | null,
  rollMinute: number,
  trades: readonly Trade[],
): { spine: SessionSpine; changedBars: Bar[] } | null {
  const changedBars = foldTrades(acc, trades);
  if (changedBars.length === 0) return null;
  for (const b of changedBars) liveBars.set(b.time, b);
  const next = updateSpine(
    spine,
    { bars: liveBars, depthBars: null, reignStartMs: 0, boundaryMinEt: rollMinute },
    changedBars,
  );
  return { spine: next, changedBars };
}

function cellsOf(m: number, cells: Map<number, Cell>): VapRow[] {
  const ps = [...cells.keys()].sort((a, b) => a - b);
  return ps.map((p) => {
    const c = cells.get(p)!;
    return { t: m, p, v: c.v, bv: c.bv, av: c.av };
  });
}

/**
 * The rows of the dirty minutes, ascending, as full totals; each leaves the dirty set. The
 * minute still forming stays dirty unless `all` is set, as it is before the accumulator goes.
 */
export function drainVapRows(acc: TradeMinuteAccumulator, options: { all?: boolean } = {}): VapRow[] {
  const forming = Number.isFinite(acc.lastTradeMs) ? minuteOf(acc.lastTradeMs) : Infinity;
  const minutes = [...acc.dirtyMinutes].filter((m) => options.all || m < forming).sort((a, b) => a - b);
  const rows: VapRow[] = [];
  for (const m of minutes) {
    acc.dirtyMinutes.delete(m);
    const cells = acc.byMinute.get(m);
    if (cells) for (const r of cellsOf(m, cells)) rows.push(r);
  }
  return rows;
}

/** Puts the minutes of `rows` back into the dirty set; answers how many were not there already. */
export function requeueMinutes(acc: TradeMinuteAccumulator, rows: readonly Pick<VapRow, 't'>[]): number {
  let added = 0;
  for (const r of rows) {
    if (acc.dirtyMinutes.has(r.t)) continue;
    acc.dirtyMinutes.add(r.t);
    added++;
  }
  return added;
}

export type StoredVapAt =
  ReadonlyMap<number, readonly VapCell[]> | ((minute: number) => readonly VapCell[] | null | undefined);

/** Volume at price from the accumulator where it holds the minute, else from the stored rows. */
export function liveVapSource(key: string, storedAt: StoredVapAt, acc: TradeMinuteAccumulator): VapSource {
  const stored = typeof storedAt === 'function' ? storedAt : (m: number) => storedAt.get(m);
  return {
    key,
    at(m) {
      const cells = acc.byMinute.get(m);
      if (!cells) return stored(m);
      return cellsOf(m, cells);
    },
  };
}

// ---- Generation guard ------------------------------------------------------------------

export interface StreamGenerationGuard {
  base: number;
  seq: number;
  accepted: number;
  droppedBatches: number;
  droppedTrades: number;
}

const TWO_31 = 2 ** 31;
const TWO_20 = 2 ** 20;

export function newGuard(base?: number): StreamGenerationGuard {
  const b = base ?? 1 + Math.floor(Math.random() * TWO_31) * TWO_20;
  return { base: b, seq: 0, accepted: 0, droppedBatches: 0, droppedTrades: 0 };
}

export function nextGeneration(guard: StreamGenerationGuard): number {
  guard.seq++;
  guard.accepted = guard.base + guard.seq;
  return guard.accepted;
}

export function stopGuard(guard: StreamGenerationGuard): void {
  guard.accepted = 0;
}

export function acceptBatch(guard: StreamGenerationGuard, generation: number, tradeCount: number): boolean {
  if (guard.accepted !== 0 && guard.accepted === generation) return true;
  guard.droppedBatches++;
  guard.droppedTrades += tradeCount;
  return false;
}
