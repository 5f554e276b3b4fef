// Automatic settings backups: a snapshot of every web-storage key, kept in the app's own
// database (which outlives a storage wipe or a reinstall). Window "main" takes one shortly
// after it starts, only when the settings changed since the last one; the newest 7 are kept.
import { HISTORY_DB_PATH, type SqlConnection } from '../data/history/historyCache';
import { inShell } from '../native/bridge';
import { Database } from '../native/plugins/sql';
import { saveFile, type SaveOutcome } from '../native/download';
import { storedFormOf } from '../state/keys';
import { announcePrefsReplaced } from './sync/reset';
import { getText, isPlainObject, setText, storedKeys } from '../state/storage';

export const BACKUPS_KEPT = 7;

const CREATE_TABLE =
  'CREATE TABLE IF NOT EXISTS settings_backup (id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL, payload TEXT NOT NULL)';
const NEWEST_PAYLOAD = 'SELECT payload FROM settings_backup ORDER BY at DESC, id DESC LIMIT 1';
const INSERT = 'INSERT INTO settings_backup (at, payload) VALUES ($1, $2)';
const PRUNE =
  'DELETE FROM settings_backup WHERE id NOT IN (SELECT id FROM settings_backup ORDER BY at DESC, id DESC LIMIT $1)';

// Keys counted by the database, one row per backup; a payload that is not a JSON object counts
// 0. The quick form parses each payload once and fails as a whole on one that is not JSON; the
// careful form checks each first and takes twice as long.
const listQuery = (payload: string) =>
  `SELECT b.at AS at, count(CASE WHEN typeof(j.key) = 'text' THEN 1 END) AS keys FROM settings_backup b LEFT JOIN json_each(${payload}) j GROUP BY b.id ORDER BY b.at DESC, b.id DESC`;
const LIST = listQuery('b.payload');
const LIST_CAREFUL = listQuery("CASE WHEN json_valid(b.payload) THEN b.payload ELSE '{}' END");
const PAYLOAD_AT = 'SELECT payload FROM settings_backup WHERE at = $1 ORDER BY id DESC LIMIT 1';

// Sorted: web storage lists its keys in no fixed order, and the same settings must give the same
// snapshot text from one launch to the next.
function settingsObject(): Record<string, string> {
  const all: Record<string, string> = {};
  for (const key of storedKeys().sort()) all[key] = getText(key) ?? '';
  return all;
}

/** The JSON text of every stored key with its text (a value that cannot be read as ""). */
export function settingsPayload(): string {
  return JSON.stringify(settingsObject());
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
  return (await snapshotSettings(options)) === 'added';
}

/** Stores the snapshot unless the newest one holds the same settings; never rejects. */
async function snapshotSettings(options: BackupOptions): Promise<'added' | 'unchanged' | 'failed'> {
  try {
    const payload = settingsPayload();
    const db = await backupDatabase();
    const newest = await db.select<{ payload?: unknown }>(NEWEST_PAYLOAD);
    if (newest.length > 0 && newest[0].payload === payload) return 'unchanged';
    await db.execute(INSERT, [options.now ?? Date.now(), payload]);
  } catch {
    return 'failed';
  }
  // The snapshot is stored; a failed prune only keeps an extra row until the next backup.
  try {
    const db = await backupDatabase();
    await db.execute(PRUNE, [BACKUPS_KEPT]);
  } catch {
    // nothing lost
  }
  return 'added';
}

export interface BackupEntry {
  at: number;
  /** Keys in the snapshot, counted by the database (0 when its payload is unreadable). */
  keys: number;
}

/** The backups, newest first; empty outside the shell or on any failure. */
export async function listSettingsBackups(options: BackupOptions = {}): Promise<BackupEntry[]> {
  if (!(options.inShell ?? inShell)()) return [];
  try {
    const db = await backupDatabase();
    type Row = { at?: unknown; keys?: unknown };
    const rows = await db.select<Row>(LIST).catch(() => db.select<Row>(LIST_CAREFUL));
    return rows
      .filter((r) => typeof r.at === 'number')
      .map((r) => ({ at: r.at as number, keys: typeof r.keys === 'number' ? r.keys : 0 }));
  } catch {
    return [];
  }
}

/** Writes every text value of `entries` into web storage; answers how many were written. */
function writeTexts(entries: Record<string, unknown>): number {
  let written = 0;
  const keys: string[] = [];
  for (const [key, value] of Object.entries(entries)) {
    if (typeof value === 'string' && setText(key, value)) {
      written++;
      keys.push(key);
    }
  }
  announcePrefsReplaced(keys);
  return written;
}

/**
 * Restores the backup taken at `at`, after a backup of the settings as they are now. Answers the
 * number of keys written: 0 when there is no such backup, outside the shell or on failure.
 */
export async function restoreSettingsBackup(at: number, options: BackupOptions = {}): Promise<number> {
  if (!(options.inShell ?? inShell)()) return 0;
  try {
    const db = await backupDatabase();
    // Read before the fresh backup, which may push the chosen one out of the seven kept.
    const rows = await db.select<{ payload?: unknown }>(PAYLOAD_AT, [at]);
    if (rows.length === 0 || typeof rows[0].payload !== 'string') return 0;
    const payload: unknown = JSON.parse(rows[0].payload);
    if (!isPlainObject(payload)) return 0;
    // The current settings are written over only once they are safe in a backup of their own.
    if ((await snapshotSettings(options)) === 'failed') return 0;
    return writeTexts(payload);
  } catch {
    return 0;
  }
}

/** "devuveruziz-settings-YYYY-MM-DD.json", dated in UTC. */
export function settingsFileName(now: number = Date.now()): string {
  return `devuveruziz-settings-${new Date(now).toISOString().slice(0, 10)}.json`;
}

/** Saves every setting as one file (into Downloads inside the shell); answers once it is handed over. */
export function exportSettingsFile(
  now: number = Date.now(),
  save: (name: string, blob: Blob) => Promise<SaveOutcome> = saveFile,
): Promise<SaveOutcome> {
  const text = JSON.stringify(settingsObject(), null, 2);
  return save(settingsFileName(now), new Blob([text], { type: 'application/json' }));
}

export type ImportOutcome = { ok: true; written: number } | { ok: false };

/**
 * Writes the text values of a settings file into web storage. Anything but an object holding at
 * least one key this page stores (a workspace file, a list, a bare value, no JSON) writes nothing.
 */
export async function importSettingsFile(file: Pick<Blob, 'text'>): Promise<ImportOutcome> {
  let value: unknown;
  try {
    value = JSON.parse(await file.text());
  } catch {
    return { ok: false };
  }
  if (!isPlainObject(value) || !Object.keys(value).some((k) => storedFormOf(k) !== null))
    return { ok: false };
  return { ok: true, written: writeTexts(value) };
}

/** Tests: forget the open database and load through `next` (the shell's plugin when omitted). */
export function resetBackupDatabase(next: BackupDatabaseLoader = shellLoader): void {
  loader = next;
  opening = null;
}
