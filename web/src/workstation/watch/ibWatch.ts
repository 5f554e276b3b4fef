// The watch board's other symbols while IB is live: one symbol polled every 5 s in turn, its bars
// merged and turned into the last three days' profiles. Each polled symbol's IB stream is held
// while it is on the board and released when it leaves, the board turns off or the chart goes.
import { useEffect, useMemo, useRef, useState } from 'react';
import { dropIbFeed, holdIbFeed, requestIbBars } from '../../data/ib/client';
import { resolveIbContract } from '../../data/symbols';
import { FUTURES_CATALOG, pricePrecisionOf } from '../../data/catalog';
import { catalogRootOf } from '../../data/symbols';
import type { WatchRow } from '../../shell/watchboard';
import { groupSessions } from '../../zevirov/session';
import { windowZevirov } from '../../zevirov/windowProfile';
import type { Bar, Zevirov } from '../../zevirov/types';
import type { WorkstationSettings } from '../settings';
import { ownWatchRow } from '../structureReads';
import { SESSION_ZONE } from '../viewProfiles';

export const WATCH_POLL_MS = 5000;
const WATCH_DAYS = 10;
const ROLL_MINUTE = 960;
const PROFILE_DAYS = 3;

export type WatchProfileSettings = Pick<
  WorkstationSettings,
  'periodMinutes' | 'ticksPerLevel' | 'vaPercent' | 'metric' | 'sessionStart' | 'sessionEnd' | 'ibPeriods'
>;

/** The watch list beside the chart: without the chart's IB symbol or any entry it begins with. */
export function shownWatchSymbols(list: readonly string[], ibSymbol: string): string[] {
  const own = ibSymbol.trim().toUpperCase();
  return list.filter((c) => c !== own && !own.startsWith(c));
}

/** `add` merged into `bars` by bar time, the newer bar winning. */
export function mergeBars(bars: readonly Bar[], add: readonly Bar[]): Bar[] {
  if (add.length === 0) return [...bars];
  const byTime = new Map<number, Bar>();
  for (const b of bars) byTime.set(b.time, b);
  for (const b of add) byTime.set(b.time, b);
  return [...byTime.values()].sort((a, b) => a.time - b.time);
}

/** The last three trading days (rolling at 16:00 New York) as profiles of the chart's defaults. */
export function watchProfiles(symbol: string, bars: readonly Bar[], s: WatchProfileSettings): Zevirov[] {
  const days = groupSessions([...bars], {}, ROLL_MINUTE);
  const tickSize = FUTURES_CATALOG[catalogRootOf(symbol) ?? '']?.tickSize ?? 0.25;
  const config = {
    tickSize,
    pricePrecision: pricePrecisionOf(tickSize),
    periodMinutes: s.periodMinutes,
    ticksPerLevel: s.ticksPerLevel,
    valueAreaPercent: s.vaPercent / 100,
    valueAreaMetric: s.metric,
    valueAreaExpansion: 'pair',
    initialBalancePeriods: s.ibPeriods,
    sessionZone: SESSION_ZONE,
    sessionStartMinuteUtc: s.sessionStart,
    sessionEndMinuteUtc: s.sessionEnd,
  };
  const out: Zevirov[] = [];
  for (let i = Math.max(0, days.length - PROFILE_DAYS); i < days.length; i++)
    out.push(windowZevirov(days, i, config, false, days[i].label));
  return out;
}

export interface IbWatchDeps {
  request: (symbol: string, sinceMs: number) => Promise<{ bars: readonly Bar[]; error?: string }>;
  /** The feed key of the contract a poll streams (SYMBOL:YYYYMM), or null when it has none. */
  feedKeyOf: (symbol: string) => string | null;
  hold: (feedKey: string) => void;
  drop: (feedKey: string) => void;
  onRow: (symbol: string, row: WatchRow | null) => void;
  profiles: (symbol: string, bars: readonly Bar[]) => Zevirov[];
  every: (cb: () => void, ms: number) => unknown;
  stopEvery: (id: unknown) => void;
}

/** The round-robin poll of the watched symbols. */
export class IbWatchLoop {
  private symbols: string[] = [];
  private turn = 0;
  private timer: unknown = null;
  private stopped = false;
  private readonly bars = new Map<string, Bar[]>();
  private readonly since = new Map<string, number>();
  private readonly held = new Map<string, string>();

  constructor(private readonly d: IbWatchDeps) {}

  start(symbols: readonly string[]): void {
    this.setSymbols(symbols);
    this.poll();
    this.timer = this.d.every(() => this.poll(), WATCH_POLL_MS);
  }

  /** A new list: symbols that left give up their stream and their row. */
  setSymbols(symbols: readonly string[]): void {
    const next = [...symbols];
    for (const s of this.symbols) if (!next.includes(s)) this.forget(s);
    this.symbols = next;
    if (this.turn >= next.length) this.turn = 0;
  }

  stop(): void {
    this.stopped = true;
    if (this.timer !== null) this.d.stopEvery(this.timer);
    for (const s of [...this.held.keys()]) this.release(s);
  }

  private forget(symbol: string): void {
    this.release(symbol);
    this.bars.delete(symbol);
    this.since.delete(symbol);
    this.d.onRow(symbol, null);
  }

  private release(symbol: string): void {
    const key = this.held.get(symbol);
    if (key === undefined) return;
    this.held.delete(symbol);
    this.d.drop(key);
  }

  private poll(): void {
    if (this.stopped || this.symbols.length === 0) return;
    const symbol = this.symbols[this.turn % this.symbols.length];
    this.turn = (this.turn + 1) % this.symbols.length;
    if (!this.held.has(symbol)) {
      const key = this.d.feedKeyOf(symbol);
      if (key !== null) {
        this.held.set(symbol, key);
        this.d.hold(key);
      }
    }
    void this.d.request(symbol, this.since.get(symbol) ?? 0).then(
      (answer) => this.take(symbol, answer),
      (e: unknown) => this.take(symbol, { bars: [], error: String(e) || 'IB feed error.' }),
    );
  }

  private take(symbol: string, answer: { bars: readonly Bar[]; error?: string }): void {
    // A stopped loop, or a symbol that left meanwhile, ignores late answers.
    if (this.stopped || !this.symbols.includes(symbol)) return;
    if (answer.error) {
      this.d.onRow(symbol, { glance: null, status: 'error', error: answer.error });
      return;
    }
    const bars = mergeBars(this.bars.get(symbol) ?? [], answer.bars);
    this.bars.set(symbol, bars);
    if (bars.length > 0) this.since.set(symbol, bars[bars.length - 1].time);
    this.d.onRow(symbol, { ...ownWatchRow(this.d.profiles(symbol, bars)), status: 'live' });
  }
}

function feedKeyOf(symbol: string): string | null {
  try {
    const c = resolveIbContract(symbol);
    return `${c.symbol}:${c.contractMonth}`;
  } catch {
    return null;
  }
}

export interface IbWatchInput {
  on: boolean;
  ibLive: boolean;
  symbols: readonly string[];
  settings: WatchProfileSettings;
}

/** The rows of the watched symbols: polled while IB is live, "loading" before their first data. */
export function useIbWatchRows(i: IbWatchInput): Record<string, WatchRow> {
  const [rows, setRows] = useState<Record<string, WatchRow>>({});
  const loop = useRef<IbWatchLoop | null>(null);
  const settings = useRef(i.settings);
  settings.current = i.settings;
  const running = i.on && i.ibLive;
  const key = i.symbols.join(',');

  useEffect(() => {
    if (!running) return;
    const l = new IbWatchLoop({
      request: (symbol, since) => requestIbBars({ symbol, days: WATCH_DAYS }, since),
      feedKeyOf,
      hold: holdIbFeed,
      drop: dropIbFeed,
      onRow: (symbol, row) =>
        setRows((r) => {
          const next = { ...r };
          if (row) next[symbol] = row;
          else delete next[symbol];
          return next;
        }),
      profiles: (symbol, bars) => watchProfiles(symbol, bars, settings.current),
      every: (cb, ms) => setInterval(cb, ms),
      stopEvery: (id) => clearInterval(id as ReturnType<typeof setInterval>),
    });
    loop.current = l;
    l.start(key === '' ? [] : key.split(','));
    return () => {
      l.stop();
      loop.current = null;
      setRows({});
    };
    // The list is followed below without restarting the loop.
  }, [running]);

  useEffect(() => {
    loop.current?.setSymbols(key === '' ? [] : key.split(','));
  }, [key]);

  return useMemo(() => {
    const out: Record<string, WatchRow> = {};
    for (const s of i.symbols) {
      out[s] = !i.ibLive
        ? { glance: null, status: 'waiting' }
        : (rows[s] ?? { glance: null, status: 'loading' });
    }
    return out;
  }, [i.symbols, i.ibLive, rows]);
}
