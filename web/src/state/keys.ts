// Storage key names and the rules that derive per-window and per-symbol keys.
import { windowLabel } from '../native/bridge';
import { storedKeys } from './storage';

export const PREFS_KEY = 'tp:prefs';
export const WORKSPACES_KEY = 'tp:workspaces';
export const CAPTAIN_UNDO_KEY = 'tp:captain-undo';
export const TICKER_STORES_KEY = 'tp:p8-ticker-stores';
export const TICKER_STORES_ERROR_KEY = 'tp:p8-ticker-stores-error';
export const RAIL_COLLAPSE_MARKER = 'tp:rail-collapse-206';
export const VOLNUMS_MARKER = 'tp:volnums-restore';
export const SYMBOL_PREFS_PREFIX = 'symprefs:';

/** Application-wide keys kept by other areas of the page, named once here. */
export const KEYS = {
  feeds: 'tp:feeds',
  feedsStop: 'tp:feeds:stop',
  feedsUp: 'tp:feeds:up',
  showFeedName: 'tp:show-feed-name',
  eula: 'tp:eula',
  eula2: 'tp:eula2',
  whatsNew: 'tp:whatsnew',
  updateSkip: 'tp:update-skip',
  keymap: 'tp:keymap',
  openWindows: 'tp:open-windows',
  recentSymbols: 'tp:recentSymbols',
  tabs: 'tp:tabs',
  gridLayouts: 'tp:grid:layouts',
  toured: 'tp:toured',
  crashReports: 'tp:crashReports',
  crashSent: 'tp:crashSent',
  crashStreak: 'tp:crashStreak',
  lastCrash: 'tp:lastCrash',
  hoverCards: 'tp:hover-cards',
  recentColors: 'tp:recent-colors',
  nestFolds: 'tp:nestFolds',
  calibration: 'tp:calibration',
  alertKeep: 'bx:alertKeep',
  alertTone: 'bx:alertTone',
} as const;

export const gridKey = (instance: string): string => `tp:grid:${instance}`;
export const gridFeedKey = (grid: string): string => `tp:grid-feed:${grid}`;
export const restartNameKeyFor = (prefsKey: string): string => `tp:ws-restart-name:${prefsKey}`;
export const sessionZoneMarkerKey = (key: string): string => `tp:szmig1:${key}`;
export const continuousDefaultKey = (prefsKey: string): string => `tp:continuous-default:${prefsKey}`;
export const bootKey = (label: string): string => `tp:boot:${label}`;
export const planKey = (symbol: string, day: string): string => `plan:${symbol}:${day}`;
export const eventsKey = (symbol: string, day: string): string => `events:${symbol}:${day}`;

/** The prefs key of a window or chart instance; window "main" owns the bare key. */
export function prefsKeyFor(label: string): string {
  return label === 'main' ? PREFS_KEY : `${PREFS_KEY}:${label}`;
}

export function isPrefsKey(key: string): boolean {
  return key === PREFS_KEY || key.startsWith(`${PREFS_KEY}:`);
}

export function allPrefsKeys(): string[] {
  return storedKeys().filter(isPrefsKey);
}

export function symbolPrefsKey(root: string): string {
  return SYMBOL_PREFS_PREFIX + root;
}

export function allSymbolPrefsKeys(): string[] {
  return storedKeys().filter((k) => k.startsWith(SYMBOL_PREFS_PREFIX));
}

/** Keys that belong to the window's look, not to one futures root. */
const NOT_SYMBOL_MEMORY = ['theme', 'timezone', 'drawings', 'cameraDrawings', 'manualLines', 'manualZones'];

export function stripSymbolPrefs<T extends Record<string, unknown>>(prefs: T): Partial<T> {
  const out: Record<string, unknown> = { ...prefs };
  for (const k of NOT_SYMBOL_MEMORY) delete out[k];
  return out as Partial<T>;
}

/** Preference keys that describe this machine, never a look that travels in a workspace. */
export const MACHINE_LOCAL_KEYS: readonly string[] = [
  'ibContract',
  'ibEndpoint',
  'autoConnect',
  'continuousRoots',
  'watchSymbols',
  'watchboardOn',
  'rthRemember',
  'refAlerts',
  'crashReports',
  'symbolMemoryOn',
  'selIndex',
  'connectRibbonDismissed',
  'helpCards',
  'replaySpeed',
  'replaySpeed2',
  'replaySmooth',
  'replayFast',
  'replayRealSpeed',
  'readingFont',
  'readingZoom',
  'readingTracking',
  'crowsNestZoom',
  'insightsW',
  'railCollapsed',
  'feed',
];

/** Reading settings that survive a reset of the preferences. */
export const READING_KEYS: readonly string[] = [
  'readingFont',
  'readingZoom',
  'crowsNestZoom',
  'readingTracking',
];

/** The label of the window hosting the page; "main" outside the shell or when it gives none. */
export function currentWindowLabel(): string {
  try {
    const label = windowLabel();
    return typeof label === 'string' && label !== '' ? label : 'main';
  } catch {
    return 'main';
  }
}

export type StoredForm = 'envelope' | 'json' | 'text';

const ENVELOPE_KEYS = new Set<string>([
  PREFS_KEY,
  WORKSPACES_KEY,
  KEYS.feeds,
  KEYS.eula2,
  KEYS.whatsNew,
  KEYS.updateSkip,
  KEYS.keymap,
  KEYS.openWindows,
  KEYS.recentSymbols,
  KEYS.tabs,
  KEYS.crashReports,
  KEYS.crashSent,
  KEYS.calibration,
]);
const JSON_KEYS = new Set<string>([
  CAPTAIN_UNDO_KEY,
  TICKER_STORES_KEY,
  TICKER_STORES_ERROR_KEY,
  KEYS.feedsStop,
  KEYS.feedsUp,
  KEYS.gridLayouts,
  KEYS.crashStreak,
  KEYS.recentColors,
  KEYS.nestFolds,
]);
const TEXT_KEYS = new Set<string>([
  RAIL_COLLAPSE_MARKER,
  VOLNUMS_MARKER,
  KEYS.showFeedName,
  KEYS.toured,
  KEYS.lastCrash,
  KEYS.hoverCards,
  KEYS.alertKeep,
  KEYS.alertTone,
]);
const ENVELOPE_PREFIXES = [
  'tp:prefs:',
  SYMBOL_PREFS_PREFIX,
  'refs:',
  'held:',
  'alerts:',
  'refalerts:',
  'journal:',
  'debrief:',
  'plan:',
  'events:',
];
const JSON_PREFIXES = ['tp:boot:', 'tp:grid:', 'draw:', 'cdraw:'];
const TEXT_PREFIXES = ['tp:ws-restart-name:', 'tp:szmig1:', 'tp:continuous-default:', 'tp:grid-feed:'];

/** How the record under `key` is stored; null for a key the page does not know. */
export function storedFormOf(key: string): StoredForm | null {
  if (ENVELOPE_KEYS.has(key)) return 'envelope';
  if (JSON_KEYS.has(key)) return 'json';
  if (TEXT_KEYS.has(key)) return 'text';
  if (TEXT_PREFIXES.some((p) => key.startsWith(p))) return 'text';
  if (JSON_PREFIXES.some((p) => key.startsWith(p))) return 'json';
  if (ENVELOPE_PREFIXES.some((p) => key.startsWith(p))) return 'envelope';
  return null;
}
