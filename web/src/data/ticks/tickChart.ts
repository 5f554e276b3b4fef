// The machinery under a chart fed trade by trade (Databento or Rithmic): its stored tick days,
// the live state a connect prepares, the ingest of each accepted batch, the 2-second flush to
// the history cache, the status poll, the stop, and the batches that belong to watch-board
// entries instead.

import type { Bar, TradingDay, VapCell, VapSource } from '../../zevirov/types';
import { marketClosedStatus } from '../../zevirov/calendar';
import { groupSessions } from '../../zevirov/session';
import { dbLiveRelease, dbLiveStatus, onDbTrades, type DbLiveStatus } from '../../native/databento';
import type { HistoryCache, VapRow } from '../history/historyCache';
import { buildSpine, ROLL_MINUTE_ET, type SessionSpine } from '../ib/spine';
import { screenPrices, type OutlierState } from '../ib/outliers';
import { catalogRow } from '../catalog';
import { rollSchedule, tradingDayOf, tradingDayStart } from '../rolls';
import { datedCodeOf } from '../symbols';
import type { ChartDataSet } from '../sources';
import { readDatabentoKey } from '../databentoKey';
import { availableEndOf } from '../backfill/plan';
import { databentoCall, costParams, rangeParams, readCost, TICK_TF } from '../backfill/fillDays';
import { parseOhlcvCsv } from '../backfill/parsers';
import {
  acceptBatch,
  drainVapRows,
  foldIntoSpine,
  liveVapSource,
  minuteOf,
  newAccumulator,
  newGuard,
  nextGeneration,
  requeueMinutes,
  stopGuard,
  validTrade,
  type StreamGenerationGuard,
  type Trade,
  type TradeMinuteAccumulator,
} from './accumulator';
import {
  onRthTrades,
  rthLiveRelease,
  rthLiveStatus,
  rthLoadTimeBars,
  type RthLiveStatus,
} from './rithmicCalls';

const DAY_MS = 86_400_000;
const HOUR_MS = 3_600_000;
export const TICK_FLUSH_MS = 2000;
export const LIVE_PRICE_MS = 100;
export const STATUS_POLL_MS = 1000;

export const TICK_CACHE_UNAVAILABLE =
  'Local history is unavailable, so tick data cannot be read this session.';

export type TradeSource = 'databento' | 'rithmic';
const FEED_LABEL: Record<TradeSource, string> = { databento: 'Databento', rithmic: 'Rithmic' };

export interface StoredTickView {
  bars: Bar[];
  byMinute: Map<number, VapCell[]>;
  sessions: TradingDay[];
  dayCount: number;
  lastDay: string;
  vapCount: number;
  hasSide: boolean;
}

export interface WatchEntry {
  gen: number;
  bars: Map<number, Bar>;
  filled: boolean;
  filling: boolean;
  fillNote: string;
  fillAskEndMs: number;
  root: string;
  symbol: string;
}

export interface TradeBatch {
  storeKey: string;
  generation: number;
  trades: readonly Trade[];
}

/** What the tick state hands to the chart it sits under. */
export interface TickChartView {
  setDataSet(data: ChartDataSet): void;
  setVap(vap: VapSource): void;
  setHasSide(on: boolean): void;
  selectLastSession(): void;
  setStatusLine(text: string): void;
  setLivePrice(price: { price: number; at: number } | null): void;
  /** The workstation's alert sweep over an ingested span. */
  sweepIngestedSpan?(lo: number, hi: number, lastClose: number, previousClose: number | null): void;
  /** A roll while live: connect again (the connect flows). */
  reconnect?(): void;
  /** Whether the typed Rithmic login this session started with was kept. */
  loginSaved?(saved: boolean): void;
}

export interface TickChartDeps {
  view: TickChartView;
  openCache(): Promise<HistoryCache | null>;
  source(): TradeSource;
  nowMs?(): number;
  /** The window (or chart) owner its native subscriptions carry. */
  owner: string;
  /** The support address setting the stopped-stream line names (left out when empty). */
  supportAddress?: string;
  readKey?(): Promise<string>;
  /** The Databento dataset's available end (the range call), or none. */
  availableEnd?(key: string): Promise<number | null>;
  random?(): number;
}

/** A stored view with the bars that were not in the previous read. */
export interface AddedTickDays extends StoredTickView {
  added: Bar[];
}

interface StoredRead {
  root: string;
  byTime: Map<number, Bar>;
  byMinute: Map<number, VapCell[]>;
  /** storeKey -> complete days read. */
  days: Map<string, Set<string>>;
  vapCount: number;
  hasSide: boolean;
}

type Stage = null | 'check' | 'update' | 'load' | 'catchup';

const errorText = (e: unknown): string => (e instanceof Error ? e.message : String(e));

function rowsByMinute(rows: readonly VapRow[], into = new Map<number, VapCell[]>()): Map<number, VapCell[]> {
  for (const r of rows) {
    let list = into.get(r.t);
    if (!list) into.set(r.t, (list = []));
    list.push({ p: r.p, v: r.v, bv: r.bv, av: r.av });
  }
  return into;
}

export class TickChart {
  readonly d: TickChartDeps;
  cache: HistoryCache | null = null;
  acc: TradeMinuteAccumulator | null = null;
  liveBars = new Map<number, Bar>();
  spine: SessionSpine | null = null;
  changed = new Map<number, Bar>();
  subscribedKey: string | null = null;
  acceptedKey: string | null = null;
  root: string | null = null;
  symbol: string | null = null;
  subscriptionDay: string | null = null;
  guard: StreamGenerationGuard;
  catchUp: { fromMs: number; trades: Trade[] } | null = null;
  caughtUp = false;
  replayDone = false;
  storeTicks = true;
  hasSide = false;
  live = false;
  lastTrade: { price: number; at: number } | null = null;
  handedPrice = NaN;
  feedStatus: 'ok' | 'reconnecting' | 'stopped' = 'ok';
  /** The live session has been connected since it started: a lost connection is a reconnect. */
  everConnected = false;
  liveLine = '';
  stage: Stage = null;
  unsaved = 0;
  unsavedLine: string | null = null;
  rthStatus: RthLiveStatus | null = null;
  /** A typed login went to the session: the poll waits for its `loginSaved` answer. */
  loginPending = false;
  outlier: OutlierState = { ref: null, far: null };
  pollTicks = 0;
  connecting = false;
  timeline: { label: string; at: number }[] = [];
  watch = new Map<string, WatchEntry>();
  storedRows = new Map<number, VapCell[]>();
  /** What the last read of stored days covered, so an absorb reads only the days added since. */
  stored: StoredRead | null = null;
  private flushing: Promise<void> = Promise.resolve();

  constructor(deps: TickChartDeps) {
    this.d = deps;
    this.guard = newGuard(deps.random ? 1 + Math.floor(deps.random() * 2 ** 31) * 2 ** 20 : undefined);
  }

  private now(): number {
    return this.d.nowMs ? this.d.nowMs() : Date.now();
  }

  mark(label: string): void {
    this.timeline.push({ label, at: this.now() });
  }

  private feedName(root: string): string {
    return `${root} · ${FEED_LABEL[this.d.source()]}`;
  }

  private async ensureCache(): Promise<HistoryCache | null> {
    if (!this.cache) this.cache = await this.d.openCache().catch(() => null);
    return this.cache;
  }

  // ---- Stored days ---------------------------------------------------------------------

  async loadStoredTickDays(
    root: string,
    options: { paint?: boolean; allowEmpty?: boolean } = {},
  ): Promise<StoredTickView | false> {
    const cache = await this.ensureCache();
    if (!cache) {
      this.d.view.setStatusLine(TICK_CACHE_UNAVAILABLE);
      return false;
    }
    if (options.paint) this.d.view.setStatusLine('Loading your stored days...');
    const now = this.now();
    const today = tradingDayOf(now);
    const { segments } = rollSchedule(root, tradingDayOf(now - 600 * DAY_MS), today);
    const byTime = new Map<number, Bar>();
    const byMinute = new Map<number, VapCell[]>();
    let dayCount = 0;
    let lastDay = '';
    let vapCount = 0;
    let hasSide = false;
    const read = new Map<string, Set<string>>();
    for (const seg of segments) {
      const key = `${root}:${seg.contract}`;
      const holdsToday = seg.fromDay <= today && today <= seg.toDay;
      const days = (await cache.getDaySummaries(key, TICK_TF)).filter((s) => s.complete && s.barCount > 0);
      if (days.length === 0 && !holdsToday) continue;
      const from = tradingDayStart(days.length ? days[0].day : today);
      let to = days.length ? tradingDayStart(days[days.length - 1].day) + 48 * HOUR_MS : from;
      if (holdsToday) to = Math.max(to, now + HOUR_MS);
      for (const b of await cache.getBars(key, TICK_TF, from, to)) byTime.set(b.time, b);
      const rows = await cache.getVap(key, from, to);
      rowsByMinute(rows, byMinute);
      vapCount += rows.length;
      if (!hasSide) hasSide = rows.some((r) => r.bv + r.av > 0);
      dayCount += days.length;
      for (const s of days) if (s.day > lastDay) lastDay = s.day;
      read.set(key, new Set(days.map((s) => s.day)));
    }
    this.stored = { root, byTime, byMinute, days: read, vapCount, hasSide };
    if (byTime.size === 0) {
      if (!options.allowEmpty) {
        this.d.view.setStatusLine(`No stored tick days for ${root} yet. Run a fill above first.`);
        return false;
      }
    }
    const bars = [...byTime.values()].sort((a, b) => a.time - b.time);
    const view: StoredTickView = {
      bars,
      byMinute,
      sessions: buildSpine({ bars }).sessions,
      dayCount,
      lastDay,
      vapCount,
      hasSide,
    };
    if (options.paint && bars.length) {
      const line = lastDay
        ? `Connected: ${dayCount} stored ${root} tick day(s) through ${lastDay}.`
        : `Connected: today's ${root} session so far.`;
      this.showStoredTickView(root, view, line);
    }
    return view;
  }

  showStoredTickView(root: string, view: StoredTickView, line: string): void {
    const v = this.d.view;
    v.setDataSet({
      source: 'tick',
      name: this.feedName(root),
      sessions: view.sessions,
      warnings: [],
      instrument: root,
    });
    v.setVap({
      key: `tick:${root}:${view.dayCount}:${view.bars.length}:${view.vapCount}:${view.lastDay}`,
      at: (m) => view.byMinute.get(m),
    });
    if (view.hasSide) this.hasSide = true;
    v.setHasSide(this.hasSide);
    v.selectLastSession();
    v.setStatusLine(line);
  }

  // ---- Live state ----------------------------------------------------------------------

  /** The subscription a connect starts next; a running accumulator is written in full first. */
  async prepareLive(
    root: string,
    view: StoredTickView,
    nowMs: number = this.now(),
  ): Promise<{ symbol: string; storeKey: string; generation: number; todayKey: string }> {
    const today = tradingDayOf(nowMs);
    const segment = rollSchedule(root, tradingDayOf(nowMs - 40 * DAY_MS), today).segments.find(
      (s) => s.fromDay <= today && today <= s.toDay,
    );
    if (!segment) throw new Error(`No roll segment owns ${today} for ${root}.`);
    await this.flushTicks({ all: true });
    const symbol = datedCodeOf(root, segment.contract);
    const storeKey = `${root}:${segment.contract}`;
    this.acc = newAccumulator(catalogRow(root)?.tickSize ?? 0.25);
    this.liveBars = new Map(view.bars.map((b) => [b.time, b]));
    this.spine = buildSpine({ bars: this.liveBars });
    this.changed = new Map();
    this.root = root;
    this.symbol = symbol;
    this.subscriptionDay = today;
    this.subscribedKey = null;
    this.everConnected = false;
    const generation = nextGeneration(this.guard);
    this.acceptedKey = storeKey;
    this.storedRows = view.byMinute;
    this.d.view.setVap(liveVapSource(`tick-live:${root}:${nowMs}`, view.byMinute, this.acc));
    return { symbol, storeKey, generation, todayKey: today };
  }

  /** The native subscription is running for `storeKey` (the connect flows call it). */
  markSubscribed(storeKey: string): void {
    this.subscribedKey = storeKey;
    this.live = true;
    this.stage = 'catchup';
  }

  ingestTrades(trades: readonly Trade[], options: { replay?: boolean } = {}): void {
    const acc = this.acc;
    if (!acc || !this.root) return;
    if (this.catchUp && !options.replay) {
      this.catchUp.trades.push(...trades);
      return;
    }
    const last = trades[trades.length - 1];
    if (last && last.price > 0) this.lastTrade = { price: last.price, at: this.now() };
    const folded = foldIntoSpine(acc, this.liveBars, this.spine, ROLL_MINUTE_ET, trades);
    if (!folded) return;
    this.spine = folded.spine;
    for (const b of folded.changedBars) this.changed.set(b.time, b);
    this.d.view.setDataSet({
      source: 'tick',
      name: this.feedName(this.root),
      sessions: folded.spine.sessions,
      warnings: [],
      instrument: this.root,
    });
    const items = trades.filter(validTrade).map((t) => ({ low: t.price, high: t.price, close: t.price }));
    const screened = screenPrices(items, this.outlier, acc.tickSize);
    this.outlier = screened.state;
    if (this.caughtUp && screened.lastC !== null && Number.isFinite(screened.lo))
      this.d.view.sweepIngestedSpan?.(screened.lo, screened.hi, screened.lastC, screened.prev);
  }

  /** One trade event ("bx-db-trades" or "bx-rth-trades"): this chart's, or a watch-board entry's. */
  routeBatch(batch: TradeBatch): void {
    if (batch.storeKey !== this.acceptedKey) {
      const entry = this.watch.get(batch.storeKey);
      if (!entry) return;
      if (batch.generation !== entry.gen) {
        if (entry.gen !== 0) {
          entry.bars = new Map();
          entry.filled = false;
        }
        entry.gen = batch.generation;
        void this.fillWatchEntry(entry);
      }
      foldIntoEntry(entry, batch.trades);
      return;
    }
    if (!acceptBatch(this.guard, batch.generation, batch.trades.length)) return;
    if (!this.hasSide && batch.trades.some((t) => t.s === 1 || t.s === -1)) {
      this.hasSide = true;
      this.d.view.setHasSide(true);
    }
    this.ingestTrades(batch.trades);
  }

  /** The 100 ms push of the last traded price. */
  pushLivePrice(): void {
    if (!this.live || !this.lastTrade) return;
    const { price, at } = this.lastTrade;
    if (!(price > 0) || price === this.handedPrice) return;
    this.handedPrice = price;
    this.d.view.setLivePrice({ price, at });
  }

  /** Writes the finished minutes (all of them with `all`, before the accumulator goes). */
  flushTicks(options: { all?: boolean } = {}): Promise<void> {
    const run = this.flushing.then(() => this.flushOnce(options));
    this.flushing = run.catch(() => undefined);
    return run;
  }

  private async flushOnce(options: { all?: boolean }): Promise<void> {
    const cache = this.cache;
    const acc = this.acc;
    const storeKey = this.subscribedKey;
    if (!cache || !acc || !storeKey) return;
    if (!this.storeTicks) {
      drainVapRows(acc, options);
      this.changed = new Map();
      return;
    }
    const rows = drainVapRows(acc, options);
    const taken = this.changed;
    this.changed = new Map();
    if (rows.length === 0 && taken.size === 0) return;
    try {
      if (taken.size) await cache.upsertBars(storeKey, TICK_TF, [...taken.values()]);
      if (rows.length) await cache.upsertVap(storeKey, rows);
      this.unsaved = 0;
      this.unsavedLine = null;
    } catch {
      // Kept in memory for the next tick; a newer bar of a minute wins over the one taken.
      for (const [t, b] of taken) if (!this.changed.has(t)) this.changed.set(t, b);
      if (this.acc === acc) requeueMinutes(acc, rows);
      this.unsaved = new Set(rows.map((r) => r.t)).size;
      this.unsavedLine = `Live tick data: ${this.unsaved} minute(s) unsaved, retrying.`;
    }
  }

  // ---- Status poll ---------------------------------------------------------------------

  /** One tick of the 1-second poll: every tick until caught up, then every fifth. */
  async pollStatus(): Promise<void> {
    if (!this.live) return;
    this.pollTicks++;
    if (this.caughtUp && this.pollTicks % 5 !== 0) return;
    const source = this.d.source();
    const acc = this.acc;
    let running: boolean;
    let connected: boolean;
    let lastError: string | undefined;
    let caughtUp: boolean;
    try {
      if (source === 'rithmic') {
        const s = await rthLiveStatus();
        this.rthStatus = s;
        if (this.loginPending && typeof s.loginSaved === 'boolean') {
          this.loginPending = false;
          this.d.view.loginSaved?.(s.loginSaved);
        }
        running = !!s.running;
        connected = !!s.connected;
        lastError = s.lastError;
        const sub = s.subs?.find((x) => x.storeKey === this.acceptedKey);
        caughtUp = !!sub?.subscribed && this.replayDone;
      } else {
        const s: DbLiveStatus = await dbLiveStatus();
        running = !!s.running;
        connected = !!s.connected;
        lastError = s.lastError ?? undefined;
        const sub = s.subs?.find((x) => x.storeKey === this.acceptedKey);
        caughtUp = sub ? !!sub.replayDone : !!s.replayDone;
      }
    } catch {
      return;
    }
    if (this.acc !== acc) return;
    if (caughtUp || !running) this.stage = null;
    if (caughtUp && !this.caughtUp) {
      this.caughtUp = true;
      this.mark('live');
    }
    this.feedStatus = !running ? 'stopped' : connected ? 'ok' : 'reconnecting';
    if (running && connected) this.everConnected = true;
    const now = this.now();
    if (!running) {
      this.d.view.setStatusLine(
        `Live data stream stopped${lastError ? `: ${lastError}` : ''}. Disconnect and reconnect to try again${
          this.d.supportAddress ? `, or email ${this.d.supportAddress}` : '.'
        }`,
      );
    } else if (connected) {
      this.d.view.setStatusLine(this.liveLine);
    } else {
      const closed = marketClosedStatus(now);
      if (closed) {
        this.stage = null;
        this.d.view.setStatusLine(closed.line);
      } else
        this.d.view.setStatusLine(
          `Live data stream lost. Reconnecting...${lastError ? ` (${lastError})` : ''}`,
        );
    }
    // The roll: a new trading day whose front contract is another one.
    const today = tradingDayOf(now);
    if (this.symbol && this.root && today !== this.subscriptionDay) {
      this.subscriptionDay = today;
      const seg = rollSchedule(this.root, tradingDayOf(now - 40 * DAY_MS), today).segments.find(
        (s) => s.fromDay <= today && today <= s.toDay,
      );
      const front = seg ? datedCodeOf(this.root, seg.contract) : null;
      if (front && front !== this.symbol && !this.connecting) {
        this.d.view.setStatusLine(`Contract rolled to ${front}. Reconnecting...`);
        this.d.view.reconnect?.();
      }
    }
  }

  // ---- Stop ----------------------------------------------------------------------------

  async stopTradeFeed(): Promise<void> {
    const source = this.d.source();
    try {
      if (source === 'rithmic') await rthLiveRelease(this.d.owner);
      else await dbLiveRelease(this.d.owner);
    } catch {
      // The session keeps running for its other owners.
    }
    await this.flushTicks({ all: true });
    this.resetLiveState();
    this.caughtUp = false;
    this.rthStatus = null;
    this.loginPending = false;
    this.storeTicks = true;
    this.liveLine = '';
    this.liveBars = new Map();
    this.changed = new Map();
    this.lastTrade = null;
    this.handedPrice = NaN;
    this.d.view.setLivePrice(null);
    this.subscriptionDay = null;
    this.feedStatus = 'ok';
    this.everConnected = false;
    this.stage = null;
    this.d.view.setStatusLine('');
  }

  /** After a failed connect: only the live parts go. */
  resetLiveState(): void {
    this.live = false;
    this.acc = null;
    this.subscribedKey = null;
    this.acceptedKey = null;
    stopGuard(this.guard);
    this.symbol = null;
    this.spine = null;
    this.catchUp = null;
    this.replayDone = false;
    this.everConnected = false;
  }

  /**
   * The complete days stored since the last read of this root: only their windows are read (a
   * long fill absorbs every few days, so a full reload each time would grow with the square of
   * the days). Answers the bars new to the stored view with the updated rows and counts.
   */
  async readAddedTickDays(root: string): Promise<AddedTickDays | false> {
    const prev = this.stored;
    if (!prev || prev.root !== root) {
      const view = await this.loadStoredTickDays(root, { paint: false, allowEmpty: true });
      if (!view) return false;
      return { ...view, added: view.bars };
    }
    const cache = await this.ensureCache();
    if (!cache) return false;
    const now = this.now();
    const today = tradingDayOf(now);
    const { segments } = rollSchedule(root, tradingDayOf(now - 600 * DAY_MS), today);
    const added: Bar[] = [];
    for (const seg of segments) {
      const key = `${root}:${seg.contract}`;
      const known = prev.days.get(key) ?? new Set<string>();
      prev.days.set(key, known);
      const fresh = (await cache.getDaySummaries(key, TICK_TF)).filter(
        (s) => s.complete && s.barCount > 0 && !known.has(s.day),
      );
      for (const s of fresh) {
        known.add(s.day);
        const from = tradingDayStart(s.day);
        const to = from + 48 * HOUR_MS;
        for (const b of await cache.getBars(key, TICK_TF, from, to)) {
          if (!prev.byTime.has(b.time)) added.push(b);
          prev.byTime.set(b.time, b);
        }
        const rows = await cache.getVap(key, from, to);
        // Each minute read is whole: it replaces what an earlier window held of it.
        for (const [m, cells] of rowsByMinute(rows)) {
          const before = prev.byMinute.get(m);
          prev.vapCount += cells.length - (before ? before.length : 0);
          prev.byMinute.set(m, cells);
        }
        if (!prev.hasSide) prev.hasSide = rows.some((r) => r.bv + r.av > 0);
      }
    }
    let dayCount = 0;
    let lastDay = '';
    for (const set of prev.days.values()) {
      dayCount += set.size;
      for (const d of set) if (d > lastDay) lastDay = d;
    }
    added.sort((a, b) => a.time - b.time);
    // Every stored bar and its days are sorted and grouped only when asked for.
    const allBars = () => [...prev.byTime.values()].sort((a, b) => a.time - b.time);
    return {
      added,
      get bars() {
        return allBars();
      },
      get sessions() {
        return buildSpine({ bars: allBars() }).sessions;
      },
      byMinute: prev.byMinute,
      dayCount,
      lastDay,
      vapCount: prev.vapCount,
      hasSide: prev.hasSide,
    };
  }

  /** After a fill stored more days under a live chart: the stored bars join, live ones win. */
  async absorbStoredDays(root: string): Promise<void> {
    const acc = this.acc;
    if (!acc) return;
    const view = await this.readAddedTickDays(root);
    if (!view || this.acc !== acc || this.root !== root) return;
    const joined: Bar[] = [];
    for (const b of view.added) {
      if (this.liveBars.has(b.time)) continue;
      this.liveBars.set(b.time, b);
      joined.push(b);
    }
    this.spine = spliceDays(this.spine, joined, this.liveBars);
    this.storedRows = view.byMinute;
    this.d.view.setVap(liveVapSource(`tick-live:${root}:${this.now()}`, view.byMinute, acc));
    if (view.hasSide) this.hasSide = true;
    this.d.view.setHasSide(this.hasSide);
    this.d.view.setDataSet({
      source: 'tick',
      name: this.feedName(root),
      sessions: this.spine.sessions,
      warnings: [],
      instrument: root,
    });
    this.liveLine = `Live: ${this.symbol} tick by tick, ${view.dayCount} stored day(s) behind it.`;
  }

  // ---- Watch board ---------------------------------------------------------------------

  watchEntry(storeKey: string, root: string, symbol: string): WatchEntry {
    let e = this.watch.get(storeKey);
    if (!e) {
      e = {
        gen: 0,
        bars: new Map(),
        filled: false,
        filling: false,
        fillNote: '',
        fillAskEndMs: 0,
        root,
        symbol,
      };
      this.watch.set(storeKey, e);
    }
    return e;
  }

  /**
   * The entry's last six days of minute bars: from Rithmic, or from the cache and Databento. A
   * Databento download runs only when its price is $0.00; otherwise the row stays on its live trades.
   */
  async fillWatchEntry(entry: WatchEntry): Promise<void> {
    if (entry.filled || entry.filling) return;
    entry.filling = true;
    try {
      const now = this.now();
      const startMs = tradingDayStart(tradingDayOf(now - 6 * DAY_MS));
      const minute = minuteOf(now);
      const put = (bars: readonly Bar[]) => {
        for (const b of bars) entry.bars.set(b.time, b);
      };
      if (this.d.source() === 'rithmic') {
        const exchange = catalogRow(entry.root)?.exchange;
        if (!exchange) return;
        const bars = await rthLoadTimeBars({ symbol: entry.symbol, exchange, startMs, endMs: minute });
        put(
          bars.map((b) => ({
            time: b.time,
            open: b.open,
            high: b.high,
            low: b.low,
            close: b.close,
            volume: b.volume,
          })),
        );
        entry.fillNote = `ok, ${bars.length} bars`;
        entry.filled = true;
        return;
      }
      const key = await (this.d.readKey ?? readDatabentoKey)().catch(() => '');
      if (!key) {
        entry.fillNote = 'no Databento key at fill time';
        return;
      }
      const end = await (this.d.availableEnd ?? defaultAvailableEnd)(key);
      const endMs = end == null ? minute : Math.min(minute, minuteOf(end));
      entry.fillAskEndMs = endMs;
      if (!(endMs > startMs)) {
        entry.fillNote = 'nothing in the record yet';
        return;
      }
      const storeKey = [...this.watch].find(([, e]) => e === entry)?.[0] ?? '';
      const cache = await this.ensureCache();
      const cached = cache && storeKey ? await cache.getBars(storeKey, TICK_TF, startMs, endMs) : [];
      const request = { symbol: entry.symbol, startMs, endMs };
      const usd = readCost(
        await databentoCall('GET', 'metadata.get_cost', costParams(request, 'ohlcv-1m'), key),
      );
      if (usd !== 0) {
        put(cached);
        entry.fillNote = `ok, ${cached.length} bars from the cache (download not free: $${usd.toFixed(2)})`;
        entry.filled = true;
        return;
      }
      const bars = parseOhlcvCsv(
        await databentoCall('POST', 'timeseries.get_range', rangeParams(request, 'ohlcv-1m'), key),
      );
      put(cached);
      put(bars);
      entry.fillNote = `ok, ${bars.length} bars`;
      entry.filled = true;
    } catch (e) {
      entry.fillNote = `failed: ${errorText(e)}`;
    } finally {
      entry.filling = false;
    }
  }
}

async function defaultAvailableEnd(key: string): Promise<number | null> {
  try {
    return availableEndOf(
      await databentoCall('GET', 'metadata.get_dataset_range', [['dataset', 'GLBX.MDP3']], key),
    );
  } catch {
    return null;
  }
}

/**
 * The spine with older bars joined: only the days they fall on are regrouped, every other day
 * keeps its session object (and so its cached profile). A change to the developing day, or a
 * day after it, regroups everything.
 */
export function spliceDays(
  spine: SessionSpine | null,
  added: readonly Bar[],
  liveBars: ReadonlyMap<number, Bar>,
): SessionSpine {
  if (!spine || spine.devKey === null) return buildSpine({ bars: liveBars });
  if (added.length === 0) return spine;
  const groups = groupSessions(added, {}, ROLL_MINUTE_ET);
  if (groups.some((g) => g.key >= spine.devKey!)) return buildSpine({ bars: liveBars });
  const byKey = new Map(spine.sessions.map((d) => [d.key, d]));
  for (const g of groups) {
    const held = byKey.get(g.key);
    byKey.set(g.key, held ? { ...held, bars: [...held.bars, ...g.bars].sort((a, b) => a.time - b.time) } : g);
  }
  const sessions = [...byKey.values()].sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
  return { ...spine, sessions };
}

/** A watch-board entry's minute bars from its trades. */
export function foldIntoEntry(entry: WatchEntry, trades: readonly Trade[]): void {
  for (const t of trades) {
    if (!validTrade(t)) continue;
    const m = minuteOf(t.tMs);
    const b = entry.bars.get(m);
    if (!b)
      entry.bars.set(m, {
        time: m,
        open: t.price,
        high: t.price,
        low: t.price,
        close: t.price,
        volume: t.size,
      });
    else
      entry.bars.set(m, {
        ...b,
        high: Math.max(b.high, t.price),
        low: Math.min(b.low, t.price),
        close: t.price,
        volume: b.volume + t.size,
      });
  }
}

export interface TickTimers {
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(id: unknown): void;
}

/**
 * Hooks a tick chart to both trade events and its timers (live price, status poll and, unless
 * the workstation's own timer flushes, the flush) for as long as the chart lives; answers the
 * function that lets go. On unmount the chart releases its owner on both trade feeds.
 */
export function attachTickChart(
  chart: TickChart,
  options: { flushTimer?: boolean; timers?: TickTimers } = {},
): () => void {
  const timers: TickTimers = options.timers ?? {
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (id) => clearInterval(id as ReturnType<typeof setInterval>),
  };
  const route = (e: TradeBatch) => chart.routeBatch(e);
  // A trade without a price arrives as null and is skipped as invalid.
  const offDb = onDbTrades((e) => route({ ...e, trades: e.trades as Trade[] }));
  const offRth = onRthTrades(route);
  const ids = [
    timers.setInterval(() => chart.pushLivePrice(), LIVE_PRICE_MS),
    timers.setInterval(() => void chart.pollStatus(), STATUS_POLL_MS),
  ];
  if (options.flushTimer) ids.push(timers.setInterval(() => void chart.flushTicks(), TICK_FLUSH_MS));
  return () => {
    offDb();
    offRth();
    for (const id of ids) timers.clearInterval(id);
    void dbLiveRelease(chart.d.owner).catch(() => undefined);
    void rthLiveRelease(chart.d.owner).catch(() => undefined);
  };
}
