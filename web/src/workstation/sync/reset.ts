// "Reset to defaults": every window's preferences back to the clean defaults (reading options
// kept), the per-symbol memories and the crash reports gone, then the page reloads.
import { KEYS, PREFS_KEY, READING_KEYS } from '../../state/keys';
import { announcePrefsReplaced, PREFS_REPLACED_KEY, resetPrefsKeeping } from '../../state/preset';
import { removeKey, storedKeys } from '../../state/storage';

export { announcePrefsReplaced, PREFS_REPLACED_KEY };

function isPrefsKey(key: string): boolean {
  return key === PREFS_KEY || key.startsWith(`${PREFS_KEY}:`);
}

export function resetToDefaults(ownPrefsKey: string, reload: () => void = () => location.reload()): void {
  try {
    const prefs = new Set([ownPrefsKey, ...storedKeys().filter(isPrefsKey)]);
    // The same clean defaults a fresh install starts from, each record first brought to New York
    // minutes so that a window starting later does not shift the new one.
    resetPrefsKeeping(ownPrefsKey, READING_KEYS);
    removeKey(KEYS.crashReports);
    announcePrefsReplaced([...prefs]);
  } finally {
    reload();
  }
}

/**
 * Reloads this page when another window replaced its prefs record (a reset, a restore): the
 * settings held in memory here would otherwise be written back over it at the next change. An
 * ordinary write of the same key by another page (two browser tabs are both "main") is not one.
 * `hold` runs first so that nothing is written while the reload is under way.
 */
export function reloadOnPrefsWrite(
  prefsKey: string,
  hold: () => void,
  reload: () => void = () => location.reload(),
): () => void {
  const onStorage = (e: StorageEvent) => {
    if (e.key !== PREFS_REPLACED_KEY || !e.newValue) return;
    let keys: unknown;
    try {
      keys = (JSON.parse(e.newValue) as { keys?: unknown }).keys;
    } catch {
      return;
    }
    if (!Array.isArray(keys) || !keys.includes(prefsKey)) return;
    hold();
    reload();
  };
  window.addEventListener('storage', onStorage);
  return () => window.removeEventListener('storage', onStorage);
}
