// How a chart gets onto a trade feed: the Databento connect (stored days, a free check for new
// days and an update when it costs nothing, then the live stream with today's replay), the
// Rithmic connect (stored days, the live session with a catch-up of today's earlier trades, then
// a top-up of stored days), the hand-off fills of a new chart window, and the owner check that
// keeps two charts off one symbol.

import { dbLiveStart, dbLiveStatus } from '../native/databento';
import {
  rthCredsStatus,
  rthLiveStart,
  rthLiveStatus,
  type RthCredsStatus,
  type RthLiveStartArgs,
  type RthLiveStatus,
} from '../native/rithmic';
import { savedGatewayOf, sameGateway, type SavedLogin } from '../feeds/gateways';
import type { Bar } from '../zevirov/types';
import { journalMode, type HistoryCache } from './history/historyCache';
import type { VapCell } from '../zevirov/types';
import { buildSpine } from './ib/spine';
import { catalogRow } from './catalog';
import { readDatabentoKey } from './databentoKey';
import { databentoSymbol, liveSymbolProblem } from './symbols';
import { rollSchedule, tradingDayOf, tradingDayStart } from './rolls';
import {
  availableEndOf,
  capAtAvailable,
  DATASET,
  planTickDays,
  todayRequest,
  type DayRequest,
} from './backfill/plan';
import {
  costParams,
  databentoCall,
  fillDays,
  fillDaysAbsorbing,
  priceRequests,
  rangeParams,
  readCost,
  TICK_TF,
  type Params,
} from './backfill/fillDays';
import { DATABENTO_KEY_NEEDED } from './backfill/tickFill';
import type { Trade } from './ticks/accumulator';
import { rthLoadTicks, rthLoadTimeBars } from './ticks/rithmicCalls';
import type { StoredTickView, TickChart, TradeSource } from './ticks/tickChart';

const HOUR_MS = 3_600_000;
const DAY_MS = 86_400_000;
export const CATCH_UP_WAIT_MS = 20_000;
export const CATCH_UP_POLL_MS = 250;
export const CONNECT_WAIT_POLL_MS = 100;
export const CONNECT_WAIT_MS = 120_000;
export const TYPE_A_TICKER = 'Type a ticker first.';
export const WAIT_FOR_FILL = 'Wait for the tick fill to finish first.';
const RTH_TOP_UP_DEFAULT = 10;

type Call = (method: string, path: string, params: Params, key: string) => Promise<string>;

const errorText = (e: unknown): string => (e instanceof Error ? e.message : String(e));
const clampDays = (n: number, fallback: number) =>
  Math.min(400, Math.max(1, Math.floor(Number.isFinite(n) && n > 0 ? n : fallback)));

/** A test or paper system: nothing streamed from it is stored. */
export const isPracticeSystem = (name: string | null | undefined): boolean =>
  /test|paper/i.test((name ?? '').trim());

/**
 * The owner name a chart's live subscriptions carry: always the window label, "/" and the chart's
 * instance label, so a release of one chart ("main/main") never frees a sibling ("main/tab-2");
 * closing the window releases "main", which covers them all.
 */
export function streamOwner(windowLabel: string, instance: string): string {
  return `${windowLabel}/${instance}`;
}

export interface ConnectOptions {
  /** None: the days setting; 0: no update or top-up; above 0: that many days (at most 400). */
  topUpDays?: number;
  /** No toast on an owner conflict. */
  quiet?: boolean;
}

export interface RithmicLogin {
  user?: string;
  password?: string;
  systemName?: string;
  url?: string;
  remember?: boolean;
}

/** The Rithmic login form's fields (shown only when the build shows the Rithmic choices). */
export interface RithmicLoginFields {
  user: string;
  /** Held only until the start it goes to resolves; never stored or logged. */
  password: string;
  systemName: string;
  url: string;
  remember: boolean;
  /** The user changed the gateway by hand: a saved login no longer moves it. */
  gatewayEdited: boolean;
}

export const RITHMIC_NO_SAVED_LOGIN =
  'Connect when DevuverUziz opens is set for Rithmic, but no login is saved on this computer. Enter your login in the Data rail and connect.';

/** The saved login's summary, or null when none is saved (or the connector cannot say). */
export async function savedRithmicLogin(
  status: () => Promise<RthCredsStatus> = rthCredsStatus,
): Promise<SavedLogin | null> {
  try {
    const s = await status();
    return s && s.saved ? { user: s.user, systemName: s.systemName, url: s.url } : null;
  } catch {
    return null;
  }
}

/**
 * The form after reading the saved login: the user when the field is empty, and (unless the
 * user picked a gateway) the saved gateway with its system name.
 */
export function withSavedLogin(fields: RithmicLoginFields, saved: SavedLogin | null): RithmicLoginFields {
  if (!saved) return fields;
  const next = { ...fields };
  if (next.user.trim() === '') next.user = saved.user;
  if (!next.gatewayEdited) {
    next.url = savedGatewayOf(saved);
    if (sameGateway(saved.url, next.url)) next.systemName = saved.systemName;
  }
  return next;
}

/** The login a form hands to a connect: only the fields that say something. */
export function loginOf(fields: RithmicLoginFields): RithmicLogin {
  const out: RithmicLogin = { remember: fields.remember };
  if (fields.user.trim()) out.user = fields.user.trim();
  if (fields.password) out.password = fields.password;
  if (fields.systemName.trim()) out.systemName = fields.systemName.trim();
  if (fields.url.trim()) out.url = fields.url.trim();
  return out;
}

export interface HistoryProgress {
  root: string;
  done: number;
  total: number;
  leftMs: number | null;
}

export interface ConnectFlowDeps {
  chart: TickChart;
  owner: string;
  toast(text: string, tone: 'error' | 'info' | 'success'): void;
  /** The chart's source and feed become this trade feed. */
  setSource(feed: TradeSource): void;
  /** The chart reads IB now (its IB is armed). */
  readsIb(): boolean;
  disconnectIb(): Promise<void>;
  databentoRoot(): string;
  rithmicRoot(): string;
  /** The Data rail's days setting. */
  daysSetting(): number;
  /** The Data rail's tick fill (or cost check) runs. */
  tickFillRunning(): boolean;
  /** The Data rail's tick-fill line; Rithmic texts carry their source. */
  setTickFill(text: string, source?: 'rithmic'): void;
  /** The chart's loading overlay during a hand-off history load; null when it ends. */
  setProgress?(p: HistoryProgress | null): void;
  /** A typed password has been handed over: the form's field empties. */
  clearPassword?(): void;
  readKey?(): Promise<string>;
  /** The history cache's journal mode ("wal" lets the stored days load while an update writes). */
  journalMode?(): string | null;
  call?: Call;
  nowMs?(): number;
  sleep?(ms: number): Promise<void>;
}

const emptyView = (): StoredTickView => ({
  bars: [],
  byMinute: new Map(),
  sessions: [],
  dayCount: 0,
  lastDay: '',
  vapCount: 0,
  hasSide: false,
});

export class TradeFeedFlows {
  /** A history fill (Rithmic top-up or Databento load) runs on this chart. */
  busy = false;
  /** The chart streams from a test or paper system. */
  testSystem = false;
  private stopFlag = false;

  constructor(readonly d: ConnectFlowDeps) {}

  private get chart(): TickChart {
    return this.d.chart;
  }
  private now(): number {
    return this.d.nowMs ? this.d.nowMs() : Date.now();
  }
  private sleep(ms: number): Promise<void> {
    return this.d.sleep ? this.d.sleep(ms) : new Promise((r) => setTimeout(r, ms));
  }
  private key(): Promise<string> {
    return (this.d.readKey ?? readDatabentoKey)().catch(() => '');
  }
  private call(): Call {
    return this.d.call ?? databentoCall;
  }
  private status(text: string): void {
    this.chart.d.view.setStatusLine(text);
  }
  private async cache(): Promise<HistoryCache | null> {
    if (!this.chart.cache) this.chart.cache = await this.chart.d.openCache().catch(() => null);
    return this.chart.cache;
  }
  private async availableEnd(key: string): Promise<number | null> {
    try {
      return availableEndOf(
        await this.call()('GET', 'metadata.get_dataset_range', [['dataset', DATASET]], key),
      );
    } catch {
      return null;
    }
  }

  /** The Data rail's "Stop" for a top-up or history load: honoured before the next day. */
  stopFill(): void {
    this.stopFlag = true;
  }

  /** Another chart holds `root` on this feed: refuse (answer true) instead of taking it. */
  async ownerConflict(
    statusCommand: 'db_live_status' | 'rth_live_status',
    root: string,
    quiet = false,
  ): Promise<boolean> {
    let subs: readonly { owner: string | null; storeKey: string }[];
    try {
      const s = statusCommand === 'db_live_status' ? await dbLiveStatus() : await rthLiveStatus();
      subs = Array.isArray(s?.subs) ? s.subs : [];
    } catch {
      return false;
    }
    const taken = subs.some(
      (s) => typeof s.owner === 'string' && s.owner !== this.d.owner && s.storeKey.startsWith(`${root}:`),
    );
    if (!taken) return false;
    const text = `${root} is already being used by another chart. Pick a different ticker.`;
    if (!quiet) this.d.toast(text, 'error');
    this.status(text);
    return true;
  }

  /** The common refusals of a trade-feed connect; the root to connect, or null. */
  private refuse(given: string | undefined, fallback: string, label: 'Databento' | 'Rithmic'): string | null {
    if (this.chart.connecting) return null;
    if (this.d.tickFillRunning() || this.busy) {
      this.d.toast(WAIT_FOR_FILL, 'error');
      return null;
    }
    const root = (given ?? fallback).trim().toUpperCase();
    if (root === '') {
      this.d.toast(TYPE_A_TICKER, 'error');
      return null;
    }
    const problem = liveSymbolProblem(root, label);
    if (problem) {
      this.d.toast(problem, 'error');
      return null;
    }
    return root;
  }

  /** Leaves whatever the chart streams now, the chart's own trade feed included. */
  private async leaveCurrentFeed(): Promise<void> {
    if (this.d.readsIb()) await this.d.disconnectIb();
    if (this.chart.live || this.chart.acc) await this.chart.stopTradeFeed();
  }

  /** The plan's days not yet complete in the cache (per contract they fall on). */
  private async missingDays(cache: HistoryCache, requests: readonly DayRequest[]): Promise<DayRequest[]> {
    const complete = new Map<string, Set<string>>();
    for (const key of new Set(requests.map((r) => r.storeKey))) {
      const days = await cache.getDaySummaries(key, TICK_TF);
      complete.set(key, new Set(days.filter((s) => s.complete).map((s) => s.day)));
    }
    return requests.filter((r) => !complete.get(r.storeKey)?.has(r.day));
  }

  // ---- Databento ----------------------------------------------------------------------------

  async startDatabentoChart(given?: string, options: ConnectOptions = {}): Promise<void> {
    const root = this.refuse(given, this.d.databentoRoot(), 'Databento');
    if (root === null) return;
    const chart = this.chart;
    chart.connecting = true;
    try {
      if (await this.ownerConflict('db_live_status', root, options.quiet)) return;
      await this.leaveCurrentFeed();
      chart.mark('press');
      this.d.setSource('databento');
      chart.storeTicks = true;
      this.testSystem = false;
      const cache = await this.cache();
      const key = await this.key();
      // With write-ahead logging the stored days are read while the update writes new ones.
      const wal = cache !== null && (this.d.journalMode ?? journalMode)() === 'wal';
      const loadQuiet = () => chart.loadStoredTickDays(root, { paint: false, allowEmpty: true });
      let parallel: Promise<StoredTickView | false> | null = null;
      if (wal) {
        chart.mark('load');
        parallel = loadQuiet();
      }
      let loaded = false;
      let update: Promise<DayRequest[]> | null = null;
      if (cache && key && options.topUpDays !== 0) {
        const run = this.updateStoredDays(cache, key, root, options, wal, () => loaded);
        if (wal) update = run;
        else await run;
      }
      let view: StoredTickView | false;
      let painted = false;
      if (update) {
        view = await (parallel ?? loadQuiet());
        loaded = true;
        const fetched = await update;
        if (!view || view.bars.length === 0) view = await loadQuiet();
        else if (fetched.length > 0) view = await this.deltaMerge(cache!, root, view, fetched);
      } else if (parallel) {
        view = await parallel;
      } else {
        chart.stage = 'load';
        view = await chart.loadStoredTickDays(root, { paint: true, allowEmpty: true });
        painted = true;
      }
      // Without the history cache the chart still streams; it only cannot keep what it gets. A
      // first chart has nothing stored yet: it still goes live, with today's replay.
      const shown = view || emptyView();
      if (cache && shown.bars.length === 0)
        chart.showStoredTickView(
          root,
          shown,
          `Nothing stored for ${root} yet. Today comes from Databento as it connects; stored days follow.`,
        );
      else if (!painted && shown.bars.length > 0)
        chart.showStoredTickView(
          root,
          shown,
          shown.lastDay
            ? `Connected: ${shown.dayCount} stored ${root} tick day(s) through ${shown.lastDay}.`
            : `Connected: today's ${root} session so far.`,
        );
      if (!key) {
        this.status('Connected to stored days. Add your Databento key in Connections to go live.');
        return;
      }
      try {
        const live = await chart.prepareLive(root, shown, this.now());
        chart.mark('subscribe');
        await dbLiveStart({
          key,
          dataset: DATASET,
          symbol: databentoSymbol(live.symbol, this.now()),
          storeKey: live.storeKey,
          generation: live.generation,
          replayStartMs: tradingDayStart(live.todayKey),
          owner: this.d.owner,
        });
        this.goneLive(live.storeKey, shown);
      } catch (e) {
        chart.resetLiveState();
        this.status(`Live data stream did not start: ${errorText(e)}. Showing stored days.`);
      }
    } finally {
      chart.connecting = false;
      if (chart.stage !== 'catchup') chart.stage = null;
    }
  }

  private goneLive(storeKey: string, view: StoredTickView): void {
    const chart = this.chart;
    chart.markSubscribed(storeKey);
    chart.caughtUp = false;
    chart.mark('catchup');
    chart.liveLine = `Live: ${chart.symbol} tick by tick, ${view.dayCount} stored day(s) behind it.`;
    this.status(chart.liveLine);
  }

  /**
   * The free check for new days, and their download when it costs nothing. Answers the days it
   * downloaded (for the delta merge into a view read meanwhile).
   */
  private async updateStoredDays(
    cache: HistoryCache,
    key: string,
    root: string,
    options: ConnectOptions,
    background = false,
    loaded: () => boolean = () => false,
  ): Promise<DayRequest[]> {
    const chart = this.chart;
    const now = this.now();
    const fetched: DayRequest[] = [];
    try {
      const target =
        options.topUpDays !== undefined && options.topUpDays > 0
          ? clampDays(options.topUpDays, 60)
          : clampDays(this.d.daysSetting(), 60);
      let requests = await this.missingDays(cache, planTickDays({ root, targetDays: target, nowMs: now }));
      chart.mark('plan');
      const end = await this.availableEnd(key);
      if (end !== null) {
        const today = todayRequest({ root, nowMs: now, availableEndMs: end });
        if (today) requests.push(today);
        chart.mark('avail');
      }
      requests = capAtAvailable(requests, end);
      if (requests.length === 0) return fetched;
      this.status('Checking for new days (free)...');
      chart.stage = 'check';
      chart.mark('check');
      const call = this.call();
      const usd = await priceRequests(requests, async (r, schema) =>
        readCost(await call('GET', 'metadata.get_cost', costParams(r, schema), key)),
      );
      if (usd !== 0) {
        this.d.setTickFill(
          `${requests.length} missing day(s) would cost $${usd.toFixed(2)}. Press Check cost, then Start, when you are ready.`,
        );
        return fetched;
      }
      const n = requests.length;
      this.d.setTickFill(`Updating: 0 of ${n} days...`);
      this.status(`Updating stored days: 0 of ${n}...`);
      chart.stage = 'update';
      chart.mark('update');
      const result = await fillDays(requests, {
        fetchRange: (r, schema) => call('POST', 'timeseries.get_range', rangeParams(r, schema), key),
        store: cache,
        tickSize: catalogRow(root)?.tickSize ?? 0.25,
        onProgress: (p) => {
          fetched.push(p.request);
          this.d.setTickFill(`Updating: ${p.done} of ${p.total} days (${p.request.symbol})`);
          this.status(`Updating stored days: ${p.done} of ${p.total}...`);
        },
      });
      const empty = result.daysEmpty ? `, ${result.daysEmpty} empty` : '';
      this.d.setTickFill(`Up to date: ${result.daysFilled} day(s) added${empty}.`);
    } catch (e) {
      this.d.setTickFill(`Update check failed: ${errorText(e)}`);
    }
    if (!background || !loaded()) {
      this.status('Loading your stored days...');
      chart.stage = 'load';
    }
    return fetched;
  }

  /**
   * Days an update stored while the view was read: only their time ranges are read again, and
   * replace what the view held there. A failure keeps the loaded view.
   */
  private async deltaMerge(
    cache: HistoryCache,
    root: string,
    view: StoredTickView,
    fetched: readonly DayRequest[],
  ): Promise<StoredTickView> {
    const chart = this.chart;
    chart.mark('merge');
    this.status('Loading your stored days...');
    try {
      const ranges = mergeRanges(fetched.map((r) => [r.startMs, r.endMs] as [number, number]));
      const now = this.now();
      const today = tradingDayOf(now);
      const { segments } = rollSchedule(root, tradingDayOf(now - 600 * DAY_MS), today);
      const byTime = new Map(view.bars.map((b) => [b.time, b]));
      const byMinute = new Map(view.byMinute);
      let dayCount = 0;
      let lastDay = '';
      let hasSide = view.hasSide;
      const read = new Map<string, Set<string>>();
      for (const seg of segments) {
        const key = `${root}:${seg.contract}`;
        const holdsToday = seg.fromDay <= today && today <= seg.toDay;
        const days = (await cache.getDaySummaries(key, TICK_TF)).filter((s) => s.complete && s.barCount > 0);
        dayCount += days.length;
        for (const s of days) if (s.day > lastDay) lastDay = s.day;
        read.set(key, new Set(days.map((s) => s.day)));
        if (days.length === 0 && !holdsToday) continue;
        const from = tradingDayStart(days.length ? days[0].day : today);
        let to = days.length ? tradingDayStart(days[days.length - 1].day) + 48 * HOUR_MS : from;
        if (holdsToday) to = Math.max(to, now + HOUR_MS);
        for (const [a, b] of ranges) {
          const lo = Math.max(a, from);
          const hi = Math.min(b, to);
          if (!(hi > lo)) continue;
          for (const t of [...byTime.keys()]) if (t >= lo && t < hi) byTime.delete(t);
          for (const bar of await cache.getBars(key, TICK_TF, lo, hi - 1))
            if (bar.time >= lo && bar.time < hi) byTime.set(bar.time, bar);
          const rows = (await cache.getVap(key, lo, hi - 1)).filter((r) => r.t >= lo && r.t < hi);
          const minutes = new Map<number, VapCell[]>();
          for (const r of rows) {
            let list = minutes.get(r.t);
            if (!list) minutes.set(r.t, (list = []));
            list.push({ p: r.p, v: r.v, bv: r.bv, av: r.av });
          }
          for (const [m, cells] of minutes) byMinute.set(m, cells);
          if (!hasSide) hasSide = rows.some((r) => r.bv + r.av > 0);
        }
      }
      const bars = [...byTime.values()].sort((a, b) => a.time - b.time);
      let vapCount = 0;
      for (const cells of byMinute.values()) vapCount += cells.length;
      // Later absorbs read only the days added after this view.
      chart.stored = { root, byTime, byMinute, days: read, vapCount, hasSide };
      return {
        bars,
        byMinute,
        sessions: buildSpine({ bars }).sessions,
        dayCount,
        lastDay,
        vapCount,
        hasSide,
      };
    } catch (e) {
      console.warn('[connect] delta merge skipped, loader view stands:', e);
      return view;
    }
  }

  /** A hand-off with fill days: download the newest `days` days behind the live chart. */
  async loadDatabentoHistory(root: string, days: number): Promise<void> {
    if (!(days > 0) || this.busy) return;
    const cache = await this.cache();
    if (!cache) return;
    this.busy = true;
    this.stopFlag = false;
    try {
      const key = await this.key();
      if (!key) {
        this.d.setTickFill(DATABENTO_KEY_NEEDED);
        return;
      }
      const n = clampDays(days, 60);
      const planned = await this.missingDays(cache, planTickDays({ root, targetDays: n, nowMs: this.now() }));
      const requests = capAtAvailable(planned, await this.availableEnd(key));
      if (requests.length === 0) {
        this.d.setTickFill(`Stored days up to date: the latest ${n} day(s) of ${root} are already stored.`);
        return;
      }
      const call = this.call();
      const result = await fillDaysAbsorbing(requests, {
        fetchRange: (r, schema) => call('POST', 'timeseries.get_range', rangeParams(r, schema), key),
        store: cache,
        tickSize: catalogRow(root)?.tickSize ?? 0.25,
        root,
        nowMs: () => this.now(),
        shouldStop: () => this.stopFlag,
        onLine: (_line, p, leftMs) => {
          this.d.setProgress?.({ root, done: p.done, total: p.total, leftMs });
          this.d.setTickFill(`Loading ${root} history: ${p.done} of ${p.total} days...`);
        },
        absorb: () => this.chart.absorbStoredDays(root),
      });
      const empty = result.daysEmpty ? `, ${result.daysEmpty} empty` : '';
      this.d.setTickFill(
        `${root} history ${result.stopped ? 'stopped' : 'loaded'}: ${result.daysFilled} day(s) downloaded${empty}. Stored days are never billed again.`,
      );
    } catch (e) {
      this.d.setTickFill(`${root} history did not load: ${errorText(e)}`);
    } finally {
      this.busy = false;
      this.d.setProgress?.(null);
    }
  }

  // ---- Rithmic ------------------------------------------------------------------------------

  async startRithmicChart(given?: string, login?: RithmicLogin, options: ConnectOptions = {}): Promise<void> {
    try {
      await this.startRithmic(given, login, options);
    } finally {
      // A start that ended before the gateway heard of it forgets the typed password too.
      if (login?.password !== undefined) {
        login.password = undefined;
        this.d.clearPassword?.();
      }
    }
  }

  private async startRithmic(
    given: string | undefined,
    login: RithmicLogin | undefined,
    options: ConnectOptions,
  ): Promise<void> {
    const root = this.refuse(given, this.d.rithmicRoot(), 'Rithmic');
    if (root === null) return;
    const chart = this.chart;
    chart.connecting = true;
    let started = false;
    try {
      if (await this.ownerConflict('rth_live_status', root, options.quiet)) return;
      await this.leaveCurrentFeed();
      chart.mark('press');
      this.d.setSource('rithmic');
      const exchange = catalogRow(root)?.exchange;
      if (!exchange) {
        this.status(`${root} is not in the futures catalog, so Rithmic cannot address it.`);
        return;
      }
      chart.stage = 'load';
      const view = await chart.loadStoredTickDays(root, { paint: true, allowEmpty: true });
      if (!view) return;
      if (view.bars.length === 0)
        chart.showStoredTickView(
          root,
          view,
          `Nothing stored for ${root} yet. Today comes from Rithmic as it connects; stored days follow.`,
        );
      try {
        const live = await chart.prepareLive(root, view, this.now());
        chart.catchUp = { fromMs: 0, trades: [] };
        chart.mark('subscribe');
        const args: RthLiveStartArgs = {
          symbol: live.symbol,
          exchange,
          storeKey: live.storeKey,
          generation: live.generation,
          owner: this.d.owner,
        };
        if (login) {
          for (const k of ['user', 'password', 'systemName', 'url'] as const)
            if (login[k] !== undefined && login[k] !== '') args[k] = login[k];
          if (login.remember !== undefined) args.remember = login.remember;
        }
        let status: RthLiveStatus;
        try {
          status = await rthLiveStart(args);
        } finally {
          // The typed password lives no longer than the start; the status poll reports
          // whether the login it came with was kept.
          if (args.password !== undefined) {
            chart.loginPending = true;
            args.password = undefined;
            if (login) login.password = undefined;
            this.d.clearPassword?.();
          }
        }
        started = true;
        const test = isPracticeSystem(status.systemName);
        chart.storeTicks = !test;
        this.testSystem = test;
        chart.markSubscribed(live.storeKey);
        chart.caughtUp = false;
        chart.mark('catchup');
        const done = await this.catchUpRithmic({
          symbol: live.symbol,
          exchange,
          storeKey: live.storeKey,
          todayKey: live.todayKey,
          generation: live.generation,
          dayCount: view.dayCount,
        });
        if (!done) return;
        chart.mark('replayed');
        if (test) this.d.setTickFill('Rithmic Test is a test tape; nothing is stored from it.', 'rithmic');
        else if (options.topUpDays !== 0)
          void this.topUpRithmicDays(
            root,
            exchange,
            options.topUpDays !== undefined && options.topUpDays > 0
              ? clampDays(options.topUpDays, RTH_TOP_UP_DEFAULT)
              : RTH_TOP_UP_DEFAULT,
            live.generation,
          );
      } catch (e) {
        chart.resetLiveState();
        this.testSystem = false;
        this.status(`Live data stream did not start: ${errorText(e)}. Showing stored days.`);
        if (started) {
          try {
            const s = await rthLiveStatus();
            // Kept for the Rithmic doctor.
            if (!s.running && s.lastError) chart.rthStatus = s;
          } catch {
            // The doctor goes without it.
          }
        }
      }
    } finally {
      chart.connecting = false;
      if (chart.stage !== 'catchup') chart.stage = null;
    }
  }

  /**
   * Today's earlier trades from the history plant, hour by hour up to the moment the live
   * subscription began; then the live trades buffered meanwhile. Answers false when the chart
   * moved on (silently); throws when the subscription was refused or the session ended.
   */
  async catchUpRithmic(sub: {
    symbol: string;
    exchange: string;
    storeKey: string;
    todayKey: string;
    generation: number;
    dayCount: number;
  }): Promise<boolean> {
    const chart = this.chart;
    const acc = chart.acc;
    const still = () => chart.acc === acc && acc !== null && chart.guard.accepted === sub.generation;
    const deadline = this.now() + CATCH_UP_WAIT_MS;
    let fromMs: number | null = null;
    while (this.now() < deadline) {
      if (!still()) return false;
      const s: RthLiveStatus | null = await rthLiveStatus().catch(() => null);
      if (!still()) return false;
      if (s) {
        const mine = s.subs?.find((x) => x.storeKey === sub.storeKey);
        if (mine?.rejected) throw new Error(`Rithmic refused ${sub.symbol}: ${mine.rejected}`);
        if (!s.running) throw new Error(s.lastError || 'the Rithmic session ended');
        if (mine?.subscribed) {
          fromMs = this.now();
          break;
        }
      }
      await this.sleep(CATCH_UP_POLL_MS);
    }
    if (fromMs === null) fromMs = this.now();
    if (!still() || !chart.catchUp) return false;
    chart.catchUp.fromMs = fromMs;
    const start = tradingDayStart(sub.todayKey);
    const n = Math.max(1, Math.ceil((fromMs - start) / HOUR_MS));
    let failure: string | null = null;
    for (let i = 0; i < n; i++) {
      const ws = start + i * HOUR_MS;
      const we = Math.min(fromMs, ws + HOUR_MS);
      if (!(we > ws)) break;
      this.status(`Catching up ${sub.symbol}: ${i + 1} of ${n} hours of today...`);
      let trades: Trade[];
      try {
        trades = await rthLoadTicks({ symbol: sub.symbol, exchange: sub.exchange, startMs: ws, endMs: we });
      } catch (e) {
        failure = errorText(e);
        break;
      }
      if (!still()) return false;
      chart.ingestTrades(
        trades.filter((t) => t.tMs >= ws && t.tMs < we),
        { replay: true },
      );
    }
    if (!still()) return false;
    const buffered = chart.catchUp ? chart.catchUp.trades.filter((t) => t.tMs >= fromMs) : [];
    chart.catchUp = null;
    chart.ingestTrades(buffered, { replay: true });
    chart.replayDone = true;
    chart.liveLine = failure
      ? `Live: ${sub.symbol} from now. Today's earlier trades did not load: ${failure}`
      : `Live: ${sub.symbol} tick by tick, ${sub.dayCount} stored day(s) behind it.`;
    this.status(chart.liveLine);
    return true;
  }

  /** Stores the newest `days` Rithmic days not yet complete and pulls them into the live chart. */
  async topUpRithmicDays(root: string, exchange: string, days: number, generation: number): Promise<void> {
    const chart = this.chart;
    const cache = await this.cache();
    if (!cache || this.busy || this.d.tickFillRunning()) return;
    this.busy = true;
    this.stopFlag = false;
    const acc = chart.acc;
    const say = (text: string) => this.d.setTickFill(text, 'rithmic');
    try {
      const n = clampDays(days, RTH_TOP_UP_DEFAULT);
      const requests = await this.missingDays(
        cache,
        planTickDays({ root, targetDays: n, nowMs: this.now() }),
      );
      if (requests.length === 0) {
        say(`Stored days up to date: the latest ${n} day(s) of ${root} are already stored.`);
        return;
      }
      const result = await fillDays(requests, {
        fetchTrades: (r) => this.rithmicDayTrades(r, exchange),
        fetchBars: (r) => this.rithmicDayBars(r, exchange),
        store: cache,
        tickSize: catalogRow(root)?.tickSize ?? 0.25,
        shouldStop: () => this.stopFlag,
        onProgress: (p) => {
          const text = `Loading stored days: ${p.done} of ${p.total} (${p.request.symbol})...`;
          say(text);
          if (chart.liveLine) this.status(`${chart.liveLine} ${text}`);
        },
      });
      const empty = result.daysEmpty ? `, ${result.daysEmpty} empty` : '';
      say(
        `Stored days ${result.stopped ? 'stopped' : 'up to date'}: ${result.daysFilled} day(s) added${empty}.`,
      );
      if (chart.liveLine) this.status(chart.liveLine);
      if (
        result.daysFilled > 0 &&
        chart.guard.accepted === generation &&
        chart.acc === acc &&
        chart.root === root
      )
        await chart.absorbStoredDays(root);
    } catch (e) {
      say(`Stored days did not load: ${errorText(e)}`);
    } finally {
      this.busy = false;
    }
  }

  private async rithmicDayTrades(r: DayRequest, exchange: string): Promise<Trade[]> {
    const out: Trade[] = [];
    for (let ws = r.startMs; ws < r.endMs; ws += HOUR_MS) {
      const we = Math.min(r.endMs, ws + HOUR_MS);
      const trades = await rthLoadTicks({ symbol: r.symbol, exchange, startMs: ws, endMs: we });
      for (const t of trades) if (t.tMs >= ws && t.tMs < we) out.push(t);
    }
    return out;
  }

  private async rithmicDayBars(r: DayRequest, exchange: string): Promise<Bar[]> {
    const bars = await rthLoadTimeBars({ symbol: r.symbol, exchange, startMs: r.startMs, endMs: r.endMs });
    return bars.map((b) => ({
      time: b.time,
      open: b.open,
      high: b.high,
      low: b.low,
      close: b.close,
      volume: b.volume,
    }));
  }

  /**
   * The main window's Rithmic chart at launch, when Rithmic is set to connect then: with a saved
   * login it connects; without one it says where to enter it.
   */
  async rithmicAtLaunch(root: string, status: () => Promise<RthCredsStatus> = rthCredsStatus): Promise<void> {
    if (!(await savedRithmicLogin(status))) {
      this.status(RITHMIC_NO_SAVED_LOGIN);
      return;
    }
    await this.startRithmicChart(root);
  }

  // ---- Hand-offs ----------------------------------------------------------------------------

  /** Waits while a connect runs (every 100 ms, at most two minutes). */
  async waitForConnect(): Promise<void> {
    const until = this.now() + CONNECT_WAIT_MS;
    while (this.chart.connecting && this.now() < until) await this.sleep(CONNECT_WAIT_POLL_MS);
  }

  /** The trade-feed part of a new window's hand-off (IB hand-offs go through the IB flow). */
  async handOffFill(root: string, fillDays: number | null, source: TradeSource): Promise<void> {
    if (source === 'rithmic') {
      await this.startRithmicChart(root, undefined, fillDays === null ? {} : { topUpDays: fillDays });
      return;
    }
    if (fillDays === null) {
      await this.startDatabentoChart(root);
      return;
    }
    await this.startDatabentoChart(root, { topUpDays: 0 });
    if (fillDays > 0) {
      await this.waitForConnect();
      await this.loadDatabentoHistory(root, fillDays);
    }
  }
}

/** Time ranges [start, end) with the overlapping or touching ones joined, ascending. */
export function mergeRanges(ranges: readonly (readonly [number, number])[]): [number, number][] {
  const out: [number, number][] = [];
  for (const [a, b] of [...ranges].sort((x, y) => x[0] - y[0])) {
    const last = out[out.length - 1];
    if (last && a <= last[1]) last[1] = Math.max(last[1], b);
    else out.push([a, b]);
  }
  return out;
}

/** Databento's price of one run of requests (used by the chart picker's history step). */
export async function priceOf(requests: readonly DayRequest[], key: string, call: Call = databentoCall) {
  return priceRequests(requests, async (r, schema) =>
    readCost(await call('GET', 'metadata.get_cost', costParams(r, schema), key)),
  );
}
