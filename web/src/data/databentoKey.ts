// The user's Databento API key: kept in the system's credential store through the shell. Older
// builds kept it in the history cache's meta table; the first read moves it into the store and
// then erases it from the cache, so the key is in one place only.
import type { HistoryCache } from './history/historyCache';
import { openHistoryCache } from './history/historyCache';
import { databentoKeyRead, databentoKeySave } from '../native/databento';

export const LEGACY_DATABENTO_KEY = 'databento_key';

export interface DatabentoKeyDeps {
  read: () => Promise<string | null>;
  save: (key: string) => Promise<unknown>;
  openCache: () => Promise<HistoryCache | null>;
}

const REAL_DEPS: DatabentoKeyDeps = {
  read: databentoKeyRead,
  save: databentoKeySave,
  openCache: openHistoryCache,
};

/**
 * The Databento key, or "" when there is none. A key found only in the cache is saved into the
 * store and, once that save succeeded, erased from the cache; when the store cannot take it the
 * cache keeps it and it is still the answer. Rejects only when the store cannot be read and the
 * cache holds no key either.
 */
export async function readDatabentoKey(deps: DatabentoKeyDeps = REAL_DEPS): Promise<string> {
  let storeError: unknown = null;
  try {
    const stored = await deps.read();
    if (stored) return stored;
  } catch (e) {
    storeError = e;
  }
  let legacy = '';
  const cache = await deps.openCache().catch(() => null);
  if (cache) legacy = ((await cache.getMeta(LEGACY_DATABENTO_KEY).catch(() => null)) ?? '').trim();
  if (!legacy) {
    if (storeError) throw storeError;
    return '';
  }
  if (cache && !storeError) {
    try {
      await deps.save(legacy);
      await cache.eraseMeta(LEGACY_DATABENTO_KEY);
    } catch {
      // The store refused it or the row stayed: the key is still good for this call.
    }
  }
  return legacy;
}
