// Holes in the one-minute tape and the move into the close.
import type { Bar } from '../zevirov/types';

const MINUTE = 60_000;

export interface DataGap {
  fromTime: number;
  toTime: number;
  minutes: number;
  priceJump: number;
}

export function findDataGaps(bars: readonly Bar[], least = 3): DataGap[] {
  const out: DataGap[] = [];
  for (let i = 1; i < bars.length; i++) {
    const a = bars[i - 1];
    const b = bars[i];
    const missing = Math.round((b.time - a.time) / MINUTE) - 1;
    if (missing >= least)
      out.push({
        fromTime: a.time + MINUTE,
        toTime: b.time,
        minutes: missing,
        priceJump: Math.abs(b.close - a.close),
      });
  }
  return out;
}

export function gapsOverlap(gaps: readonly DataGap[], from: number, to: number): boolean {
  for (const g of gaps) if (g.fromTime < to && g.toTime > from) return true;
  return false;
}

export function missingMinutes(gaps: readonly DataGap[]): number {
  let n = 0;
  for (const g of gaps) n += g.minutes;
  return n;
}

export interface ClosingSpike {
  dir: 'up' | 'down';
  base: number;
  extreme: number;
  size: number;
  startAt: number;
  close: number;
  confirmed: boolean;
}

export function closingSpike(bars: readonly Bar[], o: { cutoffMs: number }): ClosingSpike | null {
  if (bars.length === 0 || findDataGaps(bars).length > 0) return null;
  let baseHigh = -Infinity;
  let baseLow = Infinity;
  let lateHigh = -Infinity;
  let lateLow = Infinity;
  let nBase = 0;
  let firstLate = -1;
  for (let i = 0; i < bars.length; i++) {
    const b = bars[i];
    if (b.time + MINUTE <= o.cutoffMs) {
      nBase++;
      baseHigh = Math.max(baseHigh, b.high);
      baseLow = Math.min(baseLow, b.low);
    } else {
      if (firstLate < 0) firstLate = i;
      lateHigh = Math.max(lateHigh, b.high);
      lateLow = Math.min(lateLow, b.low);
    }
  }
  if (nBase === 0 || firstLate < 0) return null;
  const overUp = lateHigh > baseHigh;
  const overDown = lateLow < baseLow;
  if (!overUp && !overDown) return null;
  const close = bars[bars.length - 1].close;
  let dir: 'up' | 'down';
  if (close > baseHigh) dir = 'up';
  else if (close < baseLow) dir = 'down';
  else if (overUp && overDown) dir = lateHigh - baseHigh >= baseLow - lateLow ? 'up' : 'down';
  else dir = overUp ? 'up' : 'down';
  const base = dir === 'up' ? baseHigh : baseLow;
  let startAt = NaN;
  for (let i = firstLate; i < bars.length; i++) {
    const b = bars[i];
    if (dir === 'up' ? b.high > base : b.low < base) {
      startAt = b.time + MINUTE;
      break;
    }
  }
  const extreme = dir === 'up' ? lateHigh : lateLow;
  return {
    dir,
    base,
    extreme,
    size: Math.abs(extreme - base),
    startAt,
    close,
    confirmed: dir === 'up' ? close > base : close < base,
  };
}
