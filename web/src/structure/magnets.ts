// Untested levels of earlier sessions above and below the price (magnets), and places where
// references of several kinds stack within a few ticks (confluence).
import type { Level, Period } from '../zevirov/types';
import { findLvns, type LvnKnobs } from './lvns';
import { EPS, ticksBetween } from './rows';
import { tailsAndPoorExtremes } from './shape';

export type MagnetKind = 'poc' | 'vpoc' | 'poorHigh' | 'poorLow' | 'gap' | 'lvnInterior' | 'lvnEdge';
export type Side = 'above' | 'below';

export interface Magnet {
  kinds: MagnetKind[];
  price: number;
  side: Side;
  distance: number;
  distanceTicks: number;
  ageSessions: number;
  originIndex: number;
  originLabel: string;
  cluster?: number;
  evidence: number;
  weakStack?: number;
}

export interface MagnetRead {
  above: Magnet[];
  below: Magnet[];
  moreAbove: number;
  moreBelow: number;
  refPrice: number;
  firstInPath?: { side: Side; price: number };
}

export interface MagnetProfile {
  levels: readonly Pick<Level, 'price' | 'volume' | 'tpoCount'>[];
  periods: readonly Pick<Period, 'high' | 'low'>[];
  poc: number;
  vpoc: number;
  rangeHigh: number;
  rangeLow: number;
  open: number;
  close: number;
  config: { tickSize?: number; ticksPerLevel?: number };
  label?: string;
}

export interface MagnetOptions {
  refPrice?: number;
  tickSize?: number;
  confluenceTicks?: number;
  maxPerSide?: number;
  minGapTicks?: number;
  lvn?: LvnKnobs;
  evidenceLetters?: number;
  weakStacks?: readonly { anchor: number; size: number }[];
  weakStackMin?: number;
  travelDir?: 'up' | 'down';
}

type Levels = MagnetProfile['levels'];

// A closed session never changes, so its LVNs (per levels array and knobs) and its tails and
// poor extremes are read once.
const lvnMemo = new WeakMap<Levels, { knobs: string; lvns: ReturnType<typeof findLvns> }>();
const extremesMemo = new WeakMap<MagnetProfile, ReturnType<typeof tailsAndPoorExtremes>>();

function lvnsOf(levels: Levels, knobs: LvnKnobs | undefined): ReturnType<typeof findLvns> {
  const key = knobs ? `${knobs.interiorMax}|${knobs.edgeMax}` : '';
  const hit = lvnMemo.get(levels);
  if (hit && hit.knobs === key) return hit.lvns;
  const lvns = findLvns(levels, knobs);
  lvnMemo.set(levels, { knobs: key, lvns });
  return lvns;
}

function extremesOf(p: MagnetProfile): ReturnType<typeof tailsAndPoorExtremes> {
  let t = extremesMemo.get(p);
  if (!t) {
    t = tailsAndPoorExtremes(p);
    extremesMemo.set(p, t);
  }
  return t;
}

function emptyRead(): MagnetRead {
  return { above: [], below: [], moreAbove: 0, moreBelow: 0, refPrice: NaN };
}

/**
 * What the sessions before the newest leave untested and how often their periods turned near a
 * price: kept while they are the same sessions read with the same ticks, so that a new bar in
 * the newest session only checks that session.
 */
interface ClosedRead {
  closed: readonly MagnetProfile[];
  tick: number;
  gapTicks: number;
  lvnKey: string;
  /** Per closed session: its POC, VPOC, poor high and poor low untested by the later closed ones. */
  poc: boolean[];
  vpoc: boolean[];
  poorHigh: boolean[];
  poorLow: boolean[];
  /** Per closed session after the first: its gap's tests, by the closed sessions from it on. */
  gap: { high: boolean | null; low: boolean | null }[];
  /** Per closed session: its LVNs untested by the later closed ones. */
  lvns: { kind: MagnetKind; price: number }[][];
  /** Period highs and lows within `reach` of a price, by reach and price. */
  evidence: Map<number, Map<number, number>>;
}

const closedReads = new WeakMap<MagnetProfile, ClosedRead>();

function sameProfiles(a: readonly MagnetProfile[], b: readonly MagnetProfile[], n: number): boolean {
  if (a.length !== n) return false;
  for (let i = 0; i < n; i++) if (a[i] !== b[i]) return false;
  return true;
}

const covers = (p: MagnetProfile, x: number) => p.rangeLow <= x + EPS && p.rangeHigh >= x - EPS;

function closedReadOf(
  ps: readonly MagnetProfile[],
  last: number,
  tick: number,
  gapTicks: number,
  lvn: LvnKnobs | undefined,
): ClosedRead {
  const lvnKey = lvn ? `${lvn.interiorMax}|${lvn.edgeMax}` : '';
  const kept = closedReads.get(ps[last - 1]);
  if (
    kept &&
    kept.tick === tick &&
    kept.gapTicks === gapTicks &&
    kept.lvnKey === lvnKey &&
    sameProfiles(kept.closed, ps, last)
  )
    return kept;
  // From each closed session on: the highest high and lowest low, to pass over prices none reached.
  const highFrom = new Float64Array(last + 1).fill(-Infinity);
  const lowFrom = new Float64Array(last + 1).fill(Infinity);
  for (let k = last - 1; k >= 0; k--) {
    highFrom[k] = Math.max(highFrom[k + 1], ps[k].rangeHigh);
    lowFrom[k] = Math.min(lowFrom[k + 1], ps[k].rangeLow);
  }
  const untested = (from: number, x: number) => {
    if (highFrom[from] < x - EPS || lowFrom[from] > x + EPS) return true;
    for (let k = from; k < last; k++) if (covers(ps[k], x)) return false;
    return true;
  };
  const read: ClosedRead = {
    closed: ps.slice(0, last),
    tick,
    gapTicks,
    lvnKey,
    poc: [],
    vpoc: [],
    poorHigh: [],
    poorLow: [],
    gap: [{ high: null, low: null }],
    lvns: [],
    evidence: new Map(),
  };
  for (let i = 0; i < last; i++) {
    const p = ps[i];
    read.poc.push(Number.isFinite(p.poc) && untested(i + 1, p.poc));
    read.vpoc.push(Number.isFinite(p.vpoc) && untested(i + 1, p.vpoc));
    const t = extremesOf(p);
    read.poorHigh.push(t.poorHigh && untested(i + 1, p.rangeHigh));
    read.poorLow.push(t.poorLow && untested(i + 1, p.rangeLow));
    if (i > 0) read.gap.push(gapTests(ps[i - 1], p.open, tick, gapTicks, (x) => untested(i, x)));
    const nodes: { kind: MagnetKind; price: number }[] = [];
    for (const n of lvnsOf(p.levels, lvn))
      if (untested(i + 1, n.anchor))
        nodes.push({ kind: n.kind === 'interior' ? 'lvnInterior' : 'lvnEdge', price: n.anchor });
    read.lvns.push(nodes);
  }
  closedReads.set(ps[last - 1], read);
  return read;
}

/**
 * The gap a session's open left beyond the prior session's range, as the test of the prior
 * high (a gap up) and of the prior low (a gap down): null where the open is not that far out.
 */
function gapTests(
  prev: MagnetProfile,
  open: number,
  tick: number,
  gapTicks: number,
  untested: (x: number) => boolean,
): { high: boolean | null; low: boolean | null } {
  if (!Number.isFinite(open)) return { high: null, low: null };
  // Whole ticks: 50.02 + 2 × 0.01 is not 50.04 in binary.
  const up = ticksBetween(prev.rangeHigh, open, tick) >= gapTicks;
  const down = ticksBetween(open, prev.rangeLow, tick) >= gapTicks;
  return { high: up ? untested(prev.rangeHigh) : null, low: down ? untested(prev.rangeLow) : null };
}

function closedEvidence(read: ClosedRead, price: number, reach: number): number {
  let byPrice = read.evidence.get(reach);
  if (!byPrice) read.evidence.set(reach, (byPrice = new Map()));
  let n = byPrice.get(price);
  if (n === undefined) {
    n = 0;
    for (const p of read.closed) n += periodsNear(p, price, reach);
    byPrice.set(price, n);
  }
  return n;
}

function periodsNear(p: MagnetProfile, price: number, reach: number): number {
  let n = 0;
  for (const q of p.periods) {
    if (Math.abs(q.high - price) <= reach) n++;
    if (Math.abs(q.low - price) <= reach) n++;
  }
  return n;
}

export function findMagnets(all: readonly MagnetProfile[], o: MagnetOptions = {}): MagnetRead {
  const ps = all.filter((p) => p.levels.length > 0);
  if (ps.length < 2) return emptyRead();
  const last = ps.length - 1;
  const current = ps[last];
  const ref = o.refPrice ?? current.close;
  if (!Number.isFinite(ref)) return emptyRead();
  const tick = o.tickSize ?? current.config.tickSize ?? 0.25;
  const stackTicks = o.confluenceTicks ?? 4;
  const gapTicks = o.minGapTicks ?? 2;
  const closed = closedReadOf(ps, last, tick, gapTicks, o.lvn);
  // Untested by the closed sessions and by the newest.
  const open = (closedUntested: boolean, x: number) => closedUntested && !covers(current, x);
  const originOf = new Map<MagnetProfile, number>();
  all.forEach((p, i) => {
    if (!originOf.has(p)) originOf.set(p, i);
  });
  const cands: Magnet[] = [];
  const add = (kinds: MagnetKind[], price: number, origin: number) => {
    if (!Number.isFinite(price)) return;
    const distance = Math.abs(price - ref);
    if (distance < tick / 2) return;
    const p = ps[origin];
    cands.push({
      kinds,
      price,
      side: price > ref ? 'above' : 'below',
      distance,
      distanceTicks: Math.round(distance / tick),
      ageSessions: last - origin,
      originIndex: originOf.get(p) ?? -1,
      originLabel: p.label ?? '',
      evidence: 0,
    });
  };
  for (let i = 0; i < last; i++) {
    const p = ps[i];
    const poc = open(closed.poc[i], p.poc);
    const vpoc = open(closed.vpoc[i], p.vpoc);
    if (poc && vpoc && Math.abs(p.poc - p.vpoc) <= EPS) add(['poc', 'vpoc'], p.poc, i);
    else {
      if (poc) add(['poc'], p.poc, i);
      if (vpoc) add(['vpoc'], p.vpoc, i);
    }
  }
  for (let i = 0; i < last; i++) {
    const p = ps[i];
    if (open(closed.poorHigh[i], p.rangeHigh)) add(['poorHigh'], p.rangeHigh, i);
    if (open(closed.poorLow[i], p.rangeLow)) add(['poorLow'], p.rangeLow, i);
  }
  const t = tailsAndPoorExtremes(current);
  if (t.poorHigh) add(['poorHigh'], current.rangeHigh, last);
  if (t.poorLow) add(['poorLow'], current.rangeLow, last);
  for (let i = 1; i <= last; i++) {
    const prev = ps[i - 1];
    const g = i === last ? gapTests(prev, current.open, tick, gapTicks, () => true) : closed.gap[i];
    if (g.high !== null && open(g.high, prev.rangeHigh)) add(['gap'], prev.rangeHigh, i - 1);
    else if (g.low !== null && open(g.low, prev.rangeLow)) add(['gap'], prev.rangeLow, i - 1);
  }
  for (let i = 0; i < last; i++)
    for (const n of closed.lvns[i]) if (!covers(current, n.price)) add([n.kind], n.price, i);
  let stack = 0;
  const sides: Record<Side, Magnet[]> = { above: [], below: [] };
  for (const side of ['above', 'below'] as const) {
    const list = cands.filter((m) => m.side === side).sort((a, b) => a.price - b.price);
    let i = 0;
    while (i < list.length) {
      let j = i;
      while (j + 1 < list.length && ticksBetween(list[j].price, list[j + 1].price, tick) <= stackTicks) j++;
      if (j > i) {
        stack++;
        for (let k = i; k <= j; k++) list[k].cluster = stack;
      }
      i = j + 1;
    }
    sides[side] = list.sort((a, b) => a.distance - b.distance);
  }
  const max = o.maxPerSide ?? 6;
  const letter = tick * Math.max(1, current.config.ticksPerLevel ?? 1);
  const reach = (o.evidenceLetters ?? 2) * letter + EPS;
  const above = sides.above.slice(0, max);
  const below = sides.below.slice(0, max);
  for (const m of [...above, ...below]) {
    m.evidence = closedEvidence(closed, m.price, reach) + periodsNear(current, m.price, reach);
    let size = 0;
    for (const w of o.weakStacks ?? [])
      if (Math.abs(w.anchor - m.price) <= reach) size = Math.max(size, w.size);
    if (size > 0 && size >= (o.weakStackMin ?? 3)) m.weakStack = size;
  }
  const read: MagnetRead = {
    above,
    below,
    moreAbove: sides.above.length - above.length,
    moreBelow: sides.below.length - below.length,
    refPrice: ref,
  };
  const first = o.travelDir === 'up' ? above[0] : o.travelDir === 'down' ? below[0] : undefined;
  if (first) read.firstInPath = { side: first.side, price: first.price };
  return read;
}

export interface LevelRecord {
  key: string;
  kind: string;
  price: number;
}

export interface ConfluenceCluster {
  key: string;
  lo: number;
  hi: number;
  center: number;
  members: LevelRecord[];
  kinds: string[];
  side: Side | 'at';
  distance: number;
  distanceTicks: number;
}

export interface ConfluenceResult {
  clusters: ConfluenceCluster[];
  totalLevels: number;
}

/** 32-bit djb2 of the text, unsigned. */
export function djb2(text: string): number {
  let h = 5381;
  for (let i = 0; i < text.length; i++) h = (h * 33 + text.charCodeAt(i)) % 4294967296;
  return h;
}

export function findConfluence(
  records: readonly LevelRecord[],
  refPrice: number,
  tickSize: number,
  o: { tolTicks?: number; maxClusters?: number } = {},
): ConfluenceResult {
  const tol = o.tolTicks ?? 4;
  const sorted = records.filter((r) => Number.isFinite(r.price)).sort((a, b) => a.price - b.price);
  const clusters: ConfluenceCluster[] = [];
  let i = 0;
  while (i < sorted.length) {
    let j = i;
    while (j + 1 < sorted.length && ticksBetween(sorted[j].price, sorted[j + 1].price, tickSize) <= tol) j++;
    if (j > i) {
      const members = sorted.slice(i, j + 1);
      const lo = members[0].price;
      const hi = members[members.length - 1].price;
      const hasRef = Number.isFinite(refPrice);
      const side = hasRef && refPrice < lo ? 'above' : hasRef && refPrice > hi ? 'below' : 'at';
      const distance = side === 'above' ? lo - refPrice : side === 'below' ? refPrice - hi : 0;
      const key = members
        .map((m) => m.key)
        .sort()
        .join('|');
      clusters.push({
        key: `cluster:${djb2(key).toString(36)}`,
        lo,
        hi,
        center: (lo + hi) / 2,
        members,
        kinds: [...new Set(members.map((m) => m.kind))].sort(),
        side,
        distance,
        distanceTicks: Math.round(distance / tickSize),
      });
    }
    i = j + 1;
  }
  clusters.sort(
    (a, b) =>
      b.kinds.length - a.kinds.length || b.members.length - a.members.length || a.distance - b.distance,
  );
  return { clusters: clusters.slice(0, o.maxClusters ?? 5), totalLevels: sorted.length };
}

export function confluenceRange(c: Pick<ConfluenceCluster, 'lo' | 'hi'>, precision: number): string {
  const lo = c.lo.toFixed(precision);
  const hi = c.hi.toFixed(precision);
  return lo === hi ? lo : `${lo}–${hi}`;
}

export function confluenceLabel(c: ConfluenceCluster, precision: number): string {
  const k = c.kinds.length;
  return `Confluence ${confluenceRange(c, precision)} (${c.members.length} refs, ${k} ${k > 1 ? 'kinds' : 'kind'})`;
}

export const CONFLUENCE_TIP =
  'References stacking within 4 ticks. More distinct kinds = more independent evidence at one price.';

export const CONFLUENCE_KIND_NAMES: Readonly<Record<string, string>> = {
  virgin: 'nVPOC',
  poor: 'poor',
  singleprint: 'singles',
  gap: 'gap',
  lvn: 'LVN',
  weak: 'weak',
  sessionhilo: 'session H/L',
  weekly: 'weekly VA',
};
