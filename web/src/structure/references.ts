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

export interface WeakRef {
  date: string;
  setId: string;
  type: RefType;
  anchor: number;
  period: string;
  letter: number;
  seq: number;
  originEndTime: number;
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

function repairedBy<T extends Repairable>(refs: readonly T[], day: RefDay, match: MatchRule): T[] {
  return refs.filter((r) => !day.sets.some((s) => matchesSet(match, r.setId, s.setId) && repairs(r, s)));
}

/** Drops what any matching set that ended after the reference's origin has repaired. */
function survivors<T extends Repairable>(refs: readonly T[], days: readonly RefDay[], match: MatchRule): T[] {
  return refs.filter(
    (r) =>
      !days.some((d) =>
        d.sets.some(
          (s) => s.endTime > r.originEndTime && matchesSet(match, r.setId, s.setId) && repairs(r, s),
        ),
      ),
  );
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

function nearest(cands: readonly Candidate[], price: number, g: number): Candidate | null {
  let best: Candidate | null = null;
  let bestD = Infinity;
  for (const c of cands) {
    if (!Number.isFinite(c.price)) continue;
    const d = Math.abs(c.price - price);
    if (d <= g + EPS && d < bestD) {
      best = c;
      bestD = d;
    }
  }
  return best;
}

/** Did a period after index `from` trade two letters through the candidate? */
function tradedThrough(
  periods: readonly RefPeriod[],
  from: number,
  type: RefType,
  at: number,
  g: number,
): boolean {
  for (let k = from + 1; k < periods.length; k++) {
    if (type === 'high' ? periods[k].high >= at + 2 * g - EPS : periods[k].low <= at - 2 * g + EPS)
      return true;
  }
  return false;
}

function nearExtreme(periods: readonly RefPeriod[], type: RefType, at: number, g: number): number {
  let n = 0;
  for (const p of periods) if (type === 'high' ? p.high >= at - g - EPS : p.low <= at + g + EPS) n++;
  return n;
}

interface PoorExtreme extends Repairable {
  date: string;
}

function pointsOf(
  set: RefSet,
  carriedPoor: readonly PoorExtreme[],
  carriedWeak: readonly WeakRef[],
): Candidate[] {
  const allowed = (id: string | undefined) => id === undefined || !set.sources || set.sources.includes(id);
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
  for (const p of carriedPoor) if (allowed(p.setId)) add('poor', p.type, p.anchor);
  for (const w of carriedWeak) if (allowed(w.setId)) add('weak', w.type, w.anchor);
  return out;
}

export function weakReferences(days: readonly RefDay[], match: MatchRule): WeakRef[] {
  let weak: WeakRef[] = [];
  let poor: PoorExtreme[] = [];
  const keys = new Set<string>();
  const poorKeys = new Set<string>();
  let seq = 0;
  for (const day of days) {
    weak = repairedBy(weak, day, match);
    poor = repairedBy(poor, day, match);
    const newWeak: WeakRef[] = [];
    const newPoor: PoorExtreme[] = [];
    for (const set of day.sets) {
      const ps = set.periods;
      if (!set.generates || ps.length === 0) continue;
      const g = set.letter;
      const points = pointsOf(set, poor, weak);
      const record = (type: RefType, c: Candidate, period: string, own: number) => {
        const key = `${set.setId}|${type}|${c.price}|${day.date}|${period}`;
        if (keys.has(key)) return;
        keys.add(key);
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
      ps.forEach((p, i) => {
        const cands = points.concat(earlier);
        const extremes: [RefType, number][] = [];
        if (p.high < set.high - EPS) extremes.push(['high', p.high]);
        if (p.low > set.low + EPS) extremes.push(['low', p.low]);
        for (const [type, price] of extremes) {
          const c = nearest(cands, price, g);
          if (c && !tradedThrough(ps, i, type, c.price, g)) record(type, c, letterOf(p, i), price);
        }
        earlier.push(
          { kind: 'period', side: 'high', price: p.high },
          { kind: 'period', side: 'low', price: p.low },
        );
      });
      const own = points.filter((c) => c.kind === 'priorSelf' || c.kind === 'earlierToday');
      for (const type of ['high', 'low'] as const) {
        const at = type === 'high' ? set.high : set.low;
        const c = nearest(own, at, g);
        if (!c) continue;
        const first = ps.findIndex((p) => (type === 'high' ? p.high >= at - EPS : p.low <= at + EPS));
        if (tradedThrough(ps, first, type, c.price, g)) continue;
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
    weak = weak.concat(newWeak);
    poor = poor.concat(newPoor);
  }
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
