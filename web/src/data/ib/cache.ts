// The IB chart's side of the history cache: writes of live bars every few seconds with
// requeue on failure, per-day summaries and completion marks, the continuous depth spliced
// from earlier contracts, and the one-line cache state the Data rail shows.

import type { Bar } from '../../zevirov/types';
import { tradingDayKey } from '../../zevirov/session';
import { inShell } from '../../native/bridge';
import type { DaySummary, DayWrite, HistoryCache } from '../history/historyCache';
import { coverageOf, summariesForDays, tradingDaysOf, unchangedDays } from '../history/summaries';
import { rollSchedule, spliceRollBars, tradingDayOf, tradingDayStart, type RollBoundary } from '../rolls';
import { INDEX_ROOTS } from '../catalog';
import { requeueEntries } from '../../structure/writeRetry';

const DAY_MS = 86_400_000;
const ROLL_MINUTE = 960;
const SCHEDULE_DAYS = 750;
export const BARS_TF = '1m';

export interface CacheHealth {
  days: number;
  gaps: number;
  continuous?: boolean;
}

export interface ContinuousDepth {
  /** The contract key (ROOT:YYYYMM) the depth leads into. */
  key: string;
  reignStartMs: number;
  bars: Bar[];
}

export interface DepthDay {
  day: string;
  barCount: number;
}

export interface DepthRows {
  reignFromDay: string;
  rows: DepthDay[];
}

export interface DaySeen {
  barCount: number;
  lastT: number;
}

/** What the chart knows of its cache; one mutable record per chart, shared with the workstation. */
export interface ChartCacheState {
  cache: HistoryCache | null;
  /** Key of the series being cached (ROOT:YYYYMM), or none. */
  contract: string | null;
  pending: Map<number, Bar>;
  summaries: Map<string, DaySeen>;
  unsaved: number;
  health: CacheHealth | 'unavailable' | null;
  depth: ContinuousDepth | null;
  boundaries: RollBoundary[];
  depthRows: DepthRows | null;
}

export function newChartCacheState(): ChartCacheState {
  return {
    cache: null,
    contract: null,
    pending: new Map(),
    summaries: new Map(),
    unsaved: 0,
    health: null,
    depth: null,
    boundaries: [],
    depthRows: null,
  };
}

const todayKey = (nowMs: number) => tradingDayKey(nowMs, ROLL_MINUTE);

/** The coverage shown: this contract's days, or with depth the earlier contracts' days too. */
export function cacheHealthOf(state: ChartCacheState, nowMs: number): CacheHealth {
  const own = [...state.summaries].map(([day, s]) => ({ day, barCount: s.barCount }));
  const rows = state.depthRows;
  if (state.depth && rows) {
    const entries = [...rows.rows, ...own.filter((e) => e.day >= rows.reignFromDay)];
    const c = coverageOf(entries, todayKey(nowMs));
    return { days: c.days, gaps: c.gaps.length, continuous: true };
  }
  const c = coverageOf(own, todayKey(nowMs));
  return { days: c.days, gaps: c.gaps.length };
}

function replaceHealth(state: ChartCacheState, next: CacheHealth): boolean {
  const h = state.health;
  if (
    h &&
    h !== 'unavailable' &&
    h.days === next.days &&
    h.gaps === next.gaps &&
    !!h.continuous === !!next.continuous
  )
    return false;
  state.health = next;
  return true;
}

/**
 * Writes the pending bars, each trading day with its summary in one transaction. A failed
 * write puts the bars back (a newer bar of the same minute that arrived meanwhile wins) and
 * counts them unsaved; the live path never waits on the cache. Answers whether anything the
 * cache line shows changed.
 */
export async function flushIbCache(
  state: ChartCacheState,
  barsByTime: ReadonlyMap<number, Bar>,
  nowMs: number = Date.now(),
): Promise<boolean> {
  const { cache, contract } = state;
  if (!cache || !contract || state.pending.size === 0) return false;
  const taken = state.pending;
  state.pending = new Map();
  const before = state.unsaved;
  const bars = [...taken.values()];
  let summaries: DaySummary[];
  try {
    const today = todayKey(nowMs);
    summaries = summariesForDays(barsByTime, contract, BARS_TF, tradingDaysOf(bars));
    const complete = new Set(unchangedDays(state.summaries, summaries, today));
    for (const s of summaries) s.complete = complete.has(s.day);
  } catch {
    // Summaries are a convenience; the bars are written without them.
    summaries = [];
  }
  try {
    await cache.writeDays(dayWrites(contract, bars, summaries));
  } catch {
    // Days already written are written again with the rest: each write replaces its rows.
    requeueEntries(state.pending, taken);
    state.unsaved = state.pending.size;
    return state.unsaved !== before;
  }
  state.unsaved = 0;
  let changed = before !== 0;
  for (const s of summaries) state.summaries.set(s.day, { barCount: s.barCount, lastT: s.lastT });
  if (summaries.length > 0 && replaceHealth(state, cacheHealthOf(state, nowMs))) changed = true;
  return changed;
}

/** The bars grouped by trading day, each day with its summary when there is one. */
function dayWrites(contract: string, bars: readonly Bar[], summaries: readonly DaySummary[]): DayWrite[] {
  const byDay = new Map<string, DayWrite>();
  for (const b of bars) {
    const day = tradingDayOf(b.time);
    let w = byDay.get(day);
    if (!w) {
      w = { contract, tf: BARS_TF, bars: [] };
      byDay.set(day, w);
    }
    (w.bars as Bar[]).push(b);
  }
  for (const s of summaries) {
    const w = byDay.get(s.day);
    if (w) w.summary = s;
  }
  return [...byDay.values()];
}

function clearDepth(state: ChartCacheState): void {
  state.depth = null;
  state.boundaries = [];
  state.depthRows = null;
}

/**
 * Reads this contract's day summaries from the cache again, and the coverage they give: after a
 * clear the days it deleted must leave the cache line and the gaps a back-fill repairs.
 */
export async function reloadDaySummaries(state: ChartCacheState, nowMs: number = Date.now()): Promise<void> {
  const { cache, contract } = state;
  if (!cache || !contract) return;
  const summaries = await cache.getDaySummaries(contract, BARS_TF);
  if (state.cache !== cache || state.contract !== contract) return;
  state.summaries = new Map(summaries.map((s) => [s.day, { barCount: s.barCount, lastT: s.lastT }]));
  state.health = cacheHealthOf(state, nowMs);
}

/**
 * Splices the earlier contracts' cached bars in front of this contract's, for a root on the
 * chart's continuous list; anything short of that leaves no depth.
 */
export async function loadContinuousDepth(
  state: ChartCacheState,
  continuousRoots: readonly string[] = INDEX_ROOTS,
  nowMs: number = Date.now(),
): Promise<void> {
  const { cache, contract } = state;
  const colon = contract ? contract.indexOf(':') : -1;
  const root = colon > 0 ? contract!.slice(0, colon) : '';
  if (!inShell() || !cache || !contract || !continuousRoots.includes(root)) {
    clearDepth(state);
    return;
  }
  try {
    const month = contract.slice(colon + 1);
    const schedule = rollSchedule(root, todayKey(nowMs - SCHEDULE_DAYS * DAY_MS), todayKey(nowMs));
    const at = schedule.segments.findIndex((s) => s.contract === month);
    if (at <= 0) {
      clearDepth(state);
      return;
    }
    const current = schedule.segments[at];
    const reignStartMs = tradingDayStart(current.fromDay);
    const earlier = schedule.segments.slice(0, at);
    const byMonth = new Map<string, Bar[]>();
    const rows: DepthDay[] = [];
    for (const seg of earlier) {
      const key = `${root}:${seg.contract}`;
      byMonth.set(
        seg.contract,
        await cache.getBars(key, BARS_TF, tradingDayStart(seg.fromDay), reignStartMs - 1),
      );
      for (const s of await cache.getDaySummaries(key, BARS_TF)) {
        if (s.barCount > 0 && s.day >= seg.fromDay && s.day <= seg.toDay)
          rows.push({ day: s.day, barCount: s.barCount });
      }
    }
    const splice = spliceRollBars({ ...schedule, segments: earlier }, byMonth);
    // Depth would hide this contract's own bars from before its reign; with nothing of the
    // earlier contracts to put there, the chart keeps them.
    if (splice.bars.length === 0) {
      clearDepth(state);
      return;
    }
    state.depth = { key: contract, reignStartMs, bars: splice.bars };
    state.boundaries = [
      ...splice.boundaries,
      { day: current.fromDay, from: earlier[earlier.length - 1].contract, to: current.contract },
    ];
    state.depthRows = { reignFromDay: current.fromDay, rows };
    state.health = cacheHealthOf(state, nowMs);
  } catch {
    clearDepth(state);
  }
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** The Data rail's line, or null before the chart has looked at its cache. */
export function cacheLineText(health: ChartCacheState['health'], unsaved: number): string | null {
  if (health === null) return null;
  if (health === 'unavailable') return 'Local history: unavailable (live only this session).';
  let line = `Local history: ${plural(health.days, 'day', 'days')} cached`;
  if (health.continuous) line += ' (continuous, all contracts)';
  line += ' · ' + (health.gaps === 0 ? 'no gaps' : plural(health.gaps, 'gap', 'gaps'));
  if (unsaved > 0) line += ` · ${plural(unsaved, 'bar', 'bars')} unsaved, retrying`;
  return line;
}
