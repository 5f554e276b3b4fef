// The opening reads: where the open sits against yesterday's range (chop zone, gap clock and
// the open text) and the traditional open types of the first two periods.
import type { Bar, Zevirov } from '../zevirov/types';
import type { Dir } from './singles';
import { EPS, isNum } from './rows';

const MINUTE = 60_000;

export interface ChopZone {
  high: number;
  low: number;
}
export type ChopZoneState = 'active' | 'outside' | 'expired';

export function chopZone(o: {
  open: number;
  prevHigh: number;
  prevLow: number;
  onHigh?: number;
  onLow?: number;
}): ChopZone | null {
  if (!isNum(o.open) || !isNum(o.prevHigh) || !isNum(o.prevLow)) return null;
  if (o.open < o.prevLow || o.open > o.prevHigh) return null;
  const high = isNum(o.onHigh) && o.onHigh > o.open ? Math.min(o.onHigh, o.prevHigh) : o.prevHigh;
  const low = isNum(o.onLow) && o.onLow < o.open ? Math.max(o.onLow, o.prevLow) : o.prevLow;
  return { high, low };
}

export function chopZoneState(zone: ChopZone, price: number, expired: boolean): ChopZoneState {
  if (expired) return 'expired';
  return !isNum(price) || (price >= zone.low && price <= zone.high) ? 'active' : 'outside';
}

/** The gap side of an open two ticks or more beyond yesterday's range (with decimal-tick slack). */
export function gapSide(open: number, prevHigh: number, prevLow: number, tick: number): Dir | null {
  const t = tick > 0 ? tick : 0.25;
  if (open >= prevHigh + 2 * t - EPS) return 'up';
  if (open <= prevLow - 2 * t + EPS) return 'down';
  return null;
}

export type GapPhase = 'go' | 'fill-and-go' | 'chop' | 'filling' | 'unfilled';

export interface GapClock {
  dir: Dir;
  gapPts: number;
  fillLevel: number;
  phase: GapPhase;
  insideMinutes: number;
  final: boolean;
  confirmedAt: number | null;
}

export interface GapClockOptions {
  open: number;
  prevHigh: number;
  prevLow: number;
  tick?: number;
  ibPeriods?: number;
  periodMinutes?: number;
  sessionOver?: boolean;
}

export function gapClock(bars: readonly Bar[], o: GapClockOptions): GapClock | null {
  if (bars.length === 0 || !isNum(o.open) || !isNum(o.prevHigh) || !isNum(o.prevLow)) return null;
  const dir = gapSide(o.open, o.prevHigh, o.prevLow, o.tick ?? 0.25);
  if (!dir) return null;
  const up = dir === 'up';
  const fillLevel = up ? o.prevHigh : o.prevLow;
  const ibEnd = bars[0].time + (o.ibPeriods ?? 2) * (o.periodMinutes ?? 30) * MINUTE;
  const over = !!o.sessionOver;
  let filled = false;
  let inside = 0;
  let phase: GapPhase | null = null;
  let confirmedAt: number | null = null;
  for (const b of bars) {
    if (!filled && b.time >= ibEnd) {
      phase = 'go';
      break;
    }
    if (!filled && (up ? b.low <= fillLevel : b.high >= fillLevel)) filled = true;
    if (!filled) continue;
    if (up ? b.low < fillLevel : b.high > fillLevel) inside += 1;
    if (inside >= 30) {
      phase = 'chop';
      break;
    }
    if (up ? b.high >= o.open : b.low <= o.open) {
      phase = 'fill-and-go';
      confirmedAt = b.time + MINUTE;
      break;
    }
  }
  const final = phase !== null || over;
  if (phase === null) phase = filled ? (over ? 'chop' : 'filling') : over ? 'go' : 'unfilled';
  return {
    dir,
    gapPts: up ? o.open - o.prevHigh : o.prevLow - o.open,
    fillLevel,
    phase,
    insideMinutes: Math.round(inside),
    final,
    confirmedAt,
  };
}

export function openDisplay(o: {
  gap: GapClock | null | undefined;
  open: number;
  prevHigh: number;
  prevLow: number;
  tick?: number;
  insideZone: boolean;
}): string {
  const g = o.gap;
  if (g) {
    switch (g.phase) {
      case 'go':
        return `Gap-and-go (${g.dir})`;
      case 'fill-and-go':
        return `Gap-fill-and-go (${g.dir})`;
      case 'chop':
        return 'Gap-and-chop';
      case 'filling':
        return `Gap ${g.dir}, filling`;
      default:
        return `Gap ${g.dir}, unfilled`;
    }
  }
  const side = gapSide(o.open, o.prevHigh, o.prevLow, o.tick ?? 0.25);
  if (side === 'up') return 'Gap up open';
  if (side === 'down') return 'Gap down open';
  return o.insideZone ? 'Inside open (chop zone)' : 'Opened at the prior range edge';
}

export type OpenType =
  | 'Open-Drive (up)'
  | 'Open-Drive (down)'
  | 'Open-Test-Drive (up)'
  | 'Open-Test-Drive (down)'
  | 'Open-Rejection-Reverse'
  | 'Open-Auction'
  | 'Open developing';

type OpenProfile = Pick<Zevirov, 'periods' | 'open'> & { config?: Partial<Zevirov['config']> };

export function classifyOpen(profile: OpenProfile, openLoc: number, closeLoc: number): OpenType {
  const tick = profile.config?.tickSize ?? 0.25;
  const ps = profile.periods;
  const open = profile.open;
  if (ps.length >= 2 && isNum(open)) {
    const [A, B] = ps;
    const hi = Math.max(A.high, B.high);
    const lo = Math.min(A.low, B.low);
    const span = Math.max(hi - lo, tick);
    const g = Math.max(0.03 * span, 2 * tick);
    const y = 3 * g;
    const up = hi - open;
    const down = open - lo;
    // Compared with slack: on a 0.01 tick, 32.02 + 2 ticks is 32.040000000000006 in floats.
    const ge = (a: number, b: number) => a >= b - EPS;
    const le = (a: number, b: number) => a <= b + EPS;
    if (ge(A.low, open - g) && ge(B.low, open + g) && ge(up, y)) return 'Open-Drive (up)';
    if (le(A.high, open + g) && le(B.high, open - g) && ge(down, y)) return 'Open-Drive (down)';
    if (le(A.low, open - g) && B.low >= A.low && le(down, 0.5 * span) && le(1.5 * down, up) && ge(up, y))
      return 'Open-Test-Drive (up)';
    if (ge(A.high, open + g) && B.high <= A.high && le(up, 0.5 * span) && le(1.5 * up, down) && ge(down, y))
      return 'Open-Test-Drive (down)';
    if (
      (ge(A.high - open, y) && ge(A.low, open - g) && le(B.low, open - g)) ||
      (ge(open - A.low, y) && le(A.high, open + g) && ge(B.high, open + g))
    )
      return 'Open-Rejection-Reverse';
    return 'Open-Auction';
  }
  if (ps.length === 1) return 'Open developing';
  const o = openLoc;
  const c = closeLoc;
  if (o <= 0.15 && c > 0.5) return 'Open-Drive (up)';
  if (o >= 0.85 && c < 0.5) return 'Open-Drive (down)';
  if (o <= 0.3 && c > o + 0.1) return 'Open-Test-Drive (up)';
  if (o >= 0.7 && c < o - 0.1) return 'Open-Test-Drive (down)';
  if ((o <= 0.2 || o >= 0.8) && Math.abs(c - o) < 0.15) return 'Open-Rejection-Reverse';
  return 'Open-Auction';
}
