// Guarded access to the web storage that every window of the app shares. A full, disabled or
// throwing storage must never stop the page: reads fail as "absent", writes are dropped.

/** The page's web storage, or null where it is missing or access to it throws. */
export function webStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The stored text of `key`; null when absent or when storage fails. */
export function getText(key: string): string | null {
  try {
    return webStorage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Like `getText`, but tells a failing storage (undefined) from an absent key (null). */
export function probeText(key: string): string | null | undefined {
  try {
    const s = webStorage();
    return s ? s.getItem(key) : undefined;
  } catch {
    return undefined;
  }
}

/** Stores a text; answers false when storage is unavailable or refuses it (quota). */
export function setText(key: string, text: string): boolean {
  try {
    const s = webStorage();
    if (!s) return false;
    s.setItem(key, text);
    return true;
  } catch {
    return false;
  }
}

export function removeKey(key: string): void {
  try {
    webStorage()?.removeItem(key);
  } catch {
    // An unremovable key stays; nothing else to do.
  }
}

/** Every stored key (empty when storage fails). */
export function storedKeys(): string[] {
  const out: string[] = [];
  try {
    const s = webStorage();
    if (!s) return out;
    for (let i = 0; i < s.length; i++) {
      const k = s.key(i);
      if (k !== null) out.push(k);
    }
  } catch {
    // Keys read so far are all we can offer.
  }
  return out;
}

export function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function parseJson(text: string | null): { ok: true; value: unknown } | { ok: false } {
  if (text === null || text === '') return { ok: false };
  try {
    return { ok: true, value: JSON.parse(text) as unknown };
  } catch {
    return { ok: false };
  }
}

/** The stored plain-JSON value of `key`; null when absent, unreadable or not JSON. */
export function readJson(key: string): unknown {
  const r = parseJson(getText(key));
  return r.ok ? r.value : null;
}

export function writeJson(key: string, value: unknown): boolean {
  const text = stringifySafely(value);
  return text !== null && setText(key, text);
}

// Values come from page state; a cycle or a BigInt must not escape as an exception.
function stringifySafely(value: unknown): string | null {
  try {
    return JSON.stringify(value) ?? null;
  } catch {
    return null;
  }
}

/** The version of the envelope this page writes. */
export const STORED_VERSION = 1;

export interface Envelope<T = unknown> {
  v: number;
  data: T;
}

export function isEnvelope(v: unknown): v is Envelope {
  return isPlainObject(v) && 'v' in v && 'data' in v && typeof v.v === 'number';
}

export type StoredMigrate = (version: number, data: unknown) => unknown;

// A migrate function that trips over an odd old record makes it unreadable, not fatal.
function migrateSafely(migrate: StoredMigrate, version: number, data: unknown): unknown {
  try {
    return migrate(version, data);
  } catch {
    return null;
  }
}

/** Decodes an envelope text (see `readStored`); null for no text or no JSON. */
export function decodeStored(text: string | null, migrate?: StoredMigrate): unknown {
  const r = parseJson(text);
  if (!r.ok) return null;
  const value = r.value;
  if (isEnvelope(value)) {
    if (value.v === STORED_VERSION || !migrate) return value.data;
    return migrateSafely(migrate, value.v, value.data);
  }
  return migrate ? migrateSafely(migrate, 0, value) : value;
}

/**
 * The value of an envelope record. Records older than the envelope (no `v`/`data`) and
 * envelopes of other versions go through `migrate` when one is given.
 */
export function readStored(key: string, migrate?: StoredMigrate): unknown {
  return decodeStored(getText(key), migrate);
}

export function encodeStored(value: unknown): string {
  return JSON.stringify({ v: STORED_VERSION, data: value });
}

/** Stores the envelope of `value`; answers whether storage took it. */
export function writeStored(key: string, value: unknown): boolean {
  const text = stringifySafely({ v: STORED_VERSION, data: value });
  return text !== null && setText(key, text);
}
