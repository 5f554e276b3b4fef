import { describe, expect, it } from 'vitest';
import { fromTickIndex, priceOfRow, rowOfPrice, rowOfTickIndex, toTickIndex } from './ticks';

describe('tick conversions', () => {
  it.each([
    [4500.25, 0.25, 18001],
    [0.125, 0.25, 1], // half goes up …
    [-0.125, 0.25, 0], // … also below zero, and never as −0
    [-0.375, 0.25, -1],
    [0.3, 0.1, 3],
  ])('toTickIndex(%d, %d) = %d', (price, tick, index) => {
    expect(toTickIndex(price, tick)).toBe(index);
  });

  it('prices a tick index without binary noise', () => {
    expect(fromTickIndex(3, 0.1)).toBe(0.3);
    expect(priceOfRow(7, 0.25, 4)).toBe(7);
  });

  // Four ticks a row: 4r−2 .. 4r+1 share row r.
  it.each([
    [10, 3],
    [13, 3],
    [9, 2],
    [14, 4],
    [-6, -1],
    [-3, -1],
    [-2, 0],
  ])('rowOfTickIndex(%d, 4) = %d', (index, row) => {
    expect(rowOfTickIndex(index, 4)).toBe(row);
  });

  it.each([0, -1, NaN])('treats %d ticks per row as one', (tpl) => {
    expect(rowOfTickIndex(7, tpl)).toBe(7);
  });

  it('finds the row of a price', () => {
    expect(rowOfPrice(10.5, 0.25, 4)).toBe(11);
    expect(rowOfPrice(10.25, 0.25, 4)).toBe(10);
  });
});
