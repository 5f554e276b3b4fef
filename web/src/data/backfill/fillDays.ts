// Databento's historical API for the tick fill (range, price and download of whole days), and
// the day loop that stores each downloaded day and marks it complete.

import type { Bar } from '../../zevirov/types';
import { databentoFetch } from '../../native/databento';
import { databentoStatusText } from '../databentoStatus';
import type { DaySummary, VapRow } from '../history/historyCache';
import { daySummariesOf } from '../history/summaries';
import { databentoSymbol } from '../symbols';
import type { Trade } from '../ticks/accumulator';
import { DATASET, type DayRequest } from './plan';
import { parseOhlcvCsv, parseTradesCsv, tradesToVapRows } from './parsers';

export const TICK_TF = 'tick-1m';
export type Params = [string, string][];

/** One historical API call through the shell; an HTTP status outside 2xx fails with its text. */
export async function databentoCall(
  method: string,
  path: string,
  params: Params,
  key: string,
): Promise<string> {
  const res = await databentoFetch({ method, path, params, key });
  if (!(res.status >= 200 && res.status <= 299)) throw new Error(databentoStatusText(res.status, res.body));
  return res.body;
}

const iso = (ms: number): string => new Date(ms).toISOString();

export function costParams(r: Pick<DayRequest, 'symbol' | 'startMs' | 'endMs'>, schema: string): Params {
  return [
    ['dataset', DATASET],
    ['symbols', databentoSymbol(r.symbol, r.startMs)],
    ['stype_in', 'raw_symbol'],
    ['schema', schema],
    ['start', iso(r.startMs)],
    ['end', iso(r.endMs)],
  ];
}

export function rangeParams(r: Pick<DayRequest, 'symbol' | 'startMs' | 'endMs'>, schema: string): Params {
  return [...costParams(r, schema), ['encoding', 'csv'], ['pretty_px', 'true'], ['pretty_ts', 'false']];
}

/** The price Databento's "metadata.get_cost" answered, in dollars. */
export function readCost(text: string): number {
  const t = text.trim();
  const n = t === '' ? NaN : Number(t);
  if (!Number.isFinite(n) || n < 0) throw new Error(`Databento's price check answered "${t.slice(0, 60)}"`);
  return n;
}

export type Pricer = (
  run: Pick<DayRequest, 'symbol' | 'startMs' | 'endMs'>,
  schema: string,
) => Promise<number>;

/** The dollars of all requests: contiguous ones of a symbol priced as one run, trades and bars each. */
export async function priceRequests(requests: readonly DayRequest[], pricer: Pricer): Promise<number> {
  const sorted = [...requests].sort((a, b) => a.startMs - b.startMs);
  const runs: { symbol: string; startMs: number; endMs: number }[] = [];
  for (const r of sorted) {
    const last = runs[runs.length - 1];
    if (last && last.symbol === r.symbol && last.endMs === r.startMs) last.endMs = r.endMs;
    else runs.push({ symbol: r.symbol, startMs: r.startMs, endMs: r.endMs });
  }
  let usd = 0;
  for (const run of runs) {
    usd += await pricer(run, 'trades');
    usd += await pricer(run, 'ohlcv-1m');
  }
  return usd;
}

// ---- The day loop ----------------------------------------------------------------------

export interface FillStore {
  upsertBars(contract: string, tf: string, bars: readonly Bar[]): Promise<void>;
  upsertVap(contract: string, rows: readonly VapRow[]): Promise<void>;
  upsertDaySummaries(summaries: readonly DaySummary[]): Promise<void>;
}

export interface FillProgress {
  done: number;
  total: number;
  request: DayRequest;
}

export interface FillOptions {
  fetchRange?: (request: DayRequest, schema: string) => Promise<string>;
  fetchTrades?: (request: DayRequest) => Promise<Trade[]>;
  fetchBars?: (request: DayRequest) => Promise<Bar[]>;
  store: FillStore;
  tickSize: number;
  onProgress?: (p: FillProgress) => void;
  shouldStop?: () => boolean;
}

export interface FillResult {
  daysFilled: number;
  daysEmpty: number;
  stopped: boolean;
}

const emptySummary = (r: DayRequest): DaySummary => ({
  contract: r.storeKey,
  tf: TICK_TF,
  day: r.day,
  barCount: 0,
  volume: 0,
  firstT: r.startMs,
  lastT: r.startMs,
  complete: true,
});

const errorText = (e: unknown): string => (e instanceof Error ? e.message : String(e));

/** Downloads and stores the days one after another; the first failure ends it with "<day> <symbol>: …". */
export async function fillDays(requests: readonly DayRequest[], o: FillOptions): Promise<FillResult> {
  const result: FillResult = { daysFilled: 0, daysEmpty: 0, stopped: false };
  const range = o.fetchRange;
  const trades =
    o.fetchTrades ??
    (async (r: DayRequest) => {
      if (!range) throw new Error('No way to download trades.');
      return parseTradesCsv(await range(r, 'trades'));
    });
  const bars =
    o.fetchBars ??
    (async (r: DayRequest) => {
      if (!range) throw new Error('No way to download bars.');
      return parseOhlcvCsv(await range(r, 'ohlcv-1m'));
    });
  for (const r of requests) {
    if (o.shouldStop?.()) {
      result.stopped = true;
      break;
    }
    try {
      const t = await trades(r);
      const b = await bars(r);
      if (t.length === 0 && b.length === 0) {
        if (!r.partial) await o.store.upsertDaySummaries([emptySummary(r)]);
        result.daysEmpty++;
      } else {
        await o.store.upsertVap(r.storeKey, tradesToVapRows(t, o.tickSize));
        await o.store.upsertBars(r.storeKey, TICK_TF, b);
        if (!r.partial) {
          const summaries = daySummariesOf(r.storeKey, TICK_TF, b).map((s) => ({ ...s, complete: true }));
          if (!summaries.some((s) => s.day === r.day)) summaries.push(emptySummary(r));
          await o.store.upsertDaySummaries(summaries);
        }
        result.daysFilled++;
      }
    } catch (e) {
      throw new Error(`${r.day} ${r.symbol}: ${errorText(e)}`, { cause: e });
    }
    o.onProgress?.({ done: result.daysFilled + result.daysEmpty, total: requests.length, request: r });
  }
  return result;
}

export function timeLeftText(ms: number | null | undefined): string | null {
  if (ms == null) return null;
  const minutes = Math.round(ms / 60_000);
  return minutes < 1 ? 'under a minute left' : `about ${minutes} min left`;
}

export function historyLine(
  root: string,
  done: number,
  total: number,
  leftMs: number | null | undefined,
): string {
  const left = timeLeftText(leftMs);
  return `${root} history: ${done} of ${total} days${left ? `, ${left}` : ''}`;
}

export interface AbsorbingOptions extends FillOptions {
  onLine?: (line: string, progress: FillProgress, leftMs: number | null) => void;
  root?: string;
  absorb: () => Promise<unknown>;
  every?: number;
  nowMs?: () => number;
}

/** The day loop with a time-left estimate that pulls the new days into the chart every few days. */
export async function fillDaysAbsorbing(
  requests: readonly DayRequest[],
  o: AbsorbingOptions,
): Promise<FillResult & { absorbs: number }> {
  const every = o.every ?? 5;
  const now = o.nowMs ?? Date.now;
  const started = now();
  let absorbedAt = 0;
  let absorbs = 0;
  let queue: Promise<unknown> = Promise.resolve();
  const absorbAt = (done: number) => {
    absorbedAt = done;
    absorbs++;
    queue = queue.then(o.absorb).catch(() => undefined);
  };
  const result = await fillDays(requests, {
    ...o,
    onProgress: (p) => {
      const remaining = p.total - p.done;
      const leftMs =
        p.done <= 0 ? null : remaining === 0 ? 0 : Math.round(((now() - started) / p.done) * remaining);
      o.onProgress?.(p);
      o.onLine?.(historyLine(o.root ?? p.request.storeKey.split(':')[0], p.done, p.total, leftMs), p, leftMs);
      if (p.done > 0 && (p.done % every === 0 || p.done === p.total) && absorbedAt !== p.done)
        absorbAt(p.done);
    },
  }).catch(async (e) => {
    await queue;
    throw e;
  });
  const done = result.daysFilled + result.daysEmpty;
  if (done !== absorbedAt) absorbAt(done);
  await queue;
  return { ...result, absorbs };
}
