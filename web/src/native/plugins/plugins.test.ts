import { afterEach, describe, expect, it, vi } from 'vitest';

import type { ShellBridge } from '../bridge';
import { getVersion } from './app';
import { NeedsDesktopError } from './desktopOnly';
import { exit, restart } from './process';
import { Database } from './sql';
import { check, downloadAndInstall } from './updater';

type Invoke = ShellBridge['invoke'];

function installShell(answer: Invoke): ReturnType<typeof vi.fn<Invoke>> {
  const fn = vi.fn<Invoke>(answer);
  vi.stubGlobal('window', { __bx: { label: 'main', invoke: fn } });
  return fn;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('outside the desktop shell', () => {
  it.each([
    [
      'Database.load',
      () => Database.load('sqlite:brenvikedge-history.db'),
      'The local database needs the desktop app.',
    ],
    ['check', () => check(), 'Updating needs the desktop app.'],
    ['downloadAndInstall', () => downloadAndInstall(), 'Updating needs the desktop app.'],
    ['restart', () => restart(), 'Restarting needs the desktop app.'],
    ['exit', () => exit(0), 'Quitting needs the desktop app.'],
    ['getVersion', () => getVersion(), 'The app version needs the desktop app.'],
  ])('%s rejects saying it needs the desktop app', async (_name, call, text) => {
    const result = call();
    await expect(result).rejects.toBeInstanceOf(NeedsDesktopError);
    await expect(result).rejects.toThrow(text);
  });
});

describe('inside the desktop shell', () => {
  it('sends SQL calls to the plugin with the database name and bound values', async () => {
    const invoke = installShell(async (cmd) => {
      if (cmd === 'plugin:sql|load') return 'sqlite:brenvikedge-history.db';
      if (cmd === 'plugin:sql|select') return [{ k: 'a', v: "it's" }];
      if (cmd === 'plugin:sql|execute') return { rowsAffected: 1, lastInsertId: 7 };
      return true;
    });
    const db = await Database.load('sqlite:brenvikedge-history.db');
    await expect(db.select('SELECT k, v FROM meta WHERE k = $1', ['a'])).resolves.toEqual([
      { k: 'a', v: "it's" },
    ]);
    await expect(db.execute('INSERT INTO meta (k, v) VALUES ($1, $2)', ['a', "it's"])).resolves.toEqual({
      rowsAffected: 1,
      lastInsertId: 7,
    });
    await db.close();
    expect(invoke.mock.calls).toEqual([
      ['plugin:sql|load', { db: 'sqlite:brenvikedge-history.db' }],
      [
        'plugin:sql|select',
        { db: 'sqlite:brenvikedge-history.db', query: 'SELECT k, v FROM meta WHERE k = $1', values: ['a'] },
      ],
      [
        'plugin:sql|execute',
        {
          db: 'sqlite:brenvikedge-history.db',
          query: 'INSERT INTO meta (k, v) VALUES ($1, $2)',
          values: ['a', "it's"],
        },
      ],
      ['plugin:sql|close', { db: 'sqlite:brenvikedge-history.db' }],
    ]);
  });

  it('passes SQLite failures through as the rejection text', async () => {
    installShell(async (cmd) => {
      if (cmd === 'plugin:sql|load') return 'sqlite:x.db';
      throw new Error('near "SELEC": syntax error');
    });
    const db = await Database.load('sqlite:x.db');
    await expect(db.select('SELEC 1')).rejects.toThrow('near "SELEC": syntax error');
  });

  it('offers an update only when the shell found one, and installs through it', async () => {
    const offer = { version: '0.3.0', currentVersion: '0.2.9', body: 'Notes', date: '2026-11-02' };
    const invoke = installShell(async (cmd) => (cmd === 'plugin:updater|check' ? offer : null));
    const update = await check();
    expect(update).toMatchObject(offer);
    await update?.downloadAndInstall();
    expect(invoke.mock.calls.map((c) => c[0])).toEqual([
      'plugin:updater|check',
      'plugin:updater|download_and_install',
    ]);

    installShell(async () => null);
    await expect(check()).resolves.toBeNull();
  });

  it('restarts and exits with a code through the process plugin', async () => {
    const invoke = installShell(async () => null);
    await restart();
    await exit(2);
    expect(invoke.mock.calls).toEqual([
      ['plugin:process|restart', {}],
      ['plugin:process|exit', { code: 2 }],
    ]);
  });
});
