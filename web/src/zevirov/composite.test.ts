import { describe, expect, it } from 'vitest';
import { buildZevirov } from './builder';
import { buildComposite } from './composite';
import type { Bar } from './types';

const MIN = 60_000;
const T0 = Date.UTC(2026, 0, 5, 14, 30);

function day(offsetDays: number, low: number, high: number, volume: number): Bar[] {
  const t = T0 + offsetDays * 1440 * MIN;
  return [{ time: t, open: low, high, low, close: high, volume }];
}

describe('buildComposite', () => {
  const cfg = { tickSize: 1 };
  const monday = buildZevirov(day(0, 1, 3, 30), cfg);
  const tuesday = buildZevirov(day(1, 2, 5, 40), cfg);

  it('merges rows by index with letters in member order', () => {
    const c = buildComposite([monday, tuesday]);
    expect(c.levels.map((l) => [l.tickIndex, l.tpoCount, l.volume, l.letters.join('')])).toEqual([
      [1, 1, 10, 'A'],
      [2, 2, 20, 'AA'],
      [3, 2, 20, 'AA'],
      [4, 1, 10, 'A'],
      [5, 1, 10, 'A'],
    ]);
    expect(c.levels[0]).not.toHaveProperty('bv');
    expect([c.open, c.close, c.rangeLow, c.rangeHigh, c.ibHigh]).toEqual([1, 5, 1, 5, 3]);
    expect([c.totalTpo, c.totalVolume, c.tpoc, c.periods.length]).toEqual([7, 70, 3, 0]);
    expect(c.vwapSums).toEqual({ pv: monday.vwapSums.pv + tuesday.vwapSums.pv, v: 70 });
    expect(c.label).toBe('Composite (2d)');
    // The members stay as they were, also when the composite itself is merged again.
    expect(monday.levels[1].letters).toEqual(['A']);
    const again = buildComposite([c, tuesday]);
    expect(again.levels.map((l) => l.letters.join(''))).toEqual(['A', 'AAA', 'AAA', 'AA', 'AA']);
    expect(c.levels.map((l) => l.letters.join(''))).toEqual(['A', 'AA', 'AA', 'A', 'A']);
    expect(tuesday.levels.map((l) => l.letters.join(''))).toEqual(['A', 'A', 'A', 'A']);
  });

  it('takes the value-area settings from the overrides and counts members in the label', () => {
    const five = [monday, tuesday, monday, tuesday, monday];
    const c = buildComposite(five, { valueAreaPercent: 1, valueAreaMetric: 'volume' });
    expect(c.levels.every((l) => l.inValueArea)).toBe(true);
    expect(c.config.valueAreaMetric).toBe('volume');
    expect(c.config.tickSize).toBe(1);
    expect(c.label).toBe('Composite (5d)');
    expect(buildComposite(five, undefined, 'Week').label).toBe('Week (5d)');
  });

  it('keeps a range when one member has no bars', () => {
    const c = buildComposite([buildZevirov([], cfg), tuesday]);
    expect([c.rangeLow, c.rangeHigh]).toEqual([2, 5]);
  });

  it('is empty without members', () => {
    const c = buildComposite([], { valueAreaPercent: 0.5 }, 'Week');
    expect([c.poc, c.vah, c.val, c.tpoc, c.vpoc, c.vwap]).toEqual(Array(6).fill(NaN));
    expect([c.levels, c.periods, c.totalTpo, c.totalVolume, c.label]).toEqual([[], [], 0, 0, 'Week']);
    expect(c.config.valueAreaPercent).toBe(0.5);
  });
});
