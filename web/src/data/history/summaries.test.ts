import { describe, expect, it } from 'vitest';
import type { Bar } from '../../zevirov/types';
import type { DaySummary } from './historyCache';
import {
  addMissingBars,
  coverageOf,
  daySummariesOf,
  rootSummaries,
  rootSummaryLine,
  summariesForDays,
  tradingDaysOf,
  unchangedDays,
} from './summaries';

const MIN = 60_000;
const bar = (time: number, volume = 1): Bar => ({ time, open: 1, high: 2, low: 0, close: 1, volume });

// 2026-06-15 is a Monday; New York is UTC-4 then, so trading day 06-16 opens at 20:00 UTC on 06-15.
const MON_1959 = Date.UTC(2026, 5, 15, 19, 59);
const MON_2000 = Date.UTC(2026, 5, 15, 20, 0);

describe('day summaries', () => {
  const bars = [bar(MON_2000 + MIN, 5), bar(MON_1959, 2), bar(MON_2000, 3), bar(MON_1959 - 10 * MIN, 4)];

  it('groups by the 16:00 New York trading day, ascending, not complete', () => {
    expect(daySummariesOf('ES:202609', '1m', bars)).toEqual([
      {
        contract: 'ES:202609',
        tf: '1m',
        day: '2026-06-15',
        barCount: 2,
        volume: 6,
        firstT: MON_1959 - 10 * MIN,
        lastT: MON_1959,
        complete: false,
      },
      {
        contract: 'ES:202609',
        tf: '1m',
        day: '2026-06-16',
        barCount: 2,
        volume: 8,
        firstT: MON_2000,
        lastT: MON_2000 + MIN,
        complete: false,
      },
    ]);
    expect([...tradingDaysOf(bars)].sort()).toEqual(['2026-06-15', '2026-06-16']);
  });

  it('summarizes only the asked days of a time-keyed map, which adds only new times', () => {
    const byTime = new Map<number, Bar>();
    expect(addMissingBars(byTime, bars)).toBe(4);
    expect(addMissingBars(byTime, [bar(MON_1959, 99), bar(MON_2000 + 2 * MIN, 7)])).toBe(1);
    expect(byTime.get(MON_1959)?.volume).toBe(2);
    const [only] = summariesForDays(byTime, 'ES:202609', 'tick-1m', new Set(['2026-06-16']));
    expect(summariesForDays(byTime, 'ES:202609', 'tick-1m', new Set(['2026-06-16']))).toHaveLength(1);
    expect(only).toMatchObject({
      day: '2026-06-16',
      tf: 'tick-1m',
      barCount: 3,
      volume: 15,
      lastT: MON_2000 + 2 * MIN,
    });
  });

  it('marks unchanged only past, non-empty days whose count and last bar time held', () => {
    const s = (day: string, barCount: number, lastT: number): DaySummary => ({
      contract: 'ES:202609',
      tf: '1m',
      day,
      barCount,
      volume: 0,
      firstT: 0,
      lastT,
      complete: false,
    });
    const previous = new Map([
      ['2026-06-10', s('2026-06-10', 1380, 500)],
      ['2026-06-11', s('2026-06-11', 1380, 500)],
      ['2026-06-12', s('2026-06-12', 1379, 500)],
      ['2026-06-13', s('2026-06-13', 0, 0)],
      ['2026-06-15', s('2026-06-15', 10, 500)],
    ]);
    const next = [
      s('2026-06-10', 1380, 500),
      s('2026-06-11', 1380, 560),
      s('2026-06-12', 1380, 500),
      s('2026-06-13', 0, 0),
      s('2026-06-14', 5, 5),
      s('2026-06-15', 10, 500),
    ];
    expect(unchangedDays(previous, next, '2026-06-15')).toEqual(['2026-06-10']);
  });
});

describe('coverageOf', () => {
  const days = (...list: string[]) => list.map((day) => ({ day, barCount: 1380 }));

  it.each([
    ['Friday to Monday', days('2026-06-12', '2026-06-15'), '2026-06-20', []],
    ['Monday to Wednesday', days('2026-06-15', '2026-06-17'), '2026-06-20', ['2026-06-16']],
    ['Tuesday is today', days('2026-06-15', '2026-06-17'), '2026-06-16', []],
    ['Christmas closure', days('2026-12-24', '2026-12-28'), '2027-01-04', []],
    // An early close is still a trading day.
    ['Thanksgiving half day', days('2026-11-25', '2026-11-27'), '2027-01-04', ['2026-11-26']],
    [
      'two weeks with a hole',
      days('2026-06-08', '2026-06-09', '2026-06-12', '2026-06-19'),
      '2026-06-30',
      ['2026-06-10', '2026-06-11', '2026-06-15', '2026-06-16', '2026-06-17', '2026-06-18'],
    ],
  ])('%s', (_, entries, today, gaps) => {
    const sorted = entries.map((e) => e.day).sort();
    expect(coverageOf([...entries].reverse(), today)).toEqual({
      days: entries.length,
      gaps,
      firstDay: sorted[0],
      lastDay: sorted[sorted.length - 1],
    });
  });

  it('counts only days with bars', () => {
    expect(coverageOf([{ day: '2026-06-15', barCount: 0 }], '2026-06-15')).toEqual({
      days: 0,
      gaps: [],
      firstDay: null,
      lastDay: null,
    });
    expect(
      coverageOf([...days('2026-06-15'), { day: '2026-06-17', barCount: 0 }], '2026-06-20').lastDay,
    ).toBe('2026-06-15');
  });
});

describe('root summaries', () => {
  const entry = (contract: string, days: number, firstDay = '2026-03-02', lastDay = '2026-06-12') => ({
    contract,
    days,
    firstDay,
    lastDay,
  });

  it('groups dated series by root, newest contract first, most days first', () => {
    const list = rootSummaries([
      entry('ES:202603', 18, '2026-01-05', '2026-03-13'),
      entry('ES:202606', 12, '2026-03-16', '2026-06-12'),
      entry('MES:202606', 30),
      entry('NQ:202606', 1),
      entry('ES:CONT', 400),
      entry('CL:202613', 9),
      entry('GC:202608', 0),
    ]);
    expect(list.map((s) => [s.root, s.days, s.firstDay, s.lastDay])).toEqual([
      ['ES', 30, '2026-01-05', '2026-06-12'],
      ['MES', 30, '2026-03-02', '2026-06-12'],
      ['NQ', 1, '2026-03-02', '2026-06-12'],
    ]);
    expect(list[0].contracts).toEqual([
      { code: 'ESM6', contractMonth: '202606', days: 12 },
      { code: 'ESH6', contractMonth: '202603', days: 18 },
    ]);
    expect(list.map(rootSummaryLine)).toEqual([
      'ES: 30 days (ESM6 12, ESH6 18)',
      'MES: 30 days (MESM6)',
      'NQ: 1 day (NQM6)',
    ]);
  });
});
