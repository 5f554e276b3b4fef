// Replay pacing: the real-time pace table and the step functions over period boundaries
// (bar counts at which a period ends, the last being the bar count).
import type { Bar } from '../zevirov/types';

const MINUTE_MS = 60_000;

/** Real-time replay paces (multiples of real time); index 5 is the default "32×". */
export const REPLAY_REAL_SPEEDS: readonly { label: string; multiple: number }[] = Object.freeze([
  { label: 'Real', multiple: 1 },
  { label: '2×', multiple: 2 },
  { label: '4×', multiple: 4 },
  { label: '8×', multiple: 8 },
  { label: '16×', multiple: 16 },
  { label: '32×', multiple: 32 },
  { label: '64×', multiple: 64 },
]);
export const REPLAY_REAL_SPEED_DEFAULT = 5;

/** The most frequent positive gap between consecutive bars (ties to the smaller); a minute without one. */
export function typicalBarSpacing(bars: readonly Pick<Bar, 'time'>[]): number {
  const counts = new Map<number, number>();
  for (let i = 1; i < bars.length; i++) {
    const gap = bars[i].time - bars[i - 1].time;
    if (gap > 0) counts.set(gap, (counts.get(gap) ?? 0) + 1);
  }
  let best = MINUTE_MS;
  let bestCount = 0;
  for (const [gap, count] of counts) {
    if (count > bestCount || (count === bestCount && gap < best)) {
      best = gap;
      bestCount = count;
    }
  }
  return best;
}

export function msPerBar(spacingMs: number, multiple: number): number {
  return Math.max(1, spacingMs) / Math.max(1, multiple);
}

export function firstStep(boundaries: readonly number[]): number {
  return boundaries.length > 0 ? boundaries[0] : 0;
}

/** The first boundary above `step`, else the last. */
export function nextBoundary(boundaries: readonly number[], step: number): number {
  for (const b of boundaries) if (b > step) return b;
  return boundaries.length > 0 ? boundaries[boundaries.length - 1] : 0;
}

/** The last boundary below `step`, at least the first. */
export function previousBoundary(boundaries: readonly number[], step: number): number {
  if (boundaries.length === 0) return 0;
  let out = boundaries[0];
  for (const b of boundaries) if (b < step) out = b;
  return out;
}

export interface StepPosition {
  /** 1-based index of the period the step is in. */
  step: number;
  /** True when the step sits on a boundary. */
  complete: boolean;
  /** Share of the current period shown. */
  frac: number;
}

export function stepPosition(boundaries: readonly number[], step: number): StepPosition {
  if (boundaries.length === 0 || step <= 0) return { step: 1, complete: false, frac: 0 };
  let start = 0;
  for (let k = 0; k < boundaries.length; k++) {
    const end = boundaries[k];
    if (step <= end) {
      const complete = step === end;
      const frac = end > start ? (step - start) / (end - start) : 1;
      return { step: k + 1, complete, frac: complete ? 1 : frac };
    }
    start = end;
  }
  return { step: boundaries.length, complete: true, frac: 1 };
}

/** Whole bars due after `elapsedMs` at `barsPerUnit` per `msPerUnit`, with the fraction left as carry. */
export function advance(
  barsPerUnit: number,
  elapsedMs: number,
  msPerUnit: number,
  carry = 0,
): { bars: number; carry: number } {
  const due = (Math.max(1, barsPerUnit) * elapsedMs) / Math.max(1, msPerUnit) + carry;
  const bars = Math.floor(due);
  return { bars, carry: due - bars };
}
