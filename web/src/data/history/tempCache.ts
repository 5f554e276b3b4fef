// Tests: a history cache on a fresh SQLite file for each test, removed after it.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach } from 'vitest';
import { historyCacheOver, type HistoryCache } from './historyCache';
import { NodeSqlDatabase } from './testSqlite';

/** Registers the per-test set-up and clean-up; the answer reads the current test's cache. */
export function tempHistoryCache(prefix: string): () => HistoryCache {
  let dir = '';
  let db: NodeSqlDatabase | null = null;
  let cache: HistoryCache | null = null;
  beforeEach(() => {
    dir = mkdtempSync(join(tmpdir(), `${prefix}-`));
    db = NodeSqlDatabase.load(join(dir, 'history.db'));
    cache = historyCacheOver(db);
  });
  afterEach(async () => {
    await db?.close().catch(() => undefined);
    rmSync(dir, { recursive: true, force: true });
  });
  return () => cache!;
}
