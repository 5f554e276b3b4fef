import { describe, expect, it } from 'vitest';
import { buildZevirov } from './builder';
import { cumulativeVolumeZevirov, cumulativeZevirov, toSideZevirov } from './cumulative';
import {
  isoWeekId,
  nakedVpocs,
  openingGaps,
  priorMonth,
  priorPeriodLevels,
  priorWeek,
  weeklyLevels,
  type GapProfile,
  type SetColumn,
} from './priorLevels';
import type { Bar, TradingDay } from './types';

const MIN = 60_000;

/** A one-bar RTH profile on `key` (January: 14:30 UTC is 9:30 in New York). */
function dayBars(key: string, low: number, high: number, volume = 40): Bar[] {
  const t = Date.parse(`${key}T14:30:00Z`);
  return [
    { time: t, open: low, high, low, close: high, volume: volume / 2 },
    { time: t + 30 * MIN, open: high, high, low, close: low, volume: volume / 2 },
  ];
}
const profile = (key: string, low: number, high: number) =>
  buildZevirov(dayBars(key, low, high), { tickSize: 1, pricePrecision: 2 });

describe('isoWeekId', () => {
  it.each([
    ['2026-01-01', 202601],
    ['2026-01-04', 202601],
    ['2026-01-05', 202602],
    ['2027-01-01', 202653],
    ['2024-12-30', 202501],
  ])('%s is in week %i', (key, id) => {
    expect(isoWeekId(Date.parse(`${key}T00:00:00Z`))).toBe(id);
  });
});

describe('prior week and month', () => {
  const week2 = ['2026-01-05', '2026-01-06', '2026-01-07', '2026-01-08', '2026-01-09'].map((k, i) =>
    profile(k, 100 + i, 110 + i),
  );

  it('has no prior week with one week of data', () => {
    expect(priorWeek(week2)).toBeNull();
    expect(weeklyLevels(week2)).toEqual([]);
  });

  it('uses the week before even when the newest week holds one day', () => {
    const list = [...week2, profile('2026-01-12', 120, 125)];
    const w = priorWeek(list)!;
    expect([w.weekId, w.firstIndex, w.lastIndex, w.merged.rangeLow, w.merged.rangeHigh]).toEqual([
      202602, 0, 4, 100, 114,
    ]);
    expect(weeklyLevels(list).map((l) => l.label)).toEqual([
      `Prior week VAH ${w.merged.vah.toFixed(2)}`,
      `Prior week POC ${w.merged.poc.toFixed(2)}`,
      `Prior week VAL ${w.merged.val.toFixed(2)}`,
    ]);
    expect(weeklyLevels(list)[0].key).toBe('weekly:202602:vah');
  });

  it('groups months by calendar month and ignores profiles without levels', () => {
    const empty = buildZevirov([], { tickSize: 1 });
    const list = [profile('2025-12-30', 90, 95), empty, ...week2];
    expect(priorMonth(list)).toMatchObject({ monthId: 202512, firstIndex: 0, lastIndex: 0 });
  });
});

describe('priorPeriodLevels', () => {
  it('labels the prior day and marks a level crossed when today touches it exactly', () => {
    const yesterday = profile('2026-01-08', 10, 14);
    const today = profile('2026-01-09', 14, 18);
    const levels = priorPeriodLevels([yesterday, today]);
    const high = levels.find((l) => l.key.startsWith('prior:day:high:'))!;
    const low = levels.find((l) => l.kind === 'low')!;
    expect(high).toMatchObject({
      period: 'day',
      price: 14,
      label: 'pdH 14.00',
      crossed: true,
      originIndex: 0,
    });
    expect(high.key).toBe(`prior:day:high:${yesterday.periods[0].startTime}`);
    expect(low).toMatchObject({ label: 'pdL 10.00', crossed: false });
    expect(levels.map((l) => l.kind)).toEqual(['high', 'low', 'vah', 'val', 'poc', 'vpoc']);
    expect(levels.find((l) => l.kind === 'vah')!.label).toBe(`pdVAH ${yesterday.vah.toFixed(2)}`);
    expect(levels.find((l) => l.kind === 'poc')!.price).toBe(yesterday.tpoc);
  });

  it('answers nothing for fewer than two profiles and adds week levels from the full list', () => {
    expect(priorPeriodLevels([profile('2026-01-08', 10, 14)])).toEqual([]);
    const list = [
      profile('2026-01-02', 50, 60),
      profile('2026-01-05', 10, 14),
      profile('2026-01-06', 55, 60),
    ];
    const week = priorPeriodLevels(list).filter((l) => l.period === 'week');
    expect(week.map((l) => l.label.slice(0, 3))).toEqual(['pwH', 'pwL', 'pwV', 'pwV', 'pwP', 'pwV']);
    expect(week.find((l) => l.kind === 'high')).toMatchObject({ price: 60, crossed: true, originEnd: 0 });
    expect(week.find((l) => l.kind === 'low')).toMatchObject({ price: 50, crossed: false });
  });
});

describe('nakedVpocs', () => {
  const col = (setId: string, end: number, low: number, high: number, vpoc: number): SetColumn => ({
    setId,
    zevirov: { vpoc, rangeLow: low, rangeHigh: high, periods: [{ endTime: end }] },
  });
  // A's VPOC 100 is traded later only by set "o"; B's VPOC 95 lies inside A, which ended earlier.
  const days = [
    { cols: [col('r', 1, 95, 101, 100)] },
    { cols: [col('r', 2, 90, 99, 95)] },
    { cols: [col('o', 3, 100, 105, 103), col('r', 3, 80, 85, 82)] },
  ];
  const naked = (mode: string, setIds: string[] = []) =>
    nakedVpocs(days, { mode, setIds }).map((n) => `${n.dayIndex}.${n.setIndex}@${n.price}`);

  it.each([
    ['same', [], ['0.0@100', '1.0@95', '2.0@103', '2.1@82']],
    ['any', [], ['1.0@95', '2.0@103', '2.1@82']],
    ['specific', ['o'], ['1.0@95', '2.0@103', '2.1@82']],
    ['specific', ['r'], ['0.0@100', '1.0@95', '2.0@103', '2.1@82']],
  ])('scope %s %o', (mode, ids, want) => {
    expect(naked(mode, ids)).toEqual(want);
  });

  it('skips profiles that show no volume', () => {
    const hidden = [{ cols: [{ ...col('r', 1, 1, 2, 1), style: { showVolume: false } }] }];
    expect(nakedVpocs(hidden, { mode: 'any' })).toEqual([]);
  });
});

describe('openingGaps', () => {
  const p = (setId: string, end: number, o: number, h: number, l: number, c: number): GapProfile => ({
    setId,
    date: `d${end}`,
    endTime: end,
    open: o,
    high: h,
    low: l,
    close: c,
    generates: true,
  });
  const first = (setId: string) => p(setId, 1, 100, 110, 95, 105);
  const days = [
    { cols: [first('a'), first('b'), first('c'), first('d')] },
    {
      cols: [
        p('a', 2, 107, 115, 106, 114), // above the close only
        p('b', 2, 112, 115, 109, 114), // above the high, back to it the same day
        p('c', 2, 90, 94, 85, 88), // below the low
        p('d', 2, 90, 94, 85, 88),
      ],
    },
    { cols: [p('d', 3, 90, 96, 89, 95)] }, // d fills the next day
  ];
  const summary = (mode: string) =>
    openingGaps(days, mode).map((g) => `${g.setId} ${g.dir} ${g.fillLevel} ${g.top}/${g.bottom}`);

  it('lists unfilled gaps against the previous range', () => {
    expect(summary('rth')).toEqual(['c down 95 95/94']);
  });

  it('lists unfilled gaps against the previous close in "true" mode', () => {
    expect(summary('true')).toEqual([
      'a up 105 106/105',
      'b up 105 109/105',
      'c down 105 105/94',
      'd down 105 105/94',
      'd up 88 89/88',
    ]);
  });

  it('ignores profiles that do not generate gaps', () => {
    const quiet = days.map((d) => ({ cols: d.cols.map((c) => ({ ...c, generates: false })) }));
    expect(openingGaps(quiet, 'rth')).toEqual([]);
  });
});

describe('cumulative profile', () => {
  it('bins volume by price step and skips non-finite or empty points', () => {
    const c = cumulativeVolumeZevirov(
      [
        { price: 5000.1, volume: 10 },
        { price: 5000, volume: 5 },
        { price: 5000.25, volume: 20 },
        { price: NaN, volume: 5 },
        { price: 5001, volume: 0 },
      ],
      { priceStep: 0.25 },
    )!;
    expect(c.levels.map((l) => [l.price, l.volume])).toEqual([
      [5000, 15],
      [5000.25, 20],
    ]);
    expect([c.maxVolume, c.totalVolume, c.poc]).toEqual([20, 35, 5000.25]);
    expect(cumulativeVolumeZevirov([{ price: 1, volume: 0 }], { priceStep: 1 })).toBeNull();
  });

  const sessions = (volume: number): TradingDay[] =>
    ['2026-01-08', '2026-01-09'].map((key, i) => ({
      key,
      label: key,
      bars: dayBars(key, 10 + i, 12 + i, volume),
    }));
  const request = (s: TradingDay[], days: number) => ({
    sets: [{ id: 'rth', enabled: true, sessionStart: 570, sessionEnd: 960, periodMinutes: 30 }],
    sessions: s,
    days,
    baseCfg: { tickSize: 1, pricePrecision: 2 },
    tickMult: 1,
    vaPercent: 0.7,
    sessionZone: 'America/New_York',
    tickSize: 1,
  });

  it('sums the last days of the chosen sets, and answers nothing over zero-volume bars', () => {
    expect(cumulativeZevirov(request(sessions(0), 5))).toBeNull();
    expect(cumulativeZevirov(request(sessions(40), 1))?.totalVolume).toBe(40);
    expect(cumulativeZevirov(request(sessions(40), 2))?.totalVolume).toBe(80);
    expect(
      cumulativeZevirov({ ...request(sessions(40), 2), range: { start: '2026-01-09' } })?.totalVolume,
    ).toBe(40);
    expect(cumulativeZevirov({ ...request(sessions(40), 2), fromSetIds: ['none'] })).toBeNull();
  });

  it('turns into the side-profile form with the caller’s fields', () => {
    const c = cumulativeZevirov(request(sessions(40), 2))!;
    const side = toSideZevirov(c, { dock: 'left' })!;
    expect(side.dock).toBe('left');
    expect(side.levels[0]).toHaveProperty('inVA');
    expect(toSideZevirov(null, { dock: 'left' })).toBeNull();
  });
});
