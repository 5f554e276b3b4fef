// Liquidation legs: a fast run to a new low (or high) over a few minutes, sized against the
// overnight pace, followed until price retraces to its origin or goes quiet.
import type { Bar } from '../zevirov/types';
import { EPS } from './rows';
import { findDataGaps, gapsOverlap } from './tape';

const MINUTE = 60_000;

export interface LiqKnobs {
  baselineMin: number;
  windowMin: number;
  tempoMult: number;
  minLetters: number;
  minLegMin: number;
  haltMin: number;
}

export const LIQ_DEFAULTS: LiqKnobs = {
  baselineMin: 20,
  windowMin: 5,
  tempoMult: 2,
  minLetters: 8,
  minLegMin: 1,
  haltMin: 5,
};

export interface LiquidationLeg {
  dir: 'up' | 'down';
  originPrice: number;
  originAt: number;
  extremePrice: number;
  extremeAt: number;
  sizePts: number;
  minutes: number;
  triggerAt: number;
  haltAt: number;
  haltReason: 'retrace' | 'quiet';
  recoveredOrigin: boolean;
  extremeBrokeAfterHalt: boolean;
}

export function liquidationLegs(
  bars: readonly Bar[],
  o: { rowHeight?: number; overnightBars?: readonly Bar[]; knobs?: Partial<LiqKnobs> } = {},
): LiquidationLeg[] {
  const k = { ...LIQ_DEFAULTS, ...o.knobs };
  const on = o.overnightBars ?? [];
  let onSum = 0;
  for (let i = 1; i < on.length; i++) onSum += Math.abs(on[i].close - on[i - 1].close);
  const onCount = Math.max(0, on.length - 1);
  const start = onCount >= k.baselineMin ? Math.max(2, k.minLegMin) : k.baselineMin;
  const n = bars.length;
  if (n < start + 2) return [];
  // Running mean change: the overnight sums carried on through the session.
  const mean = new Float64Array(n);
  mean[0] = onCount > 0 ? onSum / onCount : 0;
  let sum = onSum;
  for (let j = 1; j < n; j++) {
    sum += Math.abs(bars[j].close - bars[j - 1].close);
    mean[j] = sum / (onCount + j);
  }
  const m = k.minLetters * (o.rowHeight !== undefined && o.rowHeight > 0 ? o.rowHeight : 0.25);
  const w = Math.max(1, Math.round(k.windowMin));
  const gaps = findDataGaps(bars);
  // Highest high and lowest low from each bar to the end.
  const highAfter = new Float64Array(n);
  const lowAfter = new Float64Array(n);
  highAfter[n - 1] = bars[n - 1].high;
  lowAfter[n - 1] = bars[n - 1].low;
  for (let j = n - 2; j >= 0; j--) {
    highAfter[j] = Math.max(highAfter[j + 1], bars[j].high);
    lowAfter[j] = Math.min(lowAfter[j + 1], bars[j].low);
  }
  const legs: LiquidationLeg[] = [];
  for (const dir of ['down', 'up'] as const) {
    const down = dir === 'down';
    const far = (b: Bar) => (down ? b.low : b.high); // the side the leg runs to
    const near = (b: Bar) => (down ? b.high : b.low); // the side it starts from
    const beyond = (a: number, b: number) => (down ? a < b : a > b);
    let t = Math.max(start, w - 1);
    while (t < n) {
      let T = -1;
      let origin = -1;
      for (let j = t; j < n && T < 0; j++) {
        const x = far(bars[j]);
        let qualifies = true;
        for (let q = j - w + 1; q < j && qualifies; q++) if (!beyond(x, far(bars[q]))) qualifies = false;
        if (!qualifies) continue;
        let oi = j - w + 1;
        for (let q = oi + 1; q <= j; q++) if (!beyond(near(bars[q]), near(bars[oi]))) oi = q;
        if (j - oi < k.minLegMin) continue;
        if (gapsOverlap(gaps, bars[oi].time, bars[j].time + MINUTE)) continue;
        const size = down ? near(bars[oi]) - x : x - near(bars[oi]);
        // With slack: on a 0.01 tick, 70.01 − 69.93 falls just short of 8 × 0.01 in floats.
        if (size >= Math.max(m, k.tempoMult * mean[j] * (j - oi)) - EPS) {
          T = j;
          origin = oi;
        }
      }
      if (T < 0) break;
      let e = origin;
      for (let q = origin + 1; q <= T; q++) if (!beyond(far(bars[e]), far(bars[q]))) e = q;
      const originPrice = near(bars[origin]);
      let halt = -1;
      let reason: LiquidationLeg['haltReason'] = 'quiet';
      for (let j = T + 1; j < n; j++) {
        const b = bars[j];
        if (beyond(far(b), far(bars[e]))) e = j;
        if (down ? b.high >= originPrice - 1e-9 : b.low <= originPrice + 1e-9) {
          halt = j;
          reason = 'retrace';
          break;
        }
        if (j - e >= k.haltMin) {
          halt = j;
          break;
        }
      }
      if (halt < 0) break;
      const extremePrice = far(bars[e]);
      // What the bars after the halt did, read off the suffix extremes.
      const after = halt + 1;
      const recovered =
        reason === 'retrace' ||
        (after < n &&
          (down ? highAfter[after] >= originPrice - 1e-9 : lowAfter[after] <= originPrice + 1e-9));
      const broke = after < n && (down ? lowAfter[after] < extremePrice : highAfter[after] > extremePrice);
      legs.push({
        dir,
        originPrice,
        originAt: bars[origin].time + MINUTE,
        extremePrice,
        extremeAt: bars[e].time + MINUTE,
        sizePts: Math.abs(originPrice - extremePrice),
        minutes: Math.max(1, e - origin),
        triggerAt: bars[T].time + MINUTE,
        haltAt: bars[halt].time + MINUTE,
        haltReason: reason,
        recoveredOrigin: recovered,
        extremeBrokeAfterHalt: broke,
      });
      t = halt + 1;
    }
  }
  return legs.sort((a, b) => a.haltAt - b.haltAt);
}
