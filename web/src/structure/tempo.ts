// Tempo: how many letters price covered over the last few minutes against the day's own
// spread of that figure, with shrinking periods and the volume flow beside it.
import { usableVolume } from '../zevirov/screen';
import type { Bar, Period } from '../zevirov/types';
import { findDataGaps, type DataGap } from './tape';

const MINUTE = 60_000;

export interface TempoKnobs {
  windowMin: number;
  minSample: number;
  hysteresis: number;
  shrinkMin: number;
}

export const TEMPO_DEFAULTS: TempoKnobs = { windowMin: 5, minSample: 4, hysteresis: 1, shrinkMin: 3 };

export type PaceClass = 'fast' | 'slow' | 'normal';

export interface Tempo {
  paceClass: PaceClass;
  pace: number;
  q1: number;
  q3: number;
  samples: number;
  paceSpeaking: boolean;
  shrinkingPeriods: number;
  shrinkFloor: number;
}

/** Letters covered over the window, bar by bar; the reference close comes from a moving pointer. */
function samplesOf(bars: readonly Bar[], windowMs: number, h: number, out: number[]): void {
  const gaps: DataGap[] = findDataGaps(bars);
  let ref = -1;
  let gi = 0;
  for (let i = 0; i < bars.length; i++) {
    const t = bars[i].time;
    const from = t - windowMs;
    while (ref + 1 < i && bars[ref + 1].time <= from) ref++;
    if (ref < 0 || bars[ref].time > from) continue;
    while (gi < gaps.length && gaps[gi].toTime <= from) gi++;
    if (gi < gaps.length && gaps[gi].fromTime < t) continue;
    out.push(Math.abs(bars[i].close - bars[ref].close) / h);
  }
}

export function quantile(sorted: readonly number[], q: number): number {
  if (sorted.length === 0) return NaN;
  const pos = (sorted.length - 1) * q;
  const lo = Math.floor(pos);
  const hi = Math.min(sorted.length - 1, lo + 1);
  return sorted[lo] + (sorted[hi] - sorted[lo]) * (pos - lo);
}

export function shrinkingPeriods(
  periods: readonly Pick<Period, 'high' | 'low' | 'endTime'>[],
  asOf: number,
): number {
  const done = periods.filter((p) => p.endTime <= asOf && Number.isFinite(p.high) && Number.isFinite(p.low));
  let n = 0;
  for (let i = done.length - 1; i > 0; i--) {
    if (done[i].high - done[i].low < done[i - 1].high - done[i - 1].low) n++;
    else break;
  }
  return n;
}

export function tempoRead(
  bars: readonly Bar[],
  o: {
    letterHeight?: number;
    periods?: readonly Pick<Period, 'high' | 'low' | 'endTime'>[];
    knobs?: Partial<TempoKnobs>;
    priorBars?: readonly Bar[];
  } = {},
): Tempo {
  const h = o.letterHeight !== undefined && o.letterHeight > 0 ? o.letterHeight : 0.25;
  const k = { ...TEMPO_DEFAULTS, ...o.knobs };
  const windowMs = k.windowMin * MINUTE;
  const all: number[] = [];
  if (o.priorBars) samplesOf(o.priorBars, windowMs, h, all);
  const sessionFrom = all.length;
  samplesOf(bars, windowMs, h, all);
  const session = all.slice(sessionFrom);
  const asOf = bars.length > 0 ? bars[bars.length - 1].time + MINUTE : -Infinity;
  const shrink = o.periods ? shrinkingPeriods(o.periods, asOf) : 0;
  const pace = session.length > 0 ? session[session.length - 1] : NaN;
  if (all.length < k.minSample) {
    return {
      paceClass: 'normal',
      pace,
      q1: NaN,
      q3: NaN,
      samples: all.length,
      paceSpeaking: false,
      shrinkingPeriods: shrink,
      shrinkFloor: k.shrinkMin,
    };
  }
  const sorted = Float64Array.from(all).sort();
  const q1 = quantile(sorted as unknown as number[], 0.25);
  const q3 = quantile(sorted as unknown as number[], 0.75);
  const classOf = (x: number): PaceClass => (x >= q3 ? 'fast' : x <= q1 ? 'slow' : 'normal');
  const need = Math.max(1, Math.round(k.hysteresis));
  let paceClass: PaceClass = 'normal';
  if (session.length >= need) {
    const c = classOf(session[session.length - 1]);
    let same = true;
    for (let i = session.length - need; i < session.length; i++) if (classOf(session[i]) !== c) same = false;
    if (same) paceClass = c;
  }
  return {
    paceClass,
    pace,
    q1,
    q3,
    samples: all.length,
    paceSpeaking: true,
    shrinkingPeriods: shrink,
    shrinkFloor: k.shrinkMin,
  };
}

export function tempoWord(
  t: Pick<Tempo, 'shrinkingPeriods' | 'shrinkFloor' | 'paceSpeaking' | 'paceClass'>,
): 'slowing' | 'slow' | 'fast' | null {
  if (t.shrinkingPeriods >= (t.shrinkFloor ?? 3)) return 'slowing';
  if (t.paceSpeaking && t.paceClass !== 'normal') return t.paceClass;
  return null;
}

export function volumeFlow(bars: readonly Bar[], windowMin = 5): 'growing' | 'tapering' | 'flat' | null {
  const w = windowMin * MINUTE;
  const sums: number[] = [];
  let total = 0;
  let sum = 0;
  let first = 0;
  // A volume that is not a usable number counts as none, as in the profiles; a NaN kept in
  // the running sum would never leave it again.
  for (let i = 0; i < bars.length; i++) {
    const t = bars[i].time;
    const v = usableVolume(bars[i].volume);
    total += v;
    sum += v;
    while (bars[first].time <= t - w) sum -= usableVolume(bars[first++].volume);
    if (bars[first].time <= t - (windowMin - 1) * MINUTE) sums.push(sum);
  }
  if (total <= 0 || sums.length < 4) return null;
  const last = sums[sums.length - 1];
  const sorted = Float64Array.from(sums).sort() as unknown as number[];
  if (last >= quantile(sorted, 0.75)) return 'growing';
  if (last <= quantile(sorted, 0.25)) return 'tapering';
  return 'flat';
}
