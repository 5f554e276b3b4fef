// The reference lines, gap zones and VWAP staircase the profile chart draws over the day columns,
// and the flat reference records the level lists and alerts read.
import {
  clusterWeak,
  dropExtremesAtWeak,
  dropWeakAtPoor,
  dropWeakOwnAtPoor,
  earlierSetsOf,
  type EarlierSet,
  type MatchRule,
  type PlainRef,
  type RefDay,
  type RefSet,
  type WeakCluster,
} from '../../structure/references';
import { ReferenceWalker, type ReferenceRules, type ReferenceRulesKeys } from './referenceWalk';
import { joinLetters, poorCardLines, weakCardLines } from '../../structure/referenceStats';
import {
  carrySinglePrintBases,
  findSinglePrintSets,
  type DaySets,
  type SinglePrintBase,
} from '../../structure/singles';
import { carryLvns, findLvns, type CarriedLvn, type LvnDay } from '../../structure/lvns';
import { CarryMemo } from './carryMemo';
import { nakedVpocs, openingGaps } from '../../zevirov/priorLevels';
import { vwapSumsOfBar } from '../../zevirov/vwap';
import { filterOutlierBars } from '../../zevirov/screen';
import type { Bar, Zevirov } from '../../zevirov/types';
import type { OpeningGap as GapZone, RayRecord, VwapSeries, VwapView } from '../../zevirov-chart/painter';
import type { WorkstationSettings } from '../settings';
import type { ViewColumn, ViewDayGroup } from '../viewProfiles';

export type OverlayKind = 'virgin' | 'weak' | 'poor' | 'sessionhilo' | 'singleprint' | 'lvn';

export interface OverlayMeta {
  kind: OverlayKind;
  side: string;
  letter: number;
  originDate: string;
  setId: string;
}

export interface OverlayLine extends RayRecord {
  originZevirov: Zevirov;
  meta?: OverlayMeta;
}

export interface ReferenceRecord {
  key: string;
  kind: string;
  side: string;
  anchor: number;
  letter: number;
  originTs: number;
  label: string;
  textColor: string;
  lineColor: string;
}

export interface AutoLine {
  id: string;
  price: number;
  label: string;
  color: string;
  style: 'solid' | 'dashed';
  source: 'auto';
  kind: string;
  createdAt?: number;
  note?: string;
}

export type OverlaySettings = Pick<
  WorkstationSettings,
  | 'zevirovSets'
  | 'autoRefsOn'
  | 'virginGenSets'
  | 'virginScope'
  | 'virginRepairSets'
  | 'virginLineWidth'
  | 'virginLineStyle'
  | 'weakRefsOn'
  | 'weakGenSets'
  | 'weakScope'
  | 'weakRepairSets'
  | 'weakSourceSets'
  | 'poorRefsOn'
  | 'poorGenSets'
  | 'poorScope'
  | 'poorRepairSets'
  | 'sessionHiLoOn'
  | 'sessionHiLoGenSets'
  | 'sessionHiLoScope'
  | 'sessionHiLoRepairSets'
  | 'singlePrintsOn'
  | 'spGenSets'
  | 'spScope'
  | 'spRepairSets'
  | 'lvnOn'
  | 'lvnGenSets'
  | 'lvnScope'
  | 'lvnRepairSets'
  | 'lvnInteriorMax'
  | 'lvnEdgeMax'
  | 'gapsOn'
  | 'gapMode'
  | 'gapGenSets'
  | 'gapIncludeRay'
  | 'refLineColors'
  | 'refTextColors'
  | 'showVwap'
  | 'vwapSets'
  | 'vwapBandCount'
  | 'vwapBandColors'
  | 'vwapWidth'
  | 'vwapBandWidth'
  | 'ticksPerLevel'
>;

export interface OverlayTheme {
  up: string;
  down: string;
  vwap: string;
}

const WEAK_COLOR = '#9aa0a6';
const GAP_COLOR = '#ffffff';
const VWAP_LINE_COLOR = '#ffa500';
const LIVE_PERIOD_MS = 90_000;

const isColor = (c: string | undefined): c is string =>
  typeof c === 'string' && c !== '' && c !== 'set' && c !== 'auto';
const trimJoin = (...parts: (string | undefined)[]) => parts.filter((p) => p && p.trim() !== '').join(' ');

function priceText(z: Zevirov, price: number): string {
  return price.toFixed(Math.max(0, Math.min(20, z.config?.pricePrecision ?? 2)));
}

function setName(s: OverlaySettings, id: string): string {
  return s.zevirovSets.find((x) => x.id === id)?.name ?? id;
}

function scope(mode: string, setIds: readonly string[]): MatchRule {
  return { mode, setIds };
}

/** Lists a set, or every set when the list is empty. */
const listsOrAll = (list: readonly string[], id: string) => list.length === 0 || list.includes(id);

/**
 * One drawn object per source object (a reference, a column), kept while what it is drawn from
 * is the same: the closed days' lines stay the same objects from one bar to the next.
 */
class DrawnMemo<K extends object, V> {
  readonly #kept = new WeakMap<K, { deps: readonly unknown[]; value: V }>();
  get(key: K, deps: readonly unknown[], make: () => V): V {
    const hit = this.#kept.get(key);
    if (hit && sameDeps(hit.deps, deps)) return hit.value;
    const value = make();
    this.#kept.set(key, { deps, value });
    return value;
  }
}

function sameDeps(a: readonly unknown[], b: readonly unknown[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/** Where to find the column of a date and set; lines exist only where one is. */
class ColumnIndex {
  private readonly byDate = new Map<string, Map<string, ViewColumn>>();
  private readonly labels = new Map<ViewColumn, string>();
  readonly newestEnd: number;
  constructor(groups: readonly ViewDayGroup[]) {
    let newest = -Infinity;
    for (const g of groups) {
      let bySet = this.byDate.get(g.date);
      for (const c of g.cols) {
        if (c.span) continue;
        if (!bySet) this.byDate.set(g.date, (bySet = new Map()));
        bySet.set(c.setId, c);
        newest = Math.max(newest, endOf(c));
      }
    }
    this.newestEnd = newest;
  }
  get(date: string, setId: string): ViewColumn | undefined {
    return this.byDate.get(date)?.get(setId);
  }
  /** The set's label unless the column is the newest. */
  label(s: OverlaySettings, c: ViewColumn): string {
    let label = this.labels.get(c);
    if (label === undefined) {
      label = endOf(c) < this.newestEnd ? setName(s, c.setId) : '';
      this.labels.set(c, label);
    }
    return label;
  }
}

/** As `endOf`, for the copies of columns the naked VPOCs read. */
function plainEndOf(c: { endTime?: number; zevirov: Zevirov }): number {
  if (typeof c.endTime === 'number') return c.endTime;
  const p = c.zevirov.periods;
  return p.length > 0 ? p[p.length - 1].endTime : -Infinity;
}

function endOf(c: ViewColumn): number {
  if (typeof c.endTime === 'number') return c.endTime;
  const p = c.zevirov.periods;
  return p.length > 0 ? p[p.length - 1].endTime : -Infinity;
}

function letterOf(c: ViewColumn): number {
  const cfg = c.zevirov.config;
  return (cfg?.tickSize ?? 0.25) * (cfg?.ticksPerLevel ?? 1);
}

/** A column's own reference set; built once per profile. */
const ownSets = new WeakMap<Zevirov, RefSet>();
function ownSet(c: ViewColumn): RefSet {
  const z = c.zevirov;
  let set = ownSets.get(z);
  if (!set || set.setId !== c.setId) {
    set = {
      setId: c.setId,
      generates: true,
      letter: letterOf(c),
      open: z.open,
      high: z.rangeHigh,
      low: z.rangeLow,
      close: z.close,
      periods: z.periods.map((x) => ({ high: x.high, low: x.low, letter: x.letter })),
      endTime: endOf(c),
      singleBases: findSinglePrintSets(z.levels, z.poc).map((b) => b.anchor),
    };
    ownSets.set(z, set);
  }
  return set;
}

/** A set with its prior set's open, range and close; the same object while both are. */
const withPriors = new WeakMap<RefSet, { prior: RefSet; set: RefSet }>();
function afterPrior(own: RefSet, p: RefSet): RefSet {
  const memo = withPriors.get(own);
  if (memo && memo.prior === p) return memo.set;
  const set: RefSet = {
    ...own,
    priorOpen: p.open,
    priorHigh: p.high,
    priorLow: p.low,
    priorClose: p.close,
    gapLevel: own.open > p.high ? p.high : own.open < p.low ? p.low : undefined,
  };
  withPriors.set(own, { prior: p, set });
  return set;
}

/** A set with the sets of its day that traded before it began; the same object while they are. */
const withEarlier = new WeakMap<RefSet, { key: string; set: RefSet }>();
function afterEarlier(own: RefSet, earlier: readonly EarlierSet[]): RefSet {
  if (earlier.length === 0) return own;
  const key = earlier.map((e) => `${e.setId}|${e.high}|${e.low}`).join(';');
  const memo = withEarlier.get(own);
  if (memo && memo.key === key) return memo.set;
  const set: RefSet = { ...own, earlierSets: earlier };
  withEarlier.set(own, { key, set });
  return set;
}

/** The day list the weak, poor and session references walk, one set per column. */
export function referenceDays(groups: readonly ViewDayGroup[]): RefDay[] {
  const prior = new Map<string, RefSet>();
  const days: RefDay[] = [];
  for (const g of groups) {
    const cols = g.cols.filter((c) => !c.span && c.zevirov.levels.length > 0);
    const earlier = earlierSetsOf(
      cols.map((c) => ({
        setId: c.setId,
        startTime: c.zevirov.periods[0]?.startTime ?? 0,
        endTime: endOf(c),
        periods: c.zevirov.periods,
      })),
    );
    const sets: RefSet[] = [];
    for (const c of cols) {
      const own = ownSet(c);
      const p = prior.get(c.setId);
      const set = afterEarlier(own, earlier.get(c.setId) ?? []);
      sets.push(p ? afterPrior(set, p) : set);
      prior.set(c.setId, own);
    }
    days.push({ date: g.date, sets });
  }
  return days;
}

function sideColor(s: OverlaySettings, theme: OverlayTheme, textKey: string, type: 'high' | 'low'): string {
  const own = s.refTextColors[textKey];
  return isColor(own) ? own : type === 'high' ? theme.up : theme.down;
}

function plainLine(
  r: PlainRef,
  c: ViewColumn,
  kind: 'poor' | 'sessionhilo',
  label: string,
  lineColor: string,
  textColor: string,
  cardLines?: string[],
): OverlayLine {
  return {
    originZevirov: c.zevirov,
    price: r.anchor,
    color: WEAK_COLOR,
    lineColor,
    textColor,
    label,
    cardLines,
    meta: { kind, side: r.type, letter: r.letter, originDate: r.date, setId: r.setId },
  };
}

function weakLetters(periods: readonly string[]): string {
  const letters = periods.length > 6 ? `×${periods.length}` : joinLetters(periods);
  return letters;
}

export interface OverlayInput {
  groups: readonly ViewDayGroup[];
  settings: OverlaySettings;
  theme: OverlayTheme;
}

export interface Overlays {
  /** Naked VPOC, weak, poor, session high/low, single-print base and LVN lines, in that order. */
  lines: OverlayLine[];
  /** The weak clusters drawn (their anchors and sizes feed the magnets). */
  weak: WeakCluster[];
  gapZones: GapZone[];
  gapFillLines: OverlayLine[];
  records: ReferenceRecord[];
}

/** The closed days' naked VPOCs among themselves, with the settings and days they were read under. */
let virginClosed: {
  s: OverlaySettings;
  groups: readonly ViewDayGroup[];
  found: ReturnType<typeof nakedVpocs>;
} | null = null;

/**
 * Naked VPOCs of every day: the closed days' own (kept while those days and the settings are
 * the same) less what the newest day traded, then the newest day's.
 */
function nakedVpocsOf(inp: OverlayInput): ReturnType<typeof nakedVpocs> {
  const s = inp.settings;
  const n = inp.groups.length;
  if (n === 0) return [];
  const rule = scope(s.virginScope, s.virginRepairSets);
  const dayOf = (g: ViewDayGroup) => ({
    cols: g.cols
      .filter((c) => !c.span)
      .map((c) => ({
        zevirov: c.zevirov,
        setId: c.setId,
        endTime: c.endTime,
        style: { showVolume: c.style?.showVolume !== false && listsOrAll(s.virginGenSets, c.setId) },
      })),
  });
  const closedGroups = inp.groups.slice(0, n - 1);
  let closed = virginClosed;
  if (!closed || closed.s !== s || !sameDeps(closed.groups, closedGroups)) {
    closed = { s, groups: closedGroups, found: nakedVpocs(closedGroups.map(dayOf), rule) };
    virginClosed = closed;
  }
  const newest = dayOf(inp.groups[n - 1]).cols;
  const days: readonly (readonly { setId: string; endTime?: number; zevirov: Zevirov }[])[] = [
    ...closedGroups.map((g) => g.cols.filter((c) => !c.span)),
    newest,
  ];
  const allowed = new Set(rule.setIds ?? []);
  /** Did `other` trade `price` after `end`, and may it judge a VPOC of `madeBy`? */
  const traded = (
    price: number,
    end: number,
    madeBy: string,
    other: { setId: string; endTime?: number; zevirov: Zevirov },
  ) => {
    if (plainEndOf(other) <= end) return false;
    if (rule.mode === 'same' && other.setId !== madeBy) return false;
    if (rule.mode === 'specific' && !allowed.has(other.setId)) return false;
    return other.zevirov.rangeLow <= price && price <= other.zevirov.rangeHigh;
  };
  const found = closed.found.filter((v) => {
    const c = days[v.dayIndex][v.setIndex];
    const end = endOf(c);
    return !newest.some((o) => traded(v.price, end, c.setId, o));
  });
  newest.forEach((c, setIndex) => {
    if (c.style.showVolume === false) return;
    const price = c.zevirov.vpoc;
    if (typeof price !== 'number' || !Number.isFinite(price)) return;
    const end = plainEndOf(c);
    for (let d = 0; d < n; d++)
      for (let k = 0; k < days[d].length; k++) {
        if (d === n - 1 && k === setIndex) continue;
        if (traded(price, end, c.setId, days[d][k])) return;
      }
    found.push({ dayIndex: n - 1, setIndex, price });
  });
  return found;
}

function nakedVpocLines(inp: OverlayInput): OverlayLine[] {
  const s = inp.settings;
  if (!s.autoRefsOn) return [];
  const out: OverlayLine[] = [];
  for (const n of nakedVpocsOf(inp)) {
    const g = inp.groups[n.dayIndex];
    const c = g.cols.filter((x) => !x.span)[n.setIndex];
    if (!c) continue;
    out.push(
      virginLines.get(c, [s, n.price, g.date], () => {
        const own = c.color ?? WEAK_COLOR;
        const lineColor = isColor(s.refLineColors.virgin) ? s.refLineColors.virgin : own;
        const textColor = isColor(s.refTextColors.virgin) ? s.refTextColors.virgin : own;
        return {
          originZevirov: c.zevirov,
          price: n.price,
          color: own,
          lineColor,
          textColor,
          lineWidth: s.virginLineWidth,
          dash: s.virginLineStyle === 'solid' ? undefined : s.virginLineStyle,
          label: trimJoin(g.date, setName(s, c.setId), 'Naked VPOC', priceText(c.zevirov, n.price)),
          meta: { kind: 'virgin', side: 'vpoc', letter: letterOf(c), originDate: g.date, setId: c.setId },
        };
      }),
    );
  }
  return out;
}

const virginLines = new DrawnMemo<ViewColumn, OverlayLine>();
const weakLines = new DrawnMemo<WeakCluster, OverlayLine>();
const poorLines = new DrawnMemo<PlainRef, OverlayLine>();
const sessionLines = new DrawnMemo<PlainRef, OverlayLine>();
const singleLines = new DrawnMemo<object, OverlayLine>();
const lvnLines = new DrawnMemo<object, OverlayLine>();
const gapDrawn = new DrawnMemo<
  ViewColumn,
  { zone: GapZone; fill: OverlayLine | null; labelled: LabelledGap }
>();
const lineRecords = new DrawnMemo<OverlayLine, ReferenceRecord>();
const gapRecords = new DrawnMemo<LabelledGap, ReferenceRecord>();

function weakLine(
  w: WeakCluster,
  c: ViewColumn,
  s: OverlaySettings,
  theme: OverlayTheme,
  cols: ColumnIndex,
): OverlayLine {
  const own = w.ownPrice ?? w.anchor;
  const word = w.type === 'high' ? 'High' : 'Low';
  const plural = w.periods.length > 1 ? 's' : '';
  const letters = weakLetters(w.periods);
  return {
    originZevirov: c.zevirov,
    price: w.anchor,
    linePrice: own,
    color: WEAK_COLOR,
    lineColor: s.refLineColors[w.type === 'high' ? 'weakHigh' : 'weakLow'] ?? WEAK_COLOR,
    textColor: sideColor(s, theme, 'weak', w.type),
    label: trimJoin(w.date, cols.label(s, c), `Weak ${letters} ${word}${plural}`, priceText(c.zevirov, own)),
    cardLines: weakCardLines(w),
    meta: { kind: 'weak', side: w.type, letter: letterOf(c), originDate: w.date, setId: w.setId },
  };
}

/** The chart's walk of its references, kept from one bar to the next. */
const referenceWalker = new ReferenceWalker();

function referenceRules(s: OverlaySettings): ReferenceRules {
  return {
    weak: scope(s.weakScope, s.weakRepairSets),
    poor: scope(s.poorScope, s.poorRepairSets),
    session: scope(s.sessionHiLoScope, s.sessionHiLoRepairSets),
    weakOf: (x) => ({
      generates: s.weakGenSets.includes(x.setId),
      sources: Array.isArray(s.weakSourceSets[x.setId]) ? (s.weakSourceSets[x.setId] as string[]) : undefined,
    }),
    poorOf: (x) => ({ generates: s.poorGenSets.includes(x.setId) }),
    sessionOf: (x) => ({
      generates: s.sessionHiLoGenSets.includes(x.setId),
      markPoor: !(s.poorRefsOn && s.poorGenSets.includes(x.setId)),
    }),
    wantWeak: s.weakRefsOn,
    wantPoor: s.poorRefsOn,
    wantSession: s.sessionHiLoOn,
  };
}

function referenceRulesKey(s: OverlaySettings): ReferenceRulesKeys {
  return {
    weak: JSON.stringify([s.weakGenSets, s.weakScope, s.weakRepairSets, s.weakSourceSets]),
    poor: JSON.stringify([s.poorGenSets, s.poorScope, s.poorRepairSets]),
    // A session extreme is marked poor unless the poor references show it.
    session: JSON.stringify([
      s.sessionHiLoGenSets,
      s.sessionHiLoScope,
      s.sessionHiLoRepairSets,
      s.poorRefsOn,
      s.poorGenSets,
    ]),
  };
}

function extremeLines(inp: OverlayInput, cols: ColumnIndex): { lines: OverlayLine[]; weak: WeakCluster[] } {
  const s = inp.settings;
  if (!s.weakRefsOn && !s.poorRefsOn && !s.sessionHiLoOn) return { lines: [], weak: [] };
  const days = referenceDays(inp.groups);
  const walks = referenceWalker.walk(days, referenceRules(s), referenceRulesKey(s));
  const poor = walks.poor;
  let weak: WeakCluster[] = [];
  if (s.weakRefsOn) {
    weak = clusterWeak(walks.weak);
    weak = dropWeakAtPoor(weak, walks.weakPoor);
    weak = dropWeakOwnAtPoor(weak, poor);
  }
  const lines: OverlayLine[] = [];
  const theme = inp.theme;
  for (const w of weak) {
    const c = cols.get(w.date, w.setId);
    if (c)
      lines.push(weakLines.get(w, [c, s, theme, cols.label(s, c)], () => weakLine(w, c, s, theme, cols)));
  }
  for (const r of poor) {
    const c = cols.get(r.date, r.setId);
    if (!c) continue;
    const set = cols.label(s, c);
    lines.push(
      poorLines.get(r, [c, s, theme, set], () =>
        plainLine(
          r,
          c,
          'poor',
          trimJoin(r.date, set, r.type === 'high' ? 'Poor High' : 'Poor Low', priceText(c.zevirov, r.anchor)),
          s.refLineColors[r.type === 'high' ? 'poorHigh' : 'poorLow'] ?? WEAK_COLOR,
          sideColor(s, theme, 'poor', r.type),
          poorCardLines(r.type),
        ),
      ),
    );
  }
  if (s.sessionHiLoOn) {
    const extremes = dropExtremesAtWeak(walks.session, weak);
    for (const r of extremes) {
      const c = cols.get(r.date, r.setId);
      if (!c) continue;
      lines.push(
        sessionLines.get(r, [c, s], () =>
          plainLine(
            r,
            c,
            'sessionhilo',
            trimJoin(
              r.date,
              setName(s, r.setId),
              r.type === 'high' ? 'High' : 'Low',
              priceText(c.zevirov, r.anchor),
            ),
            s.refLineColors.sessionhilo ?? WEAK_COLOR,
            s.refTextColors.sessionhilo ?? GAP_COLOR,
          ),
        ),
      );
    }
  }
  return { lines, weak };
}

/** The profiles of every day but the newest, by identity. */
function closedProfiles(groups: readonly ViewDayGroup[]): Zevirov[] {
  const out: Zevirov[] = [];
  for (let i = 0; i < groups.length - 1; i++)
    for (const c of groups[i].cols) if (!c.span && c.zevirov.levels.length > 0) out.push(c.zevirov);
  return out;
}

let spRule: MatchRule = { mode: 'same' };
let lvnRule: MatchRule = { mode: 'same' };
const singleCarry = new CarryMemo<DaySets['sets'][number], SinglePrintBase>(
  (days: readonly DaySets[]) => carrySinglePrintBases(days, spRule),
  (b: SinglePrintBase) => ({ setId: b.setId, generates: true, bases: [b], high: NaN, low: NaN }),
  (b) => `${b.setId}|${b.dir}|${b.anchor.toFixed(4)}`,
);
const lvnCarry = new CarryMemo<LvnDay['sets'][number], CarriedLvn>(
  (days: readonly LvnDay[]) => carryLvns(days, lvnRule),
  (n: CarriedLvn) => ({ setId: n.setId, generates: true, nodes: [n], high: NaN, low: NaN }),
  (n) => `${n.setId}|${n.kind}|${n.anchor.toFixed(4)}`,
);

const spBases = new WeakMap<Zevirov, ReturnType<typeof findSinglePrintSets>>();
const lvnNodes = new WeakMap<Zevirov, { key: string; nodes: ReturnType<typeof findLvns> }>();

/** Single-print bases and LVNs no later profile of the scope has traded through. */
function nodeLines(inp: OverlayInput, cols: ColumnIndex): OverlayLine[] {
  const s = inp.settings;
  const out: OverlayLine[] = [];
  const dayCols = (g: ViewDayGroup) => g.cols.filter((c) => !c.span && c.zevirov.levels.length > 0);
  if (s.singlePrintsOn) {
    spRule = scope(s.spScope, s.spRepairSets);
    const dayAt = (i: number) => ({
      date: inp.groups[i].date,
      sets: dayCols(inp.groups[i]).map((c) => {
        let bases = spBases.get(c.zevirov);
        if (!bases) {
          bases = findSinglePrintSets(c.zevirov.levels, c.zevirov.poc);
          spBases.set(c.zevirov, bases);
        }
        return {
          setId: c.setId,
          generates: s.spGenSets.includes(c.setId),
          bases,
          high: c.zevirov.rangeHigh,
          low: c.zevirov.rangeLow,
        };
      }),
    });
    const key = [JSON.stringify([s.spGenSets, s.spScope, s.spRepairSets]), ...closedProfiles(inp.groups)];
    for (const b of singleCarry.run(inp.groups.length, dayAt, key)) {
      const c = cols.get(b.date, b.setId);
      if (!c) continue;
      const set = cols.label(s, c);
      out.push(
        singleLines.get(b, [c, s, set], (): OverlayLine => {
          const dir = b.dir === 'up' ? 'Up' : 'Down';
          return {
            originZevirov: c.zevirov,
            price: b.anchor,
            color: s.refLineColors.singleprint ?? WEAK_COLOR,
            lineColor: s.refLineColors.singleprint ?? WEAK_COLOR,
            textColor: s.refTextColors.singleprint ?? WEAK_COLOR,
            label: trimJoin(
              b.date,
              set,
              `Base of ${b.letter} Single Prints ${dir}`,
              priceText(c.zevirov, b.anchor),
            ),
            meta: {
              kind: 'singleprint',
              side: b.dir === 'up' ? 'spUp' : 'spDown',
              letter: letterOf(c),
              originDate: b.date,
              setId: b.setId,
            },
          };
        }),
      );
    }
  }
  if (s.lvnOn) {
    lvnRule = scope(s.lvnScope, s.lvnRepairSets);
    const knobs = { interiorMax: s.lvnInteriorMax, edgeMax: s.lvnEdgeMax };
    const knobKey = `${s.lvnInteriorMax}|${s.lvnEdgeMax}`;
    const dayAt = (i: number) => ({
      date: inp.groups[i].date,
      sets: dayCols(inp.groups[i]).map((c) => {
        let memo = lvnNodes.get(c.zevirov);
        if (!memo || memo.key !== knobKey) {
          memo = { key: knobKey, nodes: findLvns(c.zevirov.levels, knobs) };
          lvnNodes.set(c.zevirov, memo);
        }
        return {
          setId: c.setId,
          generates: s.lvnGenSets.includes(c.setId),
          nodes: memo.nodes,
          high: c.zevirov.rangeHigh,
          low: c.zevirov.rangeLow,
        };
      }),
    });
    const key = [
      JSON.stringify([s.lvnGenSets, s.lvnScope, s.lvnRepairSets, knobKey]),
      ...closedProfiles(inp.groups),
    ];
    for (const n of lvnCarry.run(inp.groups.length, dayAt, key)) {
      const c = cols.get(n.date, n.setId);
      if (!c) continue;
      out.push(
        lvnLines.get(n, [c, s], (): OverlayLine => ({
          originZevirov: c.zevirov,
          price: n.anchor,
          color: s.refLineColors.lvn ?? WEAK_COLOR,
          lineColor: s.refLineColors.lvn ?? WEAK_COLOR,
          textColor: s.refTextColors.lvn ?? WEAK_COLOR,
          label: trimJoin(
            n.date,
            setName(s, n.setId),
            n.kind === 'interior' ? 'Interior LVN' : 'Edge LVN',
            priceText(c.zevirov, n.anchor),
          ),
          meta: { kind: 'lvn', side: 'lvn', letter: letterOf(c), originDate: n.date, setId: n.setId },
        })),
      );
    }
  }
  return out;
}

type LabelledGap = { g: ReturnType<typeof openingGaps>[number]; label: string };

function gapOverlays(
  inp: OverlayInput,
  cols: ColumnIndex,
): { zones: GapZone[]; fills: OverlayLine[]; labelled: LabelledGap[] } {
  const s = inp.settings;
  if (!s.gapsOn) return { zones: [], fills: [], labelled: [] };
  const days = inp.groups.map((g) => ({
    cols: g.cols
      .filter((c) => !c.span && c.zevirov.levels.length > 0)
      .map((c) => ({
        setId: c.setId,
        date: g.date,
        endTime: endOf(c),
        open: c.zevirov.open,
        high: c.zevirov.rangeHigh,
        low: c.zevirov.rangeLow,
        close: c.zevirov.close,
        generates: listsOrAll(s.gapGenSets, c.setId),
      })),
  }));
  const trueGap = s.gapMode === 'true';
  const zones: GapZone[] = [];
  const fills: OverlayLine[] = [];
  const labelled: LabelledGap[] = [];
  for (const g of openingGaps(days, s.gapMode)) {
    const c = cols.get(g.date, g.setId);
    if (!c) continue;
    const set = cols.label(s, c);
    const deps = [s, inp.theme, set, g.date, g.setId, g.dir, g.fillLevel, g.top, g.bottom, g.originEndTime];
    const drawn = gapDrawn.get(c, deps, () => {
      const price = priceText(c.zevirov, g.fillLevel);
      const label = trimJoin(
        g.date,
        set,
        trueGap ? 'True Gap' : 'Gap',
        g.dir === 'up' ? 'Up' : 'Down',
        price,
      );
      const zone: GapZone = {
        originZevirov: c.zevirov,
        dir: g.dir,
        top: g.top,
        bottom: g.bottom,
        label: s.gapIncludeRay ? undefined : label,
      };
      const own = s.refTextColors.gap;
      const fill: OverlayLine | null = s.gapIncludeRay
        ? {
            originZevirov: c.zevirov,
            price: g.fillLevel,
            color: GAP_COLOR,
            lineColor: s.refLineColors.gap ?? GAP_COLOR,
            textColor: isColor(own) ? own : g.dir === 'up' ? inp.theme.down : inp.theme.up,
            label: trimJoin(g.date, set, trueGap ? 'True Gap Fill' : 'Gap Fill', price),
          }
        : null;
      return { zone, fill, labelled: { g, label } };
    });
    labelled.push(drawn.labelled);
    zones.push(drawn.zone);
    if (drawn.fill) fills.push(drawn.fill);
  }
  return { zones, fills, labelled };
}

/** UTC midnight of an M/D/YY date: the origin stamp of the records a day makes. */
export function originTs(date: string): number {
  const m = /^(\d{1,2})\/(\d{1,2})\/(\d{2})$/.exec(date);
  return m ? Date.UTC(2000 + Number(m[3]), Number(m[1]) - 1, Number(m[2])) : NaN;
}

/** Every line with a meta and every unfilled gap, keyed by kind, set, side and price. */
export function referenceRecords(
  lines: readonly OverlayLine[],
  gaps: readonly LabelledGap[],
  theme: OverlayTheme,
): ReferenceRecord[] {
  const out: ReferenceRecord[] = [];
  for (const l of lines) {
    const m = l.meta;
    if (!m || !Number.isFinite(l.price)) continue;
    out.push(
      lineRecords.get(l, [m], () => ({
        key: `${m.kind}|${m.setId}|${m.side}|${l.price.toFixed(4)}`,
        kind: m.kind,
        side: m.side,
        anchor: l.price,
        letter: m.letter,
        originTs: originTs(m.originDate),
        label: l.label ?? '',
        textColor: l.textColor ?? l.color,
        lineColor: l.lineColor ?? l.color,
      })),
    );
  }
  for (const lg of gaps) {
    const { g, label } = lg;
    if (!Number.isFinite(g.fillLevel)) continue;
    out.push(
      gapRecords.get(lg, [theme.up, theme.down], () => {
        const side = g.dir === 'up' ? 'gapUp' : 'gapDown';
        const color = g.dir === 'up' ? theme.up : theme.down;
        return {
          key: `gap|${g.setId}|${side}|${g.fillLevel.toFixed(4)}`,
          kind: 'gap',
          side,
          anchor: g.fillLevel,
          letter: 0,
          originTs: originTs(g.date),
          label,
          textColor: color,
          lineColor: color,
        };
      }),
    );
  }
  return out;
}

/** The flat level list: first record of a key wins. */
export function levelList(
  records: readonly ReferenceRecord[],
): { key: string; kind: string; price: number; label: string }[] {
  const seen = new Set<string>();
  const out: { key: string; kind: string; price: number; label: string }[] = [];
  for (const r of records) {
    if (!Number.isFinite(r.anchor) || seen.has(r.key)) continue;
    seen.add(r.key);
    out.push({ key: r.key, kind: r.kind, price: r.anchor, label: r.label });
  }
  return out;
}

export function overlays(inp: OverlayInput): Overlays {
  const cols = new ColumnIndex(inp.groups);
  const virgin = nakedVpocLines(inp);
  const ext = extremeLines(inp, cols);
  const gap = gapOverlays(inp, cols);
  const lines = [...virgin, ...ext.lines, ...nodeLines(inp, cols)];
  return {
    lines,
    weak: ext.weak,
    gapZones: gap.zones,
    gapFillLines: gap.fills,
    records: referenceRecords(lines, gap.labelled, inp.theme),
  };
}

// ---- VWAP ----

interface VwapAcc {
  pv: number;
  v: number;
  p2v: number;
}

function addBar(acc: VwapAcc, bar: Bar, z: Zevirov): void {
  const tick = z.config?.tickSize ?? 0.25;
  const sums = vwapSumsOfBar(bar, tick, z.config?.vap?.at(bar.time));
  if (!sums) return;
  acc.pv += sums.pv;
  acc.v += sums.v;
  acc.p2v += sums.pv2;
}

/** The standard deviation of price about the VWAP: √max(0, Σp²v/Σv − (Σpv/Σv)²). */
export function vwapDeviation(acc: VwapAcc): number {
  if (!(acc.v > 0)) return NaN;
  const mean = acc.pv / acc.v;
  return Math.sqrt(Math.max(0, acc.p2v / acc.v - mean * mean));
}

/** One profile's staircase: the painter's series with each step's period letter. */
export interface VwapSteps extends VwapSeries {
  steps: readonly { letter: string; endTime: number; vwap: number }[];
}

const seriesMemo = new WeakMap<Zevirov, { bars: readonly Bar[]; n: number; series: VwapSteps }>();

/** Per period the cumulative VWAP at its end, recorded on the first bar at or after that end. */
export function vwapSeriesOf(z: Zevirov, bars: readonly Bar[]): VwapSteps {
  const memo = seriesMemo.get(z);
  if (memo && memo.bars === bars && memo.n === bars.length) return memo.series;
  const periods = z.periods;
  const acc: VwapAcc = { pv: 0, v: 0, p2v: 0 };
  const steps: { letter: string; endTime: number; vwap: number }[] = [];
  if (periods.length > 0) {
    const from = periods[0].startTime;
    const to = periods[periods.length - 1].endTime;
    let p = 0;
    for (const bar of bars) {
      if (bar.time < from || bar.time >= to) continue;
      while (p < periods.length && bar.time >= periods[p].endTime) {
        if (acc.v > 0)
          steps.push({ letter: periods[p].letter, endTime: periods[p].endTime, vwap: acc.pv / acc.v });
        p++;
      }
      addBar(acc, bar, z);
    }
  }
  const series: VwapSteps = {
    steps,
    current: acc.v > 0 ? acc.pv / acc.v : undefined,
    sd: vwapDeviation(acc),
    live: false,
  };
  seriesMemo.set(z, { bars, n: bars.length, series });
  return series;
}

export interface VwapViewInput {
  groups: readonly ViewDayGroup[];
  settings: OverlaySettings;
  theme: OverlayTheme;
  /** A live feed is on. */
  live: boolean;
  now: number;
}

/** The staircase view of the multi-day chart, or none with the VWAP off. */
export function vwapSteps(inp: VwapViewInput): VwapView | null {
  const s = inp.settings;
  if (!s.showVwap) return null;
  const byZevirov = new Map<Zevirov, VwapSteps>();
  const last = inp.groups.length - 1;
  inp.groups.forEach((g, gi) => {
    for (const c of g.cols) {
      if (c.span || !c.bars || c.zevirov.periods.length === 0) continue;
      if (s.vwapSets.length > 0 && !s.vwapSets.includes(c.setId)) continue;
      const series = vwapSeriesOf(c.zevirov, c.bars);
      const lastEnd = c.zevirov.periods[c.zevirov.periods.length - 1].endTime;
      const live = gi === last && inp.live && inp.now - lastEnd <= LIVE_PERIOD_MS;
      byZevirov.set(c.zevirov, live ? { ...series, live } : series);
    }
  });
  const count = Math.max(0, Math.min(3, Math.round(s.vwapBandCount) || 0));
  const bands = [1, 2, 3].slice(0, count).map((mult, i) => ({
    mult,
    color: isColor(s.vwapBandColors[i]) ? s.vwapBandColors[i] : inp.theme.vwap,
  }));
  return {
    byZevirov,
    color: inp.theme.vwap,
    width: s.vwapWidth,
    bands,
    bandWidth: s.vwapBandWidth,
  };
}

const anchoredMemo = new WeakMap<readonly Bar[], { key: string; vwap: number | null }>();

/**
 * The VWAP of a session's window bars from the start of period `anchorPeriod` (1-based, clamped
 * to the periods) onward, over the cleaned bars; null without volume there.
 */
export function anchoredVwap(z: Zevirov, bars: readonly Bar[], anchorPeriod: number): number | null {
  const periods = z.periods;
  if (periods.length === 0) return null;
  const k = Math.max(1, Math.min(periods.length, Math.round(anchorPeriod) || 1));
  const from = periods[k - 1].startTime;
  // The session's bars outside the profile's window (after an early-ending window) stay out.
  const to = periods[periods.length - 1].endTime;
  const key = `${from}|${to}|${bars.length}`;
  const memo = anchoredMemo.get(bars);
  if (memo && memo.key === key) return memo.vwap;
  const acc: VwapAcc = { pv: 0, v: 0, p2v: 0 };
  for (const bar of filterOutlierBars(bars, z.config?.tickSize ?? 0.25).kept)
    if (bar.time >= from && bar.time < to) addBar(acc, bar, z);
  const vwap = acc.v > 0 ? acc.pv / acc.v : null;
  anchoredMemo.set(bars, { key, vwap });
  return vwap;
}

/** The anchor period shown: `anchorPeriod` clamped to the profile's periods. */
export function anchorPeriodOf(z: Zevirov | null | undefined, anchorPeriod: number): number {
  const n = z?.periods.length ?? 0;
  return Math.max(1, Math.min(Math.max(1, n), Math.round(anchorPeriod) || 1));
}

/** The automatic VWAP line ("VWAP", or "aVWAP·P<period>" anchored at a period). */
export function vwapLine(
  showVwap: boolean,
  price: number | null | undefined,
  label = 'VWAP',
): AutoLine | null {
  if (!showVwap || typeof price !== 'number' || !Number.isFinite(price)) return null;
  return {
    id: 'auto:vwap',
    price,
    label,
    color: VWAP_LINE_COLOR,
    style: 'solid',
    source: 'auto',
    kind: 'vwap',
  };
}
