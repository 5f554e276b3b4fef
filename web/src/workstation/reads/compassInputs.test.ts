import { describe, expect, it } from 'vitest';
import type { DayRead } from '../../structure/dayRead';
import { periodBars } from '../../structure/testFixtures';
import { buildZevirov } from '../../zevirov/builder';
import type { Zevirov } from '../../zevirov/types';
import { compassExtras, travelDirOf } from './compassInputs';

const profile = (ranges: [number, number][]) =>
  buildZevirov(periodBars(ranges), { tickSize: 0.25, periodMinutes: 30, initialBalancePeriods: 2 });
const climbing = profile([
  [5000, 5004],
  [5002, 5006],
  [5006, 5012],
  [5011, 5018],
  [5017, 5024],
  [5023, 5030],
]);
const empty = { ...climbing, levels: [] } as Zevirov;
const trendRead = { dayTypeTag: 'trend', dayTypeDir: 'up' } as DayRead;
const NOON_ET = Date.UTC(2026, 0, 15, 17, 0);

describe('compass extras', () => {
  it.each([
    [
      'a climbing newest day while it develops',
      [climbing],
      trendRead,
      true,
      true,
      { otfDir: 'up', elongationDir: 'up', overnight: false },
    ],
    [
      'no elongation once the day is done',
      [climbing],
      trendRead,
      true,
      false,
      { otfDir: 'up', elongationDir: null },
    ],
    ['no elongation from an older day read', [climbing], trendRead, false, true, { elongationDir: null }],
    [
      'overnight before the newest day has levels',
      [climbing, empty],
      trendRead,
      true,
      true,
      { overnight: true },
    ],
    [
      'the IB extension history of the earlier days',
      [...Array(8).fill(climbing), climbing],
      trendRead,
      true,
      true,
      { cone: { upStretch: 4, downStretch: 0, n: 8 } },
    ],
  ] as const)('reads %s', (_, profiles, read, readIsNewest, developing, want) => {
    const got = compassExtras({ profiles, read, readIsNewest, developing, now: NOON_ET });
    expect(got).toMatchObject({ minuteEt: 12 * 60, ...want });
    if ('overnight' in want && want.overnight) expect(got.otfDir).toBeUndefined();
  });

  it('travels with the newest day that has levels', () => {
    expect([travelDirOf([climbing, empty]), travelDirOf([empty]), travelDirOf([])]).toEqual([
      'up',
      null,
      null,
    ]);
  });
});
