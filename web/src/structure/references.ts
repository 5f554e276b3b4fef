// Unfinished business old sessions leave behind: weak highs and lows (a period extreme that
// stopped within one letter of an existing reference), poor highs and lows (a session extreme
// touched by two or more periods) and plain session extremes, each kept until a later set trades
// two letters through it.
import { EPS } from './rows';

export type RefType = 'high' | 'low';

export interface RefPeriod {
  high: number;
  low: number;
  letter?: string;
}

export interface EarlierSet {
  setId: string;
  high: number;
  low: number;
}

export interface PoorRefPoint {
  price: number;
  type: RefType;
  setId?: string;
}

export interface RefSet {
  setId: string;
  generates: boolean;
  /** Row price of the set: one letter. */
  letter: number;
  open: number;
  high: number;
  low: number;
  close: number;
  periods: readonly RefPeriod[];
  endTime: number;
  singleBases?: readonly number[];
  earlierSets?: readonly EarlierSet[];
  priorOpen?: number;
  priorHigh?: number;
  priorLow?: number;
  priorClose?: number;
  gapLevel?: number;
  sources?: readonly string[];
  markPoor?: boolean;
  overnightHigh?: number;
  overnightLow?: number;
  poorRefs?: readonly PoorRefPoint[];
}

export interface RefDay {
  date: string;
  sets: readonly RefSet[];
}

export interface MatchRule {
  mode: 'any' | 'same' | 'specific' | string;
  setIds?: readonly string[];
}

export interface WeakRef extends PlainRef {
  reason?: string;
  ownPrice: number;
}

export interface WeakCluster {
  setId: string;
  type: RefType;
  anchor: number;
  date: string;
  periods: string[];
  reasons: string[];
  ownPrice: number;
}

export interface PlainRef {
  date: string;
  setId: string;
  type: RefType;
  anchor: number;
  period: string;
  letter: number;
  seq: number;
  originEndTime: number;
}

interface Repairable {
  setId: string;
  type: RefType;
  anchor: number;
  letter: number;
  originEndTime: number;
}

/** Can a set with this id judge a reference made by `madeBy`? */
export function matchesSet(match: MatchRule, madeBy: string, setId: string): boolean {
  if (match.mode === 'any') return true;
  if (match.mode === 'same') return setId === madeBy;
  return (match.setIds ?? []).includes(setId);
}

/** Two letters through the reference. */
export function repairs(ref: Repairable, set: { high: number; low: number }): boolean {
  return ref.type === 'high'
    ? set.high >= ref.anchor + 2 * ref.letter - EPS
    : set.low <= ref.anchor - 2 * ref.letter + EPS;
}

function repairedBy<T>(
  refs: readonly T[],
  day: RefDay,
  match: MatchRule,
  refOf: (x: T) => Repairable = (x) => x as Repairable,
): T[] {
  if (match.mode === 'any') {
    let high = -Infinity;
    let low = Infinity;
    for (const s of day.sets) {
      high = Math.max(high, s.high);
      low = Math.min(low, s.low);
    }
    return refs.filter((x) => !repairs(refOf(x), { high, low }));
  }
  return refs.filter((x) => {
    const r = refOf(x);
    return !day.sets.some((s) => matchesSet(match, r.setId, s.setId) && repairs(r, s));
  });
}

interface SetTrail {
  ends: number[];
  /** From index k on: the highest high and the lowest low. */
  highFrom: number[];
  lowFrom: number[];
}

/** Each set id's sets by end time, with what they traded from each one on. */
function trails(days: readonly RefDay[]): Map<string, SetTrail> {
  const by = new Map<string, { end: number; high: number; low: number }[]>();
  for (const d of days) {
    for (const s of d.sets) {
      const list = by.get(s.setId) ?? [];
      list.push({ end: s.endTime, high: s.high, low: s.low });
      by.set(s.setId, list);
    }
  }
  const out = new Map<string, SetTrail>();
  for (const [id, list] of by) {
    list.sort((a, b) => a.end - b.end);
    const n = list.length;
    const highFrom = new Array<number>(n + 1).fill(-Infinity);
    const lowFrom = new Array<number>(n + 1).fill(Infinity);
    for (let k = n - 1; k >= 0; k--) {
      highFrom[k] = Math.max(highFrom[k + 1], list[k].high);
      lowFrom[k] = Math.min(lowFrom[k + 1], list[k].low);
    }
    out.set(id, { ends: list.map((x) => x.end), highFrom, lowFrom });
  }
  return out;
}

/** First index whose end is after `t`. */
function firstAfter(ends: readonly number[], t: number): number {
  let lo = 0;
  let hi = ends.length;
  while (lo < hi) {
    const m = (lo + hi) >> 1;
    if (ends[m] > t) hi = m;
    else lo = m + 1;
  }
  return lo;
}

/** Drops what any matching set that ended after the reference's origin has repaired. */
function survivors<T extends Repairable>(refs: readonly T[], days: readonly RefDay[], match: MatchRule): T[] {
  const t = trails(days);
  return refs.filter((r) => {
    for (const [id, trail] of t) {
      if (!matchesSet(match, r.setId, id)) continue;
      const k = firstAfter(trail.ends, r.originEndTime);
      if (repairs(r, { high: trail.highFrom[k], low: trail.lowFrom[k] })) return false;
    }
    return true;
  });
}

type Kind =
  | 'earlierToday'
  | 'priorSelf'
  | 'period'
  | 'open'
  | 'priorOpen'
  | 'close'
  | 'gap'
  | 'singles'
  | 'weak'
  | 'poor';

interface Candidate {
  kind: Kind;
  side: RefType;
  price: number;
}

const REASONS: Readonly<Record<Kind, (side: RefType) => string>> = {
  earlierToday: (s) => `overnight ${s}`,
  priorSelf: (s) => `yesterday's ${s}`,
  period: (s) => `earlier period ${s}`,
  open: () => "today's open",
  priorOpen: () => "yesterday's open",
  close: () => "yesterday's close",
  gap: () => 'gap-fill level',
  singles: () => 'single-print base',
  weak: (s) => `earlier weak ${s}`,
  poor: (s) => `earlier poor ${s}`,
};

function letterOf(p: RefPeriod, i: number): string {
  return p.letter ?? String.fromCharCode(65 + (i % 26));
}

/** The nearest candidate within one letter; the first found wins ties. */
function nearest(cands: readonly Candidate[], price: number, g: number): Candidate | null {
  let best: Candidate | null = null;
  let bestD = g + EPS;
  for (const c of cands) {
    const d = Math.abs(c.price - price);
    if (d < bestD || (best === null && d <= bestD)) {
      best = c;
      bestD = d;
    }
  }
  return best;
}

interface Carried {
  c: Candidate;
  ref: Repairable;
  weak: WeakRef | null;
  /** Tie order: carried poor extremes before weak references, each in creation order. */
  order: number;
}

const WEAK_ORDER = 2 ** 40;

function byPrice(a: Carried, b: Carried): number {
  return a.c.price - b.c.price || a.order - b.order;
}

/** Merges two lists already sorted by price. */
function merge(a: readonly Carried[], b: readonly Carried[]): Carried[] {
  const out: Carried[] = [];
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) out.push(byPrice(a[i], b[j]) <= 0 ? a[i++] : b[j++]);
  while (i < a.length) out.push(a[i++]);
  while (j < b.length) out.push(b[j++]);
  return out;
}

/**
 * The nearest within one letter among the set's own points, then the carried references of
 * allowed sets, then the earlier periods; the first collected wins ties.
 */
function nearestOf(
  own: readonly Candidate[],
  carried: readonly Carried[],
  allowed: (id: string) => boolean,
  earlier: readonly Candidate[],
  price: number,
  g: number,
): Candidate | null {
  let best = nearest(own, price, g);
  let bestD = best ? Math.abs(best.price - price) : g + EPS;
  let lo = 0;
  let hi = carried.length;
  const from = price - g - EPS;
  while (lo < hi) {
    const m = (lo + hi) >> 1;
    if (carried[m].c.price < from) lo = m + 1;
    else hi = m;
  }
  let fromCarried: Carried | null = null;
  for (let k = lo; k < carried.length && carried[k].c.price <= price + g + EPS; k++) {
    const e = carried[k];
    const d = Math.abs(e.c.price - price);
    if (!allowed(e.ref.setId)) continue;
    const better = best === null ? d <= bestD : d < bestD;
    const tie = fromCarried !== null && d === bestD && e.order < fromCarried.order;
    if (better || tie) {
      best = e.c;
      bestD = d;
      fromCarried = e;
    }
  }
  for (const c of earlier) {
    const d = Math.abs(c.price - price);
    if (d < bestD || (best === null && d <= bestD)) {
      best = c;
      bestD = d;
    }
  }
  return best;
}

/** From each period on: the highest high and the lowest low still to come. */
function laterExtremes(periods: readonly RefPeriod[]): { high: number[]; low: number[] } {
  const n = periods.length;
  const high = new Array<number>(n + 1).fill(-Infinity);
  const low = new Array<number>(n + 1).fill(Infinity);
  for (let k = n - 1; k >= 0; k--) {
    high[k] = Math.max(high[k + 1], periods[k].high);
    low[k] = Math.min(low[k + 1], periods[k].low);
  }
  return { high, low };
}

/** Did a period after index `from` trade two letters through the candidate? */
function tradedThrough(
  later: { high: number[]; low: number[] },
  from: number,
  type: RefType,
  at: number,
  g: number,
): boolean {
  const k = Math.max(0, from + 1);
  return type === 'high' ? later.high[k] >= at + 2 * g - EPS : later.low[k] <= at - 2 * g + EPS;
}

function nearExtreme(periods: readonly RefPeriod[], type: RefType, at: number, g: number): number {
  let n = 0;
  for (const p of periods) if (type === 'high' ? p.high >= at - g - EPS : p.low <= at + g + EPS) n++;
  return n;
}

interface PoorExtreme extends Repairable {
  date: string;
}

function allowedBy(set: RefSet): (id: string | undefined) => boolean {
  return (id) => id === undefined || !set.sources || set.sources.includes(id);
}

/** The set's own reference points, in the order ties are given away. */
function pointsOf(set: RefSet): Candidate[] {
  const allowed = allowedBy(set);
  const out: Candidate[] = [{ kind: 'open', side: 'high', price: set.open }];
  const add = (kind: Kind, side: RefType, price: number | undefined) => {
    if (price !== undefined && Number.isFinite(price)) out.push({ kind, side, price });
  };
  if (allowed(set.setId)) {
    add('gap', 'high', set.gapLevel);
    add('priorOpen', 'high', set.priorOpen);
    add('close', 'high', set.priorClose);
    add('priorSelf', 'high', set.priorHigh);
    add('priorSelf', 'low', set.priorLow);
  }
  add('earlierToday', 'high', set.overnightHigh);
  add('earlierToday', 'low', set.overnightLow);
  for (const e of set.earlierSets ?? []) {
    if (!allowed(e.setId)) continue;
    add('earlierToday', 'high', e.high);
    add('earlierToday', 'low', e.low);
  }
  for (const b of set.singleBases ?? []) add('singles', 'high', b);
  for (const p of set.poorRefs ?? []) if (allowed(p.setId)) add('poor', p.type, p.price);
  return out;
}

export function weakReferences(days: readonly RefDay[], match: MatchRule): WeakRef[] {
  let carried: Carried[] = [];
  let poorCount = 0;
  const poorKeys = new Set<string>();
  let seq = 0;
  for (const day of days) {
    carried = repairedBy(carried, day, match, (e) => e.ref);
    const newWeak: WeakRef[] = [];
    const newPoor: PoorExtreme[] = [];
    // One set never records the same key twice, so keys are only kept when a set id repeats.
    const ids = new Set(day.sets.map((x) => x.setId));
    const keys = ids.size < day.sets.length ? new Set<string>() : null;
    for (const set of day.sets) {
      const ps = set.periods;
      if (!set.generates || ps.length === 0) continue;
      const g = set.letter;
      const points = pointsOf(set);
      const later = laterExtremes(ps);
      const allowed = allowedBy(set);
      const record = (type: RefType, c: Candidate, period: string, own: number) => {
        if (keys) {
          // One day's keys: the date is the same for all of them.
          const key = `${set.setId}|${type}|${c.price}|${period}`;
          if (keys.has(key)) return;
          keys.add(key);
        }
        newWeak.push({
          date: day.date,
          setId: set.setId,
          type,
          anchor: c.price,
          period,
          letter: g,
          seq: seq++,
          originEndTime: set.endTime,
          reason: REASONS[c.kind](c.side),
          ownPrice: own,
        });
      };
      const earlier: Candidate[] = [];
      for (let i = 0; i < ps.length; i++) {
        const p = ps[i];
        if (p.high < set.high - EPS) {
          const c = nearestOf(points, carried, allowed, earlier, p.high, g);
          if (c && !tradedThrough(later, i, 'high', c.price, g)) record('high', c, letterOf(p, i), p.high);
        }
        if (p.low > set.low + EPS) {
          const c = nearestOf(points, carried, allowed, earlier, p.low, g);
          if (c && !tradedThrough(later, i, 'low', c.price, g)) record('low', c, letterOf(p, i), p.low);
        }
        earlier.push(
          { kind: 'period', side: 'high', price: p.high },
          { kind: 'period', side: 'low', price: p.low },
        );
      }
      const own = points.filter((c) => c.kind === 'priorSelf' || c.kind === 'earlierToday');
      for (const type of ['high', 'low'] as const) {
        const at = type === 'high' ? set.high : set.low;
        const c = nearest(own, at, g);
        if (!c) continue;
        const first = ps.findIndex((p) => (type === 'high' ? p.high >= at - EPS : p.low <= at + EPS));
        if (tradedThrough(later, first, type, c.price, g)) continue;
        record(type, c, first >= 0 ? letterOf(ps[first], first) : '', at);
      }
      for (const type of ['high', 'low'] as const) {
        const at = type === 'high' ? set.high : set.low;
        const key = `${set.setId}|${type}|${at}`;
        if (nearExtreme(ps, type, at, g) < 2 || poorKeys.has(key)) continue;
        poorKeys.add(key);
        newPoor.push({
          date: day.date,
          setId: set.setId,
          type,
          anchor: at,
          letter: g,
          originEndTime: set.endTime,
        });
      }
    }
    const added: Carried[] = [];
    for (const p of newPoor) {
      const c: Candidate = { kind: 'poor', side: p.type, price: p.anchor };
      added.push({ c, ref: p, weak: null, order: poorCount++ });
    }
    for (const w of newWeak) {
      const c: Candidate = { kind: 'weak', side: w.type, price: w.anchor };
      added.push({ c, ref: w, weak: w, order: WEAK_ORDER + w.seq });
    }
    carried = merge(carried, added.filter((e) => Number.isFinite(e.c.price)).sort(byPrice));
  }
  const weak: WeakRef[] = [];
  for (const e of carried) if (e.weak) weak.push(e.weak);
  weak.sort((x, y) => x.seq - y.seq);
  return survivors(weak, days, match);
}

export function clusterWeak(refs: readonly WeakRef[]): WeakCluster[] {
  const groups = new Map<string, WeakRef[]>();
  for (const r of refs) {
    const k = `${r.setId}|${r.type}`;
    const g = groups.get(k);
    if (g) g.push(r);
    else groups.set(k, [r]);
  }
  const out: WeakCluster[] = [];
  const close = (members: WeakRef[]) => {
    const bySeq = [...members].sort((a, b) => a.seq - b.seq);
    const first = bySeq[0];
    const owns = members.map((m) => m.ownPrice);
    out.push({
      setId: first.setId,
      type: first.type,
      anchor: first.anchor,
      date: first.date,
      periods: bySeq.map((m) => m.period),
      reasons: bySeq.map((m) => m.reason ?? ''),
      ownPrice: first.type === 'low' ? Math.min(...owns) : Math.max(...owns),
    });
  };
  for (const group of groups.values()) {
    const sorted = [...group].sort((a, b) => a.anchor - b.anchor);
    let run: WeakRef[] = [];
    for (const r of sorted) {
      const prev = run[run.length - 1];
      if (prev && r.anchor - prev.anchor > prev.letter + EPS) {
        close(run);
        run = [];
      }
      run.push(r);
    }
    if (run.length > 0) close(run);
  }
  return out;
}

function extremeWalk(
  days: readonly RefDay[],
  match: MatchRule,
  keep: (set: RefSet, poor: boolean) => boolean,
): PlainRef[] {
  let refs: PlainRef[] = [];
  let seq = 0;
  for (const day of days) {
    refs = repairedBy(refs, day, match);
    for (const set of day.sets) {
      if (!set.generates || set.periods.length === 0) continue;
      for (const type of ['high', 'low'] as const) {
        const at = type === 'high' ? set.high : set.low;
        if (!keep(set, nearExtreme(set.periods, type, at, set.letter) >= 2)) continue;
        refs.push({
          date: day.date,
          setId: set.setId,
          type,
          anchor: at,
          period: '',
          letter: set.letter,
          seq: seq++,
          originEndTime: set.endTime,
        });
      }
    }
  }
  return survivors(refs, days, match);
}

export function poorReferences(days: readonly RefDay[], match: MatchRule): PlainRef[] {
  return extremeWalk(days, match, (_, poor) => poor);
}

export function sessionExtremes(days: readonly RefDay[], match: MatchRule): PlainRef[] {
  return extremeWalk(days, match, (set, poor) => set.markPoor === true || !poor);
}

interface TimedSet {
  setId: string;
  startTime: number;
  endTime: number;
  periods: readonly { high: number; low: number; startTime: number; endTime: number }[];
}

/** For each set, the other sets of the day that traded entirely before it began. */
export function earlierSetsOf(sets: readonly TimedSet[]): Map<string, EarlierSet[]> {
  const out = new Map<string, EarlierSet[]>();
  for (const s of sets) {
    if (!(s.startTime > 0 && s.endTime > 0)) continue;
    const list: EarlierSet[] = [];
    for (const o of sets) {
      if (o.setId === s.setId) continue;
      const before = o.periods.filter((p) => p.endTime <= s.startTime);
      if (before.length === 0) continue;
      if (o.periods.some((p) => p.endTime > s.startTime && p.startTime < s.endTime)) continue;
      list.push({
        setId: o.setId,
        high: Math.max(...before.map((p) => p.high)),
        low: Math.min(...before.map((p) => p.low)),
      });
    }
    out.set(s.setId, list);
  }
  return out;
}

const SAME = 1e-6;

interface Located {
  setId: string;
  type: RefType;
}

function sameSpot(a: Located, pa: number, b: Located, pb: number): boolean {
  return a.setId === b.setId && a.type === b.type && Math.abs(pa - pb) <= SAME;
}

export function dropWeakAtPoor(weak: readonly WeakCluster[], poor: readonly PlainRef[]): WeakCluster[] {
  return weak.filter((w) => !poor.some((p) => sameSpot(w, w.anchor, p, p.anchor)));
}

export function dropWeakOwnAtPoor(weak: readonly WeakCluster[], poor: readonly PlainRef[]): WeakCluster[] {
  return weak.filter((w) => !poor.some((p) => sameSpot(w, w.ownPrice ?? w.anchor, p, p.anchor)));
}

export function dropExtremesAtWeak(extremes: readonly PlainRef[], weak: readonly WeakCluster[]): PlainRef[] {
  return extremes.filter((e) => !weak.some((w) => sameSpot(e, e.anchor, w, w.ownPrice ?? w.anchor)));
}
