// The built-in full chart setup "Dazurur'u Zadovurev", the clean defaults derived from it, and the
// operations that apply it to every window, undo that, or reset while keeping reading settings.
import {
  allPrefsKeys,
  allSymbolPrefsKeys,
  CAPTAIN_UNDO_KEY,
  isPrefsKey,
  PREFS_KEY,
  RAIL_COLLAPSE_MARKER,
  VOLNUMS_MARKER,
} from './keys';
import { migrateSessionZone, migrateSessionZoneOf } from './migrations';
import {
  getText,
  isPlainObject,
  probeText,
  readJson,
  readStored,
  removeKey,
  setText,
  writeJson,
  writeStored,
} from './storage';

/** A stored preferences record; its full shape belongs to the workstation. */
export type PrefsRecord = Record<string, unknown>;

/** The profile-set ids the preset's reference families point at. */
export const CAPTAIN_ON_SET = 'set:1782128700838';
export const CAPTAIN_RTH_CURRENT_SET = 'set:1782169498064';

// Values shared by the composite's column style and all three profile sets.
const COMMON_COLUMN_STYLE = {
  showVolume: true,
  tierVolume: true,
  showValueArea: true,
  showTpo: true,
  showPoc: false,
  blockMode: false,
  cIb: '#00c853',
  cOpen: '#00c853',
  cClose: '#00c853',
  cBuyTail: '#00c853',
  openSize: 2.5,
  closeSize: 1.5,
  showBuyTail: true,
  showSellTail: true,
  cSellTail: '#ff1744',
  showSingles: true,
  cSingles: '#ffff00',
  showHalfback: true,
};

// Values every profile set's column style shares beyond the common ones.
const SET_STYLE_BASE = {
  ...COMMON_COLUMN_STYLE,
  cVa: '#2f6fdf',
  showData: true,
  volNumberFull: true,
  tpoColorScheme: 'tovrin',
  mirrorVolume: true,
  showIb: true,
  showOpen: true,
  showClose: true,
  dataTierTopPct: 15,
  dataTierBotPct: 55,
};

function setVolumeColumn(width: number, gamma: number, cHigh: string, cMid: string, cLow: string) {
  return {
    mode: 'total',
    bidAskLayout: 'mirror',
    cVolPos: '#00c853',
    cVolNeg: '#ff1744',
    mirror: true,
    tiered: true,
    tierTopPct: 15,
    tierBotPct: 55,
    width,
    gamma,
    cHigh,
    cMid,
    cLow,
  };
}

const CAPTAIN_SETS = [
  {
    id: CAPTAIN_ON_SET,
    name: 'ON',
    enabled: true,
    color: '#3a8af2',
    sessionStart: 960,
    sessionEnd: 570,
    periodMinutes: 30,
    ticksPerLevel: 1,
    display: { today: true, yesterday: true, thisWeek: true, thisMonth: true, everythingElse: false },
    style: {
      ...SET_STYLE_BASE,
      showExpanded: false,
      showCurrentVol: false,
      showCpData: false,
      cpNumberFull: false,
      cVolHigh: '#002afa',
      cVolMid: '#47b2f5',
      cVolLow: '#f0f0f0',
      vaEdgeColor: '#2f6fdf',
      vaEdgeWidth: 1,
      vaFillColor: '#2f6fdf',
      vaFillOpacity: 0.12,
      volGamma: 0.5,
      volWidth: 1,
      letterScale: 1.2,
      objectGap: 3.6,
      letterSpacing: 1.4,
      objectOrder: ['data', 'volume', 'tpo', 'cp', 'expanded'],
      cHalfback: '#696969',
      expandHalfback: false,
      volumes: [setVolumeColumn(1, 0.5, '#002afa', '#47b2f5', '#f0f0f0')],
    },
  },
  {
    id: 'rth',
    name: 'RTH',
    enabled: true,
    color: '#fcfcfc',
    sessionStart: 570,
    sessionEnd: 960,
    periodMinutes: 30,
    ticksPerLevel: 1,
    display: { today: false, yesterday: true, thisWeek: true, thisMonth: true, everythingElse: true },
    style: {
      ...SET_STYLE_BASE,
      showExpanded: false,
      showCurrentVol: false,
      showCpData: false,
      cpNumberFull: false,
      cVolHigh: '#ff0000',
      cVolMid: '#ff2ea8',
      cVolLow: '#f0f0f0',
      vaEdgeColor: '#2f6fdf',
      vaEdgeWidth: 2,
      vaFillColor: '#153fe5',
      vaFillOpacity: 0.26,
      volGamma: 0.4,
      volWidth: 1,
      letterScale: 1.15,
      objectGap: 4,
      letterSpacing: 1.4,
      objectOrder: ['data', 'volume', 'tpo', 'cp', 'expanded'],
      cHalfback: '#8a8585',
      expandHalfback: false,
      volumes: [setVolumeColumn(1, 0.4, '#ff0000', '#ff2ea8', '#f0f0f0')],
    },
  },
  {
    id: CAPTAIN_RTH_CURRENT_SET,
    name: 'RTH Current Session',
    enabled: true,
    color: '#00c853',
    sessionStart: 570,
    sessionEnd: 960,
    periodMinutes: 30,
    ticksPerLevel: 1,
    display: { today: true, yesterday: false, thisWeek: false, thisMonth: false, everythingElse: false },
    style: {
      ...SET_STYLE_BASE,
      showExpanded: true,
      showCurrentVol: true,
      showCpData: true,
      cpNumberFull: true,
      cVolHigh: '#ff0000',
      cVolMid: '#ff2ea8',
      cVolLow: '#f0f0f0',
      vaEdgeColor: '#2470f5',
      vaEdgeWidth: 2,
      vaFillColor: '#0b1fb1',
      vaFillOpacity: 0.36,
      volGamma: 1,
      volWidth: 2.1,
      letterScale: 1.2,
      objectGap: 4,
      letterSpacing: 1.9,
      objectOrder: ['data', 'volume', 'tpo', 'cpdata', 'cp', 'expanded'],
      cHalfback: '#8d8b8b',
      expandHalfback: true,
      volumes: [setVolumeColumn(1.1, 1, '#ff0000', '#ff2ea8', '#f0f0f0')],
      cpTierTopPct: 15,
      cpTierBotPct: 55,
      valueAreaMetric: 'tpo',
    },
  },
];

const COMPOSITE_STYLE = {
  ...COMMON_COLUMN_STYLE,
  tpoColorScheme: 'volume',
  showExpanded: false,
  showCurrentVol: false,
  showData: false,
  volNumberFull: false,
  showCpData: false,
  cpNumberFull: false,
  cVolHigh: '#ff0000',
  cVolMid: '#ff2ea8',
  cVolLow: '#f0f0f0',
  vaEdgeColor: '#2f6fdf',
  vaEdgeWidth: 3.5,
  vaFillColor: '#2f6fdf',
  vaFillOpacity: 0.12,
  volGamma: 1,
  volWidth: 5,
  letterScale: 1.15,
  objectGap: 4,
  letterSpacing: 2.5,
  mirrorVolume: false,
  objectOrder: ['data', 'volume', 'tpo', 'cp', 'cpdata', 'expanded'],
  showIb: false,
  showOpen: false,
  showClose: false,
  cHalfback: '#ffffff',
  expandHalfback: false,
  volumes: [
    {
      mode: 'total',
      bidAskLayout: 'mirror',
      cVolPos: '#00c853',
      cVolNeg: '#ff1744',
      width: 49.8,
      gamma: 1,
      mirror: false,
      tiered: true,
      cHigh: '#ff0000',
      cMid: '#ff2ea8',
      cLow: '#f0f0f0',
      tierTopPct: 30,
      tierBotPct: 30,
    },
  ],
};

const RTH_AND_CURRENT = ['rth', CAPTAIN_RTH_CURRENT_SET];
const CURRENT_AND_RTH = [CAPTAIN_RTH_CURRENT_SET, 'rth'];
const ON_AND_RTH = [CAPTAIN_ON_SET, 'rth'];

function deepFreeze<T>(v: T): T {
  if (typeof v === 'object' && v !== null) {
    Object.freeze(v);
    for (const x of Object.values(v)) deepFreeze(x);
  }
  return v;
}

const captain = {
  // General
  themeName: 'dark',
  view: 'multi',
  showComposite: false,
  vaPercent: 70,
  metric: 'tpo',
  periodMinutes: 30,
  ticksPerLevel: 2,
  sessionStart: 570,
  sessionEnd: 960,
  ibPeriods: 2,
  loadRange: { mode: 'all' },
  styleOverrides: { vwap: '#ff9300' },
  insightsOpen: true,
  railGroup: 'chart',
  openFramework: 'both',
  hidePalette: false,
  shellMode: 'dark',
  chartMode: 'dark',
  autoCenter: false,
  autoCenterBias: 0.4,
  autoCenterRightPct: 0.32,
  syncCrosshair: false,
  showSetLegend: false,
  holdLevels: true,
  carryLevels: true,
  planOutcomesOn: true,
  notesSnapOn: true,
  liveTailOn: true,

  display: {
    showLetters: true,
    showVolume: true,
    blockMode: false,
    showValueArea: true,
    showInitialBalance: true,
    tierVolume: true,
    showVolumeNumbers: true,
    showHalfback: true,
    showMarkers: true,
    showTpoc: false,
    showVpoc: false,
    showExpanded: true,
    showOvernight: true,
    showCurrentPeriodVolume: true,
    proportionalZoom: true,
    vScale: 1,
    tickMult: 2,
    tpoColorScheme: 'tovrin',
    refTextSize: 12,
    priceAxisScale: 1.5,
    priceAxisDense: true,
    vaEdgeWidth: 2,
    vaFillColor: '#0523ff',
    vaFillOpacity: 0.28,
    onVaFillOpacity: 0,
    vaEdgeColor: '#0523fd',
    priceAxisColor: '#ffffff',
    dateAxis: 'top',
  },

  // Reference families
  autoRefsOn: false,
  virginGenSets: ON_AND_RTH,
  virginScope: 'specific',
  virginRepairSets: RTH_AND_CURRENT,
  weakRefsOn: true,
  weakGenSets: RTH_AND_CURRENT,
  weakScope: 'specific',
  weakRepairSets: CURRENT_AND_RTH,
  poorRefsOn: true,
  poorGenSets: RTH_AND_CURRENT,
  poorScope: 'specific',
  poorRepairSets: RTH_AND_CURRENT,
  sessionHiLoOn: true,
  sessionHiLoGenSets: ON_AND_RTH,
  sessionHiLoScope: 'specific',
  sessionHiLoRepairSets: CURRENT_AND_RTH,
  singlePrintsOn: true,
  spGenSets: RTH_AND_CURRENT,
  spScope: 'specific',
  spRepairSets: RTH_AND_CURRENT,
  lvnOn: true,
  lvnGenSets: [] as string[],
  lvnScope: 'same',
  lvnRepairSets: [] as string[],
  gapsOn: true,
  gapGenSets: RTH_AND_CURRENT,
  weakSourceSets: {},
  lvnInteriorMax: 200,
  lvnEdgeMax: 100,
  gapMode: 'rth',
  gapIncludeRay: false,
  ibConeOn: true,
  ibConeMode: 'default',
  ibConeDays: 21,
  cessationOn: true,
  priorLevelsOn: false,
  priorLevelSet: [
    'day:high',
    'day:low',
    'day:vah',
    'day:val',
    'day:poc',
    'week:high',
    'week:low',
    'week:vah',
    'week:val',
    'week:poc',
  ],
  priorCrossed: 'keep',
  priorLineWidth: 1.5,
  priorSetId: null as string | null,
  priorSetKinds: ['high', 'low'],
  ibZoneUpColor: null as string | null,
  ibZoneDownColor: null as string | null,
  ibZoneFillOpacity: 0.15,
  ibZoneLineWidth: 1.5,

  refLineColors: {
    virgin: 'set',
    weakHigh: '#9aa0a6',
    weakLow: '#9aa0a6',
    poorHigh: '#9aa0a6',
    poorLow: '#9aa0a6',
    sessionhilo: '#9aa0a6',
    singleprint: '#9aa0a6',
    lvn: '#9aa0a6',
    gap: '#ffffff',
    priorHigh: '#8fb3d9',
    priorLow: '#8fb3d9',
    priorVah: '#8fb3d9',
    priorVal: '#8fb3d9',
    priorPoc: '#8fb3d9',
    priorVpoc: '#8fb3d9',
    cessation: '#a855f7',
  },
  refTextColors: {
    virgin: 'set',
    weak: 'auto',
    poor: 'auto',
    gap: 'auto',
    sessionhilo: '#ffffff',
    singleprint: '#ffd23f',
    lvn: '#8fd0ff',
    cessation: '#a855f7',
  },

  // Balance map
  balanceStripOn: false,
  balanceOverlayOn: true,
  bmShow: 'all',
  bmFade: false,
  bmFillColor: '',
  bmEdgeColor: '',
  bmRangeColor: '',
  bmFillOpacity: 0.16,
  bmEdgeWidth: 2,
  bmRangeWidth: 4,

  // VWAP and CVD
  showVwap: true,
  vwapSets: [] as string[],
  vwapBandCount: 0,
  vwapBandColors: ['#ff9300', '#ff9300', '#ff9300'],
  vwapWidth: 1,
  vwapBandWidth: 4,
  cvdOn: false,
  cvdPosColor: '#00c853',
  cvdNegColor: '#ff1744',
  cvdLineWidth: 1.5,
  cvdStripHeight: 64,
  cvdOpacity: 1,

  // Cumulative volume profiles
  cumOn: true,
  cumDays: 200,
  cumDock: 'left',
  cumFarColor: '#85642c',
  cumWidthPct: 0.1,
  cumOpacity: 0.8,
  cumFromSets: [] as string[],
  cumVaShow: false,
  cumVaColor: '#8ab4ff',
  cumVaPercent: 0.7,
  cumVolFilterOn: false,
  cumVolThreshold: 0,
  cumRange: false,
  cumStart: '',
  cumEnd: '',
  cumNearColor: '#e8b04b',

  cum2On: true,
  cum2Days: 7,
  cum2FarColor: '#7c4a10',
  cum2WidthPct: 0.07,
  cum2Opacity: 1,
  cum2FromSets: [] as string[],
  cum2VaShow: false,
  cum2VaColor: '#8ab4ff',
  cum2VaPercent: 0.7,
  cum2VolFilterOn: false,
  cum2VolThreshold: 0,
  cum2Range: false,
  cum2Start: '',
  cum2End: '',
  cum2NearColor: '#e8b04b',

  ccumOn: true,
  ccumDays: 390,
  ccumDock: 'left',
  ccumFarColor: '#7c4a10',
  ccumWidthPct: 0.13,
  ccumOpacity: 1,
  ccumFromSets: [] as string[],
  ccumVaShow: false,
  ccumVaColor: '#8ab4ff',
  ccumVaPercent: 0.7,
  ccumVolFilterOn: false,
  ccumVolThreshold: 0,
  ccumRange: false,
  ccumStart: '',
  ccumEnd: '',
  ccumNearColor: '#e8b04b',

  ccum2On: true,
  ccum2Days: 5,
  ccum2FarColor: '#7c4a10',
  ccum2WidthPct: 0.13,
  ccum2Opacity: 1,
  ccum2FromSets: [] as string[],
  ccum2VaShow: false,
  ccum2VaColor: '#8ab4ff',
  ccum2VaPercent: 0.7,
  ccum2VolFilterOn: false,
  ccum2VolThreshold: 0,
  ccum2Range: false,
  ccum2Start: '',
  ccum2End: '',
  ccum2NearColor: '#e8b04b',

  // Composite
  compositeAllDay: true,
  compositeWinStart: 570,
  compositeWinEnd: 960,
  compositeStartDate: '2025-12-21',
  compositeEndDate: '2026-09-16',
  compositeRangeMode: 'week',
  compositeExtras: [] as unknown[],
  compositePeriod: 60,
  compositeTick: 1,
  compositeStyle: COMPOSITE_STYLE,

  zevirovSets: CAPTAIN_SETS,

  openSections: {
    'Zevirov sets': true,
    Composite: true,
    Drawings: true,
    Display: false,
    Zoom: false,
    Compression: false,
    'Synced crosshair': false,
    'IB extension zones': false,
    'Live tail': false,
    References: false,
    Alerts: false,
    'Balance map': false,
    Workspace: false,
    'Cumulative volume': false,
    IB: false,
    View: false,
    POC: false,
    'Value area': false,
    'TPO periods': false,
    VWAP: false,
    Replay: false,
    Databento: false,
    Data: false,
    CVD: false,
    Rithmic: false,
    'Tick history': false,
    'Zevirov defaults': false,
  } as Record<string, boolean>,
};

export type CaptainPreset = typeof captain;

/** The "Dazurur'u Zadovurev" preset: one complete preferences record. */
export const CAPTAIN_PRESET: Readonly<CaptainPreset> = deepFreeze(captain);

/** Feature switches that a fresh install and a reset start with off. */
export const CLEAN_DEFAULT_OFF_SWITCHES = [
  'ibConeOn',
  'showVwap',
  'cvdOn',
  'balanceStripOn',
  'balanceOverlayOn',
  'autoRefsOn',
  'weakRefsOn',
  'poorRefsOn',
  'sessionHiLoOn',
  'singlePrintsOn',
  'lvnOn',
  'gapsOn',
  'priorLevelsOn',
  'cessationOn',
] as const;

export const CLEAN_DEFAULTS: Readonly<CaptainPreset> = deepFreeze({
  ...structuredClone(captain),
  ...Object.fromEntries(CLEAN_DEFAULT_OFF_SWITCHES.map((k) => [k, false])),
});

/** A fresh, mutable copy of a preset record. */
export function copyPrefs(record: Readonly<PrefsRecord>): PrefsRecord {
  return structuredClone(record) as PrefsRecord;
}

function storedPrefs(key: string): PrefsRecord | null {
  const v = readStored(key);
  return isPlainObject(v) ? v : null;
}

export type FirstPrefsSource = 'own' | 'main' | 'defaults';

/**
 * The settings a workstation instance starts from: its own record, else (for another window)
 * the main window's, else the clean defaults of a fresh install.
 */
export function readWindowPrefs(
  prefsKey: string,
  now: number,
): { prefs: PrefsRecord; source: FirstPrefsSource } {
  migrateSessionZone(prefsKey, now);
  const own = storedPrefs(prefsKey);
  if (own) return { prefs: own, source: 'own' };
  if (prefsKey !== PREFS_KEY) {
    migrateSessionZoneOf([PREFS_KEY], now);
    const main = storedPrefs(PREFS_KEY);
    if (main) return { prefs: main, source: 'main' };
  }
  // A fresh install already has the layout those one-time changes bring older installs to.
  setText(RAIL_COLLAPSE_MARKER, '1');
  setText(VOLNUMS_MARKER, '1');
  return { prefs: copyPrefs(CLEAN_DEFAULTS), source: 'defaults' };
}

export interface CaptainUndo {
  savedAt: number;
  prefs: Record<string, string | null>;
  memory: Record<string, string>;
}

function prefsKeysWith(prefsKey: string): string[] {
  const keys = allPrefsKeys();
  return keys.includes(prefsKey) ? keys : [prefsKey, ...keys];
}

function defaultReload(): void {
  if (typeof location !== 'undefined') location.reload();
}

/** Replaces every window's setup with the preset, keeping the oldest setup restorable. */
export function applyCaptainWorkspace(
  prefsKey: string,
  now = Date.now(),
  reload: () => void = defaultReload,
): void {
  const keys = prefsKeysWith(prefsKey);
  migrateSessionZoneOf(keys, now);
  // Only a storage that answers "absent" gets a snapshot: the oldest setup stays the restorable one.
  if (probeText(CAPTAIN_UNDO_KEY) === null) {
    const undo: CaptainUndo = { savedAt: now, prefs: {}, memory: {} };
    for (const k of keys) undo.prefs[k] = getText(k);
    for (const k of allSymbolPrefsKeys()) {
      const text = getText(k);
      if (text !== null) undo.memory[k] = text;
    }
    writeJson(CAPTAIN_UNDO_KEY, undo);
  }
  for (const k of keys) {
    const next: PrefsRecord = { ...(storedPrefs(k) ?? {}), ...copyPrefs(CAPTAIN_PRESET) };
    if (k === prefsKey)
      next.openSections = { ...(next.openSections as Record<string, boolean>), Workspace: true };
    writeStored(k, next);
  }
  for (const k of allSymbolPrefsKeys()) removeKey(k);
  announcePrefsReplaced(keys);
  reload();
}

function readCaptainUndo(): CaptainUndo | null {
  const v = readJson(CAPTAIN_UNDO_KEY);
  if (!isPlainObject(v) || !isPlainObject(v.prefs) || !isPlainObject(v.memory)) return null;
  const prefs: Record<string, string | null> = {};
  for (const [k, t] of Object.entries(v.prefs)) if (t === null || typeof t === 'string') prefs[k] = t;
  const memory: Record<string, string> = {};
  for (const [k, t] of Object.entries(v.memory)) if (typeof t === 'string') memory[k] = t;
  return { savedAt: typeof v.savedAt === 'number' ? v.savedAt : 0, prefs, memory };
}

export function hasCaptainUndo(): boolean {
  return readCaptainUndo() !== null;
}

/** Brings back the setup saved before the first application of the preset. */
export function restoreCaptainUndo(reload: () => void = defaultReload): void {
  const undo = readCaptainUndo();
  if (!undo) return;
  for (const [k, text] of Object.entries(undo.prefs)) {
    if (text === null) removeKey(k);
    else setText(k, text);
  }
  for (const k of allSymbolPrefsKeys()) removeKey(k);
  for (const [k, text] of Object.entries(undo.memory)) setText(k, text);
  removeKey(CAPTAIN_UNDO_KEY);
  announcePrefsReplaced(Object.keys(undo.prefs));
  reload();
}

/** Resets every window to the clean defaults, each keeping its own values of `keep`. */
export function resetPrefsKeeping(prefsKey: string, keep: readonly string[], now = Date.now()): void {
  const keys = prefsKeysWith(prefsKey);
  migrateSessionZoneOf(keys, now);
  for (const k of keys) {
    const current = storedPrefs(k) ?? {};
    const next = copyPrefs(CLEAN_DEFAULTS);
    for (const name of keep) if (current[name] !== undefined) next[name] = current[name];
    writeStored(k, next);
  }
  for (const k of allSymbolPrefsKeys()) removeKey(k);
}

/** Other windows learn through this key that their prefs were replaced (a reset, a restore). */
export const PREFS_REPLACED_KEY = 'tp:prefs-replaced';

/**
 * Tells the other windows which prefs records were replaced as a whole, so that they reload
 * instead of writing the settings they hold back over them. The key is set and removed at once:
 * the storage event carries the list, and nothing is left stored.
 */
export function announcePrefsReplaced(keys: readonly string[]): void {
  const prefs = keys.filter(isPrefsKey);
  if (!prefs.length) return;
  setText(PREFS_REPLACED_KEY, JSON.stringify({ keys: prefs, at: Date.now() }));
  removeKey(PREFS_REPLACED_KEY);
}
