import { describe, expect, it } from 'vitest';
import {
  clampViewport,
  defaultViewport,
  dragVScale,
  firstIndexAtOrAfter,
  lastIndexAtOrBefore,
  indexForTime,
  medianBarInterval,
  nearestBarIndex,
  niceStep,
  panViewport,
  parseViewport,
  rangeForTimes,
  scalePriceRange,
  timeForIndex,
  visibleIndexRange,
  zoomViewport,
} from './index';
import { nearestBarIndexNear } from './timeMap';

const MIN = 60_000;
const at = (...mins: number[]) => mins.map((m) => ({ time: m * MIN }));

describe('viewport', () => {
  it.each([
    [0, { first: 0, count: 1 }],
    [1, { first: 0, count: 1 }],
    [150, { first: 0, count: 150 }],
    [1000, { first: 800, count: 200 }],
  ])('opens %i slots on %o', (total, want) => {
    expect(defaultViewport(total)).toEqual(want);
  });

  it.each([
    [{ first: -3, count: 2 }, 3, { first: 0, count: 3 }],
    [{ first: 0, count: 2 }, 100, { first: 0, count: 5 }],
    [{ first: 98, count: 10 }, 100, { first: 90, count: 10 }],
    [{ first: NaN, count: 10 }, 40, { first: 0, count: 40 }],
  ])('clamps %o in %i slots to %o', (view, total, want) => {
    expect(clampViewport(view, total)).toEqual(want);
  });

  it('zooms about the anchor and out to the full view', () => {
    const view = { first: 400, count: 200 };
    const z = zoomViewport(view, 1000, 1.15, 0.25);
    expect(z.first + 0.25 * z.count).toBeCloseTo(view.first + 0.25 * view.count, 9);
    expect(z.count).toBeCloseTo(230, 9);
    expect(zoomViewport(view, 1000, 50, 0.5)).toEqual({ first: 0, count: 1000 });
    expect(zoomViewport(view, 1000, -1, 0.5)).toEqual(view);
    expect(panViewport(view, 1000, 1e6)).toEqual({ first: 800, count: 200 });
  });

  it('visits the visible slots with a margin and nothing of an empty series', () => {
    expect(visibleIndexRange({ first: 10.5, count: 20 }, 100)).toEqual([9, 32]);
    expect(visibleIndexRange({ first: 90, count: 20 }, 100, 0)).toEqual([90, 99]);
    expect(visibleIndexRange({ first: 0, count: 1 }, 0)).toEqual([0, -1]);
  });

  it('scales vertically by drag and reads stored views', () => {
    expect(dragVScale(1, 180)).toBeCloseTo(Math.E, 12);
    expect(dragVScale(1, 1e5)).toBe(20);
    expect(dragVScale(1, -1e5)).toBe(0.05);
    expect(dragVScale(2, NaN)).toBe(2);
    expect(parseViewport({ first: 3, count: 50, vScale: 'x' })).toEqual({ first: 3, count: 50, vScale: 1 });
    expect(parseViewport({ first: 3, count: 50, vScale: 99 })).toEqual({ first: 3, count: 50, vScale: 20 });
    for (const bad of [null, 7, { first: -1, count: 5 }, { first: 0, count: 0 }, { first: '1', count: 5 }])
      expect(parseViewport(bad)).toBeUndefined();
  });

  it('compresses price ranges about their middle, in logs on a log scale', () => {
    expect(scalePriceRange(90, 110, 2, false)).toEqual({ lo: 80, hi: 120 });
    const r = scalePriceRange(10, 1000, 0.5, true);
    expect(r.lo).toBeCloseTo(Math.sqrt(10 * 100), 9);
    expect(r.hi).toBeCloseTo(Math.sqrt(100 * 1000), 9);
    expect(scalePriceRange(90, 110, 1, false)).toEqual({ lo: 90, hi: 110 });
    expect([niceStep(0), niceStep(20), niceStep(100), niceStep(2200)]).toEqual([0.05, 1, 5, 100]);
  });
});

describe('time and slot mapping', () => {
  const bars = at(0, 1, 2, 5, 6);

  it('finds the nearest bar, the earlier on a tie', () => {
    expect([-5, 0, 1, 3.5, 4, 5, 99].map((m) => nearestBarIndex(bars, m * MIN))).toEqual([
      0, 0, 1, 2, 3, 3, 4,
    ]);
    expect(nearestBarIndex([], 5)).toBe(0);
    // From any hint, the same answers, repeated and out-of-order times included.
    const dup = at(0, 1, 1, 1, 2, 5, 6, 6, 9);
    for (const list of [bars, dup, at(3)])
      for (let m = -2; m <= 11; m += 0.25)
        for (let hint = -1; hint <= list.length; hint++)
          expect(nearestBarIndexNear(list, m * MIN, hint)).toBe(nearestBarIndex(list, m * MIN));
    expect([-1, 0, 3, 5, 9].map((m) => lastIndexAtOrBefore(bars, m * MIN))).toEqual([-1, 0, 2, 3, 4]);
    expect([-1, 0, 3, 5, 9].map((m) => firstIndexAtOrAfter(bars, m * MIN))).toEqual([0, 0, 3, 3, 5]);
  });

  it.each([
    [at(0, 1, 2, 5, 6, 7), MIN],
    [at(0, 1), MIN],
    [at(0), 12_345],
    [at(0, 0), 12_345],
  ])('takes the upper median of the gaps (%#)', (b, want) => {
    expect(medianBarInterval(b, 12_345)).toBe(want);
  });

  it('takes the sorted median whether the gaps are few distinct values or many', () => {
    const sorted = (gaps: number[]) => {
      const pos = gaps.filter((g) => g > 0).sort((a, b) => a - b);
      return pos[Math.floor(pos.length / 2)];
    };
    let seed = 7;
    const rand = (k: number) => (seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648) % k;
    for (const distinct of [3, 64, 65, 500]) {
      const gaps = Array.from({ length: 2000 }, () => (rand(9) === 0 ? -rand(3) : 1 + rand(distinct)) * MIN);
      const times = [0];
      for (const g of gaps) times.push(times[times.length - 1] + g);
      expect(medianBarInterval(at(...times.map((t) => t / MIN)))).toBe(sorted(gaps));
    }
  });

  it('extrapolates past the last bar and caps at the future slots', () => {
    expect(indexForTime(bars, MIN, 7.5 * MIN)).toBeCloseTo(5.5, 12);
    expect(indexForTime(bars, 0, 7 * MIN)).toBe(5);
    expect(timeForIndex(bars, MIN, 6, 4 + 3)).toBe(8 * MIN);
    expect(timeForIndex(bars, MIN, 50, 4 + 3)).toBe(9 * MIN);
    expect(timeForIndex(bars, MIN, -2, 7)).toBe(0);
    expect(rangeForTimes(bars, MIN, 1 * MIN, 6 * MIN)).toEqual({ first: 1, count: 3 });
    expect(rangeForTimes(bars, MIN, 9 * MIN, 12 * MIN)).toBeNull();
    expect(rangeForTimes([], MIN, 0, 1)).toBeNull();
  });
});
