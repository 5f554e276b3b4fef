// The live IB chart: cached days first, then the connector's bars polled every 5 s, with
// "bx-bar" updates and "bx-tick" trades on top. Every asynchronous step carries the
// generation it started under; an answer for an older one is dropped.

import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import type { Bar } from '../../zevirov/types';
import { tradingDayKey } from '../../zevirov/session';
import { inShell, listen } from '../../native/bridge';
import { IB_BAR_EVENT, IB_TICK_EVENT, type IbBarEvent, type IbTickEvent } from '../../native/ib';
import { openHistoryCache } from '../history/historyCache';
import { addMissingBars, coverageOf } from '../history/summaries';
import { rollSchedule, tradingDayStart } from '../rolls';
import type { ChartDataSet, IbBarsAnswer } from '../sources';
import { followsFrontMonth, resolveIbContract, type IbContract } from '../symbols';
import {
  barOf,
  countsTowardHint,
  disconnectIb,
  dropIbFeed,
  holdIbFeed,
  ibEndpointInUse,
  ibErrorKind,
  noteIbActivity,
  requestIbBars,
  setIbEndpointInUse,
  startIbTicks,
} from './client';
import {
  BARS_TF,
  cacheHealthOf,
  cacheLineText,
  flushIbCache as flushCacheState,
  loadContinuousDepth as loadDepthState,
  reloadDaySummaries as reloadSummariesState,
  type ChartCacheState,
} from './cache';
import { outlierStateOf, screenPrices, type OutlierState } from './outliers';
import { ROLL_MINUTE_ET, updateSpine, type SessionSpine } from './spine';
import { newLiveTape, tapeAdd, tapeRebase, type LiveTape } from './tape';
import { INDEX_ROOTS } from '../catalog';

export type FeedHealth = 'off' | 'connecting' | 'live' | 'idle' | 'down';

export interface LivePrice {
  price: number;
  at: number;
}

export const POLL_MS = 5000;
export const PRICE_MS = 400;
export const FLUSH_MS = 2000;
const IDLE_MS = 90_000;
const DAY_MS = 86_400_000;
const WINDOW_DAYS = 30;
const SCHEDULE_DAYS = 750;

export const HINT_REFUSED =
  'Cannot reach IB Gateway. Make sure IB Gateway is open and logged in; DevuverUziz keeps trying.';
export const HINT_STILL_CONNECTING =
  'Still connecting to IB Gateway. If it does not finish, make sure IB Gateway is open and logged in.';

export interface IbChartInputs {
  /** The typed IB symbol and its setter. */
  symbol: string;
  setSymbol(symbol: string): void;
  /** The IB endpoint setting ("auto", a port, or host[:port]). */
  endpoint: string;
  /** Days of history a new bar feed asks for (the connector's default when absent). */
  days?: number;
  setDataSet(data: ChartDataSet): void;
  /** Selects a session by index (the hook selects the last one). */
  setSelection(index: number): void;
  setView(view: 'multi'): void;
  setLivePrice(price: LivePrice | null): void;
  /** The chart cache state, shared with the workstation. */
  cacheState: RefObject<ChartCacheState>;
  /** Roots whose chart splices earlier contracts in front (the index roots by default). */
  continuousRoots?: readonly string[];
  setContinuousRoots?(roots: string[]): void;
  /** Replaces the hook's own depth load and flush (the workstation runs them for every feed). */
  loadContinuousDepth?(): Promise<void>;
  flushCache?(): Promise<void>;
  /** When set the workstation's timer flushes; otherwise the hook flushes every 2 s while armed. */
  externalFlushTimer?: boolean;
  /** The workstation's live sweep over a newly ingested span. */
  sweepIngestedSpan(lo: number, hi: number, lastClose: number, previousClose: number | null): void;
  /** Forgets the sweep's previous price (a fresh connect). */
  resetSweep?(): void;
  onRollNotice(text: string): void;
  now?: () => number;
}

export interface IbChartState {
  ibLive: boolean;
  armed: boolean;
  ibDelayed: boolean;
  ibStatus: string;
  feedHealth: FeedHealth;
  ibConnectHint: string | null;
  lastBarAt: number | null;
  /** The Data rail's cache line. */
  cacheLine: string | null;
  /** A connect is in force and the gateway's first history is not on screen yet. */
  loading: boolean;
}

export interface IbChart extends IbChartState {
  connectIB(symbol?: string): Promise<void>;
  disconnectIB(): Promise<void>;
  loadSavedIB(symbol?: string): Promise<number>;
  ingestIbBars(bars: readonly Bar[]): boolean;
  rebuild(changed?: readonly Bar[]): void;
  requestBars(datedCode: string, sinceMs: number): Promise<IbBarsAnswer>;
  flushIbCache(): Promise<void>;
  /** Reads the contract's day summaries and coverage from the cache again (after a clear). */
  reloadDaySummaries(): Promise<void>;
  loadContinuousDepth(): Promise<void>;
  setContinuous(root: string, on: boolean): Promise<void>;
  dismissHint(): void;
  /** The bars held, by minute. */
  bars(): ReadonlyMap<number, Bar>;
  /** The trades of the newest minute since its last bar update. */
  tape(): LiveTape | null;
  /** Whether a connect is in force now (not waiting for the next render). */
  isArmed(): boolean;
  activeFeedKey(): string | null;
  /** The contract a connect is in force for, or none. */
  contract(): IbContract | null;
  /** Bars read back from the cache (a back-fill): the minutes the chart lacks join it; answers how many. */
  addStoredBars(bars: readonly Bar[]): number;
}

interface Inner {
  generation: number;
  barMap: Map<number, Bar>;
  spine: SessionSpine | null;
  newest: number;
  tapeNewest: number;
  feedKey: string | null;
  tape: LiveTape | null;
  contract: IbContract | null;
  typed: string;
  announced: string | null;
  firstLoad: boolean;
  /** The gateway's first history answer of this connect is in the bar map and on screen. */
  historyIn: boolean;
  outlier: OutlierState;
  armed: boolean;
  polling: boolean;
  health: FeedHealth;
  lastBarAt: number | null;
  hintKind: string | null;
  hintCount: number;
  hintDismissed: boolean;
  price: number;
  priceAt: number;
  handedPrice: number;
  pollBusy: boolean;
  connecting: number;
}

const grouped = (n: number) => n.toLocaleString('en-US');
const errorText = (e: unknown) => (e instanceof Error ? e.message : typeof e === 'string' ? e : '');
const feedKeyOf = (c: IbContract) => `${c.symbol}:${c.contractMonth}`;

function sameBar(a: Bar, b: Bar): boolean {
  return (
    a.open === b.open && a.high === b.high && a.low === b.low && a.close === b.close && a.volume === b.volume
  );
}

function windowStartMs(c: IbContract, nowMs: number): number {
  const start = nowMs - WINDOW_DAYS * DAY_MS;
  try {
    const schedule = rollSchedule(
      c.symbol,
      tradingDayKey(nowMs - SCHEDULE_DAYS * DAY_MS, ROLL_MINUTE_ET),
      tradingDayKey(nowMs, ROLL_MINUTE_ET),
    );
    const seg = schedule.segments.find((s) => s.contract === c.contractMonth);
    const from = seg ? tradingDayStart(seg.fromDay) : NaN;
    return Number.isFinite(from) && from < start ? from : start;
  } catch {
    return start;
  }
}

/** An answer that carries the feed's history: the feed is live, or its history batch is in. */
function historyAnswer(a: IbBarsAnswer): boolean {
  return a.error === undefined && (a.status === 'live' || a.bars.length > 0);
}

function isTick(p: unknown): p is IbTickEvent {
  const o = p as IbTickEvent | null;
  return !!o && typeof o === 'object' && typeof o.contract === 'string' && typeof o.price === 'number';
}

function isBarEvent(p: unknown): p is IbBarEvent {
  const o = p as IbBarEvent | null;
  return (
    !!o &&
    typeof o === 'object' &&
    typeof o.contract === 'string' &&
    !!o.bar &&
    typeof o.bar.time === 'number'
  );
}

export function useIbChart(inputs: IbChartInputs): IbChart {
  const props = useRef(inputs);
  props.current = inputs;
  const now = useCallback(() => (props.current.now ?? Date.now)(), []);

  const [ibLive, setIbLive] = useState(false);
  const [armed, setArmed] = useState(false);
  const [ibDelayed, setIbDelayed] = useState(false);
  const [ibStatus, setIbStatus] = useState('');
  const [feedHealth, setFeedHealthState] = useState<FeedHealth>('off');
  const [ibConnectHint, setHint] = useState<string | null>(null);
  const [lastBarAt, setLastBarAtState] = useState<number | null>(null);
  const [historyIn, setHistoryInState] = useState(false);
  const [, setRedraw] = useState(0);
  const redraw = useCallback(() => setRedraw((n) => n + 1), []);

  const inner = useRef<Inner>(null as unknown as Inner);
  if (inner.current === null) {
    inner.current = {
      generation: 0,
      barMap: new Map(),
      spine: null,
      newest: 0,
      tapeNewest: 0,
      feedKey: null,
      tape: null,
      contract: null,
      typed: '',
      announced: null,
      firstLoad: true,
      historyIn: false,
      outlier: { ref: null, far: null },
      armed: false,
      polling: false,
      health: 'off',
      lastBarAt: null,
      hintKind: null,
      hintCount: 0,
      hintDismissed: false,
      price: NaN,
      priceAt: 0,
      handedPrice: NaN,
      pollBusy: false,
      connecting: 0,
    };
  }
  const r = inner.current;

  // ---- Small state movers (the ref is the truth; state mirrors it for rendering) --------

  const setHealth = useCallback((h: FeedHealth) => {
    const before = r.health;
    r.health = h;
    setFeedHealthState(h);
    if (h === 'live' || h === 'idle') resetHint();
    // Back from "down" the tick stream is started again. A connect whose first request failed
    // never took its feed key; it takes it here, however it got back to "live" (usually
    // through "connecting" while the new bar feed loads).
    if (h === 'live' && r.polling && r.connecting === 0 && r.contract) {
      if (before === 'down' || r.feedKey !== feedKeyOf(r.contract)) void recoverTicks();
    }
  }, []);
  const setPolling = (on: boolean) => {
    r.polling = on;
    setIbLive(on);
  };
  const setArmedBoth = (on: boolean) => {
    r.armed = on;
    setArmed(on);
  };
  const setHistoryIn = (on: boolean) => {
    r.historyIn = on;
    setHistoryInState(on);
  };
  const setLastBarAt = (t: number | null) => {
    r.lastBarAt = t;
    setLastBarAtState(t);
  };
  function resetHint() {
    r.hintKind = null;
    r.hintCount = 0;
    r.hintDismissed = false;
    setHint(null);
  }
  const countHint = (kind: string) => {
    if (!countsTowardHint(kind, now())) {
      r.hintKind = null;
      r.hintCount = 0;
      setHint((h) => (h === HINT_STILL_CONNECTING ? null : h));
      return;
    }
    r.hintCount = kind === r.hintKind ? r.hintCount + 1 : 1;
    r.hintKind = kind;
    if (r.hintDismissed) return;
    if (kind === 'refused' && r.hintCount >= 3) setHint(HINT_REFUSED);
    else if (kind !== 'refused' && r.hintCount >= 6) setHint(HINT_STILL_CONNECTING);
  };
  const healthByAge = () => {
    if (r.lastBarAt === null && r.newest > 0) setLastBarAt(Math.min(now(), r.newest + 60_000));
    if (r.lastBarAt === null) return;
    setHealth(now() - r.lastBarAt > IDLE_MS ? 'idle' : 'live');
  };
  const symbolText = () => (r.typed.trim() || r.contract?.symbol || 'ES').toUpperCase();

  // ---- Feed key and tape ------------------------------------------------------------------

  const takeFeedKey = (c: IbContract) => {
    const key = feedKeyOf(c);
    holdIbFeed(key);
    if (r.feedKey !== null) dropIbFeed(r.feedKey);
    r.feedKey = key;
    r.tape = newLiveTape(c.tickSize);
    r.tapeNewest = 0;
  };
  const releaseFeedKey = () => {
    if (r.feedKey !== null) dropIbFeed(r.feedKey);
    r.feedKey = null;
    r.tape = null;
  };
  // A connect whose first request failed has no feed key yet; once bars flow, take and hold
  // it, or the tick events would be ignored and the stream never released.
  async function recoverTicks() {
    const c = r.contract;
    if (!c) return;
    if (r.feedKey !== feedKeyOf(c)) {
      takeFeedKey(c);
      r.handedPrice = NaN;
      setIbDelayed(false);
    }
    await startIbTicks(c.datedCode);
  }

  // ---- Rebuild ------------------------------------------------------------------------------

  const rebuild = useCallback((changed?: readonly Bar[]) => {
    const cs = props.current.cacheState.current;
    const c = r.contract;
    const depth = c && cs.depth && cs.depth.key === feedKeyOf(c) ? cs.depth : null;
    const options = {
      bars: r.barMap,
      depthBars: depth ? depth.bars : null,
      reignStartMs: depth ? depth.reignStartMs : 0,
      boundaryMinEt: ROLL_MINUTE_ET,
    };
    r.spine = updateSpine(changed ? r.spine : null, options, changed ?? []);
    const name = `${symbolText()} · IB`;
    props.current.setDataSet({
      source: 'imported',
      feed: 'ib',
      name,
      sessions: r.spine.sessions,
      warnings: [],
      instrument: props.current.symbol,
    });
  }, []);

  const selectLast = () => {
    const n = r.spine?.sessions.length ?? 0;
    if (n > 0) props.current.setSelection(n - 1);
    props.current.setView('multi');
  };

  // ---- Cache --------------------------------------------------------------------------------

  const loadDepth = useCallback(async () => {
    const p = props.current;
    if (p.loadContinuousDepth) await p.loadContinuousDepth();
    else await loadDepthState(p.cacheState.current, p.continuousRoots ?? INDEX_ROOTS, now());
    redraw();
  }, [now, redraw]);

  const reloadSummaries = useCallback(async () => {
    await reloadSummariesState(props.current.cacheState.current, now());
    redraw();
  }, [now, redraw]);

  const flush = useCallback(async () => {
    const p = props.current;
    if (p.flushCache) await p.flushCache();
    else if (await flushCacheState(p.cacheState.current, r.barMap, now())) redraw();
  }, [now, redraw]);

  const loadFromCache = async (c: IbContract, status: (n: number) => string, wanted: () => boolean) => {
    const cs = props.current.cacheState.current;
    cs.contract = feedKeyOf(c);
    try {
      const cache = await openHistoryCache();
      cs.cache = cache;
      if (!cache) {
        if (inShell()) cs.health = 'unavailable';
        redraw();
        return 0;
      }
      const summaries = await cache.getDaySummaries(cs.contract, BARS_TF);
      if (!wanted()) return 0;
      cs.summaries = new Map(summaries.map((s) => [s.day, { barCount: s.barCount, lastT: s.lastT }]));
      const cov = coverageOf(summaries, tradingDayKey(now(), ROLL_MINUTE_ET));
      cs.health = { days: cov.days, gaps: cov.gaps.length };
      const t = now();
      const bars = await cache.getBars(cs.contract, BARS_TF, windowStartMs(c, t), t);
      if (!wanted()) return 0;
      for (const b of bars) if (!r.barMap.has(b.time)) r.barMap.set(b.time, b);
      if (bars.length > 0) r.outlier = outlierStateOf(bars, c.tickSize);
      // A cache that finds nothing leaves the chart on what it shows (the sample at launch, the
      // last chart on a switch) until the gateway's history comes.
      if (r.barMap.size === 0) {
        setIbStatus(status(0));
        return 0;
      }
      rebuild();
      selectLast();
      setIbStatus(status(r.barMap.size));
      await loadDepth();
      if (wanted() && r.barMap.size > 0) {
        if (cs.depth) cs.health = cacheHealthOf(cs, now());
        rebuild();
      }
      return bars.length;
    } catch {
      cs.contract = null;
      return 0;
    }
  };

  // ---- Ingest -------------------------------------------------------------------------------

  const ingestIbBars = useCallback((bars: readonly Bar[]): boolean => {
    const p = props.current;
    const cs = p.cacheState.current;
    const changed: Bar[] = [];
    let batchNewest = -Infinity;
    for (const b of bars) {
      if (b.time > batchNewest) batchNewest = b.time;
      const held = r.barMap.get(b.time);
      if (!held || !sameBar(held, b)) changed.push(b);
    }
    if (changed.length === 0) return false;
    const caching = cs.cache !== null && cs.contract !== null;
    for (const b of changed) {
      r.barMap.set(b.time, b);
      if (caching) cs.pending.set(b.time, b);
    }
    rebuild(changed);
    setIbStatus(`Live: ${grouped(r.barMap.size)} bars`);
    setLastBarAt(now());
    setHealth('live');
    if (batchNewest >= r.tapeNewest) {
      r.tapeNewest = batchNewest;
      if (r.tape) tapeRebase(r.tape, now());
    }
    const tick = r.contract?.tickSize ?? 0.25;
    if (r.firstLoad) {
      r.outlier = outlierStateOf(bars, tick);
    } else {
      const fresh = new Set(changed);
      const items = [...bars]
        .sort((a, b) => a.time - b.time)
        .map((b) => ({ low: b.low, high: b.high, close: b.close, old: !fresh.has(b) }));
      const screen = screenPrices(items, r.outlier, tick);
      r.outlier = screen.state;
      if (screen.lastC !== null && Number.isFinite(screen.lo) && Number.isFinite(screen.hi)) {
        p.sweepIngestedSpan(screen.lo, screen.hi, screen.lastC, screen.prev);
      }
    }
    return true;
  }, []);

  const newestHeld = () => {
    let t = r.newest;
    for (const time of r.barMap.keys()) if (time > t) t = time;
    return t;
  };
  const holdEarlyBar = (b: Bar) => {
    const cs = props.current.cacheState.current;
    r.barMap.set(b.time, b);
    if (cs.cache !== null && cs.contract !== null) cs.pending.set(b.time, b);
  };

  // ---- Connect ------------------------------------------------------------------------------

  const requestBars = useCallback(
    (datedCode: string, sinceMs: number) =>
      requestIbBars(
        { symbol: datedCode, days: props.current.days, endpoint: props.current.endpoint.trim() },
        sinceMs,
      ),
    [],
  );

  const freshChart = () => {
    r.barMap = new Map();
    r.spine = null;
    r.newest = 0;
    r.firstLoad = true;
    setHistoryIn(false);
    r.outlier = { ref: null, far: null };
  };

  const connectIB = useCallback(async (symbol?: string) => {
    const p = props.current;
    const text = symbol ?? p.symbol;
    let c: IbContract;
    try {
      c = resolveIbContract(text);
    } catch (e) {
      setIbStatus(errorText(e) || 'Could not resolve that symbol.');
      setHealth('down');
      return;
    }
    if (symbol !== undefined) p.setSymbol(symbol);
    const gen = ++r.generation;
    const wanted = () => r.generation === gen;
    r.connecting = gen;
    try {
      setArmedBoth(true);
      r.contract = c;
      r.typed = text;
      setIbStatus('Connecting...');
      setHealth('connecting');
      resetHint();
      freshChart();
      r.tape = null;
      r.tapeNewest = 0;
      p.resetSweep?.();
      const cs = p.cacheState.current;
      cs.pending = new Map();
      cs.summaries = new Map();
      cs.health = null;
      await loadFromCache(c, (n) => `Cached: ${grouped(n)} bars. Connecting...`, wanted);
      if (!wanted()) return;

      const endpoint = p.endpoint.trim();
      const inUse = ibEndpointInUse();
      if (inUse !== null && inUse !== endpoint) await disconnectIb();
      setIbEndpointInUse(endpoint);

      const answer = await requestBars(c.datedCode, 0);
      if (!wanted()) return;
      if (answer.error !== undefined) {
        setIbStatus(answer.error);
        setHealth('down');
        setPolling(true);
        countHint(ibErrorKind(answer.error));
        return;
      }
      const caching = cs.cache !== null && cs.contract !== null;
      for (const b of answer.bars) {
        r.barMap.set(b.time, b);
        if (caching) cs.pending.set(b.time, b);
        if (b.time > r.newest) r.newest = b.time;
      }
      if (answer.bars.length > 0) {
        noteIbActivity(now());
        r.outlier = outlierStateOf(answer.bars, c.tickSize);
        r.firstLoad = false;
      }
      // Until the gateway's history is here the chart keeps the cached days (or what it
      // showed) and the feed reads as connecting: bar updates alone are not the chart.
      if (historyAnswer(answer)) {
        setHistoryIn(true);
        if (r.barMap.size > 0) {
          rebuild();
          selectLast();
        }
        setIbStatus(`Live: ${grouped(r.barMap.size)} bars`);
        const at = Math.min(now(), newestHeld() + 60_000);
        setLastBarAt(at);
        setHealth(now() - at > IDLE_MS ? 'idle' : 'live');
      } else {
        setIbStatus(`Loading ${symbolText()}...`);
      }
      takeFeedKey(c);
      r.handedPrice = NaN;
      setIbDelayed(false);
      void startIbTicks(c.datedCode);
      setPolling(true);
    } catch (e) {
      if (!wanted()) return;
      const text = errorText(e) || 'Connect failed. Is the engine running?';
      setIbStatus(text);
      setHealth('down');
      countHint(ibErrorKind(text));
    } finally {
      if (r.connecting === gen) r.connecting = 0;
    }
  }, []);

  const disconnectIB = useCallback(async () => {
    r.generation++;
    setPolling(false);
    setArmedBoth(false);
    setIbDelayed(false);
    setIbStatus('Disconnected.');
    setHealth('off');
    resetHint();
    r.contract = null;
    r.announced = null;
    releaseFeedKey();
    r.price = NaN;
    r.handedPrice = NaN;
    props.current.setLivePrice(null);
    await flush();
    props.current.cacheState.current.contract = null;
  }, []);

  const loadSavedIB = useCallback(async (symbol?: string) => {
    if (r.armed) return 0;
    let c: IbContract;
    try {
      c = resolveIbContract(symbol ?? props.current.symbol);
    } catch {
      return 0;
    }
    const gen = ++r.generation;
    r.contract = c;
    r.typed = symbol ?? props.current.symbol;
    freshChart();
    const n = await loadFromCache(
      c,
      (count) => `Saved history: ${grouped(count)} bars. Not connected.`,
      () => r.generation === gen && !r.armed,
    );
    return r.armed || r.generation !== gen ? 0 : n;
  }, []);

  // ---- Poll ---------------------------------------------------------------------------------

  useEffect(() => {
    if (!ibLive) return;
    let cancelled = false;
    const round = async () => {
      // A connect under way answers for itself; a round beside it would race its fresh map.
      if (r.pollBusy || r.connecting !== 0) return;
      r.pollBusy = true;
      try {
        const c = r.contract;
        if (c && followsFrontMonth(r.typed, now())) {
          let next: IbContract | null = null;
          try {
            next = resolveIbContract(r.typed, now());
          } catch {
            next = null;
          }
          if (next && next.contractMonth !== c.contractMonth && r.announced !== next.contractMonth) {
            r.announced = next.contractMonth;
            props.current.onRollNotice(
              `${symbolText()} rolled to ${next.datedCode}. Reconnecting to the new front month...`,
            );
            void connectIB();
            return;
          }
        }
        const answer = await requestBars(c ? c.datedCode : r.typed, r.newest);
        if (cancelled) return;
        if (answer.error !== undefined) {
          setIbStatus(answer.error);
          setHealth('down');
          countHint(ibErrorKind(answer.error));
          redraw();
          return;
        }
        for (const b of answer.bars) if (b.time > r.newest) r.newest = b.time;
        if (answer.bars.length > 0) noteIbActivity(now());
        const first = !r.historyIn && historyAnswer(answer);
        if (first) setHistoryIn(true);
        const changed = ingestIbBars(answer.bars);
        if (first) {
          // Bar updates that came before the history are held already, so the answer may
          // change nothing; the chart goes on screen all the same.
          if (!changed) {
            rebuild();
            setIbStatus(`Live: ${grouped(r.barMap.size)} bars`);
            setLastBarAt(Math.min(now(), newestHeld() + 60_000));
            healthByAge();
          }
          selectLast();
        } else if (!changed) {
          if (answer.status === 'loading') {
            setIbStatus(`Loading ${symbolText()}...`);
            setHealth('connecting');
            countHint('loading');
          } else {
            healthByAge();
            redraw();
          }
        }
        if (r.firstLoad && answer.bars.length > 0) r.firstLoad = false;
      } finally {
        r.pollBusy = false;
      }
    };
    void round();
    const id = setInterval(() => void round(), POLL_MS);
    return () => {
      cancelled = true;
      r.pollBusy = false;
      clearInterval(id);
    };
  }, [ibLive, inputs.symbol]);

  // ---- Events -------------------------------------------------------------------------------

  useEffect(() => {
    if (!inShell()) return;
    const offTick = listen(IB_TICK_EVENT, (payload) => {
      noteIbActivity(now());
      if (!isTick(payload) || payload.contract !== r.feedKey) return;
      if (payload.delayed) setIbDelayed(true);
      r.price = payload.price;
      r.priceAt = payload.at;
      if (r.tape) tapeAdd(r.tape, { price: payload.price, size: payload.size ?? 0, at: payload.at });
    });
    const offBar = listen(IB_BAR_EVENT, (payload) => {
      noteIbActivity(now());
      if (!isBarEvent(payload) || payload.contract !== r.feedKey) return;
      const b = barOf(payload.bar);
      if (!r.historyIn) {
        // Before the history a lone forming bar would stand for the whole chart: hold it.
        holdEarlyBar(b);
        return;
      }
      ingestIbBars([b]);
    });
    const priceTimer = setInterval(() => {
      if (!Number.isFinite(r.price) || r.price === r.handedPrice) return;
      r.handedPrice = r.price;
      props.current.setLivePrice({ price: r.price, at: r.priceAt });
    }, PRICE_MS);
    return () => {
      offTick();
      offBar();
      clearInterval(priceTimer);
    };
  }, []);

  useEffect(() => {
    if (!armed || inputs.externalFlushTimer) return;
    const id = setInterval(() => void flush(), FLUSH_MS);
    return () => clearInterval(id);
  }, [armed, inputs.externalFlushTimer, flush]);

  useEffect(
    () => () => {
      r.generation++;
      releaseFeedKey();
    },
    [],
  );

  const setContinuous = useCallback(
    async (root: string, on: boolean) => {
      const p = props.current;
      const list = (p.continuousRoots ?? INDEX_ROOTS).filter((x) => x !== root);
      if (on) list.push(root);
      p.setContinuousRoots?.(list);
      if (p.loadContinuousDepth) await p.loadContinuousDepth();
      else await loadDepthState(p.cacheState.current, list, now());
      if (r.barMap.size > 0) rebuild();
      redraw();
    },
    [now, rebuild, redraw],
  );

  const cs = inputs.cacheState.current;
  return {
    ibLive,
    armed,
    ibDelayed,
    ibStatus,
    feedHealth,
    ibConnectHint,
    lastBarAt,
    cacheLine: cacheLineText(cs.health, cs.unsaved),
    loading: armed && !historyIn,
    connectIB,
    disconnectIB,
    loadSavedIB,
    ingestIbBars,
    rebuild,
    requestBars,
    flushIbCache: flush,
    reloadDaySummaries: reloadSummaries,
    loadContinuousDepth: loadDepth,
    setContinuous,
    dismissHint: () => {
      r.hintDismissed = true;
      setHint(null);
    },
    bars: () => r.barMap,
    tape: () => r.tape,
    isArmed: () => r.armed,
    activeFeedKey: () => r.feedKey,
    contract: () => r.contract,
    addStoredBars: (bars) => {
      const added = addMissingBars(r.barMap, bars);
      if (added > 0) rebuild();
      return added;
    },
  };
}
