import { describe, expect, it } from 'vitest';
import { newLiveTape, tapeAdd } from '../../data/ib/tape';
import type { Zevirov } from '../../zevirov/types';
import type { ViewDayGroup } from '../viewProfiles';
import { liveTailOf } from './liveTail';

const col = (setId: string, end: number, span = false) => ({
  setId,
  span,
  zevirov: { periods: [{ startTime: end - 1_800_000, endTime: end }] } as unknown as Zevirov,
});
const day = (...cols: ReturnType<typeof col>[]) => ({ date: '3/2/26', cols }) as unknown as ViewDayGroup;

describe('live tail', () => {
  const now = 10_000_000;
  const tape = newLiveTape(0.25);
  tapeAdd(tape, { price: 5000.25, size: 3, at: now });
  const older = day(col('rth', now));
  it.each([
    [
      'the rightmost fresh column',
      [older, day(col('rth', now - 200_000), col('full', now + 60_000))],
      true,
      'full',
    ],
    [
      'skipping a stale one and a span',
      [day(col('full', now - 30_000), col('rth', now - 100_000), col('x', now, true))],
      true,
      'full',
    ],
    ['nothing when every column is stale', [day(col('rth', now - 100_000))], true, null],
    ['nothing while off', [day(col('rth', now))], false, null],
  ])('picks %s', (_, groups, on, setId) => {
    const t = liveTailOf({ on, groups, now, tape: () => tape });
    const want = setId === null ? null : groups.at(-1)!.cols.find((c) => c.setId === setId)!.zevirov;
    expect(t?.zevirov ?? null).toBe(want);
    if (t) expect(t.get()).toMatchObject({ rows: [{ price: 5000.25, volume: 3 }], lastAt: now });
  });
});
