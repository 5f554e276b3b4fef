// The crash-report opt-in. Its own record wins; without one (or with an odd one) the preferences'
// `crashReports` field decides, and anything but true is off.
import { KEYS, PREFS_KEY } from '../../state/keys';
import { isPlainObject, readStored, removeKey, writeStored } from '../../state/storage';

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
