// The window's four grid hubs (Interactive Brokers, Databento, Rithmic and "none" for stored
// data only), their cache writers, the stream subscriptions and the wiring to feed presence and
// the shell's events; and what a cell asks of them.

import type { Bar } from '../../zevirov/types';
import {
  dbLiveStatus,
  dbLiveSubscribe,
  DB_TRADES_EVENT,
  type DbLiveStatus,
  type LiveSubscribeResponse as DbSubscribeReply,
} from '../../native/databento';
import {
  rthLiveStatus,
  rthLiveSubscribe,
  RTH_TRADES_EVENT,
  type LiveSubscribeResponse as RthSubscribeReply,
  type RthLiveStatus,
} from '../../native/rithmic';
import { IB_BAR_EVENT, type IbBarEvent } from '../../native/ib';
import { inShell, listen } from '../../native/bridge';
import { IB_JOIN_EVENT } from '../../state/events';
import { catalogRow } from '../catalog';
import { feedStore, type Presence } from '../feedStore';
import { openHistoryCache, type HistoryCache } from '../history/historyCache';
import { barOf, dropIbFeed, holdIbFeed, ibEndpointInUse, noteIbActivity } from '../ib/client';
import { findDataSource, type IbBarsAnswer, type LoadRequest, type LoadResult } from '../sources';
import {
  databentoSymbol,
  liveFrontContract,
  normalizeSymbol,
  resolveIbContract,
  tickerProblem,
} from '../symbols';
import { tradingDayStart, tradingDayOf } from '../rolls';
import type { Trade } from '../ticks/accumulator';
import { kickDatabentoDaily, kickIbDaily } from './daily';
import { databentoFill, realRithmicLoad, rithmicFill, sleepUntilWall, REAL_DATABENTO } from './fills';
import { KnownGenerations } from './generations';
import { FeedHub, POLL_MS, type HubId, type HubStatus, type PollAnswer, type StreamReply } from './hub';
import { readStoredSeries, type Shelf } from './stored';
import { holdMinuteColumns, type IntradayResult } from './timeframes';
import { BarFlushQueue, LiveTradeStore } from './writers';

const DAY_MS = 86_400_000;
const TWO_48 = 2 ** 48;

/** Days a poll asks for: 10 with nothing stored, else the days since the newest stored bar + 2. */
export function askDays(newestStoredMs: number, nowMs: number = Date.now()): number {
  if (!(newestStoredMs > 0)) return 10;
  return Math.min(10, Math.floor(Math.max(0, nowMs - newestStoredMs) / DAY_MS) + 2);
}

/** Whether `text` names `code` as a whole word (bounded by anything but an upper-case letter or digit). */
export function namesWord(text: string, code: string): boolean {
  if (!code) return false;
  const edge = (c: string | undefined) => c === undefined || !/[A-Z0-9]/.test(c);
  for (let at = text.indexOf(code); at >= 0; at = text.indexOf(code, at + 1))
    if (edge(text[at - 1]) && edge(text[at + code.length])) return true;
  return false;
}

export interface GridHubDeps {
  presence: () => Presence;
  now: () => number;
  random: () => number;
  cache: () => Promise<HistoryCache | null>;
  ibBars: (
    symbol: string,
    days: number,
    endpoint: string | undefined,
    sinceMs: number,
  ) => Promise<IbBarsAnswer>;
  ibConnected: () => boolean;
  holdIb: (key: string) => void;
  dropIb: (key: string) => void;
  noteIb: (nowMs: number) => void;
  dbSubscribe: (args: {
    symbol: string;
    storeKey: string;
    generation: number;
    replayStartMs: number;
  }) => Promise<DbSubscribeReply>;
  dbStatus: () => Promise<DbLiveStatus>;
  rthSubscribe: (
    symbol: string,
    exchange: string,
    storeKey: string,
    generation: number,
  ) => Promise<RthSubscribeReply>;
  rthStatus: () => Promise<RthLiveStatus>;
  rthLoadBars: (symbol: string, exchange: string, startMs: number, endMs: number) => Promise<Bar[]>;
  stored: (symbol: string, shelf?: Shelf) => ReturnType<typeof readStoredSeries>;
  databentoHistory: typeof databentoFill;
}

const ibBarsReal: GridHubDeps['ibBars'] = async (symbol, days, endpoint, sinceMs) => {
  const source = findDataSource('ib');
  if (!source?.bars) return { bars: [], error: 'IB feed not registered.' };
  return source.bars({ symbol, days, endpoint }, sinceMs);
};

export const REAL_HUB_DEPS: GridHubDeps = {
  presence: () => feedStore().presence(),
  now: () => Date.now(),
  random: Math.random,
  cache: openHistoryCache,
  ibBars: ibBarsReal,
  ibConnected: () => ibEndpointInUse() !== null,
  holdIb: holdIbFeed,
  dropIb: dropIbFeed,
  noteIb: noteIbActivity,
  dbSubscribe: (args) => dbLiveSubscribe(args),
  dbStatus: dbLiveStatus,
  rthSubscribe: rthLiveSubscribe,
  rthStatus: rthLiveStatus,
  rthLoadBars: realRithmicLoad,
  stored: (symbol, shelf) => readStoredSeries(symbol, shelf),
  databentoHistory: (symbol, note) => databentoFill(symbol, note, REAL_DATABENTO),
};

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export interface GridHubs {
  ib: FeedHub;
  databento: FeedHub;
  rithmic: FeedHub;
  none: FeedHub;
  barQueue: BarFlushQueue;
  tradesA: LiveTradeStore;
  tradesB: LiveTradeStore;
  known: KnownGenerations;
  subscribeDatabento: (symbol: string) => Promise<StreamReply>;
  subscribeRithmic: (symbol: string) => Promise<StreamReply>;
  databentoProblem: (symbol: string) => Promise<string | null>;
  rithmicProblem: (symbol: string) => Promise<string | null>;
  hub: (id: HubId) => FeedHub;
}

/** The contract key of a trade-feed symbol. */
const frontKey = (symbol: string, nowMs: number): string | null =>
  liveFrontContract(normalizeSymbol(symbol), nowMs)?.storeKey ?? null;

const datedCode = (symbol: string, nowMs: number): string | null =>
  liveFrontContract(normalizeSymbol(symbol), nowMs)?.symbol ?? null;

function tickSizeOf(key: string): number {
  return catalogRow(key.slice(0, key.indexOf(':')))?.tickSize ?? 0.25;
}

export function createGridHubs(d: GridHubDeps = REAL_HUB_DEPS): GridHubs {
  const writer = {
    cache: d.cache,
    setTimer: (fn: () => void, ms: number) => setTimeout(fn, ms),
    clearTimer: (id: unknown) => clearTimeout(id as ReturnType<typeof setTimeout>),
  };
  const barQueue = new BarFlushQueue(writer);
  const tradesA = new LiveTradeStore({ ...writer, tickSizeOf });
  const tradesB = new LiveTradeStore({ ...writer, tickSizeOf });
  const known = new KnownGenerations(d.rthStatus);
  const generation = () => 1 + Math.floor(d.random() * TWO_48);

  const subscribeDatabento = async (symbol: string): Promise<StreamReply> => {
    const nowMs = d.now();
    const front = liveFrontContract(normalizeSymbol(symbol), nowMs);
    if (!front) return { error: `Unknown contract: ${symbol}` };
    const gen = generation();
    const raw = databentoSymbol(front.symbol, nowMs);
    try {
      const reply = await d.dbSubscribe({
        symbol: raw,
        storeKey: front.storeKey,
        generation: gen,
        replayStartMs: tradingDayStart(tradingDayOf(nowMs)),
      });
      const subs = reply.status?.subs ?? [];
      const sub = subs.find((s) => s.symbol === raw) ?? subs.find((s) => s.storeKey === front.storeKey);
      return {
        created: reply.created,
        generation: sub ? sub.generation : reply.created ? gen : null,
        storeKey: sub?.storeKey ?? front.storeKey,
      };
    } catch (e) {
      return { error: errorText(e) };
    }
  };

  const subscribeRithmic = async (symbol: string): Promise<StreamReply> => {
    const problem = tickerProblem(symbol, 'rithmic', d.now());
    if (problem) return { error: problem };
    const nowMs = d.now();
    const root = normalizeSymbol(symbol);
    const front = liveFrontContract(root, nowMs);
    if (!front) return { error: `Unknown contract: ${symbol}` };
    const exchange = catalogRow(root)?.exchange;
    if (!exchange) return { error: `No exchange for ${root}` };
    const gen = generation();
    try {
      const reply = await d.rthSubscribe(front.symbol, exchange, front.storeKey, gen);
      known.update(reply.status);
      const subs = reply.status?.subs ?? [];
      const sub =
        subs.find((s) => s.symbol === front.symbol && s.exchange === exchange) ??
        subs.find((s) => s.storeKey === front.storeKey);
      return {
        created: reply.created,
        generation: sub ? sub.generation : reply.created ? gen : null,
        storeKey: sub?.storeKey ?? front.storeKey,
      };
    } catch (e) {
      return { error: errorText(e) };
    }
  };

  const databentoProblem = async (symbol: string): Promise<string | null> => {
    const code = datedCode(symbol, d.now());
    if (!code) return null;
    try {
      const status = await d.dbStatus();
      const text = (status.lastError ?? '').trim();
      if (!text || !namesWord(text, databentoSymbol(code, d.now()))) return null;
      return `Gateway:${text.replace(/^Gateway:/, '').trimStart()}`;
    } catch {
      return null;
    }
  };

  const rithmicProblem = async (symbol: string): Promise<string | null> => {
    const root = normalizeSymbol(symbol);
    const code = datedCode(root, d.now());
    if (!code) return null;
    const exchange = catalogRow(root)?.exchange;
    try {
      const status = await d.rthStatus();
      known.update(status);
      const sub = (status.subs ?? []).find(
        (s) => s.symbol === code && (!exchange || s.exchange === exchange),
      );
      if (sub?.rejected) return `refused ${code} (${sub.rejected})`;
      const text = (status.lastError ?? '').trim();
      return text && namesWord(text, code) ? text : null;
    } catch {
      return null;
    }
  };

  const ibKey = (symbol: string): string | null => {
    try {
      const c = resolveIbContract(symbol, d.now());
      return `${c.symbol}:${c.contractMonth}`;
    } catch {
      return null;
    }
  };

  const ib = new FeedHub({
    id: 'ib',
    linkReady: () => d.ibConnected() || d.presence().ib,
    resolveKey: ibKey,
    bars: async (symbol, cursorMs, newestStoredMs): Promise<PollAnswer> => {
      let code: string;
      try {
        code = resolveIbContract(symbol, d.now()).datedCode;
      } catch {
        return { bars: [], error: `Unknown contract: ${symbol}` };
      }
      const answer = await d.ibBars(code, askDays(newestStoredMs, d.now()), ibEndpointOr(), cursorMs);
      if (answer.bars.length > 0) d.noteIb(d.now());
      return answer;
    },
    stored: (symbol) => d.stored(symbol, 'ib'),
    liveShelf: () => 'ib',
    feed: () => null,
    askDays: (newest) => askDays(newest, d.now()),
    save: (key, bars) => barQueue.note(key, bars),
    hold: d.holdIb,
    drop: d.dropIb,
    pollMs: POLL_MS,
    now: d.now,
  });

  const databento = new FeedHub({
    id: 'databento',
    linkReady: () => d.presence().databento,
    resolveKey: (symbol) => frontKey(symbol, d.now()),
    history: (symbol, note) => d.databentoHistory(symbol, note),
    stored: (symbol) => d.stored(symbol, 'tick'),
    liveShelf: () => 'tick',
    feed: () => (d.presence().databento ? 'databento' : null),
    askDays: (newest) => askDays(newest, d.now()),
    save: () => undefined,
    saveTrades: (key, tag, trades) => tradesA.fold(key, tag, trades),
    subscribeStream: subscribeDatabento,
    streamProblem: databentoProblem,
    hold: () => undefined,
    drop: () => undefined,
    pollMs: POLL_MS,
    now: d.now,
  });

  const rithmic = new FeedHub({
    id: 'rithmic',
    linkReady: () => d.presence().rithmic,
    resolveKey: (symbol) => frontKey(symbol, d.now()),
    history: (symbol, note, generation) =>
      rithmicFill(symbol, note, generation, {
        cache: d.cache,
        now: d.now,
        known,
        loadBars: d.rthLoadBars,
        sleepUntil: sleepUntilWall({ cache: d.cache, now: d.now }),
      }),
    stored: (symbol) => d.stored(symbol, 'tick'),
    liveShelf: () => 'tick',
    feed: () => (d.presence().rithmic ? 'rithmic' : null),
    askDays: (newest) => askDays(newest, d.now()),
    save: () => undefined,
    saveTrades: (key, tag, trades, gen) => {
      if (known.has(gen)) tradesB.fold(key, tag, trades);
      else known.drop(trades.length);
    },
    subscribeStream: subscribeRithmic,
    streamProblem: rithmicProblem,
    noReplay: true,
    hold: () => undefined,
    drop: () => undefined,
    pollMs: POLL_MS,
    now: d.now,
  });

  const none = new FeedHub({
    id: 'none',
    linkReady: () => false,
    resolveKey: (symbol) => frontKey(symbol, d.now()),
    stored: (symbol, shelf) => {
      const p = d.presence();
      return d.stored(symbol, shelf ?? (p.databento || p.rithmic ? 'tick' : undefined));
    },
    liveShelf: () => 'tick',
    feed: () => null,
    askDays: (newest) => askDays(newest, d.now()),
    save: () => undefined,
    hold: () => undefined,
    drop: () => undefined,
    pollMs: POLL_MS,
    now: d.now,
  });

  const hubs = { ib, databento, rithmic, none };
  return {
    ...hubs,
    barQueue,
    tradesA,
    tradesB,
    known,
    subscribeDatabento,
    subscribeRithmic,
    databentoProblem,
    rithmicProblem,
    hub: (id) => hubs[id] ?? none,
  };
}

const ibEndpointOr = (): string | undefined => ibEndpointInUse() ?? undefined;

// ---- The window's hubs and their wiring ----------------------------------------------------------

let windowHubs: GridHubs | null = null;
let unwire: (() => void) | null = null;

/** The window's hubs, made on first use. */
export function gridHubs(): GridHubs {
  if (!windowHubs) windowHubs = createGridHubs();
  return windowHubs;
}

export interface WiringSources {
  onWindowEvent: (name: string, fn: () => void) => () => void;
  onPresenceChange: (fn: (prev: Presence, next: Presence) => void) => () => void;
  onRawRithmicStatus: (fn: (status: RthLiveStatus | null) => void) => () => void;
  onShellEvent: (name: string, fn: (payload: unknown) => void) => () => void;
  inShell: () => boolean;
}

const REAL_SOURCES: WiringSources = {
  onWindowEvent: (name, fn) => {
    if (typeof window === 'undefined') return () => {};
    window.addEventListener(name, fn);
    return () => window.removeEventListener(name, fn);
  },
  onPresenceChange: (fn) => feedStore().onPresenceChange(fn),
  onRawRithmicStatus: (fn) => feedStore().onRawStatus((_ib, _db, rth) => fn(rth as RthLiveStatus | null)),
  onShellEvent: listen,
  inShell,
};

function tradesOf(payload: unknown): { storeKey: string; generation: number; trades: Trade[] } | null {
  const p = payload as { storeKey?: unknown; generation?: unknown; trades?: unknown } | null;
  if (!p || typeof p.storeKey !== 'string' || typeof p.generation !== 'number' || !Array.isArray(p.trades))
    return null;
  return { storeKey: p.storeKey, generation: p.generation, trades: p.trades as Trade[] };
}

/** Connects hubs to the window's events; answers the function that disconnects them. */
export function wireHubs(
  h: GridHubs,
  s: WiringSources = REAL_SOURCES,
  noteIb: (ms: number) => void = noteIbActivity,
  daily: { ibUp: () => void; databentoUp: () => void } = {
    ibUp: kickIbDaily,
    databentoUp: kickDatabentoDaily,
  },
): () => void {
  const offs: (() => void)[] = [];
  offs.push(
    s.onWindowEvent(IB_JOIN_EVENT, () => {
      h.ib.pollAll();
      daily.ibUp();
    }),
  );
  offs.push(
    s.onPresenceChange((prev, next) => {
      if (next.databento || next.rithmic) h.none.reloadStored((shelf) => shelf !== 'tick', 'tick');
      if (prev.databento && !next.databento) h.databento.streamDown();
      if (!prev.databento && next.databento) {
        h.databento.pollAll();
        daily.databentoUp();
      }
      if (prev.rithmic && !next.rithmic) h.rithmic.streamDown();
      if (!prev.rithmic && next.rithmic) h.rithmic.pollAll();
      if (!prev.ib && next.ib) {
        h.ib.pollAll();
        daily.ibUp();
      }
    }),
  );
  offs.push(s.onRawRithmicStatus((status) => h.known.update(status)));
  if (s.inShell()) {
    offs.push(
      s.onShellEvent(IB_BAR_EVENT, (payload) => {
        const e = payload as IbBarEvent | null;
        if (!e || typeof e.contract !== 'string' || !e.bar) return;
        noteIb(Date.now());
        h.ib.pushBar(e.contract, barOf(e.bar));
      }),
    );
    offs.push(
      s.onShellEvent(DB_TRADES_EVENT, (payload) => {
        const t = tradesOf(payload);
        if (t) h.databento.pushTrades(t.storeKey, t.generation, t.trades);
      }),
    );
    offs.push(
      s.onShellEvent(RTH_TRADES_EVENT, (payload) => {
        const t = tradesOf(payload);
        if (t) h.rithmic.pushTrades(t.storeKey, t.generation, t.trades);
      }),
    );
  }
  return () => offs.splice(0).forEach((off) => off());
}

/** Installs the window's hub wiring once. */
export function ensureHubWiring(): GridHubs {
  const h = gridHubs();
  if (!unwire) unwire = wireHubs(h);
  return h;
}

// ---- Cells -------------------------------------------------------------------------------------

/** 32-bit FNV-1a of a text. */
export function fnv1a(text: string): number {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h >>> 0;
}

const loaded = new Map<string, IntradayResult | Promise<IntradayResult>>();

/** The cell-series cache entry of a loaded result ("csv:<NAME>" for CSV files). */
export function putCellSeries(cacheKey: string, result: IntradayResult | null): void {
  holdMinuteColumns(result);
  if (result) loaded.set(cacheKey, result);
  else loaded.delete(cacheKey);
}

export type SourceLoader = (source: string, request: LoadRequest) => Promise<LoadResult>;

const registryLoad: SourceLoader = (source, request) => {
  const s = findDataSource(source);
  if (!s) return Promise.reject(new Error(`Unknown feed: ${source}`));
  return s.load(request);
};

export interface CellSeriesHandle {
  /** The series as it is now; none while nothing is there. */
  current: () => IntradayResult | null;
  release: () => void;
}

/**
 * A cell's bars: for "ib" the hub of the grid's lane (subscribed while enabled), for any other
 * source the one-time load of that source, cached by source and symbol. `redraw` is called
 * whenever the series changed.
 */
export function cellSeries(
  feedId: string,
  symbol: string,
  enabled: boolean,
  lane: HubId,
  redraw: () => void,
  hubs: GridHubs | null = null,
  load: SourceLoader = registryLoad,
): CellSeriesHandle {
  if (feedId === 'ib') {
    const h = hubs ?? ensureHubWiring();
    const hub = h.hub(lane);
    const off = enabled ? hub.subscribe(symbol, redraw) : () => undefined;
    return { current: () => (enabled ? hub.result(symbol) : null), release: off };
  }
  const key = `${feedId}:${symbol.trim().toUpperCase()}`;
  let alive = true;
  const have = loaded.get(key);
  if (!have) {
    const sym = symbol.trim().toUpperCase();
    const pending = load(feedId, { seed: fnv1a(sym), symbol: sym }).then((r) => {
      const result: IntradayResult = {
        name: r.name,
        sessions: r.sessions,
        warnings: r.warnings,
        ...(r.window ? { window: r.window } : {}),
      };
      holdMinuteColumns(result);
      if (loaded.get(key) === pending) loaded.set(key, result);
      return result;
    });
    loaded.set(key, pending);
    pending.then(
      () => alive && redraw(),
      () => {
        if (loaded.get(key) === pending) loaded.delete(key);
      },
    );
  } else if (have instanceof Promise) {
    have.then(
      () => alive && redraw(),
      () => undefined,
    );
  }
  return {
    current: () => {
      const v = loaded.get(key);
      return v && !(v instanceof Promise) ? v : null;
    },
    release: () => {
      alive = false;
    },
  };
}

/** The hub status of an "ib" cell; none for any other source. */
export function cellStatus(
  feedId: string,
  symbol: string,
  lane: HubId,
  hubs: GridHubs | null = null,
): HubStatus | null {
  if (feedId !== 'ib') return null;
  return (hubs ?? gridHubs()).hub(lane).status(symbol);
}

/** Tests: forget the window's hubs, wiring and loaded series. */
export function resetGridHubs(): void {
  unwire?.();
  unwire = null;
  windowHubs = null;
  loaded.clear();
}
