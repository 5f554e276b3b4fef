import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NodeSqlDatabase } from '../data/history/testSqlite';
import { MemoryStorage } from '../state/testStorage';
import { resetBackupDatabase, settingsPayload, takeSettingsBackup } from './backup';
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
