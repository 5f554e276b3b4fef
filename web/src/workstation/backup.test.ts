import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NodeSqlDatabase } from '../data/history/testSqlite';
import { MemoryStorage } from '../state/testStorage';
import {
  exportSettingsFile,
  importSettingsFile,
  listSettingsBackups,
  resetBackupDatabase,
  restoreSettingsBackup,
  settingsFileName,
  settingsPayload,
  takeSettingsBackup,
} from './backup';
import { afterStarted, takesSettingsBackup } from './startChecks';

let store: MemoryStorage;
let db: NodeSqlDatabase;
const shell = { inShell: () => true };

beforeEach(() => {
  store = new MemoryStorage({ 'tp:prefs': '{"v":1,"data":{"vaPercent":70}}' });
  vi.stubGlobal('localStorage', store);
  db = NodeSqlDatabase.load(':memory:', { migrations: [] });
  resetBackupDatabase(async () => db);
});
afterEach(() => {
  vi.unstubAllGlobals();
  resetBackupDatabase();
});

const rows = () =>
  db.raw.prepare('SELECT at, payload FROM settings_backup ORDER BY at').all() as {
    at: number;
    payload: string;
  }[];

describe('automatic settings backup', () => {
  it('snapshots every stored key with its text, and skips a launch whose settings did not change', async () => {
    store.setItem('tp:toured', '1');
    expect(await takeSettingsBackup({ ...shell, now: 1000 })).toBe(true);
    expect(await takeSettingsBackup({ ...shell, now: 2000 })).toBe(false);
    expect(rows()).toHaveLength(1);
    expect(JSON.parse(rows()[0].payload)).toEqual({
      'tp:prefs': '{"v":1,"data":{"vaPercent":70}}',
      'tp:toured': '1',
    });
  });

  it('takes no second backup of the same settings listed in another order', async () => {
    store.setItem('tp:toured', '1');
    expect(await takeSettingsBackup({ ...shell, now: 1000 })).toBe(true);
    // The next launch's storage lists the same keys the other way round.
    store = new MemoryStorage({ 'tp:toured': '1', 'tp:prefs': '{"v":1,"data":{"vaPercent":70}}' });
    vi.stubGlobal('localStorage', store);
    expect(await takeSettingsBackup({ ...shell, now: 2000 })).toBe(false);
    expect(rows()).toHaveLength(1);
  });

  it('keeps the newest 7: an eighth distinct backup drops the oldest', async () => {
    for (let i = 1; i <= 8; i++) {
      store.setItem('tp:n', String(i));
      expect(await takeSettingsBackup({ ...shell, now: i * 1000 })).toBe(true);
    }
    expect(rows().map((r) => r.at)).toEqual([2000, 3000, 4000, 5000, 6000, 7000, 8000]);
  });

  it('does nothing outside the shell, and swallows a database that cannot open', async () => {
    expect(await takeSettingsBackup({ inShell: () => false })).toBe(false);
    expect(db.raw.prepare("SELECT name FROM sqlite_master WHERE name = 'settings_backup'").all()).toEqual([]);
    let opens = 0;
    resetBackupDatabase(async () => {
      opens++;
      throw new Error('unable to open database file');
    });
    expect(await takeSettingsBackup(shell)).toBe(false);
    expect(await takeSettingsBackup(shell)).toBe(false);
    expect(opens).toBe(2); // a failed open is tried again
  });

  it('builds an empty snapshot when storage cannot be read', () => {
    store.faults.failGet = true;
    expect(settingsPayload()).toBe('{}');
  });
});

describe('listing and restoring backups', () => {
  it('lists newest first with the keys the database counted, 0 for an unreadable payload', async () => {
    await takeSettingsBackup({ ...shell, now: 1000 });
    store.setItem('tp:toured', '1');
    await takeSettingsBackup({ ...shell, now: 2000 });
    db.raw.prepare('INSERT INTO settings_backup (at, payload) VALUES (?, ?)').run(3000, '{broken');
    db.raw.prepare('INSERT INTO settings_backup (at, payload) VALUES (?, ?)').run(4000, '[1,2]');
    expect(await listSettingsBackups(shell)).toEqual([
      { at: 4000, keys: 0 },
      { at: 3000, keys: 0 },
      { at: 2000, keys: 2 },
      { at: 1000, keys: 1 },
    ]);
    expect(await listSettingsBackups({ inShell: () => false })).toEqual([]);
  });

  it('backs up the current settings before writing the chosen text values', async () => {
    await takeSettingsBackup({ ...shell, now: 1000 });
    for (let i = 2; i <= 7; i++) {
      store.setItem('tp:n', String(i));
      await takeSettingsBackup({ ...shell, now: i * 1000 });
    }
    db.raw
      .prepare('UPDATE settings_backup SET payload = ? WHERE at = 1000')
      .run('{"tp:prefs":"old","num":5}');
    store.setItem('tp:prefs', 'new');
    // The chosen backup is the oldest of seven: the fresh one must not push it out first.
    expect(await restoreSettingsBackup(1000, { ...shell, now: 9000 })).toBe(1);
    expect(store.getItem('tp:prefs')).toBe('old');
    expect(store.getItem('num')).toBeNull();
    const newest = rows().at(-1);
    expect(newest?.at).toBe(9000);
    expect(JSON.parse(newest?.payload ?? '')['tp:prefs']).toBe('new');
    expect(await restoreSettingsBackup(123, shell)).toBe(0);
    expect(await restoreSettingsBackup(1000, { inShell: () => false })).toBe(0);
  });
  it('writes nothing when the snapshot of the current settings cannot be stored', async () => {
    await takeSettingsBackup({ ...shell, now: 1000 });
    store.setItem('tp:prefs', 'mine');
    const execute = db.execute.bind(db);
    vi.spyOn(db, 'execute').mockImplementation((query, values) =>
      query.startsWith('INSERT') ? Promise.reject(new Error('database is locked')) : execute(query, values),
    );
    expect(await restoreSettingsBackup(1000, { ...shell, now: 2000 })).toBe(0);
    expect(store.getItem('tp:prefs')).toBe('mine');
  });
});

describe('settings file', () => {
  it('exports every key, indented, under a UTC-dated name', async () => {
    store.setItem('tp:toured', '1');
    const save = vi.fn(async (_name: string, _blob: Blob) => ({ ok: true as const }));
    // 23:30 on 31 Dec in UTC is already the next day east of it; the name keeps UTC.
    await exportSettingsFile(Date.UTC(2026, 11, 31, 23, 30), save);
    expect(save.mock.calls[0][0]).toBe('devuveruziz-settings-2026-12-31.json');
    const text = await save.mock.calls[0][1].text();
    expect(text).toBe(
      JSON.stringify({ 'tp:prefs': '{"v":1,"data":{"vaPercent":70}}', 'tp:toured': '1' }, null, 2),
    );
    expect(settingsFileName(Date.UTC(2027, 0, 2))).toBe('devuveruziz-settings-2027-01-02.json');
  });

  const file = (text: string) => ({ text: async () => text });

  it('imports the text values only', async () => {
    const r = await importSettingsFile(file('{"tp:toured":"1","tp:prefs":"{}","count":3,"flag":true}'));
    expect(r).toEqual({ ok: true, written: 2 });
    expect(store.getItem('tp:toured')).toBe('1');
    expect(store.getItem('count')).toBeNull();
  });

  it.each([
    ['a workspace file', '{"kind":"workspace","name":"Morning","state":{}}'],
    ['a list', '[]'],
    ['a bare text', '"x"'],
    ['no JSON', 'not json'],
  ])('writes nothing from %s', async (_, text) => {
    const before = settingsPayload();
    expect(await importSettingsFile(file(text))).toEqual({ ok: false });
    expect(settingsPayload()).toBe(before);
  });
});

describe('after the page has started', () => {
  it.each([
    ['main', 'main', true],
    ['tab-2', 'main', false],
    ['chart-3', 'chart-3', false],
    ['main', 'chart-3', false],
  ])('instance %s in window %s backs up: %s', (label, windowLabel, backs) => {
    expect(takesSettingsBackup(label, windowLabel)).toBe(backs);
  });

  it('ends the crash streak in every window and backs up from main only', () => {
    const backup = vi.fn(async () => true);
    store.setItem('tp:crashStreak', '{"n":1,"first":5}');
    afterStarted({ label: 'chart-3', windowLabel: 'chart-3' }, backup);
    expect(store.getItem('tp:crashStreak')).toBeNull();
    expect(backup).not.toHaveBeenCalled();
    afterStarted({ label: 'main', windowLabel: 'main' }, backup);
    expect(backup).toHaveBeenCalledOnce();
  });
});
