// Small hand-made sessions for the structure tests: 30-minute periods whose one-minute bars
// each span the period's whole range.
import { buildZevirov } from '../zevirov/builder';
import type { Bar, Zevirov } from '../zevirov/types';

export const MIN = 60_000;
export const T0 = Date.UTC(2026, 2, 2, 14, 30);

/** A day whose IB is 5000–5005, then half hours stepping up in overlapping ranges: no single prints. */
export const STEP_UP: readonly [number, number][] = [
  [5000, 5005],
  [5000, 5005],
  [4999, 5009],
  [5004, 5014],
  [5009, 5019],
  [5014, 5020],
];

export interface DayShape {
  open?: number;
  close?: number;
  start?: number;
  tickSize?: number;
  minutes?: number;
}

export function periodBars(ranges: readonly (readonly [number, number])[], o: DayShape = {}): Bar[] {
  const start = o.start ?? T0;
  const per = o.minutes ?? 30;
  const bars: Bar[] = [];
  ranges.forEach(([low, high], i) => {
    for (let k = 0; k < per; k++) {
      const first = i === 0 && k === 0;
      const last = i === ranges.length - 1 && k === per - 1;
      bars.push({
        time: start + (i * per + k) * MIN,
        open: first && o.open !== undefined ? o.open : low,
        high,
        low,
        close: last && o.close !== undefined ? o.close : (low + high) / 2,
        volume: 10,
      });
    }
  });
  return bars;
}

export function day(ranges: readonly [number, number][], o: DayShape = {}): Zevirov {
  return buildZevirov(periodBars(ranges, o), {
    tickSize: o.tickSize ?? 0.25,
    periodMinutes: 30,
    initialBalancePeriods: 2,
  });
}

/** A one-minute bar at minute `m` from T0. */
export function bar(m: number, low: number, high: number, close = (low + high) / 2, volume = 10): Bar {
  return { time: T0 + m * MIN, open: close, high, low, close, volume };
}
