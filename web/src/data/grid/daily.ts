// Daily bars per root for day, week and month cells: from Interactive Brokers by walking the
// dated contracts back three years and joining IB's continuous series in front of them with a
// back adjustment, or from Databento hourly bars rolled into days at 17:00 New York.

import type { Bar } from '../../zevirov/types';
import { shiftDayKey, tradingDayKey, utcDayKey } from '../../zevirov/clock';
import { catalogRow } from '../catalog';
import { DATASET } from '../backfill/plan';
import { parseOhlcvCsvBySymbol } from '../backfill/parsers';
import { readCost } from '../backfill/fillDays';
import type { DaySummary, HistoryCache } from '../history/historyCache';
import { daySummariesOf } from '../history/summaries';
import { ibEndpointInUse, requestIbContinuous, requestIbDaily, type HistoryAnswer } from '../ib/client';
import { feedStore } from '../feedStore';
import { rollSchedule, spliceRollBars, tradingDayOf, tradingDayStart, type RollSegment } from '../rolls';
import { databentoSymbol, datedCodeOf, normalizeSymbol } from '../symbols';
import { REAL_DATABENTO, runDatabentoJob, type DatabentoDeps } from './fills';
import { REAL_ENV, type GridEnv } from './stored';
import type { DailyState } from './status';
import type { TimeframeKind } from './timeframes';

const DAY_MS = 86_400_000;
const HOUR_MS = 3_600_000;
const RETRY_MS = 3000;
const DAILY_ROLL_MINUTE = 17 * 60;
export const IB_DAILY_TF = '1d';
export const IB_CONT_TF = 'cont-1d';
export const DB_DAILY_TF = 'grid-tick-1d';
export const floorKey = (root: string) => `grid-daily-floor:${root}`;
export const contDayKey = (root: string) => `grid-daily-cont-day:${root}`;
export const namingKey = (root: string) => `grid-db-daily-naming:${root}`;

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));
const noon = (day: string) => Date.parse(`${day}T12:00:00Z`);
/** 17:00 New York on the calendar day before `day`: where that day's daily bar begins. */
export const dailyBarStart = (day: string) => tradingDayStart(day) + HOUR_MS;

interface RootState {
  root: string;
  bars: Map<string, Map<number, Bar>>;
  finished: Set<string>;
  spliced: Bar[];
  cont: Bar[];
  joinTime: number | null;
  joined: Bar[];
  diskRead: boolean;
  /** Walked (IB) or fetched (Databento) in this page. */
  done: boolean;
  running: boolean;
  quiet: boolean;
  failed: boolean;
  contFresh: boolean;
  noneStored: boolean;
  note: string | null;
  listeners: Set<() => void>;
}

const newRoot = (root: string): RootState => ({
  root,
  bars: new Map(),
  finished: new Set(),
  spliced: [],
  cont: [],
  joinTime: null,
  joined: [],
  diskRead: false,
  done: false,
  running: false,
  quiet: false,
  failed: false,
  contFresh: false,
  noneStored: false,
  note: null,
  listeners: new Set(),
});

function scheduleOf(root: string, nowMs: number): RollSegment[] {
  const today = tradingDayOf(nowMs);
  try {
    return rollSchedule(root, tradingDayOf(nowMs - 3 * 365 * DAY_MS), today).segments;
  } catch {
    return [];
  }
}

const barsIn = (bars: Iterable<Bar>, s: RollSegment) =>
  [...bars].filter((b) => {
    const d = utcDayKey(b.time);
    return d >= s.fromDay && d <= s.toDay;
  });

/** The continuous series back-adjusted by ratio in front of the dated contracts, and its join time. */
export function joinContinuous(
  spliced: readonly Bar[],
  cont: readonly Bar[],
): { bars: Bar[]; joinTime: number | null } {
  if (spliced.length === 0 || cont.length === 0) return { bars: [...spliced], joinTime: null };
  const contByDay = new Map(cont.map((b) => [utcDayKey(b.time), b] as const));
  // The factor is spliced close / continuous close, applied as (price × spliced) / continuous so
  // that round ratios give round prices.
  let ratio: [number, number] | null = null;
  for (const b of spliced) {
    const c = contByDay.get(utcDayKey(b.time));
    if (c && b.close > 0 && c.close > 0) {
      ratio = [b.close, c.close];
      break;
    }
  }
  const first = utcDayKey(spliced[0].time);
  const front = ratio === null ? [] : cont.filter((b) => utcDayKey(b.time) < first);
  if (ratio === null || front.length === 0) return { bars: [...spliced], joinTime: null };
  const [num, den] = ratio;
  const f = (v: number) => (v * num) / den;
  const adjusted = front
    .sort((a, b) => a.time - b.time)
    .map((b) => ({
      time: b.time,
      open: f(b.open),
      high: f(b.high),
      low: f(b.low),
      close: f(b.close),
      volume: b.volume,
    }));
  return { bars: adjusted.concat(spliced), joinTime: spliced[0].time };
}

/** One request at a time across every root. */
class SerialQueue {
  private tail: Promise<unknown> = Promise.resolve();
  run<T>(job: () => Promise<T>): Promise<T> {
    const next = this.tail.then(job, job);
    this.tail = next.catch(() => undefined);
    return next;
  }
}

abstract class DailySeries {
  protected roots = new Map<string, RootState>();

  protected state(root: string): RootState {
    let s = this.roots.get(root);
    if (!s) this.roots.set(root, (s = newRoot(root)));
    return s;
  }

  protected tell(s: RootState) {
    for (const l of [...s.listeners]) l();
  }

  protected splice(s: RootState, segments: readonly RollSegment[]) {
    const byMonth = new Map<string, Bar[]>();
    for (const [m, bars] of s.bars) byMonth.set(m, [...bars.values()]);
    s.spliced = spliceRollBars(
      { root: s.root, rule: 'iqfeed-splice', ruleVersion: 1, segments: [...segments] },
      byMonth,
      utcDayKey,
    ).bars;
  }

  onChange(symbol: string, listener: () => void): () => void {
    const s = this.state(normalizeSymbol(symbol));
    s.listeners.add(listener);
    return () => s.listeners.delete(listener);
  }

  protected abstract available(): boolean;
  protected abstract shouldRun(s: RootState): boolean;
  protected abstract run(s: RootState): Promise<void>;
  protected abstract ownFeed(feedId: string): boolean;

  /** Starts what the root still needs; a second call during a run does nothing. */
  protected ensure(root: string): RootState {
    const s = this.state(root);
    if (!s.running && this.shouldRun(s)) void this.go(s);
    return s;
  }

  private async go(s: RootState) {
    s.running = true;
    this.tell(s);
    try {
      await this.run(s);
    } finally {
      s.running = false;
      s.quiet = false;
      this.tell(s);
    }
    if (this.available() && this.shouldRun(s)) void this.go(s);
  }

  /** Runs every known root that needs it (a feed came up). */
  kick(): void {
    for (const root of this.roots.keys()) this.ensure(root);
  }

  protected cellBars(feedId: string, symbol: string, kind: TimeframeKind, enabled: boolean): Bar[] | null {
    if (!enabled || kind === 'intraday' || !this.ownFeed(feedId)) return null;
    const s = this.ensure(normalizeSymbol(symbol));
    const out = this.seriesOf(s);
    return out.length ? out : null;
  }

  protected seriesOf(s: RootState): Bar[] {
    return s.joined;
  }

  protected statusOf(feedId: string, symbol: string, kind: TimeframeKind): DailyState | null {
    if (kind === 'intraday' || !this.ownFeed(feedId)) return null;
    const s = this.state(normalizeSymbol(symbol));
    const up = this.available();
    if (!up && !s.done) return 'waiting';
    if (s.running && !s.quiet) return 'loading';
    if (this.seriesOf(s).length) return 'ready';
    if (s.failed) return 'failed';
    if (up) return 'loading';
    return 'waiting';
  }
}

// ---- Interactive Brokers -----------------------------------------------------------------------

export interface IbDailyDeps extends GridEnv {
  ibAvailable: () => boolean;
  daily: (root: string, month: string, years: number, endMs: number) => Promise<HistoryAnswer>;
  continuous: (root: string) => Promise<HistoryAnswer>;
  sleep: (ms: number) => Promise<void>;
}

export const REAL_IB_DAILY: Omit<IbDailyDeps, 'ibAvailable'> = {
  ...REAL_ENV,
  daily: requestIbDaily,
  continuous: requestIbContinuous,
  sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
};

const NO_DEFINITION = 'no security definition';

export class IbDailySeries extends DailySeries {
  private queue = new SerialQueue();
  constructor(private readonly d: IbDailyDeps) {
    super();
  }

  protected available() {
    return this.d.ibAvailable();
  }
  protected ownFeed(feedId: string) {
    return feedId === 'ib';
  }

  protected shouldRun(s: RootState): boolean {
    if (!s.diskRead) return true;
    if (!this.available()) return false;
    return !s.done || (s.spliced.length > 0 && !s.contFresh);
  }

  barsFor(feedId: string, symbol: string, kind: TimeframeKind, enabled: boolean) {
    return this.cellBars(feedId, symbol, kind, enabled);
  }
  status(feedId: string, symbol: string, kind: TimeframeKind) {
    return this.statusOf(feedId, symbol, kind);
  }
  firstLoad(symbol: string): boolean {
    const s = this.state(normalizeSymbol(symbol));
    return s.running && s.noneStored && this.available();
  }
  joinTime(symbol: string): number | null {
    return this.state(normalizeSymbol(symbol)).joinTime;
  }

  private join(s: RootState) {
    const j = joinContinuous(s.spliced, s.cont);
    s.joined = j.bars;
    s.joinTime = j.joinTime;
  }

  private async ask<T extends HistoryAnswer>(call: () => Promise<T>, retry: (a: T) => boolean): Promise<T> {
    const first = await this.queue.run(call);
    if (!first.error || !retry(first)) return first;
    await this.d.sleep(RETRY_MS);
    return this.queue.run(call);
  }

  protected async run(s: RootState): Promise<void> {
    const root = s.root;
    const nowMs = this.d.now();
    const segments = scheduleOf(root, nowMs);
    const cache = await this.d.cache().catch(() => null);
    if (!s.diskRead) {
      s.diskRead = true;
      if (cache) await this.readDisk(s, cache, segments, nowMs);
      this.splice(s, segments);
      this.join(s);
      this.tell(s);
    }
    if (!this.available()) return;
    let walked = false;
    if (!s.done) {
      await this.walk(s, cache, segments, nowMs);
      s.done = true;
      walked = true;
    }
    if (this.available() && !s.contFresh && s.spliced.length > 0) {
      s.quiet = s.cont.length > 0;
      this.tell(s);
      await this.refreshContinuous(s, cache, nowMs);
    }
    if (walked && s.joined.length === 0) s.failed = true;
  }

  private async readDisk(s: RootState, cache: HistoryCache, segments: readonly RollSegment[], nowMs: number) {
    try {
      const root = s.root;
      const cont = await cache.getBars(`${root}:CONT`, IB_CONT_TF, 0, nowMs + DAY_MS);
      const contDay = await cache.getMeta(contDayKey(root));
      let any = false;
      for (const seg of segments) {
        const key = `${root}:${seg.contract}`;
        const summaries = await cache.getDaySummaries(key, IB_DAILY_TF);
        if (summaries.length === 0) continue;
        const bars = await cache.getBars(key, IB_DAILY_TF, 0, nowMs + DAY_MS);
        if (bars.length) {
          s.bars.set(seg.contract, new Map(bars.map((b) => [b.time, b] as const)));
          any = true;
        }
        if (summaries.every((x) => x.complete)) s.finished.add(seg.contract);
      }
      s.noneStored = !any;
      if (cont.length) {
        s.cont = cont;
        if (contDay === tradingDayOf(nowMs)) s.contFresh = true;
      }
    } catch {
      s.bars.clear();
      s.finished.clear();
      s.cont = [];
      s.contFresh = false;
    }
  }

  private async walk(
    s: RootState,
    cache: HistoryCache | null,
    segments: readonly RollSegment[],
    nowMs: number,
  ) {
    const root = s.root;
    const floor = cache ? await cache.getMeta(floorKey(root)).catch(() => null) : null;
    const yesterday = tradingDayOf(nowMs - DAY_MS);
    for (const seg of [...segments].reverse()) {
      if (!this.available()) return;
      if (s.finished.has(seg.contract) || (floor && seg.contract <= floor)) continue;
      const endMs = Date.parse(`${seg.toDay}T23:59:59Z`);
      const answer = await this.ask(
        () => this.d.daily(root, seg.contract, 1, endMs),
        (a) => !a.error!.toLowerCase().includes(NO_DEFINITION),
      );
      if (answer.error) {
        if (answer.error.toLowerCase().includes(NO_DEFINITION)) {
          const newerHasBars = segments.some(
            (o) => o.contract > seg.contract && (s.bars.get(o.contract)?.size ?? 0) > 0,
          );
          if (newerHasBars && cache) await cache.setMeta(floorKey(root), seg.contract).catch(() => undefined);
        }
        return;
      }
      const kept = barsIn(answer.bars, seg);
      let own = s.bars.get(seg.contract);
      if (!own) s.bars.set(seg.contract, (own = new Map()));
      for (const b of kept) own.set(b.time, b);
      this.splice(s, segments);
      this.join(s);
      this.tell(s);
      if (cache && kept.length) {
        const key = `${root}:${seg.contract}`;
        const complete = seg.toDay < yesterday;
        try {
          await cache.upsertBars(key, IB_DAILY_TF, kept);
          await cache.upsertDaySummaries(
            daySummariesOf(key, IB_DAILY_TF, [...own.values()]).map((x) => ({ ...x, complete })),
          );
        } catch {
          // Kept in memory; the next page load asks again.
        }
      }
    }
  }

  private async refreshContinuous(s: RootState, cache: HistoryCache | null, nowMs: number) {
    const answer = await this.ask(
      () => this.d.continuous(s.root),
      () => true,
    );
    if (answer.error) return;
    s.contFresh = true;
    if (answer.bars.length === 0) return;
    s.cont = [...answer.bars].sort((a, b) => a.time - b.time);
    this.join(s);
    this.tell(s);
    if (!cache) return;
    const key = `${s.root}:CONT`;
    try {
      await cache.deleteSeries(key, IB_CONT_TF);
      await cache.upsertBars(key, IB_CONT_TF, s.cont);
      await cache.upsertDaySummaries(
        daySummariesOf(key, IB_CONT_TF, s.cont).map((x) => ({ ...x, complete: true })),
      );
      await cache.setMeta(contDayKey(s.root), tradingDayOf(nowMs));
    } catch {
      // The series stays in memory for this page.
    }
  }
}

// ---- Databento ---------------------------------------------------------------------------------

export interface DbDailyDeps extends DatabentoDeps {
  present: () => boolean;
}

/** Hourly bars rolled into daily bars at 17:00 New York, each at 12:00 UTC of its day. */
export function dailyFromHourly(bars: readonly Bar[]): Bar[] {
  const out: Bar[] = [];
  let cur: Bar | null = null;
  let key = '';
  for (const b of bars) {
    const day = tradingDayKey(b.time, DAILY_ROLL_MINUTE);
    if (!cur || day !== key) {
      key = day;
      cur = { time: noon(day), open: b.open, high: b.high, low: b.low, close: b.close, volume: b.volume };
      out.push(cur);
    } else {
      if (b.high > cur.high) cur.high = b.high;
      if (b.low < cur.low) cur.low = b.low;
      cur.close = b.close;
      cur.volume += b.volume;
    }
  }
  return out;
}

/** The end Databento's hourly bars reach: the ohlcv-1h end, else the dataset's end to the hour. */
export function hourlyEndOf(rangeJson: string | null, nowMs: number): number {
  if (rangeJson) {
    try {
      const o = JSON.parse(rangeJson) as { end?: unknown; schema?: Record<string, { end?: unknown }> };
      const h =
        typeof o.schema?.['ohlcv-1h']?.end === 'string'
          ? Date.parse(o.schema['ohlcv-1h'].end as string)
          : NaN;
      if (Number.isFinite(h)) return h;
      const e = typeof o.end === 'string' ? Date.parse(o.end) : NaN;
      if (Number.isFinite(e)) return e - (e % HOUR_MS);
    } catch {
      // falls through to the start of the current daily bar
    }
  }
  return dailyBarStart(tradingDayKey(nowMs, DAILY_ROLL_MINUTE));
}

export class DatabentoDailySeries extends DailySeries {
  constructor(private readonly d: DbDailyDeps) {
    super();
  }

  protected available() {
    return this.d.present();
  }
  protected ownFeed(feedId: string) {
    return feedId === 'databento';
  }
  protected shouldRun(s: RootState): boolean {
    return !s.diskRead || (this.available() && !s.done);
  }
  protected override seriesOf(s: RootState): Bar[] {
    return s.spliced;
  }

  barsFor(feedId: string, symbol: string, kind: TimeframeKind, enabled: boolean) {
    return this.cellBars(feedId, symbol, kind, enabled);
  }
  status(feedId: string, symbol: string, kind: TimeframeKind) {
    return this.statusOf(feedId, symbol, kind);
  }
  note(symbol: string): string | null {
    return this.state(normalizeSymbol(symbol)).note;
  }

  protected async run(s: RootState): Promise<void> {
    const nowMs = this.d.now();
    const segments = scheduleOf(s.root, nowMs);
    if (!s.diskRead) {
      s.diskRead = true;
      const cache = await this.d.cache().catch(() => null);
      if (cache) await this.readDisk(s, cache, segments, nowMs);
      this.splice(s, segments);
      this.tell(s);
    }
    if (!this.available() || s.done) return;
    s.done = true;
    const result = await runDatabentoJob((ctx) => this.fetch(s, ctx, segments, nowMs), this.d);
    if (!result.ok) s.note = `daily bars: ${result.note}`;
    this.splice(s, segments);
    if (s.spliced.length === 0) s.failed = true;
    this.tell(s);
  }

  private async readDisk(s: RootState, cache: HistoryCache, segments: readonly RollSegment[], nowMs: number) {
    try {
      const naming = await cache.getMeta(namingKey(s.root));
      for (const seg of segments) {
        const key = `${s.root}:${seg.contract}`;
        const summaries = await cache.getDaySummaries(key, DB_DAILY_TF);
        if (summaries.length === 0) continue;
        const bars = await cache.getBars(key, DB_DAILY_TF, 0, nowMs + DAY_MS);
        if (bars.length) s.bars.set(seg.contract, new Map(bars.map((b) => [b.time, b] as const)));
        if (summaries.every((x) => x.complete) && (bars.length > 0 || naming === '2'))
          s.finished.add(seg.contract);
      }
    } catch {
      s.bars.clear();
      s.finished.clear();
    }
  }

  private async fetch(
    s: RootState,
    ctx: Parameters<Parameters<typeof runDatabentoJob>[0]>[0],
    segments: readonly RollSegment[],
    nowMs: number,
  ): Promise<void> {
    const { get, store, range } = ctx;
    const endMs = hourlyEndOf(await range(), nowMs);
    const plans: { seg: RollSegment; fromMs: number; symbols: string[] }[] = [];
    for (const seg of segments) {
      if (s.finished.has(seg.contract)) continue;
      const own = s.bars.get(seg.contract);
      let newest = '';
      for (const b of own?.values() ?? []) if (utcDayKey(b.time) > newest) newest = utcDayKey(b.time);
      const fromMs = dailyBarStart(newest || seg.fromDay);
      if (!(fromMs < endMs)) continue;
      const code = datedCodeOf(s.root, seg.contract);
      const raw = databentoSymbol(code, dailyBarStart(seg.fromDay));
      plans.push({ seg, fromMs, symbols: raw === code ? [code] : [code, raw] });
    }
    if (plans.length === 0) return;
    const startMs = Math.min(...plans.map((p) => p.fromMs));
    const params: [string, string][] = [
      ['dataset', DATASET],
      ['symbols', [...new Set(plans.flatMap((p) => p.symbols))].join(',')],
      ['stype_in', 'raw_symbol'],
      ['schema', 'ohlcv-1h'],
      ['start', new Date(startMs).toISOString()],
      ['end', new Date(endMs).toISOString()],
    ];
    const cost = readCost(await get('GET', 'metadata.get_cost', params));
    if (cost > 0) {
      s.note = `daily bars would cost $${cost.toFixed(2)}, not downloaded`;
      return;
    }
    const csv = await get('POST', 'timeseries.get_range', [
      ...params,
      ['encoding', 'csv'],
      ['pretty_px', 'true'],
      ['pretty_ts', 'false'],
      ['map_symbols', 'true'],
    ]);
    const bySymbol = parseOhlcvCsvBySymbol(csv);
    const yesterday = tradingDayOf(nowMs - DAY_MS);
    const failures: string[] = [];
    for (const { seg, symbols } of plans) {
      const hourly = new Map<number, Bar>();
      for (const sym of symbols) for (const b of bySymbol.get(sym) ?? []) hourly.set(b.time, b); // the raw symbol last
      const inRequest = [...hourly.values()]
        .filter((b) => b.time >= startMs && b.time < endMs)
        .sort((a, b) => a.time - b.time);
      const days = barsIn(dailyFromHourly(inRequest), seg);
      const finished = seg.toDay < yesterday && endMs >= dailyBarStart(shiftDayKey(seg.toDay, 1));
      const key = `${s.root}:${seg.contract}`;
      try {
        if (days.length === 0) {
          if (!finished) continue;
          const stored = s.bars.get(seg.contract);
          const summaries: DaySummary[] = stored?.size
            ? daySummariesOf(key, DB_DAILY_TF, [...stored.values()]).map((x) => ({ ...x, complete: true }))
            : [
                {
                  contract: key,
                  tf: DB_DAILY_TF,
                  day: seg.toDay,
                  barCount: 0,
                  volume: 0,
                  firstT: noon(seg.toDay),
                  lastT: noon(seg.toDay),
                  complete: true,
                },
              ];
          await store.upsertDaySummaries(summaries);
          s.finished.add(seg.contract);
          continue;
        }
        let own = s.bars.get(seg.contract);
        if (!own) s.bars.set(seg.contract, (own = new Map()));
        for (const b of days) own.set(b.time, b);
        await store.upsertBars(key, DB_DAILY_TF, days);
        await store.upsertDaySummaries(
          daySummariesOf(key, DB_DAILY_TF, [...own.values()]).map((x) => ({ ...x, complete: finished })),
        );
        if (finished) s.finished.add(seg.contract);
      } catch (e) {
        failures.push(errorText(e));
      }
    }
    await store.setMeta(namingKey(s.root), '2').catch((e) => failures.push(errorText(e)));
    if (failures.length) s.note = `daily bars not saved: ${failures[0]}`;
  }
}

// ---- The window's daily series ---------------------------------------------------------------

let ib: IbDailySeries | null = null;
let databento: DatabentoDailySeries | null = null;

/** Tests: forget the window's daily series. */
export function resetDailySeries(): void {
  ib = null;
  databento = null;
}

const ibSeries = () =>
  (ib ??= new IbDailySeries({
    ...REAL_IB_DAILY,
    ibAvailable: () => feedStore().presence().ib || ibEndpointInUse() !== null,
  }));
const dbSeries = () =>
  (databento ??= new DatabentoDailySeries({
    ...REAL_DATABENTO,
    present: () => feedStore().presence().databento,
  }));

export const ibDailySeries = (feedId: string, symbol: string, kind: TimeframeKind, enabled: boolean) =>
  ibSeries().barsFor(feedId, symbol, kind, enabled);
export const ibDailyStatus = (feedId: string, symbol: string, kind: TimeframeKind) =>
  ibSeries().status(feedId, symbol, kind);
export const ibFirstLoad = (symbol: string) => ibSeries().firstLoad(symbol);
export const ibJoinTime = (symbol: string) => ibSeries().joinTime(symbol);
export const onIbDaily = (symbol: string, listener: () => void) => ibSeries().onChange(symbol, listener);
export const kickIbDaily = () => ibSeries().kick();

export const databentoDailySeries = (feedId: string, symbol: string, kind: TimeframeKind, enabled: boolean) =>
  dbSeries().barsFor(feedId, symbol, kind, enabled);
export const databentoDailyStatus = (feedId: string, symbol: string, kind: TimeframeKind) =>
  dbSeries().status(feedId, symbol, kind);
export const databentoDailyNote = (symbol: string) => dbSeries().note(symbol);
export const onDatabentoDaily = (symbol: string, listener: () => void) =>
  dbSeries().onChange(symbol, listener);
export const kickDatabentoDaily = () => dbSeries().kick();

/** Whether a root has a catalog row the daily series can walk. */
export const dailyRootOf = (symbol: string): string | null => {
  const root = normalizeSymbol(symbol);
  return catalogRow(root)?.rollFamily ? root : null;
};
