import { describe, expect, it } from 'vitest';
import { remarkDirty, requeueEntries } from './writeRetry';

describe('after a failed write', () => {
  it('puts back only what is not pending again, keeping what arrived meanwhile', () => {
    const pending = new Map([[2, 'newer']]);
    expect(
      requeueEntries(
        pending,
        new Map([
          [1, 'a'],
          [2, 'older'],
          [3, 'c'],
        ]),
      ),
    ).toBe(2);
    expect([...pending]).toEqual([
      [2, 'newer'],
      [1, 'a'],
      [3, 'c'],
    ]);
  });

  it('marks the failed rows’ minutes dirty once each', () => {
    const acc = { dirtyMinutes: new Set([60]) };
    expect(remarkDirty(acc, [{ t: 0 }, { t: 60 }, { t: 0 }, { t: 120 }])).toBe(2);
    expect([...acc.dirtyMinutes].sort((a, b) => a - b)).toEqual([0, 60, 120]);
  });
});
