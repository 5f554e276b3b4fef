// Session levels of the newest trading session: prior day, overnight, open and initial balance.

import { sessionWindowFilter } from '../../zevirov/clock';
import type { Bar } from '../types';

export interface SessionLevelEntry {
  key: string;
  label: string;
  color: string;
  default: boolean;
}

export const SessionLevel: readonly SessionLevelEntry[] = Object.freeze([
  { key: 'pdh', label: 'PDH', color: '#3a86ff', default: true },
  { key: 'pdl', label: 'PDL', color: '#3a86ff', default: true },
  { key: 'pdc', label: 'PDC', color: '#8a8a8a', default: true },
  { key: 'onh', label: 'ONH', color: '#00d0d0', default: false },
  { key: 'onl', label: 'ONL', color: '#00d0d0', default: false },
  { key: 'open', label: 'OPEN', color: '#e8b04b', default: true },
  { key: 'ibh', label: 'IBH', color: '#c77dff', default: false },
  { key: 'ibl', label: 'IBL', color: '#c77dff', default: false },
]);

export const DEFAULT_LEVEL_KEYS: readonly string[] = Object.freeze(
  SessionLevel.filter((l) => l.default).map((l) => l.key),
);

export interface ComputedLevel {
  key: string;
  label: string;
  price: number;
  color: string;
}

/** A trading session as the chart's host holds it: its bars and its overnight bars. */
export interface LevelSession {
  bars: readonly Bar[];
  overnight?: readonly Bar[];
}

/** Start and end minute of the New York day; the window may wrap midnight. */
export interface LevelWindow {
  start: number;
  end: number;
}

const ZONE = 'America/New_York';
const IB_MS = 60 * 60_000;

export function normalizeLevelKeys(value: unknown): string[] {
  if (!Array.isArray(value)) return DEFAULT_LEVEL_KEYS.slice();
  const found = new Set(value);
  return SessionLevel.filter((l) => found.has(l.key)).map((l) => l.key);
}

function extremes(bars: readonly Bar[]): { hi: number; lo: number } {
  let hi = -Infinity;
  let lo = Infinity;
  for (const b of bars) {
    if (b.high > hi) hi = b.high;
    if (b.low < lo) lo = b.low;
  }
  return { hi, lo };
}

export function computeSessionLevels(
  sessions: readonly LevelSession[],
  window: LevelWindow | null | undefined,
  keys: readonly string[],
): ComputedLevel[] {
  if (!sessions.length) return [];
  const inside = window ? sessionWindowFilter(window.start, window.end, ZONE) : null;
  const barsOf = (s: LevelSession) => (inside ? s.bars.filter((b) => inside(b.time)) : s.bars);
  const prices = new Map<string, number>();
  if (sessions.length >= 2) {
    const prior = barsOf(sessions[sessions.length - 2]);
    if (prior.length) {
      const { hi, lo } = extremes(prior);
      prices.set('pdh', hi);
      prices.set('pdl', lo);
      prices.set('pdc', prior[prior.length - 1].close);
    }
  }
  const last = sessions[sessions.length - 1];
  if (last.overnight?.length) {
    const { hi, lo } = extremes(last.overnight);
    prices.set('onh', hi);
    prices.set('onl', lo);
  }
  const bars = barsOf(last);
  if (bars.length) {
    prices.set('open', bars[0].open);
    // The first hour by the clock, not by minute of day: a session that opens in the evening
    // runs past midnight, where the minute of day starts again from 0.
    const end = bars[0].time + IB_MS;
    const { hi, lo } = extremes(bars.filter((b) => b.time < end));
    prices.set('ibh', hi);
    prices.set('ibl', lo);
  }
  const want = new Set(keys);
  const out: ComputedLevel[] = [];
  for (const l of SessionLevel) {
    const price = prices.get(l.key);
    if (want.has(l.key) && price !== undefined && Number.isFinite(price))
      out.push({ key: l.key, label: l.label, price, color: l.color });
  }
  return out;
}
