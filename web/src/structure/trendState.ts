// The initial balance, trend and rotation state machine over a session's periods, the price
// where a trend would cease, and the fixed texts of each phase.
import type { Period } from '../zevirov/types';
import type { Dir } from './singles';
import type { MagnetRead } from './magnets';
import { gridOf, rowBottom, rowOf, rowTop, type Grid } from './rows';

export type Phase = 'ib' | 'trend' | 'rotational';

export interface StateOptions {
  ibHigh: number;
  ibLow: number;
  ibPeriods?: number;
  rowHeight: number;
  tickSize?: number;
}

export interface TrendState {
  phase: Phase;
  dir: Dir | null;
  iteration: number;
  range: { high: number; low: number } | null;
  attempt: { dir: Dir; extreme: number; by: string } | null;
  ceasedBy: string | null;
  ceasedDir: Dir | null;
  brokeOutBy: string | null;
  brokeOutDir: Dir | null;
}

type StatePeriod = Pick<Period, 'letter' | 'high' | 'low'> & { order?: Period['order'] };

/** Did the trend cease inside the period, after the minute that reached `trigger`? */
function ceasedInside(p: StatePeriod, prev: StatePeriod, dir: Dir, trigger: number, g: Grid): boolean {
  const o = p.order;
  if (!o) return false;
  const t = dir === 'up' ? o.ups : o.downs;
  for (let k = 0; k + 2 < t.length; k += 3) {
    const reached = dir === 'up' ? rowOf(t[k], g) >= trigger : rowOf(t[k], g) <= trigger;
    if (!reached) continue;
    return dir === 'up'
      ? rowOf(prev.low, g) - rowOf(t[k + 1], g) >= 2
      : rowOf(t[k + 1], g) - rowOf(prev.high, g) >= 2;
  }
  return false;
}

/** The minute of the first new extreme whose row reaches `trigger` (up: at or above it). */
function firstMinute(t: readonly number[] | undefined, up: boolean, trigger: number, g: Grid): number | null {
  if (!t) return null;
  for (let k = 0; k + 2 < t.length; k += 3) {
    const r = rowOf(t[k], g);
    if (up ? r >= trigger : r <= trigger) return t[k + 2];
  }
  return null;
}

export function trendRotationState(periods: readonly StatePeriod[], o: StateOptions): TrendState {
  const g = gridOf(o);
  const ibPeriods = o.ibPeriods ?? 2;
  const hasIb = Number.isFinite(o.ibHigh) && Number.isFinite(o.ibLow);
  const upTrig = hasIb ? rowOf(o.ibHigh, g) + 2 : NaN;
  const downTrig = hasIb ? rowOf(o.ibLow, g) - 2 : NaN;
  let phase: Phase = 'ib';
  let dir: Dir | null = null;
  let iteration = 0;
  let range: { high: number; low: number } | null = null;
  let attempt: TrendState['attempt'] = null;
  let ceased: { by: string; dir: Dir } | null = null;
  let brokeOut: { by: string; dir: Dir } | null = null;
  let high = -Infinity;
  let low = Infinity;
  const cease = (by: string, d: Dir) => {
    ceased = { by, dir: d };
    phase = 'rotational';
    dir = null;
    range = { high, low };
    attempt = null;
  };
  for (let i = 0; i < periods.length; i++) {
    const p = periods[i];
    const prev = i > 0 ? periods[i - 1] : null;
    ceased = null;
    brokeOut = null;
    high = Math.max(high, p.high);
    low = Math.min(low, p.low);
    if (phase === 'trend') {
      if (
        prev &&
        ((dir === 'up' && rowOf(prev.low, g) - rowOf(p.low, g) >= 2) ||
          (dir === 'down' && rowOf(p.high, g) - rowOf(prev.high, g) >= 2))
      ) {
        cease(p.letter, dir!);
      }
      continue;
    }
    if (phase === 'ib') {
      if (i < ibPeriods || !hasIb) continue;
      const up = rowOf(p.high, g) >= upTrig;
      const down = rowOf(p.low, g) <= downTrig;
      let d: Dir | null = up && !down ? 'up' : down && !up ? 'down' : null;
      if (up && down) {
        const mu = firstMinute(p.order?.ups, true, upTrig, g);
        const md = firstMinute(p.order?.downs, false, downTrig, g);
        if (mu !== null && md !== null && mu !== md) d = mu < md ? 'up' : 'down';
      }
      if (!d) continue;
      phase = 'trend';
      dir = d;
      iteration = 1;
      if (prev && ceasedInside(p, prev, d, d === 'up' ? upTrig : downTrig, g)) cease(p.letter, d);
      continue;
    }
    // Rotational.
    const r = range as unknown as { high: number; low: number };
    const a = attempt as TrendState['attempt'];
    if (a) {
      const brk = a.dir === 'up' ? rowOf(a.extreme, g) + 2 : rowOf(a.extreme, g) - 2;
      const out = a.dir === 'up' ? rowOf(p.high, g) >= brk : rowOf(p.low, g) <= brk;
      if (out) {
        phase = 'trend';
        dir = a.dir;
        iteration += 1;
        range = null;
        attempt = null;
        brokeOut = { by: p.letter, dir: a.dir };
        if (prev && ceasedInside(p, prev, a.dir, brk, g)) cease(p.letter, a.dir);
        continue;
      }
      const failed =
        prev &&
        (a.dir === 'up'
          ? rowOf(prev.low, g) - rowOf(p.low, g) >= 2
          : rowOf(p.high, g) - rowOf(prev.high, g) >= 2);
      if (!failed) continue;
      range = a.dir === 'up' ? { high: a.extreme, low: r.low } : { high: r.high, low: a.extreme };
      attempt = null;
    }
    const rr = range as unknown as { high: number; low: number };
    const above = p.high > rr.high;
    const below = p.low < rr.low;
    if (above && !below) attempt = { dir: 'up', extreme: p.high, by: p.letter };
    else if (below && !above) attempt = { dir: 'down', extreme: p.low, by: p.letter };
  }
  const c = ceased as { by: string; dir: Dir } | null;
  const b = brokeOut as { by: string; dir: Dir } | null;
  const rotational = (phase as Phase) === 'rotational';
  return {
    phase,
    dir,
    iteration,
    range: rotational ? range : null,
    attempt: rotational ? attempt : null,
    ceasedBy: c?.by ?? null,
    ceasedDir: c?.dir ?? null,
    brokeOutBy: b?.by ?? null,
    brokeOutDir: b?.dir ?? null,
  };
}

export interface Cessation {
  price: number;
  dir: Dir;
}

export function cessationLevel(periods: readonly StatePeriod[], o: StateOptions): Cessation | null {
  const s = trendRotationState(periods, o);
  if (s.phase !== 'trend' || !s.dir || periods.length < 2) return null;
  const g = gridOf(o);
  const p = periods[periods.length - 2];
  return s.dir === 'up'
    ? { price: rowTop(rowOf(p.low, g) - 2, g), dir: 'up' }
    : { price: rowBottom(rowOf(p.high, g) + 2, g), dir: 'down' };
}

export interface StateLabel {
  label: string;
  readLine: string;
  magnetLine: string;
}

export const dayStateLabels: Readonly<Record<Phase, StateLabel>> = {
  ib: {
    label: 'Inside the initial balance',
    readLine: 'Momentum framing only: rotation references wait for a trend and its cessation.',
    magnetLine: 'Inside the initial balance: momentum first, the magnet ladder waits.',
  },
  trend: {
    label: 'Trending',
    readLine: 'Momentum is in charge until cessation: magnets are the levels in play, not reversal points.',
    magnetLine: 'Trending: magnets are levels on the way, not reversal points, until cessation.',
  },
  rotational: {
    label: 'Rotational (post-cessation)',
    readLine: 'Rotation framing: POC targets and value-area edges are in play.',
    magnetLine: 'Post-cessation rotation: magnets and the POC are in play.',
  },
};

/** The sides of a magnet read (`findMagnets`) the rotation warnings look at. */
export type MagnetSides = Pick<MagnetRead, 'above' | 'below'>;

export interface SessionRecord {
  high: number;
  low: number;
  close: number;
  poorHigh: boolean;
  poorLow: boolean;
}

export function rotationWarnings(
  phase: Phase,
  magnets: MagnetSides | null | undefined,
  precision: number,
  session?: SessionRecord | null,
): string[] {
  if (phase !== 'rotational' || !magnets) return [];
  const out: string[] = [];
  const fin = (x: number | undefined) => x !== undefined && Number.isFinite(x);
  const hi = magnets.above.find((m) => m.kinds.includes('poorHigh'));
  if (hi) {
    const repaired =
      !!session &&
      fin(session.high) &&
      fin(session.close) &&
      hi.price >= session.high - 1e-9 &&
      !session.poorHigh &&
      session.close < session.high - 1e-9;
    if (!repaired)
      out.push(
        `Rotational under an unrepaired poor high at ${hi.price.toFixed(precision)}: a standing repair magnet above; a rotation short beneath it runs low odds.`,
      );
  }
  const lo = magnets.below.find((m) => m.kinds.includes('poorLow'));
  if (lo) {
    const repaired =
      !!session &&
      fin(session.low) &&
      fin(session.close) &&
      lo.price <= session.low + 1e-9 &&
      !session.poorLow &&
      session.close > session.low + 1e-9;
    if (!repaired)
      out.push(
        `Rotational over an unrepaired poor low at ${lo.price.toFixed(precision)}: a standing repair magnet below; a rotation long above it runs low odds.`,
      );
  }
  return out;
}
