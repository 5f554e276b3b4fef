// The two writers that put the grid's live data into the history cache: a queue of one-minute
// bars from Interactive Brokers, and a store that folds streamed trades into one-minute bars and
// volume at price. Both write in batches, 2 seconds after the first change.

import type { Bar } from '../../zevirov/types';
import { shiftDayKey } from '../../zevirov/clock';
import type { DaySummary, HistoryCache } from '../history/historyCache';
import { summariesForDays } from '../history/summaries';
import { tradingDayOf, tradingDayStart } from '../rolls';
import {
  drainVapRows,
  foldTrades,
  minuteOf,
  MINUTE_MS,
  newAccumulator,
  requeueMinutes,
  type Trade,
  type TradeMinuteAccumulator,
} from '../ticks/accumulator';

export const WRITE_DELAY_MS = 2000;
export const KEEP_MINUTES = 60;
const IB_TF = '1m';
const TICK_TF = 'tick-1m';

export interface WriterDeps {
  cache: () => Promise<HistoryCache | null>;
  setTimer: (fn: () => void, ms: number) => unknown;
  clearTimer: (id: unknown) => void;
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

// ---- IB one-minute bars ------------------------------------------------------------------------

export class BarFlushQueue {
  private pending = new Map<string, Map<number, Bar>>();
  private timer: unknown = null;

  constructor(private readonly deps: WriterDeps) {}

  note(key: string, bars: readonly Bar[]): void {
    if (bars.length === 0) return;
    let byTime = this.pending.get(key);
    if (!byTime) this.pending.set(key, (byTime = new Map()));
    for (const b of bars) byTime.set(b.time, b);
    this.schedule();
  }

  pendingCount(): number {
    let n = 0;
    for (const m of this.pending.values()) n += m.size;
    return n;
  }

  private schedule() {
    if (this.timer !== null) return;
    this.timer = this.deps.setTimer(() => {
      this.timer = null;
      void this.flush();
    }, WRITE_DELAY_MS);
  }

  async flush(): Promise<void> {
    if (this.timer !== null) {
      this.deps.clearTimer(this.timer);
      this.timer = null;
    }
    const taken = this.pending;
    this.pending = new Map();
    if (taken.size === 0) return;
    const cache: HistoryCache | null = await this.deps.cache().catch(() => null);
    if (cache) {
      for (const [key, byTime] of taken) {
        const bars = [...byTime.values()].sort((a, b) => a.time - b.time);
        try {
          await cache.upsertBars(key, IB_TF, bars);
        } catch {
          let back = this.pending.get(key);
          if (!back) this.pending.set(key, (back = new Map()));
          for (const b of bars) if (!back.has(b.time)) back.set(b.time, b);
          continue;
        }
        await this.summarize(cache, key, bars).catch(() => undefined);
      }
    }
    if (this.pending.size > 0) this.schedule();
  }

  private async summarize(cache: HistoryCache, key: string, bars: readonly Bar[]) {
    const days = new Set(bars.map((b) => tradingDayOf(b.time)));
    const sorted = [...days].sort();
    const from = tradingDayStart(sorted[0]);
    const to = tradingDayStart(shiftDayKey(sorted[sorted.length - 1], 1)) - 1;
    const stored = await cache.getBars(key, IB_TF, from, to);
    const byTime = new Map(stored.map((b) => [b.time, b] as const));
    const complete = new Map(
      (await cache.getDaySummaries(key, IB_TF)).map((s) => [s.day, s.complete] as const),
    );
    const summaries: DaySummary[] = summariesForDays(byTime, key, IB_TF, days).map((s) => ({
      ...s,
      complete: complete.get(s.day) ?? false,
    }));
    if (summaries.length) await cache.upsertDaySummaries(summaries);
  }
}

// ---- Streamed trades ---------------------------------------------------------------------------

interface TradeEntry {
  key: string;
  tag: string;
  acc: TradeMinuteAccumulator;
  /** Minute start; trades before it are not kept. */
  floor: number;
  failed: boolean;
}

export interface TradeStoreStats {
  minutesSaved: number;
  heldMinutes: number;
  lastError?: string;
}

export interface TradeStoreDeps extends WriterDeps {
  tickSizeOf: (key: string) => number;
  /** Whether writes are wanted now (a Rithmic test login, say, keeps nothing). */
  enabled?: () => boolean;
}

export class LiveTradeStore {
  private current = new Map<string, TradeEntry>();
  private retired: TradeEntry[] = [];
  private saved = new Map<string, number>();
  private errors = new Map<string, string>();
  private timer: unknown = null;

  constructor(private readonly deps: TradeStoreDeps) {}

  fold(key: string, tag: string, trades: readonly Trade[]): void {
    let entry = this.current.get(key);
    if (!entry || entry.tag !== tag) {
      let earliest = Infinity;
      for (let i = 0; i < trades.length; i++) {
        const t = trades[i].tMs;
        if (Number.isFinite(t) && t < earliest) earliest = t;
      }
      if (earliest === Infinity) return;
      if (entry) this.retired.push(entry);
      entry = {
        key,
        tag,
        acc: newAccumulator(this.deps.tickSizeOf(key)),
        floor: minuteOf(earliest) + MINUTE_MS,
        failed: false,
      };
      this.current.set(key, entry);
    }
    const floor = entry.floor;
    let kept: readonly Trade[] = trades;
    for (let i = 0; i < trades.length; i++)
      if (!(trades[i].tMs >= floor)) {
        kept = trades.filter((t) => t.tMs >= floor);
        break;
      }
    if (kept.length === 0) return;
    foldTrades(entry.acc, kept);
    this.schedule();
  }

  private schedule() {
    if (this.timer !== null) return;
    this.timer = this.deps.setTimer(() => {
      this.timer = null;
      void this.flush();
    }, WRITE_DELAY_MS);
  }

  stats(): Record<string, TradeStoreStats> {
    const out: Record<string, TradeStoreStats> = {};
    const at = (key: string) =>
      (out[key] ??= {
        minutesSaved: this.saved.get(key) ?? 0,
        heldMinutes: 0,
        ...(this.errors.has(key) ? { lastError: this.errors.get(key) } : {}),
      });
    for (const e of [...this.retired, ...this.current.values()]) at(e.key).heldMinutes += e.acc.bars.size;
    for (const key of this.saved.keys()) at(key);
    for (const key of this.errors.keys()) at(key);
    return out;
  }

  async flush(): Promise<void> {
    if (this.timer !== null) {
      this.deps.clearTimer(this.timer);
      this.timer = null;
    }
    const cache: HistoryCache | null = await this.deps.cache().catch(() => null);
    if (!cache || (this.deps.enabled && !this.deps.enabled())) return;
    for (const e of [...this.retired]) {
      if (await this.write(cache, e)) this.retired = this.retired.filter((r) => r !== e);
    }
    for (const e of [...this.current.values()]) {
      await this.write(cache, e);
      if (this.current.get(e.key) === e) prune(e);
    }
    if (this.retired.length > 0 || [...this.current.values()].some((e) => e.failed)) this.schedule();
  }

  private async write(cache: HistoryCache, e: TradeEntry): Promise<boolean> {
    const rows = drainVapRows(e.acc);
    if (rows.length === 0) {
      e.failed = false;
      return true;
    }
    const minutes = [...new Set(rows.map((r) => r.t))];
    const bars: Bar[] = [];
    for (const m of minutes) {
      const b = e.acc.bars.get(m);
      if (b) bars.push({ ...b });
    }
    try {
      await cache.upsertBars(e.key, TICK_TF, bars);
      await cache.upsertVap(e.key, rows);
      this.saved.set(e.key, (this.saved.get(e.key) ?? 0) + minutes.length);
      e.failed = false;
      return true;
    } catch (err) {
      requeueMinutes(e.acc, rows);
      this.errors.set(e.key, errorText(err));
      e.failed = true;
      return false;
    }
  }
}

function prune(e: TradeEntry): void {
  const last = e.acc.lastTradeMs;
  if (!Number.isFinite(last)) return;
  let floor = minuteOf(last) - KEEP_MINUTES * MINUTE_MS;
  for (const m of e.acc.dirtyMinutes) if (m < floor) floor = m;
  if (floor <= e.floor) return;
  e.floor = floor;
  for (const m of [...e.acc.bars.keys()]) if (m < floor) e.acc.bars.delete(m);
  for (const m of [...e.acc.byMinute.keys()]) if (m < floor) e.acc.byMinute.delete(m);
}
