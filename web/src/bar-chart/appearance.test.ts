import { describe, expect, it } from 'vitest';
import { modeColor } from '../zevirov-chart/colors';
import { CHART_THEMES } from '../zevirov-chart/themes';
import {
  autoPrecision,
  compactNumber,
  formatClock,
  formatDate,
  halfHourStride,
  linearTicks,
  logTicks,
  resolveAppearance,
  resolvePreset,
  sanitizeAppearance,
} from './index';

describe('appearance', () => {
  it('rounds and clamps numbers, drops wrong types and unknown values', () => {
    expect(
      sanitizeAppearance({
        pricePrecision: 12,
        futureBars: 250.4,
        marginTop: -5,
        watermarkOpacity: 80,
        lastPriceWidth: 2.5,
        preset: 'light',
        gridH: 'yes',
        clock: '12h',
        crosshairDash: 'wavy',
        bodyUp: '#123456',
        bogus: 1,
      }),
    ).toEqual({
      pricePrecision: 8,
      futureBars: 200,
      marginTop: 0,
      watermarkOpacity: 50,
      lastPriceWidth: 2.5,
      clock: '12h',
      bodyUp: '#123456',
    });
    for (const empty of [null, 'dark', [], { preset: 'light' }, { pricePrecision: NaN }])
      expect(sanitizeAppearance(empty)).toBeUndefined();
  });

  it('resolves defaults from the theme and converts every colour in grey mode', () => {
    const d = resolveAppearance(undefined);
    expect(d.theme).toBe(CHART_THEMES.dark);
    expect(d.candles.borderUp).toBe(CHART_THEMES.dark.up);
    expect(d.scale.precision).toBe(2);
    expect(resolveAppearance({ priceAuto: true, pricePrecision: 4 }).scale.precision).toBe('auto');
    expect(resolveAppearance({ bodyUp: '#00ff00' }).candles.wickUp).toBe('#00ff00');
    expect(resolvePreset('nope')).toBe(CHART_THEMES.dark);

    const grey = resolveAppearance({
      mode: 'grey',
      preset: 'calm',
      lastPriceColor: '#ff0000',
      bgType: 'gradient',
    });
    expect(grey.grey).toBe(true);
    expect(grey.theme.up).toBe(modeColor(CHART_THEMES.calm.up, 'grey'));
    const colours = [
      ...Object.values(grey.canvas),
      ...Object.values(grey.candles),
      grey.scale.lastPriceColor,
    ].filter((v): v is string => typeof v === 'string' && v.startsWith('#'));
    expect(colours.length).toBeGreaterThan(10);
    for (const c of colours) expect(modeColor(c, 'grey'), c).toBe(c);
  });
});

describe('axis ticks and texts', () => {
  it('ticks: linear steps of 1-2-5, log mantissas by span, log falling back to linear', () => {
    expect(linearTicks(0, 10, 6)).toEqual([0, 2, 4, 6, 8, 10]);
    expect(linearTicks(5301.3, 5312.9, 6)).toEqual([5302, 5304, 5306, 5308, 5310, 5312]);
    expect(logTicks(90, 110)).toEqual(linearTicks(90, 110, 5));
    expect(logTicks(1, 100_000)).toEqual([1, 10, 100, 1000, 10_000, 100_000]);
    expect(logTicks(10, 200)).toEqual([10, 20, 50, 100, 200]);
    expect(logTicks(5, 5)).toEqual([5]);
  });

  it.each([
    [10, 9.95, 4],
    [0, 0, 2],
    [0.05, 0.05, 4],
    [5300, 5290, 2],
    [0.2, 0.1, 3],
  ])('autoPrecision(%d, %d) = %i', (hi, lo, want) => {
    expect(autoPrecision(hi, lo)).toBe(want);
  });

  it('clock, date and number texts', () => {
    const t = (h: number, m: number) => Date.UTC(2026, 2, 7, h, m);
    expect([formatClock(t(0, 15), undefined, '12h'), formatClock(t(13, 5), undefined, '12h')]).toEqual([
      '12:15a',
      '1:05p',
    ]);
    expect([formatClock(t(9, 30), undefined, '24h'), formatClock(t(12, 5), undefined, '12h')]).toEqual([
      '09:30',
      '12:05p',
    ]);
    expect(formatClock(t(14, 30), 'America/New_York', '24h')).toBe('09:30');
    expect(['mdy', 'dmy', 'iso'].map((f) => formatDate(t(0, 0), 'day', f as 'mdy'))).toEqual([
      'Mar 7',
      '7 Mar',
      '03-07',
    ]);
    expect([formatDate(t(0, 0), 'month', 'mdy'), formatDate(t(0, 0), 'month', 'iso')]).toEqual([
      "Mar '26",
      '2026-03',
    ]);
    expect([999.6, 1500, -2_340_000].map(compactNumber)).toEqual(['1000', '1.5k', '-2.3M']);
  });

  it('labels every half hour at 4 px slots and every third at 0.5 px', () => {
    expect(halfHourStride(1, 4)).toBe(1);
    expect(halfHourStride(1, 0.5)).toBe(3);
    expect(halfHourStride(60, 10)).toBe(4);
  });
});
