// Per-session statistics the history reads count (how often single prints fill, what follows a
// trend's cessation) and the wording of base rates and reference cards.
import type { Bar, Period } from '../zevirov/types';
import { EPS, gridOf, rowOf } from './rows';
import type { Dir } from './singles';
import { trendRotationState } from './trendState';
import type { RefType, WeakCluster } from './references';

export interface Counter {
  n: number;
  hits: number;
}

export interface FillStats {
  samples: number;
  fill1: Counter;
  fill2: Counter;
  held: Counter;
}

interface StatsProfile {
  periods: readonly Pick<Period, 'letter' | 'high' | 'low' | 'endTime'>[] &
    readonly Partial<Pick<Period, 'order'>>[];
  config: { tickSize: number; ticksPerLevel?: number; initialBalancePeriods?: number };
  poc: number;
  ibHigh: number;
  ibLow: number;
}

function rowPrice(config: StatsProfile['config']): number {
  return config.tickSize * Math.max(1, config.ticksPerLevel ?? 1);
}

/** Close of the last bar that ended by `end`; bars ascending by time. */
function closeBy(bars: readonly Bar[], end: number): number {
  let lo = 0;
  let hi = bars.length;
  while (lo < hi) {
    const m = (lo + hi) >> 1;
    if (bars[m].time + 60_000 <= end) lo = m + 1;
    else hi = m;
  }
  return lo > 0 ? bars[lo - 1].close : NaN;
}

/**
 * Single-print rows at the top (or bottom) of the profile of periods 0..i, read from each
 * period's range: a row is single while one period covers it.
 */
function tailRows(rows: readonly [number, number][], i: number, high: boolean): number {
  let edge = high ? -Infinity : Infinity;
  for (let k = 0; k <= i; k++) edge = high ? Math.max(edge, rows[k][1]) : Math.min(edge, rows[k][0]);
  let n = 0;
  for (let r = edge; ; r += high ? -1 : 1) {
    let count = 0;
    for (let k = 0; k <= i && count < 2; k++) if (rows[k][0] <= r && r <= rows[k][1]) count++;
    if (count !== 1) return n;
    n++;
  }
}

export function singlePrintFillStats(profile: StatsProfile, bars: readonly Bar[]): FillStats {
  const out: FillStats = {
    samples: 0,
    fill1: { n: 0, hits: 0 },
    fill2: { n: 0, hits: 0 },
    held: { n: 0, hits: 0 },
  };
  const ps = profile.periods;
  if (ps.length < 2) return out;
  const row = rowPrice(profile.config);
  const grid = gridOf({ rowHeight: row, tickSize: profile.config.tickSize });
  const rows = ps.map((p) => [rowOf(p.low, grid), rowOf(p.high, grid)] as [number, number]);
  let runHigh = ps[0].high;
  let runLow = ps[0].low;
  for (let i = 1; i < ps.length; i++) {
    const p = ps[i];
    const up = p.high > runHigh + EPS;
    const down = p.low < runLow - EPS;
    runHigh = Math.max(runHigh, p.high);
    runLow = Math.min(runLow, p.low);
    if (up === down) continue;
    const n = tailRows(rows, i, up);
    if (n < 2) continue;
    out.samples++;
    const base = up ? runHigh - (n - 1) * row : runLow + (n - 1) * row;
    const back = (q: (typeof ps)[number]) => (up ? q.low <= base + EPS : q.high >= base - EPS);
    const next = ps[i + 1];
    const after = ps[i + 2];
    let filledBy: (typeof ps)[number] | null = null;
    if (next) {
      out.fill1.n++;
      if (back(next)) {
        out.fill1.hits++;
        filledBy = next;
      }
    }
    if (after) {
      out.fill2.n++;
      if (filledBy || back(after)) {
        out.fill2.hits++;
        filledBy ??= after;
      }
    }
    if (filledBy) {
      out.held.n++;
      const c = closeBy(bars, filledBy.endTime);
      if (up ? c > base + EPS : c < base - EPS) out.held.hits++;
    }
  }
  return out;
}

export interface CessationOutcome {
  dir: Dir;
  resumed: boolean;
  pocTouched: boolean;
}

export function cessationOutcome(profile: StatsProfile): CessationOutcome | null {
  const ps = profile.periods;
  if (ps.length < 3 || !Number.isFinite(profile.poc)) return null;
  const o = {
    ibHigh: profile.ibHigh,
    ibLow: profile.ibLow,
    rowHeight: rowPrice(profile.config),
    tickSize: profile.config.tickSize,
    ibPeriods: profile.config.initialBalancePeriods,
  };
  for (let k = 2; k <= ps.length; k++) {
    const s = trendRotationState(ps.slice(0, k), o);
    if (s.ceasedBy === null || !s.ceasedDir) continue;
    const dir = s.ceasedDir;
    const c = k - 1;
    let resumed = false;
    for (let m = c + 1; m < ps.length && !resumed; m++) {
      const later = trendRotationState(ps.slice(0, m + 1), o);
      resumed = later.phase === 'trend' && later.dir === dir;
    }
    const poc = profile.poc;
    const pocTouched = ps.slice(c + 1).some((p) => p.low <= poc + EPS && p.high >= poc - EPS);
    return { dir, resumed, pocTouched };
  }
  return null;
}

export function baseRateText(hits: number, samples: number): string {
  if (!(samples > 0)) return '';
  if (samples >= 10) return `${Math.round((100 * hits) / samples)}% (${hits}/${samples})`;
  return `${hits} of ${samples}`;
}

/** Histories shorter than this are read with a small-sample footnote. */
export const SMALL_HISTORY = 8;

export function openId(openType: string): string {
  return openType.toLowerCase().replace(/[()]/g, '').trim().replace(/\s+/g, '-');
}

export function joinLetters(items: readonly string[]): string {
  if (items.length === 0) return '';
  if (items.length === 1) return items[0];
  if (items.length === 2) return `${items[0]} & ${items[1]}`;
  return `${items.slice(0, -1).join(', ')}, & ${items[items.length - 1]}`;
}

export function latestEnd(periods: readonly { endTime: number }[]): number {
  let end = 0;
  for (const p of periods) end = Math.max(end, p.endTime);
  return end;
}

export function labelUnlessNewest(label: string | undefined, end: number, newestEnd: number): string {
  return end < newestEnd ? (label ?? '') : '';
}

function withArticle(reason: string): string {
  if (reason.startsWith("yesterday's") || reason.startsWith("today's")) return reason;
  if (reason.startsWith('earlier')) return `an ${reason}`;
  if (reason === 'single-print base') return `a ${reason}`;
  return `the ${reason}`;
}

export function weakCardLines(c: Pick<WeakCluster, 'periods' | 'reasons'>): string[] {
  const distinct = [...new Set(c.reasons.filter((r) => r !== ''))];
  if (distinct.length === 0) return [];
  if (distinct.length === 1) return [`Reversed at ${withArticle(distinct[0])}`];
  if (c.periods.length > 6) return ['Mixed references'];
  const lines = ['Reversed at:'];
  c.periods.forEach((letter, i) => {
    const r = c.reasons[i];
    if (r) lines.push(`${letter}: ${r}`);
  });
  return lines;
}

export function poorCardLines(type: RefType): string[] {
  return [`Session ${type} revisited by a later period.`, 'No clean tail.'];
}
