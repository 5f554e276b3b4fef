// What the profile chart and the reads work on, derived from one chart instance's sessions and
// settings: the profile set that drives the main profiles, the main, prior-day, full-day and
// overnight profiles, the day groups and composites the chart paints, the selected session, the
// replay window and its clock, and the roll-splice notice. Everything is recomputed from its
// inputs; the profile builder's caches and the memos here keep unchanged parts identical, so a
// new bar in the newest session rebuilds only that session's columns.
import { FUTURES_CATALOG, pricePrecisionOf } from '../data/catalog';
import { catalogRootOf, datedCodeOf } from '../data/symbols';
import { rollSchedule } from '../data/rolls';
import type { ChartDataSet } from '../data/sources';
import { filterByLoadRange } from '../state/loadRange';
import { cachedZevirov, periodLabel } from '../zevirov/builder';
import {
  cachedComposite,
  COMPOSITE_LIMIT_TEXT,
  compositeRange,
  compositeRangeLabel,
  groupBySpan,
  isSpanSet,
  MAX_COMPOSITES,
  primaryDaySet,
  sanitizeCompositeExtras,
  showsExpanded,
  type CompositeDefinition,
  type CompositeSettings,
} from '../zevirov/composites';
import { WeakMemo } from '../zevirov/memo';
import { overnightBars, periodBoundaries } from '../zevirov/overnight';
import { windowProfileOf, windowZevirov, type WindowConfig } from '../zevirov/windowProfile';
import {
  inSessionWindow,
  isClosedDayStub,
  minuteOfDay,
  sessionBars,
  sessionWindowFilter,
} from '../zevirov/session';
import type { Bar, Composite, TradingDay, VapSource, Zevirov, ZevirovConfig } from '../zevirov/types';
import { modeColor } from '../zevirov-chart/colors';
import type { DayGroup, DayGroupColumn } from '../zevirov-chart/layout';
import { styleForMode, type SetStyle } from '../zevirov-chart/display';
import type { HoverClock } from '../zevirov-chart/hoverCards';
import type { RollMark } from '../zevirov-chart/painter';
import { ageBucketOf, shortDateText, type ZevirovSet } from './constants';
import { storeSymbolOf, symbolKeyOf } from './dataSets';
import type { CompositeExtra, WorkstationSettings } from './settings';

export const SESSION_ZONE = 'America/New_York';
const DAY_MINUTES = 1440;
const MINUTE_MS = 60_000;
const FULL_DAY = { start: 1080, end: 1020 };

export interface ViewSession extends TradingDay {
  overnight?: Bar[];
}

export interface ViewSymbol {
  name: string;
  source: ChartDataSet['source'];
  instrument: string;
  sessions: readonly ViewSession[];
}

/** A replay or debrief: the session it runs on (by key) and the instant it has reached. */
export interface ReplayCut {
  sessionKey: string;
  /** Null before the first step. */
  at: number | null;
}

/** The settings fields the view profiles are worked out from. */
const VIEW_FIELDS = [
  'periodMinutes',
  'ticksPerLevel',
  'sessionStart',
  'sessionEnd',
  'ibPeriods',
  'vaPercent',
  'metric',
  'zevirovSets',
  'priorDaySetId',
  'loadRange',
  'afterCloseOn',
  'view',
  'selIndex',
  'chartMode',
  'compositeStyle',
  'compositeAllDay',
  'compositeWinStart',
  'compositeWinEnd',
  'compositePeriod',
  'compositeTick',
  'compositeRangeMode',
  'compositeStartDate',
  'compositeEndDate',
  'compositeExtras',
] as const satisfies readonly (keyof WorkstationSettings)[];

export type ViewSettings = Pick<WorkstationSettings, (typeof VIEW_FIELDS)[number]> & {
  display: { tickMult?: unknown; showOvernight?: unknown };
};

/** Whether two settings records hold the same values in every field the view profiles read. */
function sameViewSettings(a: ViewSettings, b: ViewSettings): boolean {
  if (a === b) return true;
  for (const k of VIEW_FIELDS) if (a[k] !== b[k]) return false;
  return a.display.tickMult === b.display.tickMult && a.display.showOvernight === b.display.showOvernight;
}

/** Expanded-column overrides by "<setId>|<date>". */
export type ExpandedOverrides = Readonly<Record<string, boolean>>;

export interface ViewInputs {
  symbol: ViewSymbol;
  settings: ViewSettings;
  tickSize?: number;
  pricePrecision?: number;
  /** Present while a replay or debrief runs. */
  replay?: ReplayCut | null;
  /** Bars shown in the replay. */
  replayStep?: number;
  expanded?: ExpandedOverrides;
  /** The root of a continuous (spliced) history, else nothing. */
  continuousRoot?: string | null;
  /** The theme's POC colour, for composite columns. */
  pocColor?: string;
  /** The display zone the replay clock reads in. */
  clock?: HoverClock;
  now?: number;
  /** A tick chart's volume at price (buyer and seller split); none for bar data. */
  vap?: VapSource | null;
}

export interface ActiveWindow {
  setId: string | null;
  start: number;
  end: number;
  period: number;
  ticks: number;
}

export interface ViewColumn extends DayGroupColumn {
  setId: string;
  bars?: readonly Bar[];
  span?: string;
  endTime?: number;
}

export interface ViewDayGroup extends DayGroup {
  key: string;
  date: string;
  bars: readonly Bar[];
  cols: readonly ViewColumn[];
}

export interface CompositeGroup extends DayGroup {
  composite: true;
  /** 0 for the main composite, i for extra i − 1. */
  rangeIndex: number;
  lo: string;
  hi: string;
}

export interface ReplayWindow {
  bars: readonly Bar[];
  clock: { anchor: number; periodMs: number };
  boundaries: number[];
}

export interface ViewProfiles {
  chartSessions: readonly ViewSession[];
  loadedSessions: readonly ViewSession[];
  activeWindow: ActiveWindow;
  inWindow: (instant: number) => boolean;
  profiles: Zevirov[];
  compositeAll: Composite | null;
  priorDayZevirovs: Zevirov[];
  fullDayZevirovs: Zevirov[];
  overnightZevirovs: (Zevirov | null)[];
  dayGroups: ViewDayGroup[];
  compositeGroups: CompositeGroup[];
  selectedIndex: number;
  selectedZevirov: Zevirov | null;
  selectedOvernight: Zevirov | null;
  readZevirov: Zevirov | Composite | null;
  readBars: readonly Bar[];
  /** Each chart session's bars inside the active window (the same lists while they hold). */
  windowBars: readonly (readonly Bar[])[];
  replayWindow: ReplayWindow | null;
  replayClockLabel: (step: number) => string;
  spliceNotice: string | null;
  rollMarks: RollMark[];
  symbolKey: string;
  storeSymbol: string;
}

const EMPTY: readonly never[] = Object.freeze([]);

function tickMultOf(display: ViewSettings['display']): number {
  const n = Math.round(Number(display.tickMult));
  return Number.isFinite(n) && n >= 1 ? n : 1;
}

function metricOf(style: SetStyle | null | undefined, fallback: string): string {
  const m = style?.valueAreaMetric ?? style?.metric;
  return m === 'tpo' || m === 'volume' ? m : fallback;
}

/** Window length in minutes; a window that wraps midnight runs into the next day. */
function windowLength(start: number, end: number): number {
  return end - start + (end <= start ? DAY_MINUTES : 0);
}

const mod = (n: number, m: number) => ((n % m) + m) % m;

/** The day sets that may drive the main profiles. */
function daySets(sets: readonly ZevirovSet[]): ZevirovSet[] {
  return sets.filter((s) => s.enabled && !isSpanSet(s));
}

function newestBarTime(sessions: readonly TradingDay[], skipStubs: boolean): number | null {
  for (let i = sessions.length - 1; i >= 0; i--) {
    const s = sessions[i];
    if (s.bars.length === 0 || (skipStubs && isClosedDayStub(s))) continue;
    return s.bars[s.bars.length - 1].time;
  }
  return null;
}

/**
 * The profile set that drives the main profiles. "Live": the shortest window holding the
 * reference time; "closed" (or no window holds it): the set that closed last before it.
 */
export function activeWindow(
  sets: readonly ZevirovSet[],
  reference: number | null,
  mode: 'live' | 'closed',
  fallback: Pick<ViewSettings, 'sessionStart' | 'sessionEnd' | 'periodMinutes' | 'ticksPerLevel'>,
  tickMult: number,
): ActiveWindow {
  const candidates = daySets(sets);
  const mult = Math.max(1, Math.round(tickMult));
  if (candidates.length === 0) {
    return {
      setId: null,
      start: fallback.sessionStart,
      end: fallback.sessionEnd,
      period: fallback.periodMinutes,
      ticks: Math.max(1, fallback.ticksPerLevel) * mult,
    };
  }
  let pick: ZevirovSet | undefined;
  if (reference === null) pick = candidates[0];
  else {
    if (mode === 'live') {
      let best = Infinity;
      for (const s of candidates) {
        if (!inSessionWindow(reference, s.sessionStart, s.sessionEnd, SESSION_ZONE)) continue;
        const len = windowLength(s.sessionStart, s.sessionEnd);
        if (len < best) [best, pick] = [len, s];
      }
    }
    if (!pick) {
      const minute = minuteOfDay(reference, SESSION_ZONE);
      let best = Infinity;
      for (const s of candidates) {
        const since = mod(minute - s.sessionEnd, DAY_MINUTES);
        if (since < best) [best, pick] = [since, s];
      }
    }
  }
  const set = pick ?? candidates[0];
  return {
    setId: set.id,
    start: set.sessionStart,
    end: set.sessionEnd,
    period: set.periodMinutes,
    ticks: Math.max(1, set.ticksPerLevel) * mult,
  };
}

const emptied = new WeakMap<ViewSession, ViewSession>();
const cutMemo = new WeakMemo<ViewSession, number, ViewSession>();

/** The sessions as a replay at `cut` sees them: later ones without bars, the cut one up to the instant. */
export function chartSessionsAt(
  sessions: readonly ViewSession[],
  cut: ReplayCut | null | undefined,
): readonly ViewSession[] {
  if (!cut || cut.at === null) return sessions;
  const at = cut.at;
  return sessions.map((s) => {
    if (s.key < cut.sessionKey) return s;
    if (s.key > cut.sessionKey) {
      let e = emptied.get(s);
      if (!e) {
        e = { ...s, bars: [], overnight: s.overnight ? [] : undefined };
        emptied.set(s, e);
      }
      return e;
    }
    return cutMemo.get(s, at, () => {
      const keep = s.bars.findIndex((b) => b.time + MINUTE_MS > at);
      return keep < 0 ? s : { ...s, bars: s.bars.slice(0, keep) };
    });
  });
}

interface Build {
  sessions: readonly ViewSession[];
  base: Partial<ZevirovConfig>;
  skipStubs: boolean;
}

/** The full configuration of profiles in the window start..end; build it once per set, not per day. */
function windowConfig(b: Build, start: number, end: number, cfg: Partial<ZevirovConfig>): WindowConfig {
  return { ...b.base, ...cfg, sessionStartMinuteUtc: start, sessionEndMinuteUtc: end };
}

/** The profile of session `i`'s bars inside the configuration's window. */
function windowProfile(b: Build, i: number, cfg: WindowConfig, label: string | undefined): Zevirov {
  return windowZevirov(b.sessions, i, cfg, b.skipStubs, label);
}

function setConfig(set: ZevirovSet, v: ViewSettings, tickMult: number): Partial<ZevirovConfig> {
  return {
    periodMinutes: set.periodMinutes,
    ticksPerLevel: Math.max(1, set.ticksPerLevel) * tickMult,
    valueAreaMetric: metricOf(set.style, v.metric),
  };
}

// Column records and their adjusted styles are remembered so unchanged days keep their identity.
const styleMemo = new WeakMemo<object, string, SetStyle>();
const columnMemo = new WeakMemo<object, string, ViewColumn[]>();

function spanStyle(style: SetStyle): SetStyle {
  return styleMemo.get(style, 'span', () => ({
    ...style,
    showTpo: false,
    showExpanded: false,
    showCurrentVol: false,
    showCpData: false,
    showIb: false,
    showSingles: false,
    showBuyTail: false,
    showSellTail: false,
    showTpoc: false,
    volMode: 'total',
    volumes: style.volumes?.map((c) => ({ ...c, mode: 'total', split: 'session', footprint: false })),
  }));
}

function expandedStyle(style: SetStyle, expanded: boolean): SetStyle {
  if (!!style.showExpanded === expanded) return style;
  return styleMemo.get(style, expanded ? 'expanded' : 'collapsed', () => ({
    ...style,
    showExpanded: expanded,
  }));
}

function column(
  zevirov: Zevirov,
  set: ZevirovSet,
  color: string,
  style: SetStyle,
  extra: Partial<ViewColumn>,
): ViewColumn {
  const slot = columnMemo.get(zevirov, `${set.id}|${color}`, () => []);
  const hit = slot.find((c) => c.style === style && c.bars === extra.bars && c.endTime === extra.endTime);
  if (hit) return hit;
  const col: ViewColumn = { zevirov, color, style, setId: set.id, ...extra };
  if (slot.length >= 4) slot.shift();
  slot.push(col);
  return col;
}

const asColumnProfile = new WeakMap<Composite, Zevirov>();
const overnightMemo = new WeakMemo<ViewSession, string, Zevirov | null>();
const windowBarsMemo = new WeakMemo<readonly Bar[], string, readonly Bar[]>();

/** The bars of a day that lie inside the window start..end; the same list when all of them do. */
function barsInWindow(bars: readonly Bar[], start: number, end: number): readonly Bar[] {
  return windowBarsMemo.get(bars, `${start}|${end}`, () => {
    const holds = sessionWindowFilter(start, end, SESSION_ZONE);
    const inside = bars.filter((b) => holds(b.time));
    return inside.length === bars.length ? bars : inside;
  });
}

/** A composite in the shape the chart's columns take (no per-period volume, no buyer/seller split). */
export function compositeColumnProfile(c: Composite): Zevirov {
  let z = asColumnProfile.get(c);
  if (!z) {
    z = {
      ...c,
      periodVolumes: [],
      hasSide: false,
      levels: c.levels.map((l) => ({
        price: l.price,
        tickIndex: l.tickIndex,
        tpoCount: l.tpoCount,
        letters: l.letters,
        volume: l.volume,
        bv: 0,
        av: 0,
        inValueArea: l.inValueArea,
        node: l.node,
      })),
    } as Zevirov;
    asColumnProfile.set(c, z);
  }
  return z;
}

const groupMemo = new WeakMap<ViewColumn, ViewDayGroup>();

/** The chart's day groups: one column per enabled set on each loaded session, plus span composites. */
export function dayGroups(
  loaded: readonly ViewSession[],
  v: ViewSettings,
  base: Partial<ZevirovConfig>,
  expanded: ExpandedOverrides = {},
): ViewDayGroup[] {
  const sets = v.zevirovSets.filter((s) => s.enabled);
  if (sets.length === 0 || loaded.length === 0) return [];
  const tickMult = tickMultOf(v.display);
  const b: Build = { sessions: loaded, base, skipStubs: !v.afterCloseOn };
  const n = loaded.length;
  const keys = loaded.map((s) => s.key);
  // Span composites, by the position of the session they sit on.
  const spans = new Map<number, Map<string, ViewColumn>>();
  for (const set of sets) {
    if (!isSpanSet(set)) continue;
    const cfg = setConfig(set, v, tickMult);
    const full = windowConfig(b, set.sessionStart, set.sessionEnd, cfg);
    const style = spanStyle(styleForMode(set.style, v.chartMode));
    const color = modeColor(set.color, v.chartMode);
    for (const g of groupBySpan(keys, String(set.span))) {
      const members: Zevirov[] = [];
      for (const i of g.indices) {
        const p = windowProfile(b, i, full, undefined);
        if (p.levels.length > 0) members.push(p);
      }
      if (members.length === 0) continue;
      const merged = cachedComposite(`${set.id}|${g.key}`, members, {
        valueAreaPercent: v.vaPercent / 100,
        valueAreaMetric: cfg.valueAreaMetric,
        label: set.name,
      });
      const last = members[members.length - 1];
      const endTime = last.periods[last.periods.length - 1]?.endTime ?? 0;
      let at = spans.get(g.last);
      if (!at) spans.set(g.last, (at = new Map()));
      at.set(
        set.id,
        column(compositeColumnProfile(merged), set, color, style, { span: String(set.span), endTime }),
      );
    }
  }
  const perSet = sets.map((set) => ({
    set,
    cfg: windowConfig(b, set.sessionStart, set.sessionEnd, setConfig(set, v, tickMult)),
    color: modeColor(set.color, v.chartMode),
    style: styleForMode(set.style, v.chartMode),
  }));
  const out: ViewDayGroup[] = [];
  let anyExpanded = false;
  for (const _ in expanded) {
    anyExpanded = true;
    break;
  }
  for (let k = 0; k < n; k++) {
    const day = loaded[k];
    const age = n - 1 - k;
    const bucket = ageBucketOf(age);
    const date = shortDateText(day.key);
    const cols: ViewColumn[] = [];
    for (const { set, cfg, color, style } of perSet) {
      if (set.display?.[bucket] === false) continue;
      if (isSpanSet(set)) {
        const c = spans.get(k)?.get(set.id);
        if (c && c.zevirov.levels.length > 0) cols.push(c);
        continue;
      }
      const { value: p, bars } = windowProfileOf(loaded, k, cfg, b.skipStubs, set.name);
      if (p.levels.length === 0) continue;
      const override = anyExpanded ? expanded[`${set.id}|${date}`] : undefined;
      const show = showsExpanded({
        setShowExpanded: !!set.style?.showExpanded,
        // The set's style says on how many of the newest days its expanded view shows.
        recentN: Number(set.style?.expandRecentDays) || 0,
        daysAgo: age,
        override: typeof override === 'boolean' ? override : null,
      });
      cols.push(column(p, set, color, expandedStyle(style, show), { bars }));
    }
    if (cols.length === 0) continue;
    // The group record too stays the same object while its columns do.
    let g = groupMemo.get(cols[0]);
    if (!g || g.key !== day.key || g.label !== day.label || g.bars !== day.bars || !sameList(g.cols, cols)) {
      g = { key: day.key, label: day.label, date, bars: day.bars, cols };
      groupMemo.set(cols[0], g);
    }
    out.push(g);
  }
  return out;
}

function sameList<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((x, i) => x === b[i]);
}

/** The composite ranges: the main one, then the extras. */
export function compositeRanges(v: ViewSettings): CompositeDefinition[] {
  return [
    { mode: v.compositeRangeMode, start: v.compositeStartDate, end: v.compositeEndDate },
    ...sanitizeCompositeExtras(v.compositeExtras),
  ];
}

function newestOpenKey(sessions: readonly TradingDay[]): string {
  for (let i = sessions.length - 1; i >= 0; i--) {
    if (!isClosedDayStub(sessions[i])) return sessions[i].key;
  }
  return '';
}

/** The user's composites, sorted by range start. */
export function compositeGroups(
  sessions: readonly ViewSession[],
  v: ViewSettings,
  base: Partial<ZevirovConfig>,
  pocColor: string,
  cacheKey = '',
): CompositeGroup[] {
  if (sessions.length === 0) return [];
  const ranges = compositeRanges(v);
  const first = sessions[0].key;
  const last = newestOpenKey(sessions);
  const tickMult = tickMultOf(v.display);
  const allDay = v.compositeAllDay !== false;
  const start = allDay ? 0 : v.compositeWinStart;
  const end = allDay ? DAY_MINUTES : v.compositeWinEnd;
  const metric = metricOf(v.compositeStyle, v.metric);
  const cfg: Partial<ZevirovConfig> = {
    periodMinutes: v.compositePeriod,
    ticksPerLevel: Math.max(1, v.compositeTick) * tickMult,
    valueAreaMetric: metric,
  };
  const b: Build = { sessions, base, skipStubs: !v.afterCloseOn };
  const full = windowConfig(b, start, end, cfg);
  const out: CompositeGroup[] = [];
  ranges.forEach((def, rangeIndex) => {
    const r = compositeRange(def, first, last);
    const members: Zevirov[] = [];
    const keys: string[] = [];
    for (let i = 0; i < sessions.length; i++) {
      const key = sessions[i].key;
      if (key < r.lo || key > r.hi) continue;
      const p = windowProfile(b, i, full, undefined);
      if (p.levels.length === 0) continue;
      members.push(p);
      keys.push(key);
    }
    if (members.length === 0) return;
    const merged = cachedComposite(`${cacheKey}|composite|${rangeIndex}`, members, {
      valueAreaPercent: v.vaPercent / 100,
      valueAreaMetric: metric,
      label: 'Composite',
    });
    const lo = keys[0];
    const hi = keys[keys.length - 1];
    out.push({
      label:
        ranges.length === 1 ? `Composite · ${members.length}d` : compositeRangeLabel(lo, hi, members.length),
      composite: true,
      rangeIndex,
      lo,
      hi,
      cols: [
        {
          zevirov: compositeColumnProfile(merged),
          color: pocColor,
          style: styleForMode(v.compositeStyle, v.chartMode),
        },
      ],
    });
  });
  return out.sort((a, b) => (a.lo < b.lo ? -1 : a.lo > b.lo ? 1 : a.rangeIndex - b.rangeIndex));
}

export type CompositeChange = { ok: true; patch: Partial<ViewSettings> } | { ok: false; message: string };

/** Appends a custom range copying the last one's bounds; the chart holds at most eight. */
export function addComposite(v: ViewSettings, firstDay = '', lastDay = ''): CompositeChange {
  const extras = sanitizeCompositeExtras(v.compositeExtras);
  if (1 + extras.length >= MAX_COMPOSITES) return { ok: false, message: COMPOSITE_LIMIT_TEXT };
  const ranges = compositeRanges(v);
  const lastDef = ranges[ranges.length - 1];
  const r =
    lastDef.mode === 'custom'
      ? { lo: lastDef.start, hi: lastDef.end }
      : compositeRange(lastDef, firstDay, lastDay);
  return { ok: true, patch: { compositeExtras: [...extras, { mode: 'custom', start: r.lo, end: r.hi }] } };
}

/** Changes range `index` (0 the main one). */
export function updateComposite(
  v: ViewSettings,
  index: number,
  patch: Partial<CompositeExtra>,
): Partial<ViewSettings> {
  if (index === 0) {
    const out: Partial<ViewSettings> = {};
    if (patch.mode !== undefined) out.compositeRangeMode = patch.mode;
    if (patch.start !== undefined) out.compositeStartDate = patch.start;
    if (patch.end !== undefined) out.compositeEndDate = patch.end;
    return out;
  }
  const extras = sanitizeCompositeExtras(v.compositeExtras);
  if (index < 1 || index > extras.length) return {};
  return {
    compositeExtras: sanitizeCompositeExtras(
      extras.map((e, i) => (i === index - 1 ? { ...e, ...patch } : e)),
    ),
  };
}

/** Drops range `index`; removing the main one promotes the first extra. */
export function removeComposite(v: ViewSettings, index: number): Partial<ViewSettings> {
  const extras = sanitizeCompositeExtras(v.compositeExtras);
  if (index === 0) {
    const [next, ...rest] = extras;
    if (!next) return {};
    return {
      compositeRangeMode: next.mode,
      compositeStartDate: next.start,
      compositeEndDate: next.end,
      compositeExtras: rest,
    };
  }
  if (index < 1 || index > extras.length) return {};
  return { compositeExtras: extras.filter((_, i) => i !== index - 1) };
}

export interface ExpandedState {
  overrides: ExpandedOverrides;
  last: { setId: string; date: string; prev: boolean | undefined } | null;
}

export const NO_EXPANDED: ExpandedState = Object.freeze({ overrides: Object.freeze({}), last: null });

/** Flips a column's expanded view, remembering the override it replaced for "Undo". */
export function toggleExpanded(
  s: ExpandedState,
  setId: string,
  date: string,
  current: boolean,
): ExpandedState {
  const key = `${setId}|${date}`;
  return {
    overrides: { ...s.overrides, [key]: !current },
    last: { setId, date, prev: s.overrides[key] },
  };
}

/** Puts the last flipped column back the way it was. */
export function undoExpanded(s: ExpandedState): ExpandedState {
  if (!s.last) return s;
  const key = `${s.last.setId}|${s.last.date}`;
  const overrides = { ...s.overrides };
  if (s.last.prev === undefined) delete overrides[key];
  else overrides[key] = s.last.prev;
  return { overrides, last: null };
}

/** Keeps the last flip: nothing is left to undo. */
export function clearExpandedUndo(s: ExpandedState): ExpandedState {
  return s.last ? { overrides: s.overrides, last: null } : s;
}

/** Roll marks of a continuous history whose rolls fall strictly inside the loaded sessions. */
export function rollMarksOf(root: string | null | undefined, sessions: readonly TradingDay[]): RollMark[] {
  const withBars = sessions.filter((s) => s.bars.length > 0);
  if (!root || withBars.length < 2) return [];
  let segments;
  try {
    segments = rollSchedule(root, withBars[0].key, withBars[withBars.length - 1].key).segments;
  } catch {
    return [];
  }
  const out: RollMark[] = [];
  for (let i = 1; i < segments.length; i++) {
    const day = segments[i].fromDay;
    const after = withBars.find((s) => s.key >= day);
    if (!after || !withBars.some((s) => s.key < day)) continue;
    out.push({
      date: shortDateText(after.key),
      label: `${datedCodeOf(root, segments[i - 1].contract)} → ${datedCodeOf(root, segments[i].contract)}`,
    });
  }
  return out;
}

/** The sentence that explains roll marks, or null without any. */
export function spliceNoticeOf(marks: readonly RollMark[]): string | null {
  if (marks.length === 0) return null;
  const word = marks.length === 1 ? 'boundary' : 'boundaries';
  return `Sessions spliced across ${marks.length} roll ${word} (continuous history). Roll gaps count as normal gaps.`;
}

function clockMinute(instant: number, clock: HoverClock | undefined): number {
  if (clock?.zone) return minuteOfDay(instant, clock.zone);
  return mod(Math.floor(instant / MINUTE_MS) + Math.round(clock?.offsetMin ?? 0), DAY_MINUTES);
}

/** "<letter> <h>:<mm>" at the end of the n-th replay bar. */
export function replayClockText(w: ReplayWindow | null, step: number, clock?: HoverClock): string {
  if (!w || w.bars.length === 0) return '';
  const n = Math.min(Math.max(1, Math.floor(step)), w.bars.length);
  const bar = w.bars[n - 1];
  const m = clockMinute(bar.time + MINUTE_MS, clock);
  const time = `${Math.floor(m / 60)}:${String(m % 60).padStart(2, '0')}`;
  const index = Math.floor((bar.time - w.clock.anchor) / w.clock.periodMs);
  const letter = index >= 0 ? periodLabel(index) : '';
  return letter ? `${letter} ${time}` : time;
}

function selectedIndexOf(
  profiles: readonly Zevirov[],
  view: string,
  replaying: boolean,
  selIndex: number,
): number {
  const last = profiles.length - 1;
  if (last < 0) return -1;
  if ((view === 'multi' && !replaying) || selIndex > last) {
    for (let i = last; i >= 0; i--) if (profiles[i].levels.length > 0) return i;
    return last;
  }
  return Math.max(0, Math.min(Math.floor(selIndex), last));
}

/**
 * The composite of every profile. The older days merge once into a composite of their own, so a
 * new bar in the newest session merges just two members.
 */
function compositeOfAll(key: string, members: readonly Zevirov[], s: CompositeSettings): Composite | null {
  if (members.length === 0) return null;
  if (members.length < 3) return cachedComposite(key, members, s);
  const older = cachedComposite(`${key}|older`, members.slice(0, -1), s);
  return cachedComposite(key, [older, members[members.length - 1]], s);
}

const DAY_MS = 86_400_000;
const lastViews = new WeakMap<readonly ViewSession[], { inp: ViewInputs; day: number; out: ViewProfiles }>();

function sameInputs(a: ViewInputs, b: ViewInputs): boolean {
  return (
    a.symbol.name === b.symbol.name &&
    a.symbol.source === b.symbol.source &&
    a.symbol.instrument === b.symbol.instrument &&
    sameViewSettings(a.settings, b.settings) &&
    a.tickSize === b.tickSize &&
    a.pricePrecision === b.pricePrecision &&
    a.replay?.sessionKey === b.replay?.sessionKey &&
    a.replay?.at === b.replay?.at &&
    !!a.replay === !!b.replay &&
    a.replayStep === b.replayStep &&
    a.expanded === b.expanded &&
    a.continuousRoot === b.continuousRoot &&
    a.pocColor === b.pocColor &&
    a.vap === b.vap &&
    a.clock === b.clock
  );
}

/**
 * Every view value of one chart instance. Asked again with the same inputs (the same session
 * list and the same values in the settings it reads, on the same day), it answers the same
 * record.
 */
export function viewProfiles(inp: ViewInputs): ViewProfiles {
  const day = Math.floor((inp.now ?? Date.now()) / DAY_MS);
  const last = lastViews.get(inp.symbol.sessions);
  if (last && last.day === day && sameInputs(last.inp, inp)) return last.out;
  const out = computeViewProfiles(inp);
  lastViews.set(inp.symbol.sessions, { inp, day, out });
  return out;
}

function computeViewProfiles(inp: ViewInputs): ViewProfiles {
  const v = inp.settings;
  const sessions = inp.symbol.sessions;
  const replaying = !!inp.replay;
  const tickMult = tickMultOf(v.display);
  const root = catalogRootOf(inp.symbol.instrument) ?? 'ES';
  const tickSize = inp.tickSize ?? FUTURES_CATALOG[root]?.tickSize ?? 0.25;
  const pricePrecision = inp.pricePrecision ?? pricePrecisionOf(tickSize);

  const chartSessions = chartSessionsAt(sessions, inp.replay);
  const loadedSessions = filterByLoadRange(chartSessions, v.loadRange, inp.now ?? Date.now());

  // A replay keeps one window from start to end: the set that closed last by the end of the newest
  // bar of all (uncut) sessions. Read from the cut sessions, the choice would follow the replay
  // clock from set to set, and the replay window would start over at each switch.
  const newest = replaying ? newestBarTime(sessions, false) : newestBarTime(chartSessions, true);
  const reference = replaying && newest !== null ? newest + MINUTE_MS : newest;
  const win = activeWindow(v.zevirovSets, reference, replaying ? 'closed' : 'live', v, tickMult);
  const inWindow = (t: number) => inSessionWindow(t, win.start, win.end, SESSION_ZONE);

  const activeSet = v.zevirovSets.find((s) => s.id === win.setId);
  const base: Partial<ZevirovConfig> = {
    tickSize,
    pricePrecision,
    valueAreaPercent: v.vaPercent / 100,
    valueAreaExpansion: 'pair',
    initialBalancePeriods: v.ibPeriods,
    sessionZone: SESSION_ZONE,
    ...(inp.vap ? { vap: inp.vap } : {}),
  };
  const mainCfg: Partial<ZevirovConfig> = {
    periodMinutes: win.period,
    ticksPerLevel: win.ticks,
    valueAreaMetric: metricOf(activeSet?.style, v.metric),
  };
  const b: Build = { sessions: chartSessions, base, skipStubs: !v.afterCloseOn };
  const mainFull = windowConfig(b, win.start, win.end, mainCfg);
  const profiles = chartSessions.map((s, i) => windowProfile(b, i, mainFull, s.label));
  const withLevels = profiles.filter((p) => p.levels.length > 0);
  const key = symbolKeyOf(inp.symbol);
  const compositeAll = compositeOfAll(`${key}|all`, withLevels, {
    valueAreaPercent: v.vaPercent / 100,
    valueAreaMetric: mainCfg.valueAreaMetric,
    label: `Composite (${withLevels.length}d)`,
  });

  const priorSet = primaryDaySet(v.zevirovSets, v.priorDaySetId);
  let priorDayZevirovs = profiles;
  if (priorSet) {
    const priorFull = windowConfig(
      b,
      priorSet.sessionStart,
      priorSet.sessionEnd,
      setConfig(priorSet, v, tickMult),
    );
    priorDayZevirovs = chartSessions.map((s, i) => windowProfile(b, i, priorFull, s.label));
  }
  const fullDay = windowConfig(b, FULL_DAY.start, FULL_DAY.end, mainCfg);
  const fullDayZevirovs = chartSessions.map((_, i) => windowProfile(b, i, fullDay, 'Full day'));
  const overnightCfg = windowConfig(b, win.end, win.start, mainCfg);
  const overnightKey = JSON.stringify(overnightCfg);
  const overnightZevirovs = chartSessions.map((s) =>
    overnightMemo.get(s, overnightKey, () => {
      const bars = s.overnight ?? overnightBars(s.bars, win.end, win.start, SESSION_ZONE);
      return bars.length === 0 ? null : cachedZevirov(bars, overnightCfg, 'overnight');
    }),
  );

  const groups = dayGroups(loadedSessions, v, base, inp.expanded);
  const composites = compositeGroups(chartSessions, v, base, inp.pocColor ?? '#00ff36', key);

  const selectedIndex = selectedIndexOf(profiles, v.view, replaying, v.selIndex);
  const selectedZevirov = selectedIndex >= 0 ? profiles[selectedIndex] : null;
  const selectedOvernight = selectedIndex >= 0 ? overnightZevirovs[selectedIndex] : null;
  const readZevirov =
    v.view === 'composite' ? (composites[composites.length - 1]?.cols[0]?.zevirov ?? null) : selectedZevirov;

  let replayWindow: ReplayWindow | null = null;
  if (replaying && selectedIndex >= 0) {
    const bars = barsInWindow(
      sessionBars(sessions, selectedIndex, win.start, win.end, SESSION_ZONE, !v.afterCloseOn),
      win.start,
      win.end,
    );
    const clock = { anchor: bars[0]?.time ?? 0, periodMs: Math.max(1, win.period) * MINUTE_MS };
    replayWindow = { bars, clock, boundaries: periodBoundaries(bars, clock) };
  }
  const selectedBars =
    selectedIndex >= 0
      ? sessionBars(chartSessions, selectedIndex, win.start, win.end, SESSION_ZONE, !v.afterCloseOn)
      : EMPTY;
  const readBars = replayWindow
    ? replayWindow.bars.slice(0, Math.max(1, Math.floor(inp.replayStep ?? 1)))
    : selectedBars;

  const windowBars = chartSessions.map((_, i) =>
    barsInWindow(
      sessionBars(chartSessions, i, win.start, win.end, SESSION_ZONE, !v.afterCloseOn),
      win.start,
      win.end,
    ),
  );
  const rollMarks = rollMarksOf(inp.continuousRoot, loadedSessions);
  return {
    chartSessions,
    loadedSessions,
    activeWindow: win,
    inWindow,
    profiles,
    compositeAll,
    priorDayZevirovs,
    fullDayZevirovs,
    overnightZevirovs,
    dayGroups: groups,
    compositeGroups: composites,
    selectedIndex,
    selectedZevirov,
    selectedOvernight,
    readZevirov,
    readBars,
    windowBars,
    replayWindow,
    replayClockLabel: (step) => replayClockText(replayWindow, step, inp.clock),
    spliceNotice: spliceNoticeOf(rollMarks),
    rollMarks,
    symbolKey: key,
    storeSymbol: storeSymbolOf(inp.symbol),
  };
}
