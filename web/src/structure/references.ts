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

/**
 * Is distance `d` the one to take over `bestD` (with nothing taken yet, any within `bestD`)?
 * Distances that differ only by the binary noise of decimal prices are a tie, which the one
 * already taken keeps: 1000.2 − 1000.1 and 1000.3 − 1000.2 are not equal as doubles.
 */
function nearer(d: number, bestD: number, none: boolean): boolean {
  return none ? d <= bestD : d < bestD - EPS;
}

/** Equal distances, allowing that noise. */
function tied(d: number, bestD: number): boolean {
  return Math.abs(d - bestD) <= EPS;
}

/** The nearest candidate within one letter; the first found wins ties. */
function nearest(cands: readonly Candidate[], price: number, g: number): Candidate | null {
  let best: Candidate | null = null;
  let bestD = g + EPS;
  for (const c of cands) {
    const d = Math.abs(c.price - price);
    if (nearer(d, bestD, best === null)) {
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
  high: boolean;
  /** The price a later set must reach (a high at or above, a low at or below) to repair it. */
  cut: number;
  /** Index of the day that made it. */
  day: number;
  /** Its place in the store, and the next one in its price bucket by place (-1 ends). */
  at: number;
  next: number;
}

const WEAK_ORDER = 2 ** 40;
const MAX_BUCKETS = 1 << 20;
const hits: Carried[] = [];

/** What the sets that may judge one set id's references traded, day by day and from each day on. */
interface Reach {
  high: Float64Array;
  low: Float64Array;
  highFrom: Float64Array;
  lowFrom: Float64Array;
}

function reachOf(days: readonly RefDay[], match: MatchRule, madeBy: string): Reach {
  const n = days.length;
  const high = new Float64Array(n).fill(-Infinity);
  const low = new Float64Array(n).fill(Infinity);
  for (let k = 0; k < n; k++) {
    for (const s of days[k].sets) {
      if (match.mode !== 'any' && !matchesSet(match, madeBy, s.setId)) continue;
      if (s.high > high[k]) high[k] = s.high;
      if (s.low < low[k]) low[k] = s.low;
    }
  }
  const highFrom = new Float64Array(n + 1);
  const lowFrom = new Float64Array(n + 1);
  highFrom[n] = -Infinity;
  lowFrom[n] = Infinity;
  for (let k = n - 1; k >= 0; k--) {
    highFrom[k] = Math.max(highFrom[k + 1], high[k]);
    lowFrom[k] = Math.min(lowFrom[k + 1], low[k]);
  }
  return { high, low, highFrom, lowFrom };
}

/**
 * The references carried from day to day, bucketed by price. A reference leaves once a later
 * day trades through it; that is checked when a lookup reaches it and once more at the end.
 */
class CarriedStore {
  /**
   * Buckets one letter wide over the prices the days traded (each a chain through `#all` by
   * `next`); anything priced outside them in one list searched end to end.
   */
  #heads: Int32Array;
  #outside: number[] = [];
  #base: number;
  #width: number;
  #all: Carried[] = [];
  /** By place: the last day a reference is known to have come through, -1 once traded through. */
  #through = new Int32Array(64);
  readonly #reach = new Map<string, Reach>();

  constructor(
    private readonly days: readonly RefDay[],
    private readonly match: MatchRule,
    from?: CarriedStore,
  ) {
    if (from) {
      // The same references (copies, so that checks against the new days stay apart).
      this.#heads = from.#heads.slice();
      this.#outside = from.#outside.slice();
      this.#base = from.#base;
      this.#width = from.#width;
      this.#all = from.#all.slice();
      this.#through = from.#through.slice();
      return;
    }
    let low = Infinity;
    let high = -Infinity;
    let width = Infinity;
    for (const d of days) {
      for (const s of d.sets) {
        if (s.low < low) low = s.low;
        if (s.high > high) high = s.high;
        if (s.letter > 0 && s.letter < width) width = s.letter;
      }
    }
    const n = Math.floor((high - low) / width) + 1;
    const ok = Number.isFinite(n) && n > 0 && n <= MAX_BUCKETS;
    this.#width = ok ? width : 1;
    this.#base = ok ? Math.floor(low / width) : 0;
    this.#heads = new Int32Array(ok ? n : 0).fill(-1);
  }

  #reachFor(setId: string): Reach {
    const key = this.match.mode === 'any' ? '' : setId;
    let r = this.#reach.get(key);
    if (!r) {
      r = reachOf(this.days, this.match, setId);
      this.#reach.set(key, r);
    }
    return r;
  }

  add(c: Candidate, ref: Repairable, weak: WeakRef | null, order: number, day: number): void {
    if (!Number.isFinite(c.price)) return;
    const high = ref.type === 'high';
    const cut = high ? ref.anchor + 2 * ref.letter - EPS : ref.anchor - 2 * ref.letter + EPS;
    const at = this.#all.length;
    const e: Carried = { c, ref, weak, order, high, cut, day, at, next: -1 };
    if (at >= this.#through.length) {
      const grown = new Int32Array(2 * this.#through.length);
      grown.set(this.#through);
      this.#through = grown;
    }
    this.#through[at] = day;
    const i = Math.floor(c.price / this.#width) - this.#base;
    if (i >= 0 && i < this.#heads.length) {
      e.next = this.#heads[i];
      this.#heads[i] = this.#all.length;
    } else this.#outside.push(this.#all.length);
    this.#all.push(e);
  }

  /** The references priced within [lo, hi] into `out` (alive or not); returns how many. */
  within(lo: number, hi: number, out: Carried[]): number {
    let n = 0;
    for (const k of this.#outside) {
      const e = this.#all[k];
      if (e.c.price >= lo && e.c.price <= hi) out[n++] = e;
    }
    const from = Math.max(0, Math.floor(lo / this.#width) - this.#base);
    const to = Math.min(this.#heads.length - 1, Math.floor(hi / this.#width) - this.#base);
    for (let b = from; b <= to; b++) {
      for (let k = this.#heads[b]; k >= 0;) {
        const e = this.#all[k];
        if (e.c.price >= lo && e.c.price <= hi) out[n++] = e;
        k = e.next;
      }
    }
    return n;
  }

  /** Not traded through by any day after the one that made it, up to and including `day`. */
  alive(e: Carried, day: number): boolean {
    const checked = this.#through[e.at];
    if (checked < 0) return false;
    if (checked >= day) return true;
    const r = this.#reachFor(e.ref.setId);
    for (let k = checked + 1; k <= day; k++) {
      if (e.high ? r.high[k] >= e.cut : r.low[k] <= e.cut) {
        this.#through[e.at] = -1;
        return false;
      }
    }
    this.#through[e.at] = day;
    return true;
  }

  /** The weak references no later day traded through, in creation order. */
  survivingWeak(): WeakRef[] {
    const out: WeakRef[] = [];
    for (const e of this.#all) {
      if (!e.weak || this.#through[e.at] < 0) continue;
      const r = this.#reachFor(e.ref.setId);
      const through = e.high ? r.highFrom[e.day + 1] >= e.cut : r.lowFrom[e.day + 1] <= e.cut;
      if (!through) out.push(e.weak);
    }
    return out.sort((x, y) => x.seq - y.seq);
  }
}

/**
 * The nearest within one letter among the set's own points, then the carried references of
 * allowed sets, then the earlier periods; the first collected wins ties.
 */
function nearestOf(
  own: readonly Candidate[],
  carried: CarriedStore,
  day: number,
  allowed: (id: string) => boolean,
  earlier: EarlierPeriods,
  price: number,
  g: number,
): Candidate | null {
  let best = nearest(own, price, g);
  let bestD = best ? Math.abs(best.price - price) : g + EPS;
  // The lowest tie order wins among carried references at the same distance, whatever the
  // order they are visited in.
  let fromCarried: Carried | null = null;
  const lo = price - g - EPS;
  const hi = price + g + EPS;
  const n = carried.within(lo, hi, hits);
  for (let h = 0; h < n; h++) {
    const e = hits[h];
    if (!allowed(e.ref.setId) || !carried.alive(e, day)) continue;
    const d = Math.abs(e.c.price - price);
    const better = nearer(d, bestD, best === null);
    const tie = fromCarried !== null && tied(d, bestD) && e.order < fromCarried.order;
    if (better || tie) {
      best = e.c;
      bestD = d;
      fromCarried = e;
    }
  }
  // Earlier periods: high then low of each, in period order. The nearest wins, the first of
  // equals.
  const at = earlier.nearest(price, g);
  if (at >= 0) {
    const d = Math.abs(earlier.prices[at] - price);
    if (nearer(d, bestD, best === null)) {
      return { kind: 'period', side: at % 2 === 0 ? 'high' : 'low', price: earlier.prices[at] };
    }
  }
  return best;
}

/**
 * One set's earlier period highs and lows, with the first index of each price kept in rows one
 * letter wide; a set whose prices fall off the letter grid is searched end to end.
 */
class EarlierPeriods {
  prices = new Float64Array(128);
  count = 0;
  #rowPrice = new Float64Array(256);
  #rowFirst = new Int32Array(256).fill(-1);
  #rows = 0;
  #base = 0;
  #g = 1;
  #offGrid = false;

  reset(low: number, high: number, g: number, periods: number): void {
    for (let k = 0; k < this.count; k++) {
      const r = this.#row(this.prices[k]);
      if (r >= 0 && r < this.#rows) this.#rowFirst[r] = -1;
    }
    if (this.prices.length < 2 * periods) this.prices = new Float64Array(4 * periods);
    this.count = 0;
    this.#g = g > 0 ? g : 1;
    this.#base = low - this.#g;
    const rows = Math.floor((high - low) / this.#g) + 4;
    this.#offGrid = !(rows > 0 && rows < 1 << 20);
    this.#rows = this.#offGrid ? 0 : rows;
    if (this.#rowFirst.length < this.#rows) {
      this.#rowPrice = new Float64Array(2 * this.#rows);
      this.#rowFirst = new Int32Array(2 * this.#rows).fill(-1);
    }
  }

  #row(x: number): number {
    return Math.floor((x - this.#base) / this.#g);
  }

  push(x: number): void {
    const k = this.count++;
    this.prices[k] = x;
    if (this.#offGrid) return;
    const r = this.#row(x);
    if (!(r >= 0 && r < this.#rows)) this.#offGrid = true;
    else if (this.#rowFirst[r] < 0) {
      this.#rowFirst[r] = k;
      this.#rowPrice[r] = x;
    } else if (this.#rowPrice[r] !== x) this.#offGrid = true;
  }

  /** Index of the nearest price within one letter (the first of equals), or -1. */
  nearest(price: number, g: number): number {
    let at = -1;
    let bestD = g + EPS;
    if (this.#offGrid || g !== this.#g) {
      for (let k = 0; k < this.count; k++) {
        const d = Math.abs(this.prices[k] - price);
        if (nearer(d, bestD, at < 0)) {
          at = k;
          bestD = d;
        }
      }
      return at;
    }
    const from = Math.max(0, this.#row(price - g - EPS));
    const to = Math.min(this.#rows - 1, this.#row(price + g + EPS));
    for (let r = from; r <= to; r++) {
      const k = this.#rowFirst[r];
      if (k < 0) continue;
      const d = Math.abs(this.#rowPrice[r] - price);
      if (nearer(d, bestD, at < 0) || (tied(d, bestD) && k < at)) {
        at = k;
        bestD = d;
      }
    }
    return at;
  }
}

const earlierPeriods = new EarlierPeriods();

/** From each period on: the highest high and the lowest low still to come. */
let laterHigh = new Float64Array(64);
let laterLow = new Float64Array(64);

/** Fills shared scratch rows: valid until the next call. */
function laterExtremes(periods: readonly RefPeriod[]): { high: Float64Array; low: Float64Array } {
  const n = periods.length;
  if (laterHigh.length < n + 1) {
    laterHigh = new Float64Array(2 * (n + 1));
    laterLow = new Float64Array(2 * (n + 1));
  }
  const high = laterHigh;
  const low = laterLow;
  high[n] = -Infinity;
  low[n] = Infinity;
  for (let k = n - 1; k >= 0; k--) {
    const p = periods[k];
    high[k] = p.high > high[k + 1] ? p.high : high[k + 1];
    low[k] = p.low < low[k + 1] ? p.low : low[k + 1];
  }
  return { high, low };
}

/** Did a period after index `from` trade two letters through the candidate? */
function tradedThrough(
  later: { high: Float64Array; low: Float64Array },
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

function addPoint(out: Candidate[], kind: Kind, side: RefType, price: number | undefined): void {
  if (price !== undefined && Number.isFinite(price)) out.push({ kind, side, price });
}

/** The set's own reference points, in the order ties are given away. */
function pointsOf(set: RefSet): Candidate[] {
  const allowed = allowedBy(set);
  const out: Candidate[] = [{ kind: 'open', side: 'high', price: set.open }];
  const add = (kind: Kind, side: RefType, price: number | undefined) => addPoint(out, kind, side, price);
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

/**
 * The weak-reference walk, a day at a time. A fork carries the state so far over to a day list
 * that shares the days walked (a live chart re-walks only its newest day).
 */
export class WeakWalk {
  readonly #carried: CarriedStore;
  #poorCount = 0;
  #poorKeys: Set<string>;
  #seq = 0;
  #next = 0;

  constructor(
    private readonly days: readonly RefDay[],
    private readonly match: MatchRule,
    from?: WeakWalk,
  ) {
    this.#carried = new CarriedStore(days, match, from ? from.#carried : undefined);
    this.#poorKeys = new Set(from ? from.#poorKeys : []);
    if (from) {
      this.#poorCount = from.#poorCount;
      this.#seq = from.#seq;
      this.#next = from.#next;
    }
  }

  /** Days walked so far. */
  get walked(): number {
    return this.#next;
  }

  /** The same state over `days`, whose first `walked` days must be the ones walked. */
  fork(days: readonly RefDay[]): WeakWalk {
    return new WeakWalk(days, this.match, this);
  }

  /** Walks the next day; answers the weak references it made, before any later day repairs them. */
  step(): WeakRef[] {
    const { days } = this;
    const carried = this.#carried;
    const poorKeys = this.#poorKeys;
    const di = this.#next++;
    let seq = this.#seq;
    let poorCount = this.#poorCount;
    const day = days[di];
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
      const earlier = earlierPeriods;
      earlier.reset(set.low, set.high, g, ps.length);
      for (let i = 0; i < ps.length; i++) {
        const p = ps[i];
        if (p.high < set.high - EPS) {
          const c = nearestOf(points, carried, di, allowed, earlier, p.high, g);
          if (c && !tradedThrough(later, i, 'high', c.price, g)) record('high', c, letterOf(p, i), p.high);
        }
        if (p.low > set.low + EPS) {
          const c = nearestOf(points, carried, di, allowed, earlier, p.low, g);
          if (c && !tradedThrough(later, i, 'low', c.price, g)) record('low', c, letterOf(p, i), p.low);
        }
        earlier.push(p.high);
        earlier.push(p.low);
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
        if (nearExtreme(ps, type, at, g) < 2) continue;
        const key = `${set.setId}|${type}|${at}`;
        if (poorKeys.has(key)) continue;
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
    for (const p of newPoor)
      carried.add({ kind: 'poor', side: p.type, price: p.anchor }, p, null, poorCount++, di);
    for (const w of newWeak)
      carried.add({ kind: 'weak', side: w.type, price: w.anchor }, w, w, WEAK_ORDER + w.seq, di);
    this.#seq = seq;
    this.#poorCount = poorCount;
    return newWeak;
  }

  /** The weak references no later day traded through, in creation order. */
  surviving(): WeakRef[] {
    return this.#carried.survivingWeak();
  }
}

export function weakReferences(days: readonly RefDay[], match: MatchRule): WeakRef[] {
  const walk = new WeakWalk(days, match);
  while (walk.walked < days.length) walk.step();
  return survivors(walk.surviving(), days, match);
}

/** A cluster is the same object while its references are: kept by its lowest reference. */
const clusters = new WeakMap<WeakRef, { members: readonly WeakRef[]; cluster: WeakCluster }>();

function sameRefs(a: readonly WeakRef[], b: readonly WeakRef[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

export function clusterWeak(refs: readonly WeakRef[]): WeakCluster[] {
  // By set and side, in the order each first appears.
  const groups: WeakRef[][] = [];
  const bySet = new Map<string, { high?: WeakRef[]; low?: WeakRef[] }>();
  for (const r of refs) {
    let at = bySet.get(r.setId);
    if (!at) bySet.set(r.setId, (at = {}));
    const g = at[r.type];
    if (g) g.push(r);
    else groups.push((at[r.type] = [r]));
  }
  const out: WeakCluster[] = [];
  const close = (members: WeakRef[]) => {
    const kept = clusters.get(members[0]);
    if (kept && sameRefs(kept.members, members)) {
      out.push(kept.cluster);
      return;
    }
    const bySeq = [...members].sort((a, b) => a.seq - b.seq);
    const first = bySeq[0];
    const owns = members.map((m) => m.ownPrice);
    const cluster: WeakCluster = {
      setId: first.setId,
      type: first.type,
      anchor: first.anchor,
      date: first.date,
      periods: bySeq.map((m) => m.period),
      reasons: bySeq.map((m) => m.reason ?? ''),
      ownPrice: first.type === 'low' ? Math.min(...owns) : Math.max(...owns),
    };
    clusters.set(members[0], { members, cluster });
    out.push(cluster);
  };
  for (const group of groups) {
    const sorted = group.sort((a, b) => a.anchor - b.anchor);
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
  const refs: PlainRef[] = [];
  const madeOn: number[] = [];
  let seq = 0;
  for (let di = 0; di < days.length; di++) {
    const day = days[di];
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
        madeOn.push(di);
      }
    }
  }
  // Kept while no later day's sets that may judge it traded through it.
  const reach = new Map<string, Reach>();
  const kept = refs.filter((r, i) => {
    const key = match.mode === 'any' ? '' : r.setId;
    let to = reach.get(key);
    if (!to) {
      to = reachOf(days, match, r.setId);
      reach.set(key, to);
    }
    return !repairs(r, { high: to.highFrom[madeOn[i] + 1], low: to.lowFrom[madeOn[i] + 1] });
  });
  return survivors(kept, days, match);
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

/** The prices of each set and side, sorted, to find one at the same spot as a price. */
class Spots {
  readonly #by = new Map<string, { high: number[]; low: number[] }>();
  constructor(items: readonly Located[], priceOf: (x: Located) => number) {
    for (const x of items) {
      const price = priceOf(x);
      if (!Number.isFinite(price)) continue;
      let at = this.#by.get(x.setId);
      if (!at) this.#by.set(x.setId, (at = { high: [], low: [] }));
      at[x.type].push(price);
    }
    for (const at of this.#by.values()) {
      at.high.sort((a, b) => a - b);
      at.low.sort((a, b) => a - b);
    }
  }

  /** Is any price of `x`'s set and side at the same spot as `price`? */
  has(x: Located, price: number): boolean {
    const list = this.#by.get(x.setId)?.[x.type];
    if (!list || !Number.isFinite(price)) return false;
    let lo = 0;
    let hi = list.length;
    const from = price - 2 * SAME;
    while (lo < hi) {
      const m = (lo + hi) >> 1;
      if (list[m] < from) lo = m + 1;
      else hi = m;
    }
    for (let k = lo; k < list.length && list[k] <= price + 2 * SAME; k++)
      if (sameSpot(x, price, x, list[k])) return true;
    return false;
  }
}

export function dropWeakAtPoor(weak: readonly WeakCluster[], poor: readonly PlainRef[]): WeakCluster[] {
  const at = new Spots(poor, (p) => (p as PlainRef).anchor);
  return weak.filter((w) => !at.has(w, w.anchor));
}

export function dropWeakOwnAtPoor(weak: readonly WeakCluster[], poor: readonly PlainRef[]): WeakCluster[] {
  const at = new Spots(poor, (p) => (p as PlainRef).anchor);
  return weak.filter((w) => !at.has(w, w.ownPrice ?? w.anchor));
}

export function dropExtremesAtWeak(extremes: readonly PlainRef[], weak: readonly WeakCluster[]): PlainRef[] {
  const at = new Spots(weak, (x) => {
    const w = x as WeakCluster;
    return w.ownPrice ?? w.anchor;
  });
  return extremes.filter((e) => !at.has(e, e.anchor));
}
