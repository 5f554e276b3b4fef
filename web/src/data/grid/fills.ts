// The one-time history fill of a grid entry: the missing days of the 90-weekday window from
// Databento (priced first, downloaded only when free) or from Rithmic, written to the cache.

import type { Bar } from '../../zevirov/types';
import { databentoFetch } from '../../native/databento';
import { rthLoadTimeBars } from '../../native/rithmic';
import { catalogRow } from '../catalog';
import { databentoStatusText } from '../databentoStatus';
import { readDatabentoKey } from '../databentoKey';
import type { DaySummary, HistoryCache } from '../history/historyCache';
import {
  availableEndOf,
  capAtAvailable,
  DATASET,
  planTickDays,
  todayRequest,
  type DayRequest,
} from '../backfill/plan';
import { costParams, rangeParams, readCost, type Params } from '../backfill/fillDays';
import { parseOhlcvCsv } from '../backfill/parsers';
import { contractKeyOf, GRID_TICK_TF, GRID_WINDOW_WEEKDAYS, REAL_ENV, type GridEnv } from './stored';
import type { HistoryFillAnswer } from './hub';
import type { KnownGenerations } from './generations';

const MINUTE_MS = 60_000;
const EDGE_TTL_MS = 60_000;
const MAX_DATABENTO_JOBS = 3;
export const NO_KEY_NOTE = 'no Databento key saved';
export const SESSION_CHANGED = 'the Rithmic session changed, not kept';

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));
const days = (n: number) => `${n} ${n === 1 ? 'day' : 'days'}`;

// ---- The shared Databento entry ----------------------------------------------------------------

export type DatabentoGet = (method: 'GET' | 'POST', path: string, params: Params) => Promise<string>;

export interface DatabentoJobContext {
  get: DatabentoGet;
  store: HistoryCache;
  /** The dataset's available end (ms), or none. */
  edge: () => Promise<number | null>;
  /** The raw answer of "metadata.get_dataset_range", or none. */
  range: () => Promise<string | null>;
}

export type DatabentoJobResult<T> = { ok: true; value: T | null } | { ok: false; note: string };

export interface DatabentoDeps extends GridEnv {
  readKey: () => Promise<string>;
  fetch: typeof databentoFetch;
}

export const REAL_DATABENTO: DatabentoDeps = {
  ...REAL_ENV,
  readKey: () => readDatabentoKey(),
  fetch: databentoFetch,
};

class JobQueue {
  private running = 0;
  private waiting: (() => void)[] = [];
  constructor(private readonly max: number) {}
  async run<T>(job: () => Promise<T>): Promise<T> {
    if (this.running >= this.max) await new Promise<void>((r) => this.waiting.push(r));
    this.running++;
    try {
      return await job();
    } finally {
      this.running--;
      this.waiting.shift()?.();
    }
  }
}

const databentoJobs = new JobQueue(MAX_DATABENTO_JOBS);
let rangeCache: { at: number; text: string | null; pending: Promise<string | null> | null } = {
  at: -Infinity,
  text: null,
  pending: null,
};

/** Tests: forget the cached dataset range. */
export function resetDatabentoRange(): void {
  rangeCache = { at: -Infinity, text: null, pending: null };
}

/** Runs Databento work with the cache and the key; at most three at once. */
export function runDatabentoJob<T>(
  job: (ctx: DatabentoJobContext) => Promise<T>,
  deps: DatabentoDeps = REAL_DATABENTO,
): Promise<DatabentoJobResult<T>> {
  return databentoJobs.run(async () => {
    try {
      const store = await deps.cache().catch(() => null);
      if (!store) return { ok: true, value: null };
      const key = ((await deps.readKey()) ?? '').trim();
      if (!key) return { ok: false, note: NO_KEY_NOTE };
      const get: DatabentoGet = async (method, path, params) => {
        const res = await deps.fetch({ method, path, params, key });
        if (!(res.status >= 200 && res.status <= 299))
          throw new Error(databentoStatusText(res.status, res.body));
        return res.body;
      };
      const range = (): Promise<string | null> => {
        const now = deps.now();
        if (rangeCache.pending) return rangeCache.pending;
        if (now - rangeCache.at < EDGE_TTL_MS) return Promise.resolve(rangeCache.text);
        const pending = get('GET', 'metadata.get_dataset_range', [['dataset', DATASET]]).then(
          (text) => {
            rangeCache = { at: deps.now(), text, pending: null };
            return text;
          },
          () => {
            rangeCache = { ...rangeCache, pending: null };
            return null;
          },
        );
        rangeCache = { ...rangeCache, pending };
        return pending;
      };
      const edge = async () => {
        const text = await range();
        return text === null ? null : availableEndOf(text);
      };
      return { ok: true, value: await job({ get, store, edge, range }) };
    } catch (e) {
      return { ok: false, note: errorText(e) };
    }
  });
}

// ---- Planning ----------------------------------------------------------------------------------

export interface Run {
  symbol: string;
  storeKey: string;
  startMs: number;
  endMs: number;
  days: DayRequest[];
}

/** Adjacent windows of one store key as runs, in the order given (newest first). */
export function runsOf(windows: readonly DayRequest[]): Run[] {
  const runs: Run[] = [];
  for (const w of windows) {
    const last = runs[runs.length - 1];
    if (last && last.storeKey === w.storeKey && (w.endMs === last.startMs || w.startMs === last.endMs)) {
      last.startMs = Math.min(last.startMs, w.startMs);
      last.endMs = Math.max(last.endMs, w.endMs);
      last.days.push(w);
    } else {
      runs.push({ symbol: w.symbol, storeKey: w.storeKey, startMs: w.startMs, endMs: w.endMs, days: [w] });
    }
  }
  return runs;
}

async function completeDays(store: HistoryCache, keys: readonly string[]): Promise<Set<string>> {
  const out = new Set<string>();
  for (const key of keys)
    for (const tf of ['tick-1m', GRID_TICK_TF])
      for (const s of await store.getDaySummaries(key, tf)) if (s.complete) out.add(s.day);
  return out;
}

/** The windows a fill asks for: the missing weekdays before today, cut at the end, today first. */
async function planWindows(
  root: string,
  nowMs: number,
  store: HistoryCache,
  endMs: number | null,
): Promise<DayRequest[]> {
  const all = planTickDays({ root, targetDays: GRID_WINDOW_WEEKDAYS - 1, nowMs });
  const done = await completeDays(store, [...new Set(all.map((w) => w.storeKey))]);
  const planned = capAtAvailable(
    all.filter((w) => !done.has(w.day)),
    endMs,
  );
  if (endMs !== null) {
    const today = todayRequest({ root, nowMs, availableEndMs: endMs });
    if (today) planned.unshift(today);
  }
  return planned;
}

function daySummaryOf(w: DayRequest, bars: readonly Bar[], tf: string): DaySummary {
  let volume = 0;
  let first = Infinity;
  let last = -Infinity;
  for (const b of bars) {
    volume += b.volume;
    if (b.time < first) first = b.time;
    if (b.time > last) last = b.time;
  }
  return {
    contract: w.storeKey,
    tf,
    day: w.day,
    barCount: bars.length,
    volume,
    firstT: bars.length ? first : w.startMs,
    lastT: bars.length ? last : w.startMs,
    complete: true,
  };
}

/** The bars of one run split by its windows, inside them. */
function byWindow(run: Run, bars: readonly Bar[]): Map<DayRequest, Bar[]> {
  const out = new Map<DayRequest, Bar[]>();
  for (const w of run.days) out.set(w, []);
  for (const b of bars)
    for (const w of run.days)
      if (b.time >= w.startMs && b.time < w.endMs) {
        out.get(w)!.push(b);
        break;
      }
  return out;
}

// ---- Databento ---------------------------------------------------------------------------------

/** Fills the symbol's missing days from Databento; answers `reread` when days were written. */
export async function databentoFill(
  symbol: string,
  note: (text: string) => void,
  deps: DatabentoDeps = REAL_DATABENTO,
): Promise<HistoryFillAnswer> {
  const nowMs = deps.now();
  const contract = contractKeyOf(symbol, nowMs);
  if (!contract) return { bars: [] };
  const result = await runDatabentoJob(async ({ get, store, edge }) => {
    const endMs = await edge();
    const windows = await planWindows(contract.root, nowMs, store, endMs);
    if (windows.length === 0) return { bars: [] } as HistoryFillAnswer;
    const runs = runsOf(windows);
    let cost = 0;
    for (const r of runs) cost += readCost(await get('GET', 'metadata.get_cost', costParams(r, 'ohlcv-1m')));
    if (cost > 0)
      return { bars: [], error: `${days(windows.length)} would cost $${cost.toFixed(2)}, not downloaded` };
    note(`loading ${days(windows.length)}`);
    let wrote = false;
    for (const r of runs) {
      const bars = parseOhlcvCsv(await get('POST', 'timeseries.get_range', rangeParams(r, 'ohlcv-1m')));
      const parts = byWindow(r, bars);
      const writes = r.days.map((w) => ({
        contract: r.storeKey,
        tf: GRID_TICK_TF,
        bars: parts.get(w)!,
        ...(w.partial ? {} : { summary: daySummaryOf(w, parts.get(w)!, GRID_TICK_TF) }),
      }));
      await store.writeDays(writes.filter((d) => d.bars.length > 0 || d.summary));
      if (writes.some((d) => d.bars.length > 0 || d.summary)) wrote = true;
    }
    return { bars: [], reread: wrote } as HistoryFillAnswer;
  }, deps);
  if (!result.ok) return { bars: [], error: result.note };
  return result.value ?? { bars: [] };
}

// ---- Rithmic -----------------------------------------------------------------------------------

export interface RithmicDeps extends GridEnv {
  known: KnownGenerations;
  loadBars: (symbol: string, exchange: string, startMs: number, endMs: number) => Promise<Bar[]>;
  sleepUntil: (ms: number) => Promise<void>;
}

let rithmicQueue: Promise<unknown> = Promise.resolve();

function oneAtATime<T>(job: () => Promise<T>): Promise<T> {
  const run = rithmicQueue.then(job, job);
  rithmicQueue = run.catch(() => undefined);
  return run;
}

export const realRithmicLoad = async (symbol: string, exchange: string, startMs: number, endMs: number) =>
  (await rthLoadTimeBars(symbol, exchange, startMs, endMs)).map(
    ({ time, open, high, low, close, volume }) => ({
      time,
      open,
      high,
      low,
      close,
      volume,
    }),
  );

export const sleepUntilWall = (env: GridEnv) => (ms: number) =>
  new Promise<void>((r) => setTimeout(r, Math.max(0, ms - env.now())));

interface Chunk {
  startMs: number;
  endMs: number;
  days: DayRequest[];
  storeKey: string;
  symbol: string;
}

function chunksOf(runs: readonly Run[]): Chunk[] {
  const out: Chunk[] = [];
  for (const r of runs) {
    const newestFirst = [...r.days].sort((a, b) => b.startMs - a.startMs);
    for (let i = 0; i < newestFirst.length; i += 5) {
      const group = newestFirst.slice(i, i + 5).sort((a, b) => a.startMs - b.startMs);
      out.push({
        startMs: group[0].startMs,
        endMs: group[group.length - 1].endMs,
        days: group,
        storeKey: r.storeKey,
        symbol: r.symbol,
      });
    }
  }
  return out;
}

const inside = (w: DayRequest, all: readonly DayRequest[]) =>
  all.some(
    (o) =>
      o !== w && o.startMs <= w.startMs && o.endMs >= w.endMs && o.endMs - o.startMs > w.endMs - w.startMs,
  );

/** Fills the symbol's missing days from Rithmic's minute bars, one fill at a time. */
export async function rithmicFill(
  symbol: string,
  note: (text: string) => void,
  generation: number | undefined,
  deps: RithmicDeps,
): Promise<HistoryFillAnswer> {
  const nowMs = deps.now();
  const contract = contractKeyOf(symbol, nowMs);
  const exchange = contract && catalogRow(contract.root)?.exchange;
  if (!contract || !exchange) return { bars: [] };
  const askMs = nowMs - (nowMs % MINUTE_MS) + MINUTE_MS + 5000;
  try {
    const store = await deps.cache().catch(() => null);
    await deps.known.refresh();
    const disk = !!store && deps.known.has(generation);
    let windows: DayRequest[];
    if (disk) {
      const planned = await planWindows(contract.root, nowMs, store!, askMs);
      windows = planned.filter((w) => !inside(w, planned));
    } else {
      const today = todayRequest({ root: contract.root, nowMs, availableEndMs: askMs });
      windows = today ? [today] : [];
    }
    const chunks = chunksOf(runsOf(windows));
    if (chunks.length === 0) return { bars: [] };
    let left = chunks.reduce((n, c) => n + c.days.length, 0);
    note(`loading ${days(left)}`);
    await deps.sleepUntil(askMs);
    return await oneAtATime(async () => {
      const still = async () => {
        await deps.known.refresh();
        if (!deps.known.has(generation)) throw new Error(SESSION_CHANGED);
      };
      const collected: Bar[] = [];
      let pulled = false;
      for (const c of chunks) {
        if (disk) await still();
        const raw = await deps.loadBars(c.symbol, exchange, c.startMs, c.endMs);
        const bars = raw
          .filter((b) => b.time >= c.startMs && b.time < c.endMs && b.time + MINUTE_MS <= askMs)
          .map(({ time, open, high, low, close, volume }) => ({ time, open, high, low, close, volume }));
        if (disk) {
          await still();
          const parts = byWindow({ ...c, days: c.days }, bars);
          const writes = c.days
            .map((w) => {
              const own = parts.get(w)!;
              return {
                contract: c.storeKey,
                tf: GRID_TICK_TF,
                bars: own,
                ...(!w.partial && own.length > 0 ? { summary: daySummaryOf(w, own, GRID_TICK_TF) } : {}),
              };
            })
            .filter((d) => d.bars.length > 0);
          if (writes.length) {
            await store!.writeDays(writes);
            pulled = true;
          }
        } else {
          for (const b of bars) collected.push(b);
        }
        left -= c.days.length;
        if (left > 0) note(`loading ${days(left)}`);
      }
      if (disk) return { bars: [], reread: pulled, throughMs: askMs };
      collected.sort((a, b) => a.time - b.time);
      return { bars: collected, throughMs: askMs };
    });
  } catch (e) {
    return { bars: [], error: errorText(e) };
  }
}
