// Hand-made profiles for this folder's tests: small, exact, and independent
// of the builder's rules.

import type { Level, Period, VapCell, VapSource, Zevirov, ZevirovConfig } from '../zevirov/types';

export const T0 = Date.UTC(2026, 2, 2, 14, 30);
export const MIN = 60_000;

export function level(
  tickIndex: number,
  letters: string,
  volume = 0,
  bv = 0,
  av = 0,
  tickSize = 0.25,
): Level {
  return {
    price: tickIndex * tickSize,
    tickIndex,
    tpoCount: letters.length,
    letters: letters.split(''),
    volume,
    bv,
    av,
    inValueArea: false,
    node: 'normal',
  };
}

/** Periods of `minutes` each from `start`, lettered A, B, C… */
export function periods(count: number, minutes = 30, start = T0): Period[] {
  return Array.from({ length: count }, (_, i) => ({
    index: i,
    letter: String.fromCharCode(65 + i),
    startTime: start + i * minutes * MIN,
    endTime: start + (i + 1) * minutes * MIN,
    high: 0,
    low: 0,
    volume: 0,
    order: { ups: [], downs: [] },
  }));
}

export function vapOf(byMinute: Map<number, VapCell[]>): VapSource {
  return { key: 'test', at: (t) => byMinute.get(t) ?? null };
}

export function profile(
  over: Omit<Partial<Zevirov>, 'config'> & { config?: Partial<ZevirovConfig> } = {},
): Zevirov {
  const { config, ...rest } = over;
  const levels = rest.levels ?? [];
  return {
    levels,
    periods: [],
    periodVolumes: [],
    poc: NaN,
    vah: NaN,
    val: NaN,
    tpoc: NaN,
    vpoc: NaN,
    rangeHigh: levels.length ? levels[levels.length - 1].price : NaN,
    rangeLow: levels.length ? levels[0].price : NaN,
    open: NaN,
    close: NaN,
    vwap: NaN,
    vwapSums: { pv: 0, v: 0 },
    droppedBars: 0,
    ibHigh: NaN,
    ibLow: NaN,
    totalTpo: 0,
    totalVolume: 0,
    valueAreaTpo: 0,
    valueAreaVolume: 0,
    hasSide: false,
    ...rest,
    config: {
      tickSize: 0.25,
      pricePrecision: 2,
      periodMinutes: 30,
      valueAreaPercent: 0.7,
      valueAreaMetric: 'tpo',
      valueAreaExpansion: 'pair',
      initialBalancePeriods: 2,
      ticksPerLevel: 1,
      tpoCharacters: 'ABCDEFGHIJKLMNOPQRSTUVWX',
      ...config,
    },
  };
}
