import { describe, expect, it } from 'vitest';
import { firstAtOrRight, lastAtOrLeft, visibleRun } from './slots';

describe('visible runs', () => {
  // Items 0..9 at x = 100 + 10 i, two of them sharing x 150 (a collapsed gap).
  const xs = [100, 110, 120, 130, 140, 150, 150, 170, 180, 190];
  const xOf = (i: number) => xs[i];

  it('bisects to the first item at or right of x and the last at or left of it', () => {
    expect(firstAtOrRight(xOf, 0, 9, 150)).toBe(5);
    expect(lastAtOrLeft(xOf, 0, 9, 150)).toBe(6);
    expect(firstAtOrRight(xOf, 0, 9, 500)).toBe(10);
    expect(lastAtOrLeft(xOf, 0, 9, 50)).toBe(-1);
  });

  it.each([
    ['inside, widened by one each side', 125, 165, [2, 7]],
    ['everything', 0, 1000, [0, 9]],
    ['a gap between two items still joins them', 155, 165, [6, 7]],
    ['all left of the plot', 300, 400, null],
    ['all right of the plot', 0, 50, null],
  ] as const)('%s', (_, left, right, want) => {
    expect(visibleRun(xOf, 0, 9, left, right)).toEqual(want);
  });
});
