// Levels that outlive their session: the prior day's, week's and month's high, low, value area
// and POCs (and whether price has crossed them since), naked volume POCs, and unfilled
// opening gaps.
import { buildComposite, type CompositeMember } from './composite';
import { dayNumberOfKey, tradingDayKey } from './session';
import type { Composite, Period } from './types';

const DAY_MS = 86_400_000;
const ROLL_MINUTE = 960;
const EPS = 1e-9;

/** What the prior-period reads need of a profile (a session's or a composite). */
export type PeriodProfile = CompositeMember & {
  periods: readonly Pick<Period, 'startTime' | 'endTime'>[];
  vah: number;
  val: number;
  tpoc: number;
  vpoc: number;
};

function usable(p: PeriodProfile | null | undefined): p is PeriodProfile {
  return !!p && p.levels.length > 0 && p.periods.length > 0;
}

/** 00:00 UTC of the trading day (rolling at 16:00 New York) of the profile's first period. */
function dayOf(p: PeriodProfile): number {
  return dayNumberOfKey(tradingDayKey(p.periods[0].startTime, ROLL_MINUTE)) * DAY_MS;
}

/** ISO-8601 week of the instant's UTC date as year × 100 + week (weeks start Monday). */
export function isoWeekId(instant: number): number {
  const day = Math.floor(instant / DAY_MS);
  const weekday = (((day + 3) % 7) + 7) % 7; // 0 = Monday
  const thursday = day - weekday + 3;
  const year = new Date(thursday * DAY_MS).getUTCFullYear();
  const jan1 = Date.UTC(year, 0, 1) / DAY_MS;
  return year * 100 + Math.floor((thursday - jan1) / 7) + 1;
}

function monthId(instant: number): number {
  const d = new Date(instant);
  return d.getUTCFullYear() * 100 + d.getUTCMonth() + 1;
}

interface PriorSpan extends MergedSpan {
  id: number;
}

function priorSpan(
  profiles: readonly PeriodProfile[],
  idOf: (instant: number) => number,
  name: string,
): PriorSpan | null {
  const groups = new Map<number, number[]>();
  profiles.forEach((p, i) => {
    if (!usable(p)) return;
    const id = idOf(dayOf(p));
    const g = groups.get(id);
    if (g) g.push(i);
    else groups.set(id, [i]);
  });
  if (groups.size < 2) return null;
  const ids = [...groups.keys()].sort((a, b) => a - b);
  const id = ids[ids.length - 2];
  const members = groups.get(id)!;
  return {
    id,
    merged: buildComposite(
      members.map((i) => profiles[i]),
      undefined,
      name,
    ),
    firstIndex: members[0],
    lastIndex: members[members.length - 1],
  };
}

/** A merged week or month and the positions of its first and last member. */
export interface MergedSpan {
  merged: Composite;
  firstIndex: number;
  lastIndex: number;
}

export type PriorWeek = MergedSpan & { weekId: number };
export type PriorMonth = MergedSpan & { monthId: number };

/** The second-newest ISO week of the profiles, merged; nothing with fewer than two weeks. */
export function priorWeek(profiles: readonly PeriodProfile[]): PriorWeek | null {
  const s = priorSpan(profiles, isoWeekId, 'Prior week');
  if (!s) return null;
  const { id, ...span } = s;
  return { weekId: id, ...span };
}

/** The second-newest calendar month of the profiles, merged. */
export function priorMonth(profiles: readonly PeriodProfile[]): PriorMonth | null {
  const s = priorSpan(profiles, monthId, 'Prior month');
  if (!s) return null;
  const { id, ...span } = s;
  return { monthId: id, ...span };
}

function precisionOf(p: { config?: { pricePrecision?: number } }): number {
  const n = p.config?.pricePrecision;
  return typeof n === 'number' && Number.isFinite(n) && n >= 0 ? n : 2;
}

export interface WeeklyLevel {
  key: string;
  kind: 'weekly';
  price: number;
  label: string;
}

/** The prior week's VAH, POC and VAL. */
export function weeklyLevels(profiles: readonly PeriodProfile[]): WeeklyLevel[] {
  const w = priorWeek(profiles);
  if (!w) return [];
  const digits = precisionOf(w.merged);
  const out: WeeklyLevel[] = [];
  for (const [kind, name, price] of [
    ['vah', 'VAH', w.merged.vah],
    ['poc', 'POC', w.merged.poc],
    ['val', 'VAL', w.merged.val],
  ] as const) {
    if (!Number.isFinite(price)) continue;
    out.push({
      key: `weekly:${w.weekId}:${kind}`,
      kind: 'weekly',
      price,
      label: `Prior week ${name} ${price.toFixed(digits)}`,
    });
  }
  return out;
}

export type PriorPeriod = 'day' | 'week' | 'month';
export type PriorKind = 'high' | 'low' | 'vah' | 'val' | 'poc' | 'vpoc';

export const PRIOR_PERIOD_PREFIX: Readonly<Record<PriorPeriod, string>> = {
  day: 'pd',
  week: 'pw',
  month: 'pm',
};
export const PRIOR_PERIOD_NAMES: Readonly<Record<PriorPeriod, string>> = {
  day: 'Prior day',
  week: 'Prior week',
  month: 'Prior month',
};
export const PRIOR_KIND_LABELS: Readonly<Record<PriorKind, string>> = {
  high: 'H',
  low: 'L',
  vah: 'VAH',
  val: 'VAL',
  poc: 'POC',
  vpoc: 'VPOC',
};
export const PRIOR_KINDS: readonly PriorKind[] = ['high', 'low', 'vah', 'val', 'poc', 'vpoc'];
export const DEFAULT_PRIOR_LEVEL_SET: readonly string[] = [
  'day:high',
  'day:low',
  'day:vah',
  'day:val',
  'day:poc',
];

export interface PriorLevel {
  key: string;
  period: PriorPeriod;
  kind: PriorKind;
  price: number;
  label: string;
  originIndex: number;
  originEnd: number;
  crossed: boolean;
}

type LevelSource = Pick<PeriodProfile, 'rangeHigh' | 'rangeLow' | 'vah' | 'val' | 'tpoc' | 'vpoc' | 'config'>;

function priceOfKind(s: LevelSource, kind: PriorKind): number {
  switch (kind) {
    case 'high':
      return s.rangeHigh;
    case 'low':
      return s.rangeLow;
    case 'poc':
      return s.tpoc;
    default:
      return s[kind];
  }
}

/** The prior day's, week's and month's levels, each marked crossed once a later profile traded it. */
export function priorPeriodLevels(
  profiles: readonly PeriodProfile[],
  all: readonly PeriodProfile[] = profiles,
): PriorLevel[] {
  if (profiles.length < 2) return [];
  const out: PriorLevel[] = [];
  const add = (
    period: PriorPeriod,
    origin: string,
    source: LevelSource,
    list: readonly PeriodProfile[],
    first: number,
    last: number,
  ) => {
    const digits = precisionOf(source);
    for (const kind of PRIOR_KINDS) {
      const price = priceOfKind(source, kind);
      if (typeof price !== 'number' || !Number.isFinite(price)) continue;
      let crossed = false;
      for (let i = last + 1; i < list.length && !crossed; i++) {
        const p = list[i];
        crossed = usable(p) && p.rangeLow <= price && price <= p.rangeHigh;
      }
      out.push({
        key: `prior:${period}:${kind}:${origin}`,
        period,
        kind,
        price,
        label: `${PRIOR_PERIOD_PREFIX[period]}${PRIOR_KIND_LABELS[kind]} ${price.toFixed(digits)}`,
        originIndex: first,
        originEnd: last,
        crossed,
      });
    }
  };
  for (let i = profiles.length - 2; i >= 0; i--) {
    const p = profiles[i];
    if (!usable(p)) continue;
    add('day', String(p.periods[0].startTime), p, profiles, i, i);
    break;
  }
  const week = priorWeek(all);
  if (week) add('week', String(week.weekId), week.merged, all, week.firstIndex, week.lastIndex);
  const month = priorMonth(all);
  if (month) add('month', String(month.monthId), month.merged, all, month.firstIndex, month.lastIndex);
  return out;
}

/** A column of a day as the level reads see it. */
export interface SetColumn {
  zevirov: { vpoc: number; rangeHigh: number; rangeLow: number; periods: readonly { endTime: number }[] };
  setId: string;
  style?: { showVolume?: boolean } | null;
  /** When the profile ended; its last period's end when absent. */
  endTime?: number;
}

export interface NakedVpoc {
  dayIndex: number;
  setIndex: number;
  price: number;
}

function endOf(c: SetColumn): number {
  if (typeof c.endTime === 'number') return c.endTime;
  const last = c.zevirov.periods[c.zevirov.periods.length - 1];
  return last ? last.endTime : -Infinity;
}

/**
 * Volume POCs no later profile has traded through. `mode` "same" counts only the set's own
 * profiles, "specific" only those of `setIds`, anything else every set.
 */
export function nakedVpocs(
  days: readonly { cols: readonly SetColumn[] }[],
  opts: { mode?: string; setIds?: readonly string[] } = {},
): NakedVpoc[] {
  const all: { col: SetColumn; end: number }[] = [];
  for (const d of days) for (const c of d.cols) all.push({ col: c, end: endOf(c) });
  const allowed = new Set(opts.setIds ?? []);
  const out: NakedVpoc[] = [];
  let n = 0;
  days.forEach((d, dayIndex) => {
    d.cols.forEach((c, setIndex) => {
      const me = all[n++];
      if (c.style?.showVolume === false) return;
      const price = c.zevirov.vpoc;
      if (typeof price !== 'number' || !Number.isFinite(price)) return;
      for (const other of all) {
        if (other === me || other.end <= me.end) continue;
        if (opts.mode === 'same' && other.col.setId !== c.setId) continue;
        if (opts.mode === 'specific' && !allowed.has(other.col.setId)) continue;
        const z = other.col.zevirov;
        if (z.rangeLow <= price && price <= z.rangeHigh) return;
      }
      out.push({ dayIndex, setIndex, price });
    });
  });
  return out;
}

export interface GapProfile {
  setId: string;
  date: string;
  endTime: number;
  open: number;
  high: number;
  low: number;
  close: number;
  generates?: boolean;
}

export interface OpeningGap {
  date: string;
  setId: string;
  dir: 'up' | 'down';
  fillLevel: number;
  top: number;
  bottom: number;
  originEndTime: number;
}

const finite = (x: unknown): x is number => typeof x === 'number' && Number.isFinite(x);

/**
 * Opening gaps no profile of the set has traded back into. Mode "true" measures from the
 * previous close; any other mode from the previous range.
 */
export function openingGaps(days: readonly { cols: readonly GapProfile[] }[], mode: string): OpeningGap[] {
  const bySet = new Map<string, GapProfile[]>();
  for (const d of days) {
    for (const p of d.cols) {
      const g = bySet.get(p.setId);
      if (g) g.push(p);
      else bySet.set(p.setId, [p]);
    }
  }
  const out: OpeningGap[] = [];
  for (const group of bySet.values()) {
    group.sort((a, b) => a.endTime - b.endTime);
    for (let i = 1; i < group.length; i++) {
      const p = group[i];
      const prev = group[i - 1];
      if (!p.generates || !finite(p.open) || !finite(p.high) || !finite(p.low)) continue;
      let dir: 'up' | 'down' | null = null;
      let fill = NaN;
      if (mode === 'true') {
        if (p.open > prev.close + EPS) [dir, fill] = ['up', prev.close];
        else if (p.open < prev.close - EPS) [dir, fill] = ['down', prev.close];
      } else if (p.open > prev.high + EPS) {
        [dir, fill] = ['up', prev.high];
      } else if (p.open < prev.low - EPS) {
        [dir, fill] = ['down', prev.low];
      }
      if (dir === null || !finite(fill)) continue;
      let filled = false;
      for (let j = i; j < group.length && !filled; j++) {
        filled = dir === 'up' ? group[j].low <= fill + EPS : group[j].high >= fill - EPS;
      }
      if (filled) continue;
      out.push({
        date: p.date,
        setId: p.setId,
        dir,
        fillLevel: fill,
        top: dir === 'up' ? p.low : fill,
        bottom: dir === 'up' ? fill : p.high,
        originEndTime: p.endTime,
      });
    }
  }
  return out;
}
