// The stored one-minute series of a symbol for the grid: 90 weekdays of the current contract
// and, before its roll, the contracts that were front, spliced at the roll days.

import type { Bar } from '../../zevirov/types';
import { dayNumberOfKey, shiftDayKey, weekdayOfDayNumber } from '../../zevirov/clock';
import { openHistoryCache, type HistoryCache } from '../history/historyCache';
import { rollSchedule, tradingDayOf, tradingDayStart } from '../rolls';
import { liveFrontContract, normalizeSymbol } from '../symbols';

export type Shelf = 'ib' | 'tick';

export interface StoredSeries {
  older: Bar[];
  front: Bar[];
  reignFromMs: number | null;
  storeOn: boolean;
  shelf: Shelf;
}

export const GRID_WINDOW_WEEKDAYS = 90;
export const GRID_TICK_TF = 'grid-tick-1m';
const TICK_TF = 'tick-1m';
const IB_TF = '1m';

export interface GridEnv {
  cache: () => Promise<HistoryCache | null>;
  now: () => number;
}

export const REAL_ENV: GridEnv = { cache: openHistoryCache, now: () => Date.now() };

const isWeekdayKey = (day: string): boolean => {
  const w = weekdayOfDayNumber(dayNumberOfKey(day));
  return w !== 0 && w !== 6;
};

/** The first trading day of the window: the 90th weekday back from today, today counting when a weekday. */
export function windowFirstDay(today: string, weekdays = GRID_WINDOW_WEEKDAYS): string {
  let day = today;
  let counted = isWeekdayKey(day) ? 1 : 0;
  while (counted < weekdays) {
    day = shiftDayKey(day, -1);
    if (isWeekdayKey(day)) counted++;
  }
  return day;
}

/** The symbol's root and its current contract key "ROOT:YYYYMM", or none. */
export function contractKeyOf(
  symbol: string,
  nowMs: number,
): { root: string; key: string; month: string } | null {
  const root = normalizeSymbol(symbol);
  const front = liveFrontContract(root, nowMs);
  if (!front) return null;
  return { root, key: front.storeKey, month: front.storeKey.slice(front.storeKey.indexOf(':') + 1) };
}

const emptySeries = (shelf: Shelf): StoredSeries => ({
  older: [],
  front: [],
  reignFromMs: null,
  storeOn: false,
  shelf,
});

async function readShelf(
  cache: HistoryCache,
  key: string,
  shelf: Shelf,
  fromMs: number,
  toMs: number,
): Promise<Bar[]> {
  if (shelf === 'ib') return cache.getBars(key, IB_TF, fromMs, toMs);
  const [live, filled] = await Promise.all([
    cache.getBars(key, TICK_TF, fromMs, toMs),
    cache.getBars(key, GRID_TICK_TF, fromMs, toMs),
  ]);
  if (filled.length === 0) return live;
  if (live.length === 0) return filled;
  const byTime = new Map<number, Bar>();
  for (const b of filled) byTime.set(b.time, b);
  for (const b of live) byTime.set(b.time, b);
  return [...byTime.values()].sort((a, b) => a.time - b.time);
}

async function readOne(
  cache: HistoryCache,
  root: string,
  key: string,
  month: string,
  shelf: Shelf,
  nowMs: number,
): Promise<StoredSeries> {
  try {
    const today = tradingDayOf(nowMs);
    const first = windowFirstDay(today);
    const windowFromMs = tradingDayStart(first);
    const plain = async (): Promise<StoredSeries> => ({
      older: [],
      front: await readShelf(cache, key, shelf, windowFromMs, nowMs),
      reignFromMs: null,
      storeOn: true,
      shelf,
    });
    let segments;
    try {
      segments = rollSchedule(root, first, today).segments;
    } catch {
      return await plain();
    }
    const at = segments.findIndex((s) => s.contract === month);
    if (at <= 0) return await plain();
    // Each earlier contract is read over its own segment's days only, so laying the reads end to
    // end in schedule order is the splice; the current contract is read from its reign, and
    // before it only when the earlier contracts hold nothing.
    const reignFromMs = tradingDayStart(segments[at].fromDay);
    const [front, ...earlier] = await Promise.all([
      readShelf(cache, key, shelf, reignFromMs, nowMs),
      ...segments.slice(0, at).map((seg) => {
        const from = tradingDayStart(seg.fromDay);
        const to = tradingDayStart(shiftDayKey(seg.toDay, 1)) - 1;
        return readShelf(cache, `${root}:${seg.contract}`, shelf, from, to);
      }),
    ]);
    const older: Bar[] = [];
    for (const own of earlier) for (let i = 0; i < own.length; i++) older.push(own[i]);
    if (older.length === 0) {
      const before = await readShelf(cache, key, shelf, windowFromMs, reignFromMs - 1);
      for (let i = 0; i < front.length; i++) before.push(front[i]);
      return { older: [], front: before, reignFromMs: null, storeOn: true, shelf };
    }
    return { older, front, reignFromMs, storeOn: true, shelf };
  } catch {
    return emptySeries(shelf);
  }
}

const tradingDaysIn = (s: StoredSeries): number => {
  const days = new Set<string>();
  let last = '';
  for (const list of [s.older, s.front])
    for (const b of list) {
      const d = tradingDayOf(b.time);
      if (d !== last) days.add((last = d));
    }
  return days.size;
};

/** The symbol's stored series from one shelf, or from the shelf that covers more days. */
export async function readStoredSeries(
  symbol: string,
  shelf?: Shelf | null,
  env: GridEnv = REAL_ENV,
): Promise<StoredSeries> {
  const nowMs = env.now();
  const contract = contractKeyOf(symbol, nowMs);
  if (!contract) return emptySeries(shelf ?? 'ib');
  let cache: HistoryCache | null;
  try {
    cache = await env.cache();
  } catch {
    cache = null;
  }
  if (!cache) return emptySeries(shelf ?? 'ib');
  const { root, key, month } = contract;
  if (shelf) return readOne(cache, root, key, month, shelf, nowMs);
  const [ib, tick] = await Promise.all([
    readOne(cache, root, key, month, 'ib', nowMs),
    readOne(cache, root, key, month, 'tick', nowMs),
  ]);
  if (ib.storeOn && tick.storeOn) return tradingDaysIn(tick) > tradingDaysIn(ib) ? tick : ib;
  if (ib.storeOn) return ib;
  if (tick.storeOn) return tick;
  return ib;
}
