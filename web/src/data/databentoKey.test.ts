import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it, vi } from 'vitest';
import { readDatabentoKey, type DatabentoKeyDeps } from './databentoKey';
import { historyCacheOver } from './history/historyCache';
import { NodeSqlDatabase } from './history/testSqlite';

let file = '';
async function cacheWithKey(value: string | null) {
  file = join(mkdtempSync(join(tmpdir(), 'databento-key-')), 'history.db');
  const cache = historyCacheOver(NodeSqlDatabase.load(file));
  if (value !== null) await cache.setMeta('databento_key', value);
  return cache;
}

/** Every byte the database keeps on disk: the file and its write-ahead log. */
function onDisk(): string {
  const parts = [file, `${file}-wal`].filter((f) => existsSync(f));
  return parts.map((f) => readFileSync(f).toString('latin1')).join('');
}

describe('reading the Databento key', () => {
  it('answers the stored key without touching the cache', async () => {
    const openCache = vi.fn();
    const key = await readDatabentoKey({ read: async () => 'db-stored', save: vi.fn(), openCache });
    expect(key).toBe('db-stored');
    expect(openCache).not.toHaveBeenCalled();
  });

  it('moves a key older builds left in the cache into the store, then erases it from the file', async () => {
    const cache = await cacheWithKey(' db-legacy ');
    expect(onDisk()).toContain('db-legacy');
    const save = vi.fn(async () => null);
    const key = await readDatabentoKey({ read: async () => null, save, openCache: async () => cache });
    expect(key).toBe('db-legacy');
    expect(save).toHaveBeenCalledWith('db-legacy');
    expect(await cache.getMeta('databento_key')).toBeNull();
    expect(onDisk()).not.toContain('db-legacy');
  });

  it.each<[string, Partial<DatabentoKeyDeps>]>([
    [
      'the store refuses the save',
      { read: async () => null, save: () => Promise.reject(new Error('locked')) },
    ],
    ['the store cannot be read', { read: () => Promise.reject(new Error('no keyring')), save: vi.fn() }],
  ])('keeps the row and still answers the key when %s', async (_name, over) => {
    const cache = await cacheWithKey('db-legacy');
    const key = await readDatabentoKey({ ...(over as DatabentoKeyDeps), openCache: async () => cache });
    expect(key).toBe('db-legacy');
    expect(await cache.getMeta('databento_key')).toBe('db-legacy');
  });

  it('answers "" with no key anywhere, and fails only when the store failed and the cache has none', async () => {
    const empty = await cacheWithKey('  ');
    expect(
      await readDatabentoKey({ read: async () => null, save: vi.fn(), openCache: async () => empty }),
    ).toBe('');
    expect(
      await readDatabentoKey({ read: async () => null, save: vi.fn(), openCache: async () => null }),
    ).toBe('');
    await expect(
      readDatabentoKey({
        read: () => Promise.reject(new Error('no keyring')),
        save: vi.fn(),
        openCache: async () => null,
      }),
    ).rejects.toThrow('no keyring');
  });
});
