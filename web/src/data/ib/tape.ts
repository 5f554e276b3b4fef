// The trades of the newest minute since its last bar update, summed per tick, so the chart
// can draw the forming minute between bar updates.

import { round8 } from '../../zevirov/ticks';

export interface LiveTape {
  priceStep: number;
  /** Tick index -> summed size. */
  rows: Map<number, number>;
  trades: number;
  lastPrice: number;
  lastAt: number;
  rebasedAt: number;
}

export interface TapeRow {
  price: number;
  volume: number;
}

export interface TapeSnapshot {
  rows: TapeRow[];
  tickSize: number;
  low: number;
  high: number;
  trades: number;
  lastPrice: number;
  lastAt: number;
  rebasedAt: number;
}

export interface TapeTrade {
  price: number;
  size?: number;
  at: number;
}

const positive = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0;

export function newLiveTape(tickSize: number): LiveTape {
  return {
    priceStep: positive(tickSize) ? tickSize : 0.25,
    rows: new Map(),
    trades: 0,
    lastPrice: NaN,
    lastAt: 0,
    rebasedAt: 0,
  };
}

/** Adds one trade; answers false for a price that is not a positive number. */
export function tapeAdd(tape: LiveTape, trade: TapeTrade): boolean {
  if (!positive(trade.price)) return false;
  const size = positive(trade.size) ? trade.size : 0;
  const index = Math.round(trade.price / tape.priceStep);
  tape.rows.set(index, (tape.rows.get(index) ?? 0) + size);
  tape.trades++;
  tape.lastPrice = trade.price;
  if (trade.at > tape.lastAt) tape.lastAt = trade.at;
  return true;
}

/** Forgets the trades a bar update now covers. */
export function tapeRebase(tape: LiveTape, nowMs: number): void {
  tape.rows.clear();
  tape.trades = 0;
  tape.rebasedAt = nowMs;
}

export function tapeSnapshot(tape: LiveTape): TapeSnapshot {
  const indexes = [...tape.rows.keys()].sort((a, b) => a - b);
  const rows = indexes.map((i) => ({ price: round8(i * tape.priceStep), volume: tape.rows.get(i)! }));
  return {
    rows,
    tickSize: tape.priceStep,
    low: rows.length ? rows[0].price : NaN,
    high: rows.length ? rows[rows.length - 1].price : NaN,
    trades: tape.trades,
    lastPrice: tape.lastPrice,
    lastAt: tape.lastAt,
    rebasedAt: tape.rebasedAt,
  };
}
