import { describe, expect, it } from 'vitest';
import { balanceState, buildBrackets } from '../../structure';
import type { Zevirov } from '../../zevirov/types';
import { balanceSessionsOf } from './useChartAlerts';

const DAY = 86_400_000;

/** A day profile with its value area and range, its first period starting at 14:30 UTC of day `n`. */
function day(n: number, val: number, vah: number): Zevirov {
  const start = Date.UTC(2026, 2, 2 + n, 14, 30);
  return {
    levels: [{ price: val }],
    periods: [{ startTime: start, endTime: start + DAY / 48 }],
    vah,
    val,
    rangeHigh: vah + 2,
    rangeLow: val - 2,
    close: (val + vah) / 2,
  } as unknown as Zevirov;
}

describe('balance sessions', () => {
  const closed = [day(0, 5000, 5010), day(1, 5002, 5012)];
  // Today trades above the two-day bracket but has not closed.
  const today = day(2, 5030, 5034);

  it('reads the balance areas from the completed sessions only while a day trades live', () => {
    const live = balanceSessionsOf([...closed, today], true);
    expect(live.map((s) => [s.val, s.vah])).toEqual([
      [5000, 5010],
      [5002, 5012],
    ]);
    const state = balanceState(buildBrackets(live, { letterSize: 0.25 }), true, 5032);
    expect(state).toMatchObject({ kind: 'balance', days: 2, daysWithToday: 3, position: 'poking-above' });
    // Once the day is done it counts, and it leaves the bracket.
    const done = balanceSessionsOf([...closed, today], false);
    expect(done).toHaveLength(3);
    expect(balanceState(buildBrackets(done, { letterSize: 0.25 }), false, 5032)).toMatchObject({
      kind: 'initiative',
      side: 'above',
      daysOutWithToday: 1,
    });
  });
});
