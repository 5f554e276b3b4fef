// Base rates over the loaded history: how often situations like a session's went a given way,
// counted over every earlier session with levels (oldest first).
import type { Bar, Zevirov } from '../zevirov/types';
import { classifyDay, type DayTag } from './dayRead';
import { ibDayRows, type IbDayRow } from './ibCone';
import { findLvns } from './lvns';
import { gapClock, type OpenType } from './opening';
import {
  cessationOutcome,
  singlePrintFillStats,
  type CessationOutcome,
  type FillStats,
} from './referenceStats';
import { clusterWeak, WeakWalk, type RefDay, type RefType } from './references';
import { EPS, ticksBetween } from './rows';
import { rowPriceOf, valueMigration, type MigrationId } from './shape';
import { closingSpike } from './tape';

export interface SessionFacts {
  index: number;
  tag: DayTag;
  dayType: string;
  openType: string;
  openId: string | null;
  poorHigh: boolean;
  poorLow: boolean;
  virginVpoc: boolean;
  gapDir: 'up' | 'down' | null;
  valueClass: MigrationId | null;
  gapKind: GapKind | null;
  spike: { dir: 'up' | 'down'; base: number; extreme: number } | null;
  /** The single-print fill counts (with bars). */
  singles: FillStats | null;
  /** Anchors of the session's interior and edge LVNs. */
  lvns: { interior: number[]; edge: number[] };
  cessation: CessationOutcome | null;
  /** Weak samples the session made: lone ones and stacks of two or more letters. */
  weak: { lone: number; stacked: number };
}

export type GapKind = 'go' | 'fill-and-go' | 'chop';

const GAP_KIND_ROWS: Readonly<Record<GapKind, readonly [string, string, string]>> = {
  go: ['gap-go-held', 'Gap-and-go days', 'closed in the gap direction'],
  'fill-and-go': ['gap-fillgo-held', 'Gap-fill-and-go days', 'closed in the gap direction'],
  chop: ['gap-chop-inside', 'Gap-and-chop days', "closed back inside the previous day's range"],
};
const SPIKE_OPENINGS = ['behind', 'inside', 'beyond'] as const;
const HOUR_MS = 3_600_000;
const MINUTE_MS = 60_000;

/** A counted situation: `hits` of `n` samples held (`pct` NaN without samples). */
export type BaseRateRow = IbDayRow;

export interface BaseRates {
  sessions: number;
  facts: (SessionFacts | null)[];
  rows: BaseRateRow[];
}

export interface BaseRateOptions {
  /** One-minute bars per profile; the gap clock and closing spike are skipped without them. */
  bars?: readonly (readonly Bar[] | null | undefined)[];
  lastIsDeveloping?: boolean;
  /** Volume thresholds of interior and edge low-volume nodes (part of the cache key). */
  lvnThresholds?: readonly [number, number];
  /** Letters clear of a poor extreme that count as having pushed away from it. */
  pushawayLetters?: number;
}

function spikeOf(bars: readonly Bar[]): SessionFacts['spike'] {
  if (bars.length === 0) return null;
  const cutoffMs = bars[bars.length - 1].time + MINUTE_MS - HOUR_MS;
  if (cutoffMs <= bars[0].time) return null;
  const s = closingSpike(bars, { cutoffMs });
  return s && s.confirmed ? { dir: s.dir, base: s.base, extreme: s.extreme } : null;
}

const TAG_GROUPS: Readonly<Record<DayTag, string>> = {
  trend: 'After a range-extension day',
  normal: 'After a normal-variation day',
  balanced: 'After a balance day',
  neutral: 'After a neutral day',
  double: 'After a distribution-split day',
  pshape: 'After a P-shape day',
  bshape: 'After a b-shape day',
};

const CLASS_GROUPS: Readonly<Record<MigrationId, string>> = {
  higher: 'After a value-higher day',
  'overlap-higher': 'After an overlapping-higher day',
  lower: 'After a value-lower day',
  'overlap-lower': 'After an overlapping-lower day',
  engulfing: 'After an engulfing-value day',
  inside: 'After an inside-value day',
  unchanged: 'After an unchanged-value day',
};

const OPEN_IDS: Partial<Record<OpenType, string>> = {
  'Open-Drive (up)': 'open-drive-up',
  'Open-Drive (down)': 'open-drive-down',
  'Open-Test-Drive (up)': 'open-test-drive-up',
  'Open-Test-Drive (down)': 'open-test-drive-down',
};

const GAP_HORIZONS = [0, 1, 3, 4, 5, 6, 7, 8, 9, 10];
const GAP_IDS = GAP_HORIZONS.map((k) => (k === 0 ? 'gap-filled-same' : `gap-filled-${k}`));

// Row ids built once: a live chart counts every row of every session on each update.
const idsOf = <K extends string>(keys: readonly K[], make: (k: K) => string[]) =>
  Object.fromEntries(keys.map((k) => [k, make(k)])) as Record<K, string[]>;
const AFTER_IDS = idsOf(Object.keys(TAG_GROUPS) as DayTag[], (tag) =>
  ['value-higher', 'value-lower', 'value-overlap', 'broke-high', 'broke-low'].map((x) => `after-${tag}-${x}`),
);
const CLASS_IDS = idsOf(Object.keys(CLASS_GROUPS) as MigrationId[], (c) =>
  ['next-hh', 'next-ll', 'next-outside'].map((x) => `value-${c}-${x}`),
);
const POOR_IDS = idsOf(['high', 'low'] as const, (side) =>
  ['repaired-1', 'repaired-3', 'pushaway'].map((x) => `poor-${side}-${x}`),
);
const WEAK_ROWS = {
  lone: [['weak-lone-repaired-1', 'weak-lone-repaired-3'], 'a lone weak'],
  stack: [['weak-stack-repaired-1', 'weak-stack-repaired-3'], 'a stacked weak (2 or more)'],
} as const;
const TOUCH_IDS = idsOf(['vpoc', 'lvn-int', 'lvn-edge'] as const, (prefix) =>
  [1, 3, 5].map((k) => `${prefix}-touch-${k}`),
);
const SINGLES_ROWS = [
  ['singles-fill-1', 'backfilled within one period', 'fill1'],
  ['singles-fill-2', 'backfilled within two periods', 'fill2'],
  ['singles-fill-held', 'the first backfill held (closed back on the move side)', 'held'],
] as const;
const CESSATION_ROWS = [
  ['ces-resumed', 'the trend resumed the same direction that day'],
  ['ces-poc', "price rotated to the day's POC after the cessation"],
  ['ces-balanced', 'neither: the day balanced after the cessation'],
] as const;
const LVN_KINDS = [
  ['interior', 'lvn-int', 'Interior LVNs'],
  ['edge', 'lvn-edge', 'Edge LVNs'],
] as const;
const REVISITS = [
  [1, 'revisited the very next session'],
  [3, 'revisited within three sessions'],
  [5, 'revisited within five sessions'],
] as const;

function gapLabel(k: number): string {
  if (k === 0) return 'filled the same session';
  if (k === 1) return 'filled by the next session';
  return `filled within ${k} sessions`;
}

/**
 * Whether trade pushed `d` or more away from the poor extreme of ranked[i] before the first later
 * session (up to `last`) that reached it; null when none did.
 */
function pushedAway(
  ranked: readonly { p: Zevirov }[],
  i: number,
  last: number,
  high: boolean,
  d: number,
): boolean | null {
  const p = ranked[i].p;
  const L = high ? p.rangeHigh : p.rangeLow;
  let repair = -1;
  for (let j = i + 1; j <= last; j++) {
    if (high ? ranked[j].p.rangeHigh >= L : ranked[j].p.rangeLow <= L) {
      repair = j;
      break;
    }
  }
  if (repair < 0) return null;
  const row = rowPriceOf(p.config);
  const away = (hi: number, lo: number) => (high ? hi <= L - d + EPS : lo >= L + d - EPS);
  let touches = 0;
  for (const q of p.periods) {
    if (touches >= 2 && away(q.high, q.low)) return true;
    if (high ? q.high >= L - row - EPS : q.low <= L + row + EPS) touches++;
  }
  for (let j = i + 1; j < repair; j++) if (away(ranked[j].p.rangeHigh, ranked[j].p.rangeLow)) return true;
  return false;
}

const contains = (p: Zevirov, price: number): boolean => p.rangeLow <= price && price <= p.rangeHigh;

class Rows {
  private readonly byId = new Map<string, BaseRateRow>();

  add(id: string, group: string, label: string, hit: boolean): void {
    let r = this.byId.get(id);
    if (!r) this.byId.set(id, (r = { id, group, label, hits: 0, n: 0, pct: NaN }));
    r.n++;
    if (hit) r.hits++;
  }

  push(row: BaseRateRow): void {
    if (row.n > 0) this.byId.set(row.id, { ...row });
  }

  done(): BaseRateRow[] {
    const out = [...this.byId.values()];
    for (const r of out) r.pct = r.n > 0 ? r.hits / r.n : NaN;
    return out;
  }
}

type CachedFacts = Omit<SessionFacts, 'index' | 'virginVpoc' | 'weak'>;

interface CacheEntry {
  profile: Zevirov;
  bars: readonly Bar[] | null;
  prior: Zevirov | null;
  /** Computed as the developing newest session. */
  tip: boolean;
  facts: CachedFacts;
  placed?: SessionFacts;
  /** The session as the weak-reference walk reads it, and the weak samples it made. */
  refDay: RefDay;
  weak: WeakSample[];
  /** No later session before the newest traded the VPOC, while `upTo` is the one before it. */
  virgin?: { upTo: CacheEntry | null; untouched: boolean };
}

export interface WeakSample {
  type: RefType;
  anchor: number;
  letter: number;
  /** Two or more letters stopped there. */
  stacked: boolean;
}

function refDayOf(p: Zevirov, prior: Zevirov | null, rank: number): RefDay {
  const last = p.periods[p.periods.length - 1];
  return {
    date: String(rank),
    sets: [
      {
        setId: 'rth',
        generates: true,
        letter: rowPriceOf(p.config),
        open: p.open,
        high: p.rangeHigh,
        low: p.rangeLow,
        close: p.close,
        periods: p.periods,
        endTime: last ? last.endTime : 0,
        priorOpen: prior?.open,
        priorHigh: prior?.rangeHigh,
        priorLow: prior?.rangeLow,
        priorClose: prior?.close,
      },
    ],
  };
}

const SAME_SET = { mode: 'same' };

/**
 * Walks the weak references day by day (scope "same"); each session's weak samples are the
 * clusters it made. A kept walk resumes after the sessions reused; a walk forked before the
 * newest session is kept for the next run.
 */
function weakSamples(entries: readonly CacheEntry[], reused: number, cache: BaseRateCache | undefined): void {
  const days = entries.map((e) => e.refDay);
  const kept = cache?.walk;
  const walk = kept && kept.walked <= reused ? kept.fork(days) : new WeakWalk(days, SAME_SET);
  if (cache) cache.walk = null;
  while (walk.walked < days.length) {
    const i = walk.walked;
    if (cache && i === days.length - 1) cache.walk = walk.fork(days);
    const made = walk.step();
    const e = entries[i];
    const letter = e.refDay.sets[0].letter;
    e.weak = e.bars
      ? clusterWeak(made).map((c) => ({
          type: c.type,
          anchor: c.anchor,
          letter,
          stacked: c.periods.length >= 2,
        }))
      : [];
  }
}

/** Per-session facts kept between runs, so that a live chart only rebuilds its newest session. */
export interface BaseRateCache {
  optsKey: string;
  entries: CacheEntry[];
  /** The weak-reference walk up to the newest session. */
  walk: WeakWalk | null;
  /** Sessions rebuilt by the last run. */
  rebuilt: number;
  /** The rows counted over the sessions that may hold a sample, with those sessions. */
  counts?: {
    entries: readonly CacheEntry[];
    weak: readonly (readonly WeakSample[])[];
    pushaway: number;
    rows: BaseRateRow[];
  };
}

export function baseRateCache(): BaseRateCache {
  return { optsKey: '', entries: [], walk: null, rebuilt: 0 };
}

function sessionFacts(
  p: Zevirov,
  prior: Zevirov | null,
  bars: readonly Bar[] | null,
  live: boolean,
  lvnThresholds: readonly [number, number],
): CachedFacts {
  const read = classifyDay(p, { prior, developing: live });
  const tick = p.config.tickSize ?? 0.25;
  let gapDir: SessionFacts['gapDir'] = null;
  if (prior && Number.isFinite(p.open)) {
    if (ticksBetween(prior.rangeHigh, p.open, tick) >= 2) gapDir = 'up';
    else if (ticksBetween(p.open, prior.rangeLow, tick) >= 2) gapDir = 'down';
  }
  let gapKind: GapKind | null = null;
  if (gapDir && prior && bars && bars.length > 0) {
    const g = gapClock(bars, {
      open: p.open,
      prevHigh: prior.rangeHigh,
      prevLow: prior.rangeLow,
      tick,
      ibPeriods: p.config.initialBalancePeriods,
      periodMinutes: p.config.periodMinutes,
      sessionOver: !live,
    });
    if (g && g.final && (g.phase === 'go' || g.phase === 'fill-and-go' || g.phase === 'chop'))
      gapKind = g.phase;
  }
  return {
    tag: read.dayTypeTag,
    dayType: read.dayType,
    openType: read.openType,
    openId: OPEN_IDS[read.openType as OpenType] ?? null,
    poorHigh: read.features.poorHigh,
    poorLow: read.features.poorLow,
    gapDir,
    valueClass: prior ? valueMigration(p, prior).id : null,
    gapKind,
    spike: bars && !live ? spikeOf(bars) : null,
    singles: bars && bars.length > 0 ? singlePrintFillStats(p, bars) : null,
    lvns: lvnAnchors(p, lvnThresholds),
    cessation: cessationOutcome(p),
  };
}

function lvnAnchors(p: Zevirov, [interiorMax, edgeMax]: readonly [number, number]): SessionFacts['lvns'] {
  const out: SessionFacts['lvns'] = { interior: [], edge: [] };
  for (const n of findLvns(p.levels, { interiorMax, edgeMax }))
    out[n.kind === 'interior' ? 'interior' : 'edge'].push(n.anchor);
  return out;
}

/** The base rates over `profiles`; the developing newest session adds its facts but no samples. */
export function baseRates(
  profiles: readonly Zevirov[],
  o: BaseRateOptions = {},
  cache?: BaseRateCache,
): BaseRates {
  const ranked = profiles.map((p, index) => ({ p, index })).filter((r) => r.p.levels.length > 0);
  const facts: (SessionFacts | null)[] = profiles.map(() => null);
  const developing = o.lastIsDeveloping === true && ranked.length > 0 ? ranked.length - 1 : -1;
  // The last rank that may hold a sample: a developing session is not yet a finished one.
  const A = developing >= 0 ? developing - 1 : ranked.length - 1;
  const pushaway = o.pushawayLetters ?? 3;
  const lvnThresholds = o.lvnThresholds ?? [200, 100];
  const key = [developing >= 0 ? 'D' : 'C', lvnThresholds.join(','), pushaway].join('|');
  if (cache && cache.optsKey !== key) {
    cache.optsKey = key;
    cache.entries = [];
    cache.walk = null;
    cache.counts = undefined;
  }
  let reusing = true;
  let rebuilt = 0;
  const entries: CacheEntry[] = [];
  let reused = 0;
  ranked.forEach(({ p, index }, i) => {
    const prior = i > 0 ? ranked[i - 1].p : null;
    const bars = o.bars?.[index] ?? null;
    const live = i === developing;
    const old = cache?.entries[i];
    reusing =
      reusing &&
      !!old &&
      old.profile === p &&
      old.bars === bars &&
      old.prior === prior &&
      !old.tip &&
      i < ranked.length - 1;
    let entry: CacheEntry;
    if (reusing) {
      entry = old!;
      reused++;
    } else {
      entry = {
        profile: p,
        bars,
        prior,
        tip: live,
        facts: sessionFacts(p, prior, bars, live, lvnThresholds),
        refDay: refDayOf(p, prior, i),
        weak: [],
      };
      rebuilt++;
    }
    entries.push(entry);
  });
  weakSamples(entries, reused, cache);
  // The sessions before the newest are the same while the one just before it is (entries are
  // reused from the oldest on), so what they traded of a VPOC is kept with its entry.
  const newest = ranked.length - 1;
  const lastClosed = newest > 0 ? entries[newest - 1] : null;
  const ranks: SessionFacts[] = ranked.map(({ p, index }, i) => {
    const entry = entries[i];
    let virginVpoc = false;
    if (Number.isFinite(p.vpoc)) {
      const kept = entry.virgin;
      let untouched: boolean;
      if (kept && kept.upTo === lastClosed) untouched = kept.untouched;
      else {
        untouched = true;
        for (let j = i + 1; j < newest && untouched; j++)
          if (contains(ranked[j].p, p.vpoc)) untouched = false;
        entry.virgin = { upTo: lastClosed, untouched };
      }
      virginVpoc = untouched && (i === newest || !contains(ranked[newest].p, p.vpoc));
    }
    // The facts with their place: kept with the entry while the place reads the same.
    let f = entry.placed;
    const stacked = entry.weak.filter((w) => w.stacked).length;
    const weak = { lone: entry.weak.length - stacked, stacked };
    if (
      !f ||
      f.index !== index ||
      f.virginVpoc !== virginVpoc ||
      f.weak.lone !== weak.lone ||
      f.weak.stacked !== weak.stacked
    ) {
      f = { ...entry.facts, index, virginVpoc, weak };
      entry.placed = f;
    }
    facts[index] = f;
    return f;
  });
  if (cache) {
    cache.entries = entries;
    cache.rebuilt = rebuilt;
  }

  // The counts read only the sessions that may hold a sample, so they stay while those do.
  const counted = entries.slice(0, A + 1);
  const memo = cache?.counts;
  if (memo && memo.pushaway === pushaway && sameEntries(memo.entries, memo.weak, counted))
    return { sessions: ranked.length, facts, rows: memo.rows };
  const rows = countRows(ranked, ranks, entries, A, pushaway);
  if (cache) cache.counts = { entries: counted, weak: counted.map((e) => e.weak), pushaway, rows };
  return { sessions: ranked.length, facts, rows };
}

function sameEntries(
  entries: readonly CacheEntry[],
  weak: readonly (readonly WeakSample[])[],
  now: readonly CacheEntry[],
): boolean {
  if (entries.length !== now.length) return false;
  for (let i = 0; i < now.length; i++) if (entries[i] !== now[i] || weak[i] !== now[i].weak) return false;
  return true;
}

/** Counts every situation of the sessions up to rank `A` into rows. */
function countRows(
  ranked: readonly { p: Zevirov; index: number }[],
  ranks: readonly SessionFacts[],
  entries: readonly CacheEntry[],
  A: number,
  pushaway: number,
): BaseRateRow[] {
  const rows = new Rows();
  for (let i = 0; i <= A; i++) {
    const p = ranked[i].p;
    const f = ranks[i];
    const next = i + 1 <= A ? ranked[i + 1].p : null;
    const within = (k: number, test: (q: Zevirov) => boolean): boolean | null => {
      if (i + k > A) return null;
      for (let j = i + 1; j <= i + k; j++) if (test(ranked[j].p)) return true;
      return false;
    };

    if (f.openId) {
      const up = f.openId.endsWith('-up');
      rows.add(
        `${f.openId}-held`,
        `${f.openType} days`,
        up ? 'closed above the open' : 'closed below the open',
        up ? p.close > p.open : p.close < p.open,
      );
    }
    if (next) {
      const g = TAG_GROUPS[f.tag];
      const m = valueMigration(next, p).id;
      const t = AFTER_IDS[f.tag];
      rows.add(
        t[0],
        g,
        'value higher or overlapping higher next session',
        m === 'higher' || m === 'overlap-higher',
      );
      rows.add(
        t[1],
        g,
        'value lower or overlapping lower next session',
        m === 'lower' || m === 'overlap-lower',
      );
      rows.add(
        t[2],
        g,
        'value engulfing, inside, or unchanged',
        m === 'engulfing' || m === 'inside' || m === 'unchanged',
      );
      rows.add(t[3], g, 'next session traded above this high', next.rangeHigh > p.rangeHigh);
      rows.add(t[4], g, 'next session traded below this low', next.rangeLow < p.rangeLow);
      if (f.valueClass) {
        const c = CLASS_GROUPS[f.valueClass];
        const v = CLASS_IDS[f.valueClass];
        const hh = next.rangeHigh > p.rangeHigh;
        const ll = next.rangeLow < p.rangeLow;
        rows.add(v[0], c, 'made a higher high next session', hh);
        rows.add(v[1], c, 'made a lower low next session', ll);
        rows.add(v[2], c, 'traded beyond both extremes next session', hh && ll);
      }
    }
    if (f.cessation) {
      const { resumed, pocTouched } = f.cessation;
      const held = [resumed, pocTouched, !resumed && !pocTouched];
      CESSATION_ROWS.forEach(([id, label], k) => rows.add(id, 'After a trend cessation', label, held[k]));
    }
    const prior = i > 0 ? ranked[i - 1].p : null;
    if (f.gapKind && f.gapDir && (f.gapKind !== 'chop' || prior)) {
      const [id, group, label] = GAP_KIND_ROWS[f.gapKind];
      const held = f.gapDir === 'up' ? p.close > p.open : p.close < p.open;
      const hit = f.gapKind === 'chop' ? !!prior && contains(prior, p.close) : held;
      rows.add(id, group, label, hit);
    }
    if (f.singles) {
      for (const [id, label, counter] of SINGLES_ROWS) {
        const c = f.singles[counter];
        for (let k = 0; k < c.n; k++) rows.add(id, 'Fresh single prints', label, k < c.hits);
      }
    }
    if (f.spike && next && Number.isFinite(next.open)) {
      const { dir, base, extreme } = f.spike;
      const up = dir === 'up';
      const behind = up ? next.open < base : next.open > base;
      const beyond = up ? next.open > extreme : next.open < extreme;
      const at = behind ? 'behind' : beyond ? 'beyond' : 'inside';
      const opening = behind
        ? `opened ${up ? 'below' : 'above'} the spike base`
        : beyond
          ? 'opened beyond the spike'
          : 'opened inside the spike';
      rows.add(
        `spike-${dir}-${at}`,
        up ? 'After an up spike' : 'After a down spike',
        `${opening}, closed ${up ? 'higher' : 'lower'} that session`,
        up ? next.close > p.close : next.close < p.close,
      );
    }
    for (const [poor, side, group, test] of [
      [f.poorHigh, 'high', 'Poor highs', (q: Zevirov) => q.rangeHigh >= p.rangeHigh],
      [f.poorLow, 'low', 'Poor lows', (q: Zevirov) => q.rangeLow <= p.rangeLow],
    ] as const) {
      if (!poor) continue;
      const one = within(1, test);
      if (one !== null) rows.add(POOR_IDS[side][0], group, 'repaired (traded through) next session', one);
      const three = within(3, test);
      if (three !== null) rows.add(POOR_IDS[side][1], group, 'repaired within three sessions', three);
      const pushed = pushedAway(ranked, i, A, side === 'high', pushaway * rowPriceOf(p.config));
      if (pushed !== null) {
        const label = `pushed away first (${pushaway} or more letters clear), then returned and repaired`;
        rows.add(POOR_IDS[side][2], group, label, pushed);
      }
    }
    if (Number.isFinite(p.vpoc)) {
      for (let h = 0; h < REVISITS.length; h++) {
        const [k, label] = REVISITS[h];
        const hit = within(k, (q) => contains(q, p.vpoc));
        if (hit !== null) rows.add(TOUCH_IDS.vpoc[h], 'Naked VPOCs', label, hit);
      }
    }
    if (f.gapDir && prior) {
      const level = f.gapDir === 'up' ? prior.rangeHigh : prior.rangeLow;
      for (const [h, k] of GAP_HORIZONS.entries()) {
        if (i + k > A) break;
        let hit = false;
        for (let j = i; j <= i + k && !hit; j++) hit = contains(ranked[j].p, level);
        rows.add(GAP_IDS[h], 'Opening gaps (RTH, 2+ ticks)', gapLabel(k), hit);
      }
    }
    for (const [kind, prefix, group] of LVN_KINDS) {
      for (const anchor of f.lvns[kind]) {
        for (let h = 0; h < REVISITS.length; h++) {
          const [k, label] = REVISITS[h];
          const hit = within(k, (q) => contains(q, anchor));
          if (hit !== null) rows.add(TOUCH_IDS[prefix][h], group, label, hit);
        }
      }
    }
    for (const w of entries[i].weak) {
      const through = (q: Zevirov) =>
        w.type === 'high'
          ? q.rangeHigh >= w.anchor + 2 * w.letter - EPS
          : q.rangeLow <= w.anchor - 2 * w.letter + EPS;
      const [ids, kind] = w.stacked ? WEAK_ROWS.stack : WEAK_ROWS.lone;
      const one = within(1, through);
      if (one !== null) rows.add(ids[0], 'Weak references', `${kind} repaired next session`, one);
      const three = within(3, through);
      if (three !== null)
        rows.add(ids[1], 'Weak references', `${kind} repaired within three sessions`, three);
    }
  }
  for (const r of ibDayRows(ranked.slice(0, A + 1).map((r) => r.p))) rows.push(r);
  return rows.done();
}

/** The rows that apply to the session at `index`, with samples, in the rows' order. */
export function ratesForSession(rates: BaseRates, index: number): BaseRateRow[] {
  const f = rates.facts[index];
  if (!f) return [];
  const ids = new Set<string>();
  for (const s of ['value-higher', 'value-lower', 'value-overlap', 'broke-high', 'broke-low'])
    ids.add(`after-${f.tag}-${s}`);
  for (const [poor, side] of [
    [f.poorHigh, 'high'],
    [f.poorLow, 'low'],
  ] as const) {
    if (!poor) continue;
    for (const s of ['repaired-1', 'repaired-3', 'pushaway']) ids.add(`poor-${side}-${s}`);
  }
  if (f.virginVpoc) for (const [k] of REVISITS) ids.add(`vpoc-touch-${k}`);
  if (f.gapDir) for (const k of GAP_HORIZONS) ids.add(k === 0 ? 'gap-filled-same' : `gap-filled-${k}`);
  if (f.valueClass)
    for (const s of ['next-hh', 'next-ll', 'next-outside']) ids.add(`value-${f.valueClass}-${s}`);
  if (f.gapKind) ids.add(GAP_KIND_ROWS[f.gapKind][0]);
  if (f.spike) for (const at of SPIKE_OPENINGS) ids.add(`spike-${f.spike.dir}-${at}`);
  if (f.openId) ids.add(`${f.openId}-held`);
  if (f.cessation) for (const [id] of CESSATION_ROWS) ids.add(id);
  if (f.weak.lone > 0) for (const id of WEAK_ROWS.lone[0]) ids.add(id);
  if (f.weak.stacked > 0) for (const id of WEAK_ROWS.stack[0]) ids.add(id);
  if (f.singles && f.singles.samples > 0) for (const [id] of SINGLES_ROWS) ids.add(id);
  for (const [kind, prefix] of LVN_KINDS)
    if (f.lvns[kind].length > 0) for (const [k] of REVISITS) ids.add(`${prefix}-touch-${k}`);
  return rates.rows.filter((r) => ids.has(r.id) && r.n > 0);
}

/** The line under a session's base rates. */
export function baseRatesFootnote(sessions: number): string {
  return sessions < 8
    ? `Small history (${sessions} sessions): treat these as anecdotes, not rates.`
    : 'Base rates over the loaded history. History, not a signal.';
}
