// The per-window settings record and the per-root layout memory, with the reader that turns any
// stored record (old, partial or odd) into a complete, valid one.
import { isPlainObject } from '../state/storage';
import type { LoadRange } from '../state/loadRange';
import { DEFAULT_DISPLAY_OPTIONS, type DisplayOptions, type SetStyle } from '../zevirov-chart/display';
import {
  ALL_BUCKETS_ON,
  DEFAULT_SET_STYLE,
  DEFAULT_ZEVIROV_SET,
  READING_FONT_IDS,
  REF_LINE_COLORS,
  REF_TEXT_COLORS,
  REPLAY_PERIOD_SPEEDS,
  TIME_ZONE_IDS,
  type ZevirovSet,
} from './constants';
import { normalizeRefAlerts, normalizeSetStyle, type RefAlertConfig } from './setStyle';

export type FeedId = 'ib' | 'databento' | 'rithmic';
export const FEED_IDS: readonly FeedId[] = ['ib', 'databento', 'rithmic'];

export type WorkstationDisplay = DisplayOptions & Record<string, unknown>;

export interface CompositeExtra {
  mode: string;
  start: string;
  end: string;
}

const MAX_SETS = 8;
const MAX_WATCH = 8;
const WATCH_SYMBOL = /^[A-Z0-9]{1,6}$/;

function cumFamily<P extends string>(prefix: P, dock: boolean) {
  const f: Record<string, unknown> = {
    [`${prefix}On`]: false,
    [`${prefix}Days`]: 390,
    [`${prefix}FromSets`]: [],
    [`${prefix}NearColor`]: '#e8b04b',
    [`${prefix}FarColor`]: '#7c4a10',
    [`${prefix}WidthPct`]: 0.13,
    [`${prefix}Opacity`]: 1,
    [`${prefix}VaShow`]: false,
    [`${prefix}VaColor`]: '#8ab4ff',
    [`${prefix}VaPercent`]: 0.7,
    [`${prefix}VolFilterOn`]: false,
    [`${prefix}VolThreshold`]: 0,
    [`${prefix}Range`]: false,
    [`${prefix}Start`]: '',
    [`${prefix}End`]: '',
  };
  if (dock) f[`${prefix}Dock`] = 'left';
  return f;
}

/** Every key's value when the stored record lacks it (the record's shape follows from it). */
function absentValues() {
  return {
    themeName: 'dark' as string,
    view: 'multi' as string,
    showComposite: true,
    vaPercent: 70,
    metric: 'tpo' as string,
    periodMinutes: 30,
    ticksPerLevel: 1,
    sessionStart: 570,
    sessionEnd: 960,
    ibPeriods: 2,
    display: { ...DEFAULT_DISPLAY_OPTIONS, dateAxis: 'top' } as WorkstationDisplay,
    styleOverrides: {} as Record<string, string>,
    zevirovSets: [DEFAULT_ZEVIROV_SET] as ZevirovSet[],
    showSetLegend: true,
    selIndex: 999,
    loadRange: { mode: 'all' } as LoadRange,
    afterCloseOn: false,
    timezone: 'local' as string,
    openFramework: 'tovrin' as string,
    autoCenter: false,
    autoCenterBias: 0.5,
    autoCenterRightPct: 0.12,
    continuousRoots: [] as string[],

    shellMode: 'dark' as string,
    chartMode: 'dark' as string,
    readingFont: 'standard' as string,
    readingZoom: 1,
    crowsNestZoom: 1.25,
    readingTracking: 0,
    helpCards: true,
    hidePalette: false,

    compositeStyle: { ...DEFAULT_SET_STYLE, blockMode: true } as SetStyle,
    compositeAllDay: true,
    compositeWinStart: 570,
    compositeWinEnd: 960,
    compositeStartDate: '',
    compositeEndDate: '',
    compositeRangeMode: 'custom' as string,
    compositeExtras: [] as CompositeExtra[],
    compositePeriod: 30,
    compositeTick: 1,

    autoRefsOn: true,
    virginGenSets: [] as string[],
    virginScope: 'same' as string,
    virginRepairSets: [] as string[],
    weakRefsOn: false,
    weakGenSets: [] as string[],
    weakScope: 'same' as string,
    weakRepairSets: [] as string[],
    weakSourceSets: {} as Record<string, unknown>,
    poorRefsOn: false,
    poorGenSets: [] as string[],
    poorScope: 'same' as string,
    poorRepairSets: [] as string[],
    sessionHiLoOn: false,
    sessionHiLoGenSets: [] as string[],
    sessionHiLoScope: 'same' as string,
    sessionHiLoRepairSets: [] as string[],
    singlePrintsOn: false,
    spGenSets: [] as string[],
    spScope: 'same' as string,
    spRepairSets: [] as string[],
    lvnOn: false,
    lvnGenSets: [] as string[],
    lvnScope: 'same' as string,
    lvnRepairSets: [] as string[],
    virginLineWidth: 1.5,
    virginLineStyle: 'solid' as string,
    lvnInteriorMax: 200,
    lvnEdgeMax: 100,
    gapsOn: false,
    gapMode: 'rth' as string,
    gapGenSets: [] as string[],
    gapIncludeRay: false,
    cessationOn: true,
    priorLevelsOn: true,
    priorLevelSet: ['day:high', 'day:low', 'day:vah', 'day:val', 'day:poc'] as string[],
    priorCrossed: 'keep' as string,
    priorLineWidth: 1.5,
    priorSetId: null as string | null,
    priorDaySetId: null as string | null,
    priorSetKinds: ['high', 'low'] as string[],
    refLineColors: { ...REF_LINE_COLORS } as Record<string, string>,
    refTextColors: { ...REF_TEXT_COLORS } as Record<string, string>,
    holdLevels: false,
    carryLevels: false,
    refAlerts: normalizeRefAlerts(undefined) as RefAlertConfig,

    ibConeOn: true,
    ibConeMode: 'default' as string,
    ibConeDays: null as number | null,
    ibZoneUpColor: null as string | null,
    ibZoneDownColor: null as string | null,
    ibZoneFillOpacity: 0.09,
    ibZoneLineWidth: 1,
    liveTailOn: true,
    balanceStripOn: true,
    balanceOverlayOn: true,
    bmShow: 'all' as string,
    bmFade: false,
    bmFillColor: '',
    bmEdgeColor: '',
    bmRangeColor: '',
    bmFillOpacity: 0.09,
    bmEdgeWidth: 0,
    bmRangeWidth: 1,

    ...(cumFamily('cum', true) as CumKeys<'cum'> & { cumDock: string }),
    ...(cumFamily('cum2', false) as CumKeys<'cum2'>),
    ...(cumFamily('ccum', true) as CumKeys<'ccum'> & { ccumDock: string }),
    ...(cumFamily('ccum2', false) as CumKeys<'ccum2'>),

    showVwap: true,
    vwapSets: [] as string[],
    vwapBandCount: 0,
    vwapBandColors: [] as string[],
    vwapWidth: 1,
    vwapBandWidth: 1,
    cvdOn: false,
    cvdPosColor: '#00c853',
    cvdNegColor: '#ff1744',
    cvdLineWidth: 1.5,
    cvdStripHeight: 64,
    cvdOpacity: 1,

    ibContract: 'ES',
    feed: 'ib' as FeedId,
    rthRemember: true,
    watchSymbols: [] as string[],
    watchboardOn: false,
    syncCrosshair: false,
    replaySpeed2: 3,
    replaySmooth: true,
    replayFast: false,
    replayRealSpeed: 5,
    planOutcomesOn: false,
    notesSnapOn: false,
    railCollapsed: false,
    railGroup: 'chart' as string,
    openSections: {} as Record<string, boolean>,
    insightsOpen: true,
    insightsW: 288,
    connectRibbonDismissed: false,
    crashReports: false,
    symbolMemoryOn: true,
  };
}

type CumSuffix =
  | 'On'
  | 'Days'
  | 'FromSets'
  | 'NearColor'
  | 'FarColor'
  | 'WidthPct'
  | 'Opacity'
  | 'VaShow'
  | 'VaColor'
  | 'VaPercent'
  | 'VolFilterOn'
  | 'VolThreshold'
  | 'Range'
  | 'Start'
  | 'End';
type CumValue<S extends CumSuffix> = S extends 'On' | 'VaShow' | 'VolFilterOn' | 'Range'
  ? boolean
  : S extends 'Days' | 'WidthPct' | 'Opacity' | 'VaPercent' | 'VolThreshold'
    ? number
    : S extends 'FromSets'
      ? string[]
      : string;
type CumKeys<P extends string> = { [S in CumSuffix as `${P}${S}`]: CumValue<S> };

export type WorkstationSettings = ReturnType<typeof absentValues>;
export type SettingsKey = keyof WorkstationSettings;

/** The absent values of every key (a fresh copy each call). */
export function defaultSettings(): WorkstationSettings {
  return absentValues();
}

const TEMPLATE: Readonly<WorkstationSettings> = absentValues();
export const SETTINGS_KEYS: readonly SettingsKey[] = Object.keys(TEMPLATE) as SettingsKey[];

/** Keys whose stored value must be one of a few texts; anything else reads as the absent value. */
const CHOICES: Partial<Record<SettingsKey, readonly string[]>> = {
  themeName: ['dark', 'calm', 'cb'],
  view: ['multi', 'composite'],
  metric: ['tpo', 'volume'],
  timezone: TIME_ZONE_IDS,
  openFramework: ['tovrin', 'traditional', 'both'],
  shellMode: ['dark', 'light', 'grey'],
  chartMode: ['dark', 'light', 'grey'],
  readingFont: READING_FONT_IDS,
  compositeRangeMode: ['custom', 'week', 'month', 'year'],
  virginScope: ['same', 'any', 'specific'],
  weakScope: ['same', 'any', 'specific'],
  poorScope: ['same', 'any', 'specific'],
  sessionHiLoScope: ['same', 'any', 'specific'],
  spScope: ['same', 'any', 'specific'],
  lvnScope: ['same', 'any', 'specific'],
  virginLineStyle: ['solid', 'dashed', 'dotted'],
  gapMode: ['rth', 'true'],
  priorCrossed: ['keep', 'dim', 'remove'],
  ibConeMode: ['default', 'program'],
  bmShow: ['current', 'plus1', 'plus2', 'plus3', 'all'],
  cumDock: ['left', 'right'],
  ccumDock: ['left', 'right'],
  feed: FEED_IDS,
  railGroup: ['chart', 'style', 'levels', 'data'],
};

/** Texts older pages stored that now mean another choice. */
const RENAMED: Partial<Record<SettingsKey, Readonly<Record<string, string>>>> = {
  view: { single: 'multi' },
  ibConeMode: { complex: 'program' },
};

const NULLABLE: ReadonlySet<SettingsKey> = new Set<SettingsKey>([
  'priorSetId',
  'priorDaySetId',
  'ibConeDays',
  'ibZoneUpColor',
  'ibZoneDownColor',
]);

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The range a stored number is held to; whole numbers are rounded first. */
interface NumberRange {
  lo: number;
  hi: number;
  whole?: boolean;
}

// A value from a file or an old page outside these makes profiles of NaN prices, empty
// periods or endless rows; it is pulled to the nearest edge instead.
const MINUTE_OF_DAY: NumberRange = { lo: 0, hi: 1440, whole: true };
const PERIOD_MINUTES: NumberRange = { lo: 1, hi: 1440, whole: true };
const TICKS_PER_LEVEL: NumberRange = { lo: 1, hi: 1000, whole: true };
const VALUE_AREA_PERCENT: NumberRange = { lo: 1, hi: 100 };
const VALUE_AREA_FRACTION: NumberRange = { lo: 0.01, hi: 1 };

const RANGES: Partial<Record<SettingsKey, NumberRange>> = {
  vaPercent: VALUE_AREA_PERCENT,
  periodMinutes: PERIOD_MINUTES,
  ticksPerLevel: TICKS_PER_LEVEL,
  sessionStart: MINUTE_OF_DAY,
  sessionEnd: MINUTE_OF_DAY,
  ibPeriods: { lo: 1, hi: 26, whole: true },
  compositeWinStart: MINUTE_OF_DAY,
  compositeWinEnd: MINUTE_OF_DAY,
  compositePeriod: PERIOD_MINUTES,
  compositeTick: TICKS_PER_LEVEL,
  // The rail, header and menus are drawn at this zoom: a stray 0 or 40 leaves no control to undo it.
  readingZoom: { lo: 1, hi: 1.25 },
  crowsNestZoom: { lo: 1, hi: 1.5 },
  readingTracking: { lo: 0, hi: 0.05 },
  cumVaPercent: VALUE_AREA_FRACTION,
  cum2VaPercent: VALUE_AREA_FRACTION,
  ccumVaPercent: VALUE_AREA_FRACTION,
  ccum2VaPercent: VALUE_AREA_FRACTION,
};

/** The profile-set numbers and their ranges. */
const SET_RANGES: Readonly<Record<string, NumberRange>> = {
  sessionStart: MINUTE_OF_DAY,
  sessionEnd: MINUTE_OF_DAY,
  periodMinutes: PERIOD_MINUTES,
  ticksPerLevel: TICKS_PER_LEVEL,
};

const DISPLAY_RANGES: Readonly<Record<string, NumberRange>> = {
  tickMult: { lo: 1, hi: 100, whole: true },
};

function inRange(v: number, range: NumberRange | undefined): number {
  if (!range) return v;
  return clamp(range.whole ? Math.round(v) : v, range.lo, range.hi);
}

/**
 * A stored value checked against the value it stands in for: the same kind of value (a finite
 * number in its range, a text, a switch, a list, a record), else undefined.
 */
function sameKind(absent: unknown, raw: unknown, range?: NumberRange): unknown {
  switch (typeof absent) {
    case 'boolean':
      return typeof raw === 'boolean' ? raw : undefined;
    case 'number':
      return finite(raw) ? inRange(raw, range) : undefined;
    case 'string':
      return typeof raw === 'string' ? raw : undefined;
    default:
      if (Array.isArray(absent)) return Array.isArray(raw) ? raw : undefined;
      return isPlainObject(raw) ? raw : undefined;
  }
}

/**
 * A stored record laid over its defaults key by key: a key of the defaults keeps the default
 * unless the stored value is of its kind; other keys are kept unless they hold a number that
 * is not finite.
 */
function overDefaults<T extends object>(
  defaults: T,
  raw: Record<string, unknown>,
  ranges: Readonly<Record<string, NumberRange>> = {},
): T {
  const out = { ...defaults } as Record<string, unknown>;
  for (const [k, v] of Object.entries(raw)) {
    if (k in defaults) {
      const fit = sameKind((defaults as Record<string, unknown>)[k], v, ranges[k]);
      if (fit !== undefined) out[k] = fit;
    } else if (typeof v !== 'number' || Number.isFinite(v)) {
      out[k] = v;
    }
  }
  return out as T;
}

/** The value of one key by the type of its absent value; undefined when the stored one does not fit. */
function fitting(key: SettingsKey, raw: unknown): unknown {
  const absent = TEMPLATE[key] as unknown;
  if (NULLABLE.has(key)) {
    if (raw === null) return null;
    if (key === 'ibConeDays') return finite(raw) ? raw : undefined;
    return typeof raw === 'string' ? raw : undefined;
  }
  if (typeof absent === 'string') {
    if (typeof raw !== 'string') return undefined;
    const text = RENAMED[key]?.[raw] ?? raw;
    const choices = CHOICES[key];
    return choices && !choices.includes(text) ? undefined : text;
  }
  return sameKind(absent, raw, RANGES[key]);
}

const SPANS = ['week', 'month', 'year'];

/** A stored profile set as the chart uses it; null when it is not a set at all. */
export function normalizeZevirovSet(raw: unknown): ZevirovSet | null {
  if (!isPlainObject(raw)) return null;
  const set = overDefaults(DEFAULT_ZEVIROV_SET as ZevirovSet, raw, SET_RANGES);
  if (raw.id === '') return null;
  if (!SPANS.includes(set.span as string)) delete set.span;
  set.display = isPlainObject(raw.display) ? bucketsOf(raw.display) : ALL_BUCKETS_ON;
  set.style = readSetStyle(raw.style, set.color);
  return set;
}

function bucketsOf(rec: Record<string, unknown>): Partial<typeof ALL_BUCKETS_ON> {
  const out: Record<string, boolean> = {};
  for (const [k, v] of Object.entries(rec)) if (typeof v === 'boolean') out[k] = v;
  return out;
}

/** A stored style over the default one (`base`), key by key, then its colour mode applied. */
function readSetStyle(raw: unknown, setColor?: string, base: SetStyle = DEFAULT_SET_STYLE): SetStyle {
  return normalizeSetStyle(isPlainObject(raw) ? overDefaults(base, raw) : { ...base }, setColor);
}

function readDisplay(raw: unknown): WorkstationDisplay {
  return overDefaults(TEMPLATE.display, isPlainObject(raw) ? raw : {}, DISPLAY_RANGES);
}

function readCompositeExtras(raw: unknown): CompositeExtra[] {
  const out: CompositeExtra[] = [];
  for (const e of raw as unknown[]) {
    if (
      isPlainObject(e) &&
      typeof e.mode === 'string' &&
      typeof e.start === 'string' &&
      typeof e.end === 'string'
    )
      out.push({ mode: e.mode, start: e.start, end: e.end });
  }
  return out;
}

/** 1 to 8 sets; a list with none usable falls back to the default set. */
export function normalizeZevirovSets(raw: unknown): ZevirovSet[] {
  if (!Array.isArray(raw)) return [DEFAULT_ZEVIROV_SET];
  const out: ZevirovSet[] = [];
  for (const s of raw) {
    const set = normalizeZevirovSet(s);
    if (set) out.push(set);
    if (out.length === MAX_SETS) break;
  }
  return out.length > 0 ? out : [DEFAULT_ZEVIROV_SET];
}

export function normalizeWatchSymbols(raw: unknown): string[] {
  if (!Array.isArray(raw)) return [];
  const out: string[] = [];
  for (const s of raw) {
    if (typeof s !== 'string') continue;
    const sym = s.trim().toUpperCase();
    if (WATCH_SYMBOL.test(sym) && !out.includes(sym)) out.push(sym);
    if (out.length === MAX_WATCH) break;
  }
  return out;
}

/** A complete settings record from whatever is stored (null, a partial or an old record). */
export function readSettings(stored: unknown): WorkstationSettings {
  const src = isPlainObject(stored) ? stored : {};
  const out = absentValues() as Record<SettingsKey, unknown>;
  for (const key of SETTINGS_KEYS) {
    if (!(key in src)) continue;
    const v = fitting(key, src[key]);
    if (v !== undefined) out[key] = v;
  }
  const s = out as WorkstationSettings;
  s.display = readDisplay(src.display);
  s.styleOverrides = stringsOf(s.styleOverrides);
  s.compositeExtras = readCompositeExtras(s.compositeExtras);
  s.refLineColors = {
    ...REF_LINE_COLORS,
    ...(isPlainObject(src.refLineColors) ? stringsOf(src.refLineColors) : {}),
  };
  s.refTextColors = {
    ...REF_TEXT_COLORS,
    ...(isPlainObject(src.refTextColors) ? stringsOf(src.refTextColors) : {}),
  };
  s.zevirovSets = 'zevirovSets' in src ? normalizeZevirovSets(src.zevirovSets) : [DEFAULT_ZEVIROV_SET];
  if (isPlainObject(src.compositeStyle)) s.compositeStyle = readSetStyle(src.compositeStyle);
  s.refAlerts = normalizeRefAlerts(src.refAlerts);
  s.watchSymbols = normalizeWatchSymbols(src.watchSymbols);
  s.insightsW = clamp(s.insightsW, 240, 560);
  if (!(s.virginLineWidth >= 0.5 && s.virginLineWidth <= 5)) s.virginLineWidth = 1.5;
  if (!('vwapBandCount' in src) || fitting('vwapBandCount', src.vwapBandCount) === undefined) {
    s.vwapBandCount = src.vwapBandsOn === true ? 3 : 0;
  }
  if (fitting('replaySpeed2', src.replaySpeed2) === undefined) {
    s.replaySpeed2 = finite(src.replaySpeed)
      ? Math.min(Math.max(0, Math.round(src.replaySpeed)) + 2, REPLAY_PERIOD_SPEEDS.length - 1)
      : 3;
  }
  // Written so a reload can see it, but every load starts with the ribbon shown again.
  s.connectRibbonDismissed = false;
  return s;
}

function stringsOf(rec: Record<string, unknown>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(rec)) if (typeof v === 'string') out[k] = v;
  return out;
}

/** The layout of one futures root, kept under "symprefs:<root>". */
export interface SymbolMemory {
  view?: string;
  showComposite?: boolean;
  display?: WorkstationDisplay;
  vaPercent?: number;
  metric?: string;
  autoRefsOn?: boolean;
  periodMinutes?: number;
  ticksPerLevel?: number;
  sessionStart?: number;
  sessionEnd?: number;
  ibPeriods?: number;
  showVwap?: boolean;
  cvdOn?: boolean;
  cvdPosColor?: string;
  cvdNegColor?: string;
  cvdLineWidth?: number;
  cvdStripHeight?: number;
  cvdOpacity?: number;
  vwapAnchored?: boolean;
  vwapAnchorPeriod?: number;
  styleOverrides?: Record<string, string>;
  zevirovSets?: ZevirovSet[];
  showSetLegend?: boolean;
}

/** The settings keys that the layout record carries (besides theme, anchors and drawings). */
export const LAYOUT_SETTINGS_KEYS = [
  'view',
  'showComposite',
  'display',
  'vaPercent',
  'metric',
  'autoRefsOn',
  'periodMinutes',
  'ticksPerLevel',
  'sessionStart',
  'sessionEnd',
  'ibPeriods',
  'showVwap',
  'cvdOn',
  'cvdPosColor',
  'cvdNegColor',
  'cvdLineWidth',
  'cvdStripHeight',
  'cvdOpacity',
  'styleOverrides',
  'zevirovSets',
  'showSetLegend',
] as const satisfies readonly SettingsKey[];

/** A stored symbol-memory record, keeping only the keys it may carry; null when unreadable. */
export function readSymbolMemory(stored: unknown): SymbolMemory | null {
  if (!isPlainObject(stored)) return null;
  const out: Record<string, unknown> = {};
  for (const key of LAYOUT_SETTINGS_KEYS) {
    if (!(key in stored) || stored[key] === null) continue;
    const v = fitting(key, stored[key]);
    if (v !== undefined) out[key] = v;
  }
  if (out.display) out.display = readDisplay(out.display);
  if (out.styleOverrides) out.styleOverrides = stringsOf(out.styleOverrides as Record<string, unknown>);
  if (out.zevirovSets) out.zevirovSets = normalizeZevirovSets(out.zevirovSets);
  if (typeof stored.vwapAnchored === 'boolean') out.vwapAnchored = stored.vwapAnchored;
  if (finite(stored.vwapAnchorPeriod)) out.vwapAnchorPeriod = stored.vwapAnchorPeriod;
  return out as SymbolMemory;
}

/**
 * A look record (a window's settings, as workspaces carry it) with each settings key it holds
 * read the way the window reads it on start; keys it lacks stay absent, other keys are kept.
 */
export function normalizeLook(look: Record<string, unknown>): Record<string, unknown> {
  const read = readSettings(look) as unknown as Record<string, unknown>;
  const out: Record<string, unknown> = { ...look };
  for (const key of SETTINGS_KEYS) if (key in look) out[key] = read[key];
  return out;
}

/** A workspace's state from a file: its layout keys and its look normalised. */
export function normalizeWorkspaceState(state: Record<string, unknown>): Record<string, unknown> {
  const out = normalizeLook(state);
  if (isPlainObject(state.look)) out.look = normalizeLook(state.look);
  return out;
}
