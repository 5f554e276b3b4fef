// The crash-report opt-in: its own app-wide record, falling back to the main window's preferences.
import { KEYS, PREFS_KEY } from '../../state/keys';
import { isPlainObject, readStored, removeKey, writeStored } from '../../state/storage';

/** On only when the user opted in; a record that is not a boolean defers to "tp:prefs". */
export function crashReportsOn(): boolean {
  const own = readStored(KEYS.crashReports);
  if (typeof own === 'boolean') return own;
  const prefs = readStored(PREFS_KEY);
  return isPlainObject(prefs) && prefs.crashReports === true;
}

export function setCrashReports(on: boolean): void {
  writeStored(KEYS.crashReports, on);
}

export function clearCrashReports(): void {
  removeKey(KEYS.crashReports);
}
