// What the chart picker asks before a first chart: does the ticker need history, and what would
// Databento charge for it.
import type { HistoryCache } from '../data/history/historyCache';
import { BARS_TF } from '../data/ib/cache';
import { TICK_TF, type Params } from '../data/backfill/fillDays';
import { availableEndOf, capAtAvailable, DATASET, planTickDays } from '../data/backfill/plan';
import { priceOf } from '../data/connectFlows';
import { rollSchedule, tradingDayOf } from '../data/rolls';
import { resolveIbContract } from '../data/symbols';
import type { FeedId } from '../workstation/settings';

const DAY_MS = 86_400_000;

export const HISTORY_LENGTHS: readonly { label: string; days: number }[] = [
  { label: '1 week', days: 5 },
  { label: '1 month', days: 21 },
  { label: '3 months', days: 63 },
  { label: '6 months', days: 126 },
];
export const DEFAULT_HISTORY_DAYS = 21;
export const QUICK_TICKERS: readonly string[] = ['ES', 'NQ', 'YM', 'RTY', 'CL', 'GC'];

/** The custom day count: the integer part, 1 to 400; none when empty, not a number or below 1. */
export function customDays(text: string): number | null {
  const t = text.trim();
  if (t === '') return null;
  const n = Math.floor(Number(t));
  if (!Number.isFinite(n) || n < 1) return null;
  return Math.min(400, n);
}

/** True unless the cache already holds a complete day with bars for this ticker and feed. */
export async function needsHistory(
  store: HistoryCache | null,
  root: string,
  feed: FeedId,
  nowMs: number,
): Promise<boolean> {
  if (!store) return false;
  try {
    const keys: string[] = [];
    let tf = TICK_TF;
    if (feed === 'ib') {
      const c = resolveIbContract(root, nowMs);
      keys.push(`${c.symbol}:${c.contractMonth}`);
      tf = BARS_TF;
    } else {
      const { segments } = rollSchedule(root, tradingDayOf(nowMs - 600 * DAY_MS), tradingDayOf(nowMs));
      for (const s of segments) keys.push(`${root}:${s.contract}`);
    }
    for (const key of keys) {
      const days = await store.getDaySummaries(key, tf);
      if (days.some((d) => d.complete && d.barCount > 0)) return false;
    }
    return true;
  } catch {
    return true;
  }
}

export interface PriceDeps {
  key: string;
  call: (method: string, path: string, params: Params, key: string) => Promise<string>;
  nowMs?: number;
}

/** Databento's price of the newest `days` days of `root`, or the reason there is none. */
export async function priceHistory(
  root: string,
  days: number,
  db: PriceDeps,
): Promise<{ usd: number } | { err: string }> {
  if (!db.key) return { err: 'No Databento key on file.' };
  try {
    const now = db.nowMs ?? Date.now();
    const plan = planTickDays({ root, targetDays: days, nowMs: now });
    let end: number | null = null;
    try {
      end = availableEndOf(
        await db.call('GET', 'metadata.get_dataset_range', [['dataset', DATASET]], db.key),
      );
    } catch {
      end = null;
    }
    const requests = capAtAvailable(plan, end);
    if (requests.length === 0) return { err: 'The record has not caught up yet.' };
    return { usd: await priceOf(requests, db.key, db.call) };
  } catch (e) {
    return { err: e instanceof Error ? e.message : String(e) };
  }
}
