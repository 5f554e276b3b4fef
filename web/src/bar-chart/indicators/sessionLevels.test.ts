import { describe, expect, it } from 'vitest';
import type { Bar } from '../types';
import { computeSessionLevels, normalizeLevelKeys, SessionLevel } from './sessionLevels';

const MIN = 60_000;
const ALL = SessionLevel.map((l) => l.key);
/** New York is UTC−4 in June. */
const ny = (day: number, h: number, m = 0) => Date.UTC(2026, 5, day, h + 4, m);
const bar = (time: number, high: number, low: number, open = low, close = high): Bar => ({
  time,
  open,
  high,
  low,
  close,
  volume: 1,
});
const prices = (levels: { key: string; price: number }[]) =>
  Object.fromEntries(levels.map((l) => [l.key, l.price]));

describe('session levels', () => {
  const prior = { bars: [bar(ny(17, 9, 30), 110, 100, 101, 105), bar(ny(17, 15), 120, 95, 105, 112)] };
  const last = {
    bars: [
      bar(ny(18, 9, 30), 115, 111, 113, 114),
      bar(ny(18, 10, 29), 118, 112),
      bar(ny(18, 10, 30), 130, 90),
      bar(ny(18, 16, 30), 140, 80),
    ],
    overnight: [bar(ny(18, 2), 116, 108), bar(ny(18, 5), 117, 109)],
  };

  it('gives every selected level with a price, in catalog order', () => {
    expect(prices(computeSessionLevels([prior, last], null, ALL))).toEqual({
      pdh: 120,
      pdl: 95,
      pdc: 112,
      onh: 117,
      onl: 108,
      open: 113,
      ibh: 118,
      ibl: 111,
      // The 10:30 bar is past the first 60 minutes.
    });
    expect(computeSessionLevels([prior, last], null, ['ibl', 'pdh']).map((l) => l.label)).toEqual([
      'PDH',
      'IBL',
    ]);
    expect(computeSessionLevels([prior, last], null, ['pdc'])[0]).toEqual({
      key: 'pdc',
      label: 'PDC',
      price: 112,
      color: '#8a8a8a',
    });
  });

  it('one session gives no prior-day levels; no sessions give none', () => {
    expect(Object.keys(prices(computeSessionLevels([last], null, ALL)))).toEqual([
      'onh',
      'onl',
      'open',
      'ibh',
      'ibl',
    ]);
    expect(computeSessionLevels([], null, ALL)).toEqual([]);
    expect(computeSessionLevels([{ bars: [] }], null, ALL)).toEqual([]);
  });

  it('a window keeps only the bars inside it', () => {
    // 09:30–16:00: the 16:30 bar of the last session and nothing of a 03:00 bar count.
    const early = { bars: [bar(ny(17, 3), 200, 50), ...prior.bars] };
    const got = prices(computeSessionLevels([early, last], { start: 570, end: 960 }, ALL));
    expect(got).toMatchObject({ pdh: 120, pdl: 95, open: 113 });
    // A window that wraps midnight: 18:00–17:00 holds the 03:00 bar.
    expect(prices(computeSessionLevels([early, last], { start: 1080, end: 1020 }, ['pdh'])).pdh).toBe(200);
  });

  it('the initial balance of a session that opens the evening before covers its first hour only', () => {
    const night = {
      bars: [
        bar(ny(17, 18), 101, 99),
        bar(ny(17, 18, 59), 102, 98),
        bar(ny(17, 19), 103, 97),
        bar(ny(18, 0, 5), 104, 90),
        bar(ny(18, 10), 150, 100),
        bar(ny(18, 16, 59), 105, 95),
      ],
    };
    expect(prices(computeSessionLevels([night], null, ['ibh', 'ibl']))).toEqual({ ibh: 102, ibl: 98 });
    // Bars one minute apart: sixty of them, not sixty-one.
    const minutes = { bars: Array.from({ length: 90 }, (_, i) => bar(ny(18, 9, 30) + i * MIN, 100 + i, 50)) };
    expect(prices(computeSessionLevels([minutes], null, ['ibh'])).ibh).toBe(159);
  });

  it('normalises a stored level list', () => {
    expect(normalizeLevelKeys(undefined)).toEqual(['pdh', 'pdl', 'pdc', 'open']);
    expect(normalizeLevelKeys(['ibl', 'onh', 'ibl', 3, 'x'])).toEqual(['onh', 'ibl']);
    expect(normalizeLevelKeys([])).toEqual([]);
  });
});
