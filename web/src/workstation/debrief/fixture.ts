// A hand-worked cash session for the debrief's tests: a quiet two-period open, a break above the
// initial balance in the third period, the prior poor high repaired, and a firm close.
import type { Bar } from '../../zevirov/types';

// 2027-01-12, New York on standard time (UTC−5).
export const ET = (h: number, m: number) => Date.UTC(2027, 0, 12, h + 5, m);

/** Minute offsets from 9:30 and the closes the path runs through, straight between them. */
export const PATH: readonly [number, number][] = [
  [0, 5000],
  [10, 5004],
  [20, 4996],
  [30, 5003],
  [45, 4996.5],
  [59, 5005.5],
  [75, 5001],
  [89, 5004],
  [106, 5003],
  [126, 5014],
  [150, 5018],
  [170, 5021.5],
  [325, 5027.5],
  [389, 5027.25],
];

export const PRIOR = { vah: 5010, val: 4990, high: 5020, low: 4980, poorHigh: 5020 };

export const CONFIG = {
  tickSize: 0.25,
  pricePrecision: 2,
  periodMinutes: 30,
  initialBalancePeriods: 2,
  ticksPerLevel: 1,
};

const snap = (p: number) => Math.round(p * 4) / 4;

export function sessionBars(start = ET(9, 30), path = PATH): Bar[] {
  const bars: Bar[] = [];
  let prev = path[0][1];
  for (let k = 0; k + 1 < path.length; k++) {
    const [m0, p0] = path[k];
    const [m1, p1] = path[k + 1];
    for (let m = m0; m < m1 || (k + 2 === path.length && m === m1); m++) {
      const close = snap(p0 + ((p1 - p0) * (m - m0)) / (m1 - m0));
      bars.push({
        time: start + m * 60_000,
        open: prev,
        high: Math.max(prev, close),
        low: Math.min(prev, close),
        close,
        volume: 100 + (m % 7) * 10,
      });
      prev = close;
    }
  }
  return bars;
}
