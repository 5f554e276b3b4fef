// Small JPEG snapshots of the chart kept beside journal notes, in the indexed
// store "bx-note-shots". The store is opened per operation and closed after.

import { browserSnapshotEnv, type SnapshotCanvas, type SnapshotEnv } from './watermark';

export interface NoteShot {
  key: string;
  symbol: string;
  /** Epoch milliseconds of the note. */
  at: number;
  blob: Blob;
}

export const NOTE_SHOTS_DB = 'bx-note-shots';
const DB_VERSION = 1;
const STORE = 'shots';
const AT_INDEX = 'at';
export const NOTE_SHOT_MAX_SIDE = 1600;
export const NOTE_SHOT_KEEP_MS = 30 * 24 * 60 * 60 * 1000;

/** A JPEG of the canvas on `background`, its longest side at most 1,600 px. */
export async function noteShotBlob(
  canvas: SnapshotCanvas,
  background?: string | null,
  env: SnapshotEnv = browserSnapshotEnv,
): Promise<Blob> {
  const w = canvas.width;
  const h = canvas.height;
  if (!(w > 0 && h > 0)) throw new Error('Chart canvas has no size');
  const k = Math.min(1, NOTE_SHOT_MAX_SIDE / Math.max(w, h));
  const tw = Math.max(1, Math.round(w * k));
  const th = Math.max(1, Math.round(h * k));
  const out = env.createCanvas(tw, th);
  const ctx = out?.getContext('2d');
  if (!out || !ctx) throw new Error('Cannot get a 2D context for the snapshot');
  ctx.fillStyle = background || '#000000';
  ctx.fillRect(0, 0, tw, th);
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(canvas, 0, 0, tw, th);
  const blob = await new Promise<Blob | null>((resolve) => {
    try {
      if (!out.toBlob) resolve(null);
      else out.toBlob(resolve, 'image/jpeg', 0.8);
    } catch {
      // A tainted canvas refuses to encode.
      resolve(null);
    }
  });
  if (!blob) throw new Error('Could not encode the snapshot');
  return blob;
}

const COUNTER_WRAP = 1_000_000;

function randomStart(): number {
  try {
    const buf = new Uint32Array(1);
    globalThis.crypto.getRandomValues(buf);
    return buf[0] % COUNTER_WRAP;
  } catch {
    return Math.floor(Math.random() * COUNTER_WRAP);
  }
}

// The counter starts at a random point on every page load: starting at 0
// would hand a reloaded page the keys it handed out last time for the same
// id. `putNoteShot` also refuses an existing key, so an older note's picture
// can never be replaced even if a key does repeat.
let counter = randomStart();

/** A fresh key "s:<id>:<counter>", the counter wrapping at 1,000,000. */
export function newShotKey(id: string | number): string {
  counter = (counter + 1) % COUNTER_WRAP;
  return `s:${id}:${counter}`;
}

function openShots(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    let factory: IDBFactory | undefined;
    try {
      factory = globalThis.indexedDB;
    } catch {
      factory = undefined;
    }
    if (!factory) {
      reject(new Error('Snapshot store is not available'));
      return;
    }
    let req: IDBOpenDBRequest;
    try {
      req = factory.open(NOTE_SHOTS_DB, DB_VERSION);
    } catch {
      reject(new Error('Could not open the snapshot store'));
      return;
    }
    req.onupgradeneeded = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains(STORE)) {
        const store = db.createObjectStore(STORE, { keyPath: 'key' });
        store.createIndex(AT_INDEX, 'at', { unique: false });
      }
    };
    req.onblocked = () => reject(new Error('Snapshot store upgrade is blocked by another window'));
    req.onerror = () => reject(new Error('Could not open the snapshot store'));
    req.onsuccess = () => resolve(req.result);
  });
}

type TxBody<T> = (store: IDBObjectStore, done: (value: T) => void, fail: (message: string) => void) => void;

async function withStore<T>(mode: IDBTransactionMode, body: TxBody<T>): Promise<T> {
  const db = await openShots();
  try {
    return await new Promise<T>((resolve, reject) => {
      let result: T | undefined;
      let failure: string | null = null;
      const tx = db.transaction(STORE, mode);
      tx.oncomplete = () => resolve(result as T);
      tx.onabort = () => reject(new Error(failure ?? 'Snapshot store transaction was aborted'));
      tx.onerror = () => {
        if (!failure) failure = 'Snapshot store transaction failed';
      };
      body(
        tx.objectStore(STORE),
        (v) => {
          result = v;
        },
        (message) => {
          failure = message;
        },
      );
    });
  } finally {
    db.close();
  }
}

/** Stores a shot under its key; rejects when that key is already taken or the store fails. */
export function putNoteShot(record: NoteShot): Promise<void> {
  if (!record || typeof record.key !== 'string' || !record.key || !Number.isFinite(record.at)) {
    return Promise.reject(new Error('Invalid snapshot record'));
  }
  const row: NoteShot = {
    key: record.key,
    symbol: String(record.symbol ?? ''),
    at: record.at,
    blob: record.blob,
  };
  return withStore<void>('readwrite', (store, done, fail) => {
    // add, not put: a repeated key must fail rather than replace another note's picture.
    const req = store.add(row);
    req.onsuccess = () => done(undefined);
    req.onerror = () => {
      fail(
        req.error?.name === 'ConstraintError'
          ? 'A snapshot is already stored under this key'
          : 'Could not store the snapshot',
      );
    };
  });
}

/** The stored picture, or nothing when it is gone or the store fails. */
export async function getNoteShot(key: string): Promise<Blob | undefined> {
  try {
    return await withStore<Blob | undefined>('readonly', (store, done) => {
      const req = store.get(key);
      req.onsuccess = () => {
        const row = req.result as Partial<NoteShot> | undefined;
        done(row?.blob ? row.blob : undefined);
      };
    });
  } catch {
    return undefined;
  }
}

export async function deleteNoteShot(key: string): Promise<void> {
  try {
    await withStore<void>('readwrite', (store) => {
      store.delete(key);
    });
  } catch {
    // Nothing to do: a shot that cannot be deleted is pruned after 30 days.
  }
}

/** Deletes every shot older than 30 days before `now`; the count deleted, 0 on failure. */
export async function pruneNoteShots(now: number): Promise<number> {
  try {
    const cutoff = now - NOTE_SHOT_KEEP_MS;
    return await withStore<number>('readwrite', (store, done) => {
      let n = 0;
      done(0);
      const req = store.index(AT_INDEX).openCursor(IDBKeyRange.upperBound(cutoff, true));
      req.onsuccess = () => {
        const cursor = req.result;
        if (!cursor) return;
        cursor.delete();
        n++;
        done(n);
        cursor.continue();
      };
    });
  } catch {
    return 0;
  }
}
