import { describe, expect, it } from 'vitest';
import { day, T0 } from '../structure/testFixtures';
import type { Zevirov } from '../zevirov/types';
import { modeColor } from '../zevirov-chart/colors';
import { defaultSettings } from './settings';
import { balanceRead, balanceStyleOf, ibConeOverlay } from './viewOverlays';

const DAY_MS = 86_400_000;

/** Thirteen half hours trading one three-row block around `x`: value area and range are the block. */
const block = (x: number, d: number) =>
  day(
    Array.from({ length: 13 }, () => [x - 0.25, x + 0.25] as [number, number]),
    { start: T0 + d * DAY_MS, open: x, close: x },
  );

const KEYS = ['2026-04-06', '2026-04-07', '2026-04-08', '2026-04-09', '2026-04-10'];

function read(xs: number[], developing = false, price: number | null = null) {
  return balanceRead({
    profiles: xs.map((x, d) => block(x, d)),
    sessions: KEYS.slice(0, xs.length).map((key) => ({ key })),
    developing,
    price,
    tickSize: 0.25,
    ticksPerRow: 1,
    precision: 2,
    bmShow: 'all',
  });
}

describe('balanceRead', () => {
  // A, B join; C only touches the top (a partial fail); D joins, so C was a failed look above
  // that widens the price range alone, and D's low tests the bottom.
  const ABCD = [5000, 5000.25, 5000.75, 5000];

  it('reads one active area over A–D with the strip text worked by hand', () => {
    const r = read(ABCD);
    expect(r.text).toBe(
      'Balance area · day 4 · 4999.75-5000.50 · lower third · tests: 1 top, 1 bottom · looked below 4/9/26 and failed',
    );
    expect(r.areas).toEqual([
      {
        id: '4/6/26',
        dates: ['4/6/26', '4/7/26', '4/8/26', '4/9/26'],
        valueLow: 4999.75,
        valueHigh: 5000.5,
        priceLow: 4999.75,
        priceHigh: 5001,
        active: true,
        closedRank: undefined,
        topTestDates: ['4/8/26'],
        bottomTestDates: ['4/9/26'],
      },
    ]);
    expect(r.drawer).toEqual({
      current: { areaLow: 4999.75, areaHigh: 5000.5, rangeLow: 4999.75, rangeHigh: 5001 },
      previous: null,
    });
  });

  it.each([
    ['a live price above the area', ABCD, false, 5000.75, 'poking above'],
    ['a developing session far outside, left out of the areas', [...ABCD, 5010], true, null, 'day 5'],
  ])('with %s', (_, xs, developing, price, part) => {
    const r = read(xs, developing, price);
    expect(r.areas.map((a) => a.dates.length)).toEqual([4]);
    expect(r.text).toContain(part);
  });

  it('ranks closed areas from the newest and reads an initiative off the last one', () => {
    // A–B, then C–D fully above it, then E fully above that.
    const r = read([5000, 5000.25, 5002, 5002.25, 5004]);
    expect(r.areas.map((a) => [a.id, a.active, a.closedRank])).toEqual([
      ['4/6/26', false, 1],
      ['4/8/26', false, 0],
    ]);
    expect(r.text).toMatch(/^Initiative · day 1 above the 2-day balance area 5001\.75-5002\.50/);
  });
});

describe('balanceStyleOf', () => {
  const theme = { textMuted: '#8a8a8a' };
  it.each([
    ['dark', '', '#8a8a8a'],
    ['dark', 'not a colour', '#8a8a8a'],
    ['dark', '#336699', '#336699'],
    ['light', '#336699', modeColor('#336699', 'light')],
  ])('%s mode, fill %j', (mode, fill, want) => {
    const s = { ...defaultSettings(), chartMode: mode, bmFillColor: fill };
    expect(balanceStyleOf(s, theme).fillColor).toBe(want);
  });
});

describe('ibConeOverlay', () => {
  /** IB 5000–5010 over the first hour, then `up` IB widths above it and half a width below. */
  const ibDay = (up: number, d: number): Zevirov =>
    day(
      [
        [5000, 5010],
        [5000, 5010],
        [5005, 5010 + up * 10],
        [4995, 5005],
      ],
      { start: T0 + d * DAY_MS },
    );
  const ups = [0, 0.25, 0.5, 0.5, 1, 1, 1.5, 2];
  const groups = (n: number) =>
    [...ups.slice(8 - n), 0].map((up, d) => ({ cols: [{ zevirov: ibDay(up, d) }] }));
  const settings = defaultSettings();

  it('puts the zones on the newest session at the quantiles of the days before it', () => {
    const cone = ibConeOverlay(groups(8), settings)!;
    expect([cone.up, cone.down, cone.label]).toEqual([
      { mid: 5017.5, stretch: 5023 },
      { mid: 4995, stretch: 4995 },
      'IB ext · 8d',
    ]);
    // Program mode keeps at least 8 days however few are asked for.
    expect(ibConeOverlay(groups(8), { ...settings, ibConeMode: 'program', ibConeDays: 5 })!.n).toBe(8);
  });

  it('draws nothing with seven days before the newest', () => {
    expect(ibConeOverlay(groups(7), settings)).toBeNull();
  });
});
