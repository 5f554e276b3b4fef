// The row grid every two-letter rule reads on: a price's tick, its row (one letter high) and
// the prices that bound a row. Distances are counted in whole ticks or rows, never as float
// sums, so 50.01 − 2 × 0.01 still meets 49.99.
import { round8 } from '../zevirov/ticks';

/** Slack for comparing prices that come out of decimal tick arithmetic. */
export const EPS = 1e-9;

export interface RowGrid {
  rowHeight: number;
  tickSize?: number;
}

export interface Grid {
  tick: number;
  /** Ticks per row. */
  n: number;
}

export function gridOf(g: RowGrid): Grid {
  const rowHeight = g.rowHeight > 0 ? g.rowHeight : 0.25;
  const tick = g.tickSize !== undefined && g.tickSize > 0 ? g.tickSize : rowHeight;
  return { tick, n: Math.max(1, Math.round(rowHeight / tick)) };
}

export function tickOf(price: number, tick: number): number {
  return Math.round(price / tick) + 0;
}

export function rowOf(price: number, g: Grid): number {
  return Math.round(tickOf(price, g.tick) / g.n) + 0;
}

export function rowBottom(row: number, g: Grid): number {
  return round8(Math.ceil(row * g.n - g.n / 2) * g.tick);
}

export function rowTop(row: number, g: Grid): number {
  return round8((Math.ceil(row * g.n + g.n / 2) - 1) * g.tick);
}

/** The good-excess price two rows above the level's row. */
export function goodExcessAbove(price: number, g: RowGrid): number {
  const grid = gridOf(g);
  return rowBottom(rowOf(price, grid) + 2, grid);
}

/** The good-excess price two rows below the level's row. */
export function goodExcessBelow(price: number, g: RowGrid): number {
  const grid = gridOf(g);
  return rowTop(rowOf(price, grid) - 2, grid);
}

/** a ≥ b allowing the binary noise of decimal prices. */
export function atLeast(a: number, b: number): boolean {
  return a >= b - EPS;
}

/** Whole ticks from `from` up to `to` (negative when `to` is below). */
export function ticksBetween(from: number, to: number, tick: number): number {
  return tickOf(to, tick) - tickOf(from, tick);
}

export function pointsText(x: number): string {
  const r = Math.round(Math.abs(x));
  if (r < 1) return 'under 1 pt';
  return r === 1 ? '1 pt' : `${r} pts`;
}

export function isNum(x: unknown): x is number {
  return typeof x === 'number' && Number.isFinite(x);
}
