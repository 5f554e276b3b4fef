import { describe, expect, it } from 'vitest';
import {
  acceptBatch,
  drainVapRows,
  foldTrades,
  liveVapSource,
  newAccumulator,
  newGuard,
  nextGeneration,
  requeueMinutes,
  stopGuard,
  type Trade,
} from './accumulator';

const M0 = Date.UTC(2026, 5, 10, 14, 30);
const tr = (sec: number, price: number, size: number, s = 0): Trade => ({
  tMs: M0 + sec * 1000,
  price,
  size,
  s,
});

describe('trade-minute accumulator', () => {
  it('folds trades into bars and cells, with zero sizes, sides and the forming minute', () => {
    const acc = newAccumulator(0.25);
    const changed = foldTrades(acc, [
      tr(1, 5000, 2, 1),
      tr(2, 5000.25, 3, -1),
      tr(3, 5000.5, 0),
      tr(4, 5000.5, 0),
      { tMs: M0, price: -1, size: 1, s: 1 },
      { tMs: NaN, price: 5000, size: 1, s: 1 },
    ]);
    expect(changed).toEqual([{ time: M0, open: 5000, high: 5000.5, low: 5000, close: 5000.5, volume: 5 }]);
    expect(acc.trades).toBe(4);
    // The forming minute waits.
    expect(drainVapRows(acc)).toEqual([]);
    // A zero-size trade at an existing price and close changes nothing.
    expect(foldTrades(acc, [tr(5, 5000.5, 0)])).toEqual([]);
    foldTrades(acc, [tr(61, 5001, 1, 1)]);
    expect(drainVapRows(acc)).toEqual([
      { t: M0, p: 20000, v: 2, bv: 2, av: 0 },
      { t: M0, p: 20001, v: 3, bv: 0, av: 3 },
      { t: M0, p: 20002, v: 0, bv: 0, av: 0 },
    ]);
    // A late trade re-dirties the old minute, rewritten as full totals.
    foldTrades(acc, [tr(10, 5000, 4, -1)]);
    expect(drainVapRows(acc)).toEqual([
      { t: M0, p: 20000, v: 6, bv: 2, av: 4 },
      { t: M0, p: 20001, v: 3, bv: 0, av: 3 },
      { t: M0, p: 20002, v: 0, bv: 0, av: 0 },
    ]);
    // Draining everything takes the forming minute too.
    expect(drainVapRows(acc, { all: true })).toEqual([{ t: M0 + 60_000, p: 20004, v: 1, bv: 1, av: 0 }]);
    expect(acc.dirtyMinutes.size).toBe(0);
    expect(requeueMinutes(acc, [{ t: M0 }, { t: M0 }, { t: M0 + 60_000 }])).toBe(2);
  });

  it('answers the accumulator cells where it holds the minute, else the stored rows', () => {
    const acc = newAccumulator(0.25);
    foldTrades(acc, [tr(1, 5000, 2, 1)]);
    const stored = new Map([
      [M0 - 60_000, [{ p: 1, v: 9, bv: 0, av: 0 }]],
      [M0, [{ p: 2, v: 1, bv: 0, av: 0 }]],
    ]);
    const src = liveVapSource('k', stored, acc);
    expect(src.at(M0)).toEqual([{ t: M0, p: 20000, v: 2, bv: 2, av: 0 }]);
    expect(src.at(M0 - 60_000)).toEqual([{ p: 1, v: 9, bv: 0, av: 0 }]);
    expect(src.at(M0 + 60_000)).toBeUndefined();
  });
});

describe('generation guard', () => {
  it('takes only the current generation and counts what it drops', () => {
    const g = newGuard();
    expect(Number.isSafeInteger(g.base)).toBe(true);
    expect(acceptBatch(g, g.base, 3)).toBe(false);
    const first = nextGeneration(g);
    expect(acceptBatch(g, first, 5)).toBe(true);
    const second = nextGeneration(g);
    expect(second).toBe(first + 1);
    expect(acceptBatch(g, first, 7)).toBe(false);
    expect(acceptBatch(g, second, 2)).toBe(true);
    stopGuard(g);
    expect(acceptBatch(g, second, 1)).toBe(false);
    expect([g.droppedBatches, g.droppedTrades]).toEqual([3, 11]);
  });
});
