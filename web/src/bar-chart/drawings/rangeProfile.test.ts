import { describe, expect, it } from 'vitest';
import type { Bar } from '../types';
import { anchoredVwap, cachedAnchoredVwap } from './avwap';
import { cachedRangeProfile, PROFILE_ROWS, rangeProfile } from './rangeProfile';

const bar = (low: number, high: number, volume: number, close = (low + high) / 2, time = 0): Bar => ({
  time,
  open: close,
  high,
  low,
  close,
  volume,
});

/** Bars over 0..24 whose rows get the given volumes: row r's bar covers only that row. */
function rowBars(volumes: number[]): Bar[] {
  const out = [bar(0, 0.5, 0), bar(23.5, 24, 0)];
  volumes.forEach((v, r) => out.push(bar(r + 0.2, r + 0.8, v)));
  return out;
}

describe('range profile', () => {
  const cases: { name: string; vols: number[]; poc: number; va: [number, number] }[] = [
    { name: 'the point of control is the lowest of tied rows', vols: [0, 5, 9, 1, 9, 2], poc: 2, va: [1, 4] },
    // total 19, target 13.3: poc 10, then 3 above ties 3 below → above (13); then 3 below > 1 above.
    { name: 'a tie takes the row above', vols: [0, 0, 2, 3, 10, 3, 1], poc: 4, va: [3, 5] },
    // total 10, target 7: poc 7 already reaches it.
    { name: 'growth stops at 70 %', vols: [1, 7, 1, 1], poc: 1, va: [1, 1] },
  ];
  it.each(cases)('$name', ({ vols, poc, va }) => {
    const p = rangeProfile(rowBars(vols), 0, vols.length + 1)!;
    expect(p.poc).toBe(poc);
    expect([p.vaLow, p.vaHigh]).toEqual(va);
    expect(p.total).toBe(vols.reduce((a, b) => a + b, 0));
  });

  it('draws nothing for one bar or a flat range', () => {
    expect(rangeProfile([bar(5, 5, 10), bar(5, 5, 20), bar(5, 5, 3)], 0, 2)).toBeNull();
    expect(rangeProfile(rowBars([1, 2]), 2, 2)).toBeNull();
    expect(rangeProfile(rowBars([1, 2]), 2.4, 1.6)).toBeNull();
  });

  it("spreads each bar's volume evenly over its clamped rows", () => {
    // lo 0, hi 24: a bar 0..24 spans all 24 rows (its high's row clamps to 23).
    const p = rangeProfile([bar(0, 24, 48), bar(6, 7.5, 6)], 0, 1)!;
    expect(p.rows[0]).toBeCloseTo(2);
    expect(p.rows[23]).toBeCloseTo(2);
    expect(p.rows[6]).toBeCloseTo(5);
    expect(p.rows[7]).toBeCloseTo(5);
    expect(p.rows[8]).toBeCloseTo(2);
    expect(p.rows.length).toBe(PROFILE_ROWS);
  });

  it('orders and clamps the range, and caches by bars and range', () => {
    const bars = rowBars([1, 2, 3]);
    const p = cachedRangeProfile(bars, 99, -3)!;
    expect([p.i0, p.i1]).toEqual([0, bars.length - 1]);
    expect(cachedRangeProfile(bars, 0, bars.length - 1)).toBe(p);
    expect(cachedRangeProfile(bars.slice(), 0, bars.length - 1)).not.toBe(p);
  });
});

describe('anchored VWAP', () => {
  it('weights the typical price by volume and holds the close before any volume', () => {
    const bars = [bar(0, 30, 5, 10), bar(8, 12, 0, 11), bar(9, 15, 2, 12), bar(10, 13, 1, 13)];
    const v = anchoredVwap(bars, 1);
    expect(v[0]).toBe(11);
    expect(v[1]).toBeCloseTo(12);
    expect(v[2]).toBeCloseTo((12 * 2 + 12 * 1) / 3);
    expect(anchoredVwap(bars, -4).length).toBe(4);
    expect(cachedAnchoredVwap(bars, 1)).toBe(cachedAnchoredVwap(bars, 1.2));
  });
});
