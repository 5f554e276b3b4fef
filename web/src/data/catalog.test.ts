import { describe, expect, it } from 'vitest';
import { CATALOG_ROOTS, DEFAULT_PRECISION, pricePrecisionOf, roundToTick, withIndexRoots } from './catalog';
import { instrumentPrecision } from './symbols';

describe('catalog', () => {
  it('holds the 25 roots in order', () => {
    expect(CATALOG_ROOTS.join(' ')).toBe(
      'ES MES NQ MNQ RTY M2K YM MYM 6E 6B 6J CL MCL NG GC MGC SI HG ZB ZN ZF ZT ZC ZS ZW',
    );
  });

  it.each([
    ['ES', 2],
    ['RTY', 1],
    ['YM', 0],
    ['6E', 5],
    ['6B', 4],
    ['6J', 7],
    ['NG', 3],
    ['ZB', 5],
    ['ZN', 6],
    ['ZF', 7],
    ['SI', 3],
  ])('%s prints %i decimals', (root, decimals) => {
    expect(instrumentPrecision(root).pricePrecision).toBe(decimals);
  });

  it.each([
    [0, 2],
    [-0.25, 2],
    [NaN, 2],
    [Infinity, 2],
    [0.1 + 0.2, 1],
  ])('pricePrecisionOf(%d) is %i', (tick, decimals) => {
    expect(pricePrecisionOf(tick)).toBe(decimals);
  });

  it('finds the instrument by the longest root and falls back to the frozen default', () => {
    expect(instrumentPrecision('@MESU6')).toEqual({ root: 'MES', tickSize: 0.25, pricePrecision: 2 });
    expect(instrumentPrecision('mnq')).toBe(instrumentPrecision('MNQZ6'));
    expect(instrumentPrecision('')).toBe(DEFAULT_PRECISION);
    expect(instrumentPrecision('AAPL')).toBe(DEFAULT_PRECISION);
    expect(Object.isFrozen(DEFAULT_PRECISION)).toBe(true);
  });

  it.each([
    [5301.13, 0.25, 5301.25],
    [1.23456, 0.0001, 1.2346],
    [0.0071234, 0.0000005, 0.0071235],
    [NaN, 0.25, NaN],
    [12.3, 0, 12.3],
    [12.3, -1, 12.3],
  ])('roundToTick(%d, %d) is %d', (price, tick, want) => {
    expect(roundToTick(price, tick)).toBe(want);
  });

  it('adds the index roots after the given ones, without duplicates', () => {
    expect(withIndexRoots(['CL', 'NQ', 'CL'])).toEqual([
      'CL',
      'NQ',
      'ES',
      'MES',
      'MNQ',
      'RTY',
      'M2K',
      'YM',
      'MYM',
    ]);
  });
});
