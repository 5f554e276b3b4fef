// Automatic settings backups: a snapshot of every web-storage key, kept in the app's own
// database (which outlives a storage wipe or a reinstall). Window "main" takes one shortly
// after it starts, only when the settings changed since the last one; the newest 7 are kept.
import { HISTORY_DB_PATH, type SqlConnection } from '../data/history/historyCache';
import { inShell } from '../native/bridge';
import { Database } from '../native/plugins/sql';
import { getText, storedKeys } from '../state/storage';

export const BACKUPS_KEPT = 7;

const CREATE_TABLE =
  'CREATE TABLE IF NOT EXISTS settings_backup (id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL, payload TEXT NOT NULL)';
const NEWEST_PAYLOAD = 'SELECT payload FROM settings_backup ORDER BY at DESC, id DESC LIMIT 1';
const INSERT = 'INSERT INTO settings_backup (at, payload) VALUES ($1, $2)';
const PRUNE =
  'DELETE FROM settings_backup WHERE id NOT IN (SELECT id FROM settings_backup ORDER BY at DESC, id DESC LIMIT $1)';

/** The JSON text of every stored key with its text (a value that cannot be read as ""). */
export function settingsPayload(): string {
  const all: Record<string, string> = {};
  for (const key of storedKeys()) all[key] = getText(key) ?? '';
  return JSON.stringify(all);
}

export type BackupDatabaseLoader = () => Promise<SqlConnection>;

const shellLoader: BackupDatabaseLoader = () => Database.load(HISTORY_DB_PATH);

let loader: BackupDatabaseLoader = shellLoader;
let opening: Promise<SqlConnection> | null = null;

/** The database with its backup table, opened once and shared; a failed open is tried again next time. */
function backupDatabase(): Promise<SqlConnection> {
  if (opening) return opening;
  const attempt = (async () => {
    const db = await loader();
    await db.execute(CREATE_TABLE);
    return db;
  })();
  opening = attempt;
  attempt.catch(() => {
    if (opening === attempt) opening = null;
  });
  return attempt;
}

export interface BackupOptions {
  inShell?: () => boolean;
  now?: number;
}

/**
 * Inside the shell, stores a snapshot of the settings unless it equals the newest one, then
 * drops all but the newest 7. Answers whether a row was added; every failure answers false.
 */
export async function takeSettingsBackup(options: BackupOptions = {}): Promise<boolean> {
  if (!(options.inShell ?? inShell)()) return false;
  try {
    const payload = settingsPayload();
    const db = await backupDatabase();
    const newest = await db.select<{ payload?: unknown }>(NEWEST_PAYLOAD);
    if (newest.length > 0 && newest[0].payload === payload) return false;
    await db.execute(INSERT, [options.now ?? Date.now(), payload]);
    await db.execute(PRUNE, [BACKUPS_KEPT]);
    return true;
  } catch {
    return false;
  }
}

/** Tests: forget the open database and load through `next` (the shell's plugin when omitted). */
export function resetBackupDatabase(next: BackupDatabaseLoader = shellLoader): void {
  loader = next;
  opening = null;
}
