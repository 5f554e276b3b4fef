import { describe, expect, it } from 'vitest';
import type { Bar } from '../zevirov/types';
import { weekdayOfDayNumber, dayNumberOfKey } from '../zevirov/session';
import { rollSchedule, spliceRollBars, tradingDayStart } from './rolls';

/** The day `contract` hands over to the next one: where the next segment begins. */
function handoverOf(root: string, contract: string): string {
  const year = Number(contract.slice(0, 4));
  const { segments } = rollSchedule(root, `${year - 1}-06-01`, `${year + 1}-06-01`);
  const i = segments.findIndex((s) => s.contract === contract);
  return segments[i + 1].fromDay;
}

describe('rollSchedule', () => {
  it('splits ES June 2026 at the Monday before the third Friday', () => {
    expect(rollSchedule('ES', '2026-06-01', '2026-06-30')).toEqual({
      root: 'ES',
      rule: 'iqfeed-splice',
      ruleVersion: 1,
      segments: [
        { contract: '202606', fromDay: '2026-06-01', toDay: '2026-06-14' },
        { contract: '202609', fromDay: '2026-06-15', toDay: '2026-06-30' },
      ],
    });
  });

  it.each([
    ['ES', '202606', '2026-06-15'],
    ['6E', '202606', '2026-06-10'], // 3 weekdays before the last trading day, Mon 15th
    ['ZN', '202606', '2026-05-28'], // 2 weekdays before Mon 1 June
    ['CL', '202607', '2026-06-17'], // last trading day 3 weekdays before Thu 25 June
    ['CL', '202608', '2026-07-16'], // 25 July is a Saturday: from Fri 24th
    ['NG', '202609', '2026-08-24'], // six weekdays before Tue 1 September
    ['GC', '202608', '2026-07-29'], // 3 weekdays before Mon 3 August
    ['SI', '202609', '2026-08-27'],
  ])('%s %s hands over on %s', (root, contract, day) => {
    expect(handoverOf(root, contract)).toBe(day);
  });

  it('keeps segments contiguous, ordered and clamped; CL never hands over on a weekend', () => {
    const { segments } = rollSchedule('CL', '2024-01-10', '2028-12-20');
    expect(segments[0].fromDay).toBe('2024-01-10');
    expect(segments.at(-1)!.toDay).toBe('2028-12-20');
    for (let i = 1; i < segments.length; i++) {
      expect(dayNumberOfKey(segments[i].fromDay)).toBe(dayNumberOfKey(segments[i - 1].toDay) + 1);
      expect(segments[i].contract > segments[i - 1].contract).toBe(true);
      expect([0, 6]).not.toContain(weekdayOfDayNumber(dayNumberOfKey(segments[i].fromDay)));
    }
  });

  it.each([
    ['AAPL', '2026-01-01', '2026-02-01', "Unknown contract root 'AAPL'."],
    [
      'ZC',
      '2026-01-01',
      '2026-02-01',
      "'ZC' has no confirmed roll schedule yet. Covered today: the index quarterlies (ES, NQ, RTY, YM and micros), FX (6E, 6B, 6J), rates (ZB, ZN, ZF, ZT), metals (GC, MGC, SI, HG), and energy (CL, MCL, NG).",
    ],
    ['ES', '2026-02-01', '2026-01-01', 'Bad day range: 2026-02-01 .. 2026-01-01.'],
  ])('%s %s..%s fails', (root, from, to, message) => {
    expect(() => rollSchedule(root, from, to)).toThrow(message);
  });
});

describe('spliceRollBars', () => {
  const bar = (iso: string, close: number): Bar => {
    const time = Date.parse(iso);
    return { time, open: close, high: close, low: close, close, volume: 1 };
  };

  it('takes each contract only inside its segment, by 16:00-rolling trading day', () => {
    const schedule = rollSchedule('ES', '2026-06-10', '2026-06-20');
    const june = [
      bar('2026-06-14T20:30:00Z', 2), // 16:30 New York Sunday: trading day 15th, already September's
      bar('2026-06-12T19:59:00Z', 1), // 15:59 Friday: still June's
      bar('2026-06-09T14:00:00Z', 0), // before the schedule
    ];
    const september = [
      bar('2026-06-12T19:59:00Z', 10),
      bar('2026-06-15T13:30:00Z', 12),
      bar('2026-06-14T22:00:00Z', 11),
    ];
    const { bars, boundaries } = spliceRollBars(schedule, { '202606': june, '202609': september });
    expect(bars.map((b) => b.close)).toEqual([1, 11, 12]);
    expect(boundaries).toEqual([{ day: '2026-06-15', from: '202606', to: '202609' }]);
    // A map works the same, and a missing contract contributes nothing.
    const fromMap = spliceRollBars(schedule, new Map([['202609', september]]));
    expect(fromMap.bars.map((b) => b.close)).toEqual([11, 12]);
    expect(june.map((b) => b.close)).toEqual([2, 1, 0]);
  });
});

describe('tradingDayStart', () => {
  it.each([
    ['2026-06-15', '2026-06-14T20:00:00.000Z'],
    ['2026-01-05', '2026-01-04T21:00:00.000Z'],
    ['2026-03-09', '2026-03-08T20:00:00.000Z'], // clocks went forward that morning
    ['2026-11-02', '2026-11-01T21:00:00.000Z'], // and back
  ])('%s starts at %s', (day, iso) => {
    expect(new Date(tradingDayStart(day)).toISOString()).toBe(iso);
  });
});
