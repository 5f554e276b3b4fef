// Crashes in a row: counted by the crash screen, cleared by a workstation that ran 8 seconds.
import { KEYS } from '../../state/keys';
import { isPlainObject, readJson, writeJson } from '../../state/storage';
import type { BackupEntry } from '../../workstation/backup';

export interface CrashStreak {
  n: number;
  first: number;
}

/** The stored streak; a record whose `n` or `first` is not a finite number reads as absent. */
export function readCrashStreak(): CrashStreak | null {
  const v = readJson(KEYS.crashStreak);
  if (!isPlainObject(v) || !Number.isFinite(v.n) || !Number.isFinite(v.first)) return null;
  return { n: v.n as number, first: v.first as number };
}

/** Adds one crash to the streak (a new streak starting now when there is none); answers it. */
export function countCrash(now: number = Date.now()): CrashStreak {
  const old = readCrashStreak();
  const next = old ? { n: old.n + 1, first: old.first } : { n: 1, first: now };
  writeJson(KEYS.crashStreak, next);
  return next;
}

/** The newest backup taken before the streak's first crash. */
export function restorePoint(backups: readonly BackupEntry[], first: number): BackupEntry | null {
  let best: BackupEntry | null = null;
  for (const b of backups) if (b.at < first && (!best || b.at > best.at)) best = b;
  return best;
}
