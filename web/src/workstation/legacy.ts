// Values older builds left behind, read once when the page starts and kept for the life of the
// window: the IB auto-connect flag of the main preferences, and the tick mode and tick source
// (and a Databento key) older builds kept in the history cache. The feed set-up and the first
// run of window "main" decide from them what to connect and chart.
import { readDatabentoKey } from '../data/databentoKey';
import { openHistoryCache, type HistoryCache } from '../data/history/historyCache';
import { inShell } from '../native/bridge';
import { PREFS_KEY } from '../state/keys';
import { isPlainObject, readStored } from '../state/storage';
import type { FirstRunFeed } from './start';

/** Build setting: the Rithmic login and Rithmic choices are shown. Off unless the build sets it. */
export const RITHMIC_UI: boolean = /^(1|true|on|yes)$/i.test(String(import.meta.env.VITE_RITHMIC_UI ?? ''));

export interface LegacyValues {
  /** The `autoConnect` flag of "tp:prefs"; null when that flag is not there. */
  ibAutoConnect: boolean | null;
  /** History-cache meta "tick_mode": empty when missing, null when it could not be read. */
  tickMode: string | null;
  /** History-cache meta "tick_source", as `tickMode`. */
  tickSource: string | null;
  /** Whether a Databento key is kept (in the credential store, or left by older builds in the
   *  cache); null when that could not be read. */
  databentoKeySaved: boolean | null;
  rithmicUi: boolean;
}

export interface LegacyDeps {
  inShell: () => boolean;
  openCache: () => Promise<HistoryCache | null>;
  readDatabentoKey: () => Promise<string>;
  rithmicUi: boolean;
}

const REAL_DEPS: LegacyDeps = {
  inShell,
  openCache: openHistoryCache,
  readDatabentoKey: () => readDatabentoKey(),
  rithmicUi: RITHMIC_UI,
};

/** Launches give up on the cache after this long, so a stuck database never holds the page. */
export const LEGACY_READ_LIMIT_MS = 3000;

/** The `autoConnect` flag older pages kept in "tp:prefs"; null when that flag is missing. */
export function readIbAutoConnect(): boolean | null {
  const prefs = readStored(PREFS_KEY);
  if (!isPlainObject(prefs) || !('autoConnect' in prefs)) return null;
  return prefs.autoConnect === true;
}

function unread(deps: LegacyDeps): LegacyValues {
  return {
    ibAutoConnect: readIbAutoConnect(),
    tickMode: null,
    tickSource: null,
    databentoKeySaved: null,
    rithmicUi: deps.rithmicUi,
  };
}

/** Reads the values now; never fails (what cannot be read is null). */
export async function readLegacyValues(deps: LegacyDeps = REAL_DEPS): Promise<LegacyValues> {
  const out = unread(deps);
  if (!deps.inShell()) return out;
  try {
    const cache = await deps.openCache();
    if (cache) {
      const [mode, source] = await Promise.all([cache.getMeta('tick_mode'), cache.getMeta('tick_source')]);
      out.tickMode = (mode ?? '').trim();
      out.tickSource = (source ?? '').trim();
    }
  } catch {
    // Unreadable: the cache values stay null.
  }
  try {
    out.databentoKeySaved = (await deps.readDatabentoKey()) !== '';
  } catch {
    // The store could not be read: unknown.
  }
  return out;
}

let loading: Promise<LegacyValues> | null = null;
let loaded: LegacyValues | null = null;

/** Reads the values once per page (later calls share the first read). The page boot awaits it. */
export function loadLegacyValues(deps: LegacyDeps = REAL_DEPS, limitMs = LEGACY_READ_LIMIT_MS) {
  if (loading) return loading;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<null>((resolve) => {
    timer = setTimeout(() => resolve(null), limitMs);
  });
  loading = Promise.race([readLegacyValues(deps), late]).then((v) => {
    clearTimeout(timer);
    loaded = v ?? unread(deps);
    return loaded;
  });
  return loading;
}

/** The values read at launch; null until `loadLegacyValues` has finished. */
export function legacyValues(): LegacyValues | null {
  return loaded;
}

/** The IB auto-connect flag as it stood at launch (read now when the launch read has not run). */
export function ibAutoConnect(): boolean | null {
  return loaded ? loaded.ibAutoConnect : readIbAutoConnect();
}

/**
 * The chart feed older builds chose from their stored tick mode: the tick mode is the ticker, on
 * Databento, or on Rithmic when the tick source says so and the Rithmic choices are shown; a
 * Rithmic tick source on a build without them, or no tick mode, gives no choice.
 */
export function legacyChartFeed(v: LegacyValues | null): FirstRunFeed | null {
  if (!v || !v.tickMode) return null;
  if (v.tickSource === 'rithmic') return v.rithmicUi ? { ticker: v.tickMode, feed: 'rithmic' } : null;
  return { ticker: v.tickMode, feed: 'databento' };
}

/** The first-run feed choice for `startInstance`, from the values read at launch. */
export function firstRunFeedAtLaunch(): FirstRunFeed | null {
  return legacyChartFeed(loaded);
}

/** Tests: forget the launch read. */
export function resetLegacyValues(): void {
  loading = null;
  loaded = null;
}
