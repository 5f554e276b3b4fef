// One hub per feed keeps one entry per symbol for every grid cell of the window that shows it:
// the entry starts from the history cache, polls or streams new data, asks for missing history
// once, merges it all into one bar series and redraws its cells at most every 250 ms.

import type { Bar, TradingDay } from '../../zevirov/types';
import { groupSessions } from '../../zevirov/session';
import { tradingDayKey } from '../../zevirov/clock';
import { tradingDayStart } from '../rolls';
import type { Trade } from '../ticks/accumulator';
import type { Shelf, StoredSeries } from './stored';
import { holdMinuteColumns, holdMinuteColumnsAfter, type IntradayResult } from './timeframes';

export type HubState = 'waiting' | 'loading' | 'live' | 'error';
export type HubId = 'ib' | 'databento' | 'rithmic' | 'none';

export interface HubStatus {
  state: HubState;
  lastBarAt: number;
  key: string | null;
  error?: string;
  since?: number;
  feed?: string;
  askDays?: number;
  historyNote?: string;
  noneStored?: boolean;
}

export interface PollAnswer {
  bars: Bar[];
  status?: 'loading' | 'live';
  error?: string;
}

export interface HistoryFillAnswer {
  bars: Bar[];
  error?: string;
  reread?: boolean;
  throughMs?: number;
}

export type StreamReply =
  { created: boolean; generation: number | null; storeKey: string } | { error: string };

export interface FeedHubConfig {
  id: HubId;
  linkReady: () => boolean;
  resolveKey: (symbol: string) => string | null;
  bars?: (symbol: string, cursorMs: number, newestStoredMs: number) => Promise<PollAnswer>;
  history?: (symbol: string, note: (text: string) => void, generation?: number) => Promise<HistoryFillAnswer>;
  stored: (symbol: string, shelf?: Shelf) => Promise<StoredSeries>;
  liveShelf: () => Shelf;
  feed: () => string | null;
  askDays: (newestStoredMs: number) => number;
  save: (key: string, bars: readonly Bar[]) => void;
  saveTrades?: (storeKey: string, tag: string, trades: readonly Trade[], generation: number) => void;
  subscribeStream?: (symbol: string) => Promise<StreamReply>;
  streamProblem?: (symbol: string) => Promise<string | null>;
  noReplay?: boolean;
  hold: (key: string) => void;
  drop: (key: string) => void;
  pollMs: number;
  now?: () => number;
}

export const POLL_MS = 5000;
export const REDRAW_MS = 250;
export const PROBLEM_AFTER_MS = 15_000;
const MINUTE_MS = 60_000;
const ROLL_MINUTE = 960;

const FEED_NAMES: Record<string, string> = { ib: 'IB', databento: 'Databento', rithmic: 'Rithmic' };

interface Entry {
  symbol: string;
  key: string | null;
  serial: number;
  bars: Map<number, Bar>;
  /** The times of `bars`, ascending once `unsorted` is cleared. */
  times: number[];
  unsorted: boolean;
  cursor: number;
  live: Map<number, Bar>;
  older: Bar[];
  reignFromMs: number | null;
  status: HubStatus;
  inflight: boolean;
  history: 'pending' | 'asked' | 'done';
  storedDone: boolean;
  newestStoredMs: number;
  shelf: Shelf | null;
  feedRead: string | null;
  streamWanted: boolean;
  streamKey: string | null;
  streamGen: number;
  adopted: boolean;
  folded: boolean;
  gen: number;
  listeners: Set<() => void>;
  pollTimer: ReturnType<typeof setInterval> | null;
  redrawTimer: ReturnType<typeof setTimeout> | null;
  /** A redraw waits for the end of the current task. */
  redrawQueued: boolean;
  lastRedraw: number;
  // The cached result and the earliest bar time changed since it was built.
  cached: IntradayResult | null | undefined;
  dirtyFrom: number;
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));
const sameBar = (a: Bar, b: Bar) =>
  a.open === b.open && a.high === b.high && a.low === b.low && a.close === b.close && a.volume === b.volume;

// The start of the trading day last asked for: live minutes ask for the same day again and again.
let startDay = '';
let startMs = NaN;
function dayStartOf(day: string): number {
  if (day !== startDay) {
    startMs = tradingDayStart(day);
    startDay = day;
  }
  return startMs;
}

function lowerBound(times: readonly number[], t: number): number {
  let lo = 0;
  let hi = times.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (times[mid] < t) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export class FeedHub {
  private entries = new Map<string, Entry>();
  private serials = 0;

  constructor(readonly config: FeedHubConfig) {}

  private now(): number {
    return this.config.now ? this.config.now() : Date.now();
  }

  entryCount(): number {
    return this.entries.size;
  }

  // ---- Cells ---------------------------------------------------------------------------------

  subscribe(symbol: string, listener: () => void): () => void {
    const sym = symbol.trim().toUpperCase();
    let e = this.entries.get(sym);
    if (!e) e = this.create(sym);
    e.listeners.add(listener);
    const entry = e;
    return () => {
      if (!entry.listeners.delete(listener) || entry.listeners.size > 0) return;
      if (this.entries.get(sym) === entry) this.remove(entry);
    };
  }

  status(symbol: string): HubStatus {
    const e = this.entries.get(symbol.trim().toUpperCase());
    return e ? e.status : { state: 'waiting', lastBarAt: 0, key: null };
  }

  result(symbol: string): IntradayResult | null {
    const e = this.entries.get(symbol.trim().toUpperCase());
    if (!e) return null;
    if (e.cached !== undefined && e.dirtyFrom === Infinity) return e.cached;
    e.cached = this.build(e);
    e.dirtyFrom = Infinity;
    // The new sessions' minute bars as columns, for the cells' timeframes.
    holdMinuteColumns(e.cached);
    return e.cached;
  }

  // ---- Entries -------------------------------------------------------------------------------

  private create(symbol: string): Entry {
    const e: Entry = {
      symbol,
      key: null,
      serial: ++this.serials,
      bars: new Map(),
      times: [],
      unsorted: false,
      cursor: 0,
      live: new Map(),
      older: [],
      reignFromMs: null,
      status: { state: 'waiting', lastBarAt: 0, key: null },
      inflight: false,
      history: 'pending',
      storedDone: false,
      newestStoredMs: 0,
      shelf: null,
      feedRead: null,
      streamWanted: false,
      streamKey: null,
      streamGen: 0,
      adopted: false,
      folded: false,
      gen: 0,
      listeners: new Set(),
      pollTimer: null,
      redrawTimer: null,
      redrawQueued: false,
      lastRedraw: 0,
      cached: undefined,
      dirtyFrom: -Infinity,
    };
    this.entries.set(symbol, e);
    const key = this.config.resolveKey(symbol);
    if (!key) {
      e.status = { state: 'error', lastBarAt: 0, key: null, error: `Unknown contract: ${symbol}` };
      return e;
    }
    e.key = key;
    e.status = { ...e.status, key };
    this.config.hold(key);
    e.pollTimer = setInterval(() => void this.poll(e), this.config.pollMs);
    void this.poll(e);
    void this.readStored(e);
    return e;
  }

  private remove(e: Entry): void {
    if (e.pollTimer !== null) clearInterval(e.pollTimer);
    if (e.redrawTimer !== null) clearTimeout(e.redrawTimer);
    e.pollTimer = e.redrawTimer = null;
    e.redrawQueued = false;
    this.entries.delete(e.symbol);
    e.gen++;
    if (e.key) this.config.drop(e.key);
  }

  private current(e: Entry, gen: number): boolean {
    return e.gen === gen && this.entries.get(e.symbol) === e;
  }

  private setStatus(e: Entry, patch: Partial<HubStatus>, clear: (keyof HubStatus)[] = []): void {
    const next: HubStatus = { ...e.status, ...patch };
    for (const k of clear) delete next[k];
    e.status = next;
  }

  // ---- Redraw --------------------------------------------------------------------------------

  private redrawNow(e: Entry): void {
    if (e.redrawTimer !== null) clearTimeout(e.redrawTimer);
    e.redrawTimer = null;
    e.redrawQueued = false;
    e.lastRedraw = this.now();
    for (const l of [...e.listeners]) l();
  }

  private redrawSoon(e: Entry): void {
    if (e.redrawTimer !== null || e.redrawQueued) return;
    const wait = e.lastRedraw + REDRAW_MS - this.now();
    if (wait <= 0) {
      // Past the spacing: the cells redraw once the current task's pushes are merged, in that task.
      e.redrawQueued = true;
      queueMicrotask(() => {
        if (!e.redrawQueued) return;
        e.redrawQueued = false;
        if (this.entries.get(e.symbol) === e) this.redrawNow(e);
      });
      return;
    }
    e.redrawTimer = setTimeout(() => {
      e.redrawTimer = null;
      if (this.entries.get(e.symbol) === e) this.redrawNow(e);
    }, wait);
  }

  // ---- The series ----------------------------------------------------------------------------

  private touched(e: Entry, t: number): void {
    if (t < e.dirtyFrom) e.dirtyFrom = t;
  }

  private putBar(e: Entry, b: Bar): void {
    if (!e.bars.has(b.time)) {
      const n = e.times.length;
      if (n > 0 && b.time < e.times[n - 1]) e.unsorted = true;
      e.times.push(b.time);
    }
    e.bars.set(b.time, b);
    this.touched(e, b.time);
  }

  /** Merges bars; answers those that were new or different. */
  private merge(e: Entry, bars: readonly Bar[]): Bar[] {
    const changed: Bar[] = [];
    let newest = e.status.lastBarAt;
    for (const b of bars) {
      const had = e.bars.get(b.time);
      if (had && sameBar(had, b)) continue;
      this.putBar(e, b);
      changed.push(b);
      if (b.time > newest) newest = b.time;
    }
    if (newest !== e.status.lastBarAt) this.setStatus(e, { lastBarAt: newest });
    return changed;
  }

  private clearSeries(e: Entry): void {
    e.bars = new Map();
    e.times = [];
    e.unsorted = false;
    e.live = new Map();
    e.older = [];
    e.reignFromMs = null;
    e.dirtyFrom = -Infinity;
  }

  /** The current contract's bars with the live minutes over them, from `fromMs` on, by time. */
  private currentFrom(e: Entry, fromMs: number): Bar[] {
    if (e.unsorted) {
      e.times.sort((a, b) => a - b);
      e.unsorted = false;
    }
    const times = e.times;
    const liveTimes = e.live.size ? [...e.live.keys()].filter((t) => t >= fromMs).sort((a, b) => a - b) : [];
    const out: Bar[] = [];
    let i = lowerBound(times, fromMs);
    let j = 0;
    while (i < times.length || j < liveTimes.length) {
      const t = i < times.length ? times[i] : Infinity;
      const u = j < liveTimes.length ? liveTimes[j] : Infinity;
      if (u <= t) {
        out.push(e.live.get(u)!);
        j++;
        if (u === t) i++;
      } else {
        out.push(e.bars.get(t)!);
        i++;
      }
    }
    return out;
  }

  /**
   * The last session again after changes within its trading day from `e.dirtyFrom` on: its bars
   * before that time as they were, those from it read anew; null when the bars now run past it.
   */
  private lastSessionAgain(e: Entry, last: TradingDay): TradingDay | null {
    const old = last.bars;
    const from = e.dirtyFrom;
    let kept = 0;
    let hi = old.length;
    while (kept < hi) {
      const mid = (kept + hi) >> 1;
      if (old[mid].time < from) kept = mid + 1;
      else hi = mid;
    }
    const bars = old.slice(0, kept);
    for (const b of this.currentFrom(e, from)) bars.push(b);
    const days = groupSessions(bars, {}, ROLL_MINUTE);
    if (days.length !== 1 || days[0].key !== last.key) return null;
    holdMinuteColumnsAfter(days[0].bars, old, kept);
    return days[0];
  }

  private build(e: Entry): IntradayResult | null {
    if (e.bars.size === 0 && e.older.length === 0 && e.live.size === 0) return null;
    const name = `${e.symbol} · ${FEED_NAMES[e.feedRead ?? 'ib'] ?? 'IB'}`;
    const prev = e.cached;
    const spliced = e.older.length > 0 && e.reignFromMs !== null;
    if (prev && prev.name === name && prev.sessions.length > 0 && Number.isFinite(e.dirtyFrom)) {
      const day = tradingDayKey(e.dirtyFrom, ROLL_MINUTE);
      const dayStart = dayStartOf(day);
      if (!spliced || dayStart >= e.reignFromMs!) {
        let k = prev.sessions.length;
        while (k > 0 && prev.sessions[k - 1].key >= day) k--;
        if (k === prev.sessions.length - 1 && prev.sessions[k].key === day) {
          const last = this.lastSessionAgain(e, prev.sessions[k]);
          if (last) return { name, sessions: prev.sessions.slice(0, k).concat(last), warnings: [] };
        }
        const tail = groupSessions(this.currentFrom(e, dayStart), {}, ROLL_MINUTE);
        const sessions: TradingDay[] = k === 0 ? tail : prev.sessions.slice(0, k).concat(tail);
        return { name, sessions, warnings: [] };
      }
    }
    const bars = spliced
      ? e.older.concat(this.currentFrom(e, e.reignFromMs!))
      : this.currentFrom(e, -Infinity);
    return { name, sessions: groupSessions(bars, {}, ROLL_MINUTE), warnings: [] };
  }

  // ---- Stored series -------------------------------------------------------------------------

  private async readStored(e: Entry, shelf?: Shelf): Promise<void> {
    const gen = e.gen;
    const answer: StoredSeries | null = await this.config.stored(e.symbol, shelf).catch(() => null);
    if (!this.current(e, gen)) return;
    e.storedDone = true;
    if (!answer) {
      void this.poll(e);
      return;
    }
    e.shelf = answer.shelf;
    let changed = false;
    if (answer.storeOn && answer.older.length === 0 && answer.front.length === 0) {
      this.setStatus(e, { noneStored: true });
      changed = true;
    }
    if (answer.older.length > 0 && answer.reignFromMs !== null) {
      e.older = answer.older;
      e.reignFromMs = answer.reignFromMs;
      e.dirtyFrom = -Infinity;
      changed = true;
    }
    for (const b of answer.front) {
      if (e.bars.has(b.time)) continue;
      this.putBar(e, b);
      changed = true;
    }
    if (answer.front.length > 0) {
      e.newestStoredMs = answer.front[answer.front.length - 1].time;
      if (e.newestStoredMs > e.status.lastBarAt) this.setStatus(e, { lastBarAt: e.newestStoredMs });
    }
    if (changed) this.redrawNow(e);
    void this.poll(e);
  }

  // ---- Polls ---------------------------------------------------------------------------------

  private serving(): string | null {
    return this.config.feed() ?? (this.config.linkReady() ? 'ib' : null);
  }

  pollAll(): void {
    for (const e of [...this.entries.values()]) void this.poll(e);
  }

  private async poll(e: Entry): Promise<void> {
    if (e.inflight || !e.key || this.entries.get(e.symbol) !== e) return;
    const feed = this.serving();
    if (!feed) {
      e.streamWanted = false;
      if (e.status.state !== 'waiting') {
        this.setStatus(e, { state: 'waiting' }, ['error', 'since']);
        this.redrawNow(e);
      }
      return;
    }
    if (!e.storedDone) return;
    if (
      (e.shelf !== null && this.config.liveShelf() !== e.shelf) ||
      (e.feedRead !== null && e.feedRead !== feed)
    ) {
      this.reset(e, this.config.liveShelf());
      return;
    }
    if (feed !== 'ib') {
      await this.subscribeStream(e, feed);
      await this.checkProblem(e);
      if (e.history === 'pending' && e.streamWanted && this.entries.get(e.symbol) === e)
        this.startHistory(e, true);
      return;
    }
    e.feedRead = 'ib';
    if (e.cursor === 0 && e.status.state !== 'live' && e.status.state !== 'loading') {
      this.setStatus(e, {
        state: 'loading',
        since: this.now(),
        askDays: this.config.askDays(e.newestStoredMs),
      });
      this.redrawNow(e);
    }
    if (!this.config.bars) return;
    const gen = e.gen;
    e.inflight = true;
    let reply: PollAnswer;
    try {
      reply = await this.config.bars(e.symbol, e.cursor, e.newestStoredMs);
    } catch (err) {
      reply = { bars: [], error: errorText(err) || 'IB feed error.' };
    } finally {
      e.inflight = false;
    }
    if (!this.current(e, gen)) return;
    if (reply.error) {
      this.setStatus(e, { state: 'error', error: reply.error });
      this.redrawNow(e);
      return;
    }
    for (const b of reply.bars) if (b.time > e.cursor) e.cursor = b.time;
    const fresh = this.merge(e, reply.bars);
    if (fresh.length) this.config.save(e.key, fresh);
    const before = e.status.state;
    if (reply.status === 'loading')
      this.setStatus(e, { state: 'loading', since: e.status.since ?? this.now() }, ['error']);
    else this.setStatus(e, { state: 'live' }, ['error', 'since', 'askDays']);
    if (fresh.length || before !== e.status.state) this.redrawNow(e);
    if (e.history === 'pending' && this.config.history) this.startHistory(e, false);
  }

  // ---- Streams -------------------------------------------------------------------------------

  private async subscribeStream(e: Entry, feed: string): Promise<void> {
    e.feedRead = feed;
    if (e.streamWanted || !this.config.subscribeStream) return;
    e.streamWanted = true;
    this.setStatus(e, { state: 'loading', feed, since: this.now() }, ['askDays', 'error']);
    this.redrawNow(e);
    const gen = e.gen;
    e.inflight = true;
    let reply: StreamReply;
    try {
      reply = await this.config.subscribeStream(e.symbol);
    } catch (err) {
      reply = { error: errorText(err) };
    } finally {
      e.inflight = false;
    }
    if (!this.current(e, gen)) return;
    if ('error' in reply) {
      e.streamWanted = false;
      this.setStatus(e, { state: 'error', error: reply.error });
      this.redrawNow(e);
      return;
    }
    e.adopted = !reply.created || !!this.config.noReplay;
    e.streamKey = reply.storeKey;
    if (!e.streamGen && reply.generation) e.streamGen = reply.generation;
  }

  private async checkProblem(e: Entry): Promise<void> {
    const s = e.status;
    if (s.state !== 'loading' || !s.feed || !e.streamWanted || e.inflight || !this.config.streamProblem)
      return;
    if (s.since === undefined || this.now() - s.since < PROBLEM_AFTER_MS) return;
    const gen = e.gen;
    e.inflight = true;
    const problem = await this.config.streamProblem(e.symbol).catch(() => null);
    e.inflight = false;
    if (!this.current(e, gen) || !problem || e.status.state !== 'loading') return;
    this.setStatus(e, { state: 'error', error: problem });
    this.redrawNow(e);
  }

  streamDown(): void {
    for (const e of this.entries.values()) {
      if (e.feedRead !== 'databento' && e.feedRead !== 'rithmic') continue;
      e.streamWanted = false;
      this.setStatus(e, { state: 'waiting' }, ['error', 'since']);
      this.redrawNow(e);
    }
  }

  // ---- History -------------------------------------------------------------------------------

  private startHistory(e: Entry, streaming: boolean): void {
    if (!this.config.history) return;
    e.history = 'asked';
    void this.fillHistory(e, streaming);
  }

  private async fillHistory(e: Entry, streaming: boolean): Promise<void> {
    const gen = e.gen;
    const note = (text: string) => {
      if (!this.current(e, gen)) return;
      this.setStatus(e, { historyNote: text });
      this.redrawSoon(e);
    };
    let answer: HistoryFillAnswer;
    try {
      answer = await this.config.history!(e.symbol, note, streaming && e.streamGen ? e.streamGen : undefined);
    } catch (err) {
      answer = { bars: [], error: errorText(err) };
    }
    if (!this.current(e, gen)) return;
    e.history = 'done';
    if (answer.error) {
      this.setStatus(e, { historyNote: answer.error });
      this.redrawNow(e);
      return;
    }
    let changed = e.status.historyNote !== undefined;
    this.setStatus(e, {}, ['historyNote']);
    if (answer.reread) {
      if (streaming) changed = (await this.reread(e, gen)) || changed;
      if (!this.current(e, gen)) return;
    } else if (this.merge(e, answer.bars).length) {
      changed = true;
    }
    if (answer.throughMs !== undefined) {
      for (const t of [...e.live.keys()])
        if (t + MINUTE_MS <= answer.throughMs && e.bars.has(t)) {
          e.live.delete(t);
          this.touched(e, t);
          changed = true;
        }
    }
    if (changed) this.redrawNow(e);
  }

  private async reread(e: Entry, gen: number): Promise<boolean> {
    const answer: StoredSeries | null = await this.config
      .stored(e.symbol, e.shelf ?? undefined)
      .catch(() => null);
    if (!answer || !this.current(e, gen)) return false;
    const live = e.live;
    this.clearSeries(e);
    e.live = live;
    for (const b of answer.front) this.putBar(e, b);
    if (answer.older.length > 0 && answer.reignFromMs !== null) {
      e.older = answer.older;
      e.reignFromMs = answer.reignFromMs;
    }
    e.newestStoredMs = answer.front.length ? answer.front[answer.front.length - 1].time : 0;
    if (answer.front.length || answer.older.length) this.setStatus(e, {}, ['noneStored']);
    return true;
  }

  // ---- Pushes --------------------------------------------------------------------------------

  pushBar(key: string, bar: Bar): void {
    const shelf = this.config.liveShelf();
    let saved = false;
    for (const e of this.entries.values()) {
      if (e.key !== key || (e.shelf !== null && e.shelf !== shelf)) continue;
      const changed = this.merge(e, [bar]).length > 0;
      if (changed && !saved) {
        this.config.save(key, [bar]);
        saved = true;
      }
      if (e.status.state === 'error' || e.status.state === 'loading') {
        this.setStatus(e, { state: 'live' }, ['error', 'since', 'askDays']);
        this.redrawNow(e);
      } else if (changed) this.redrawSoon(e);
    }
  }

  pushTrades(storeKey: string, generation: number, trades: readonly Trade[]): void {
    if (this.config.feed() !== this.config.id) return;
    let handed = false;
    for (const e of this.entries.values()) {
      if (!e.streamWanted || (e.streamKey ?? e.key) !== storeKey) continue;
      if (generation !== e.streamGen) {
        if (e.streamGen) {
          for (const t of e.live.keys()) this.touched(e, t);
          e.live = new Map();
          e.adopted = !!this.config.noReplay;
          e.folded = false;
        }
        e.streamGen = generation;
      }
      if (!handed && this.config.saveTrades) {
        this.config.saveTrades(storeKey, `${e.serial}:${e.gen}:${generation}`, trades, generation);
        handed = true;
      }
      const newest = this.fold(e, trades);
      if (newest < 0) continue;
      if (!e.folded) {
        e.folded = true;
        if (e.adopted) this.joinFirstMinute(e);
      }
      const wasLive = e.status.state === 'live' && e.status.feed === this.config.id;
      this.setStatus(
        e,
        { state: 'live', feed: this.config.id, lastBarAt: Math.max(newest, e.status.lastBarAt) },
        ['error', 'since'],
      );
      if (wasLive) this.redrawSoon(e);
      else this.redrawNow(e);
    }
  }

  /** Folds trades into the live minutes; answers the newest minute folded, or -1. */
  private fold(e: Entry, trades: readonly Trade[]): number {
    const live = e.live;
    let newest = -1;
    let oldest = Infinity;
    let m = NaN;
    let bar: Bar | undefined;
    for (let i = 0; i < trades.length; i++) {
      const t = trades[i];
      const price = t.price;
      const time = t.tMs;
      if (!(price > 0) || price === Infinity || !Number.isFinite(time)) continue;
      const size = Number.isFinite(t.size) && t.size > 0 ? t.size : 0;
      const minute = time - (((time % MINUTE_MS) + MINUTE_MS) % MINUTE_MS);
      if (minute !== m) {
        m = minute;
        bar = live.get(minute);
        if (!bar) {
          bar = { time: minute, open: price, high: price, low: price, close: price, volume: 0 };
          live.set(minute, bar);
        }
        if (minute > newest) newest = minute;
        if (minute < oldest) oldest = minute;
      }
      if (price > bar!.high) bar!.high = price;
      if (price < bar!.low) bar!.low = price;
      bar!.close = price;
      bar!.volume += size;
    }
    if (oldest !== Infinity) this.touched(e, oldest);
    return newest;
  }

  private joinFirstMinute(e: Entry): void {
    let first = Infinity;
    for (const t of e.live.keys()) if (t < first) first = t;
    const stored = e.bars.get(first);
    const live = e.live.get(first);
    if (!stored || !live) return;
    live.open = stored.open;
    live.high = Math.max(live.high, stored.high);
    live.low = Math.min(live.low, stored.low);
    live.volume += stored.volume;
    this.touched(e, first);
  }

  // ---- Resets --------------------------------------------------------------------------------

  reloadStored(test: (shelf: Shelf | null) => boolean, shelf: Shelf): void {
    for (const e of [...this.entries.values()]) if (e.key && test(e.shelf)) this.reset(e, shelf);
  }

  private reset(e: Entry, shelf?: Shelf): void {
    e.gen++;
    this.clearSeries(e);
    e.cursor = 0;
    e.history = 'pending';
    e.shelf = null;
    e.feedRead = null;
    e.streamKey = null;
    e.streamGen = 0;
    e.adopted = false;
    e.folded = false;
    e.streamWanted = false;
    e.storedDone = false;
    e.newestStoredMs = 0;
    e.inflight = false;
    const feed = this.serving();
    const base: HubStatus = { state: 'waiting', lastBarAt: 0, key: e.key };
    e.status =
      feed && feed !== 'ib'
        ? { ...base, state: 'loading', feed, since: this.now() }
        : feed
          ? { ...base, state: 'loading', since: this.now() }
          : base;
    this.redrawNow(e);
    void this.readStored(e, shelf);
  }
}
