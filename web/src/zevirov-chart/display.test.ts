import { describe, expect, it } from 'vitest';
import {
  DEFAULT_DISPLAY_OPTIONS,
  FALLBACK_SET_STYLE,
  closeOrLivePrice,
  compactVolume,
  currentPriceLine,
  effectiveStyle,
  labelTextSize,
  referenceTextSize,
} from './display';
import { MIN, T0, periods, profile } from './testFixtures';

describe('current-price line', () => {
  it.each([
    [{}, '#e8b04b', 1.5, [], '#1a1a1a'],
    [
      { currentPriceLineColor: '#203040', currentPriceLineWidth: 2, currentPriceLineStyle: 'dashed' },
      '#203040',
      2,
      [8, 6],
      '#ffffff',
    ],
    [{ currentPriceLineWidth: 9, currentPriceLineStyle: 'dotted' }, '#e8b04b', 4, [4, 8], '#1a1a1a'],
    [{ currentPriceLineWidth: 0.2 }, '#e8b04b', 1, [], '#1a1a1a'],
    [{ currentPriceLineWidth: NaN, currentPriceLineStyle: 'wavy' }, '#e8b04b', 1.5, [], '#1a1a1a'],
    [{ currentPriceLineColor: 'rgb(0, 0, 0)' }, 'rgb(0, 0, 0)', 1.5, [], '#1a1a1a'],
  ])('%j', (opts, color, width, dash, text) => {
    const line = currentPriceLine({ ...DEFAULT_DISPLAY_OPTIONS, ...opts });
    expect(line).toEqual({ color, width, dash, hidden: false, textColor: text });
  });

  it('hides on request and is remembered per options record', () => {
    const opts = { ...DEFAULT_DISPLAY_OPTIONS, currentPriceLineHidden: true };
    expect(currentPriceLine(opts).hidden).toBe(true);
    expect(currentPriceLine(opts)).toBe(currentPriceLine(opts));
  });
});

describe('text sizes', () => {
  it.each([
    [{ refTextSize: 12 }, 2, 24, 24],
    [{ refTextSize: 10, drawTextSize: 14 }, 0.5, 7, 5],
    [{ drawTextSize: 14, drawTextFixed: true }, 3, 14, 36],
    [{ refTextSize: 10, refTextFixed: true }, 3, 30, 10],
    [{}, 0.01, 1, 1],
    [undefined, 1, 12, 12],
  ])('%j at scale %s', (opts, scale, ref, label) => {
    expect(referenceTextSize(opts, scale)).toBeCloseTo(ref, 10);
    expect(labelTextSize(opts, scale)).toBeCloseTo(label, 10);
  });
});

describe('fallback style', () => {
  it('takes the chart switches and stays one object per options record', () => {
    const opts = { ...DEFAULT_DISPLAY_OPTIONS, showVolume: false, tierVolume: false };
    const s = effectiveStyle(undefined, opts);
    expect(s).toMatchObject({
      showVolume: false,
      tierVolume: false,
      showValueArea: true,
      tpoColorScheme: 'tovrin',
    });
    expect(s.cVolHigh).toBe('#ff0000');
    expect(effectiveStyle(null, opts)).toBe(s);
    expect(effectiveStyle(undefined, {}).tpoColorScheme).toBe('classic');
    expect(effectiveStyle(undefined)).toBe(FALLBACK_SET_STYLE);
    const own = { showTpo: true };
    expect(effectiveStyle(own, opts)).toBe(own);
  });
});

describe('compact volume', () => {
  it.each([
    [999, '999'],
    [1000, '1.0K'],
    [2345, '2.3K'],
    [1_234_567, '1.23M'],
    [12.6, '13'],
    [-1500, '-1.5K'],
  ])('%s → %s', (v, s) => {
    expect(compactVolume(v)).toBe(s);
  });
});

describe('close or live price', () => {
  // Session 14:30–21:00 UTC; the profile's last period ends at 15:30.
  const z = profile({
    close: 100,
    periods: periods(2),
    config: { sessionStartMinuteUtc: 870, sessionEndMinuteUtc: 1260 },
  });
  const end = T0 + 60 * MIN;

  it.each([
    ['live and fresh', false, 105, end + 90_000, 105],
    ['composite', true, 105, end, 100],
    ['no current price', false, undefined, end, 100],
    ['last period too old', false, 105, end + 90_001, 100],
    ['outside the session window', false, 105, Date.UTC(2026, 2, 2, 21, 0), 100],
  ])('%s', (_name, composite, price, now, want) => {
    expect(closeOrLivePrice(z, { composite, currentPrice: price, now })).toBe(want);
  });

  it('uses the live price of a profile without a session window', () => {
    const open = profile({ close: 100, periods: periods(1) });
    expect(closeOrLivePrice(open, { composite: false, currentPrice: 101, now: T0 + 31 * MIN })).toBe(101);
  });
});
