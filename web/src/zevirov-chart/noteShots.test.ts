import { IDBFactory } from 'fake-indexeddb';
import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  NOTE_SHOT_KEEP_MS,
  deleteNoteShot,
  getNoteShot,
  newShotKey,
  noteShotBlob,
  pruneNoteShots,
  putNoteShot,
} from './noteShots';
import type { SnapshotCanvas, SnapshotContext, SnapshotEnv } from './watermark';

const jpeg = (text: string) => new Blob([text], { type: 'image/jpeg' });

beforeEach(() => {
  vi.stubGlobal('indexedDB', new IDBFactory());
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('note-shot store', () => {
  it('stores, reads back and deletes a shot', async () => {
    const key = newShotKey(1700000000000);
    expect(key).toMatch(/^s:1700000000000:\d{1,6}$/);
    await putNoteShot({ key, symbol: '@ES#', at: 1700000000000, blob: jpeg('one') });
    expect(await (await getNoteShot(key))!.text()).toBe('one');
    await deleteNoteShot(key);
    expect(await getNoteShot(key)).toBeUndefined();
    expect(await getNoteShot('s:missing:1')).toBeUndefined();
  });

  it('prunes shots older than 30 days by their note time', async () => {
    const now = Date.UTC(2026, 5, 1);
    const ages = [31 * 86_400_000, NOTE_SHOT_KEEP_MS + 1, NOTE_SHOT_KEEP_MS, 86_400_000];
    for (const [i, age] of ages.entries()) {
      await putNoteShot({ key: `s:${i}:0`, symbol: 'ES', at: now - age, blob: jpeg(String(i)) });
    }
    expect(await pruneNoteShots(now)).toBe(2);
    expect(await getNoteShot('s:0:0')).toBeUndefined();
    expect(await getNoteShot('s:1:0')).toBeUndefined();
    expect(await getNoteShot('s:2:0')).toBeDefined();
    expect(await getNoteShot('s:3:0')).toBeDefined();
    expect(await pruneNoteShots(now)).toBe(0);
  });

  it('refuses a record without a key or time', async () => {
    await expect(putNoteShot({ key: '', symbol: 'ES', at: 1, blob: jpeg('x') })).rejects.toThrow(
      'Invalid snapshot record',
    );
    await expect(putNoteShot({ key: 'k', symbol: 'ES', at: NaN, blob: jpeg('x') })).rejects.toThrow();
  });
});

describe('shot keys across a page reload', () => {
  async function freshPage(random: number) {
    vi.resetModules();
    const fill = ((a: Uint32Array) => {
      a[0] = random;
      return a;
    }) as unknown as Crypto['getRandomValues'];
    vi.spyOn(globalThis.crypto, 'getRandomValues').mockImplementation(fill);
    const mod = await import('./noteShots');
    vi.mocked(globalThis.crypto.getRandomValues).mockRestore();
    return mod;
  }

  it('never lets a new shot replace an older note picture under a repeated key', async () => {
    const at = 1700000000000;
    const first = await freshPage(41);
    const oldKey = first.newShotKey(at);
    await first.putNoteShot({ key: oldKey, symbol: 'ES', at, blob: jpeg('old') });
    // The same start point after a reload hands out the same key for the same id.
    const second = await freshPage(41);
    const newKey = second.newShotKey(at);
    expect(newKey).toBe(oldKey);
    await expect(second.putNoteShot({ key: newKey, symbol: 'ES', at, blob: jpeg('new') })).rejects.toThrow(
      'A snapshot is already stored under this key',
    );
    expect(await (await second.getNoteShot(oldKey))!.text()).toBe('old');
  });

  it('starts the counter at a random point, so a reload hands out other keys', async () => {
    const a = (await freshPage(7)).newShotKey('n1');
    const b = (await freshPage(123_456)).newShotKey('n1');
    expect(a).toBe('s:n1:8');
    expect(b).toBe('s:n1:123457');
    expect((await freshPage(1_999_999)).newShotKey('n1')).toBe('s:n1:0');
  });
});

describe('store failures', () => {
  it.each([
    ['no indexed storage', undefined, 'Snapshot store is not available'],
    [
      'an open that throws',
      {
        open() {
          throw new Error('SecurityError');
        },
      },
      'Could not open the snapshot store',
    ],
    [
      'an open that fails',
      {
        open() {
          const req: Record<string, unknown> = {};
          queueMicrotask(() => (req.onerror as () => void)());
          return req;
        },
      },
      'Could not open the snapshot store',
    ],
    [
      'a blocked upgrade',
      {
        open() {
          const req: Record<string, unknown> = {};
          queueMicrotask(() => (req.onblocked as () => void)());
          return req;
        },
      },
      'Snapshot store upgrade is blocked by another window',
    ],
  ])('%s: put rejects, the others answer nothing', async (_name, factory, message) => {
    vi.stubGlobal('indexedDB', factory);
    await expect(putNoteShot({ key: 'k', symbol: 'ES', at: 1, blob: jpeg('x') })).rejects.toThrow(message);
    expect(await getNoteShot('k')).toBeUndefined();
    await expect(deleteNoteShot('k')).resolves.toBeUndefined();
    expect(await pruneNoteShots(Date.now())).toBe(0);
  });

  it('rejects a put whose record cannot be stored', async () => {
    const bad = { key: 'k', symbol: 'ES', at: 1, blob: (() => 1) as unknown as Blob };
    await expect(putNoteShot(bad)).rejects.toThrow();
    expect(await getNoteShot('k')).toBeUndefined();
  });
});

interface Drawn {
  size: [number, number];
  fill: unknown;
  drawn: unknown[];
  smoothing: string;
}

function fakeEnv(opts: { ctx?: boolean; blob?: Blob | null; throwOnEncode?: boolean } = {}) {
  const made: Drawn[] = [];
  const env: SnapshotEnv = {
    createCanvas(w, h) {
      const rec: Drawn = { size: [w, h], fill: null, drawn: [], smoothing: '' };
      made.push(rec);
      const ctx = {
        fillStyle: '',
        imageSmoothingEnabled: false,
        imageSmoothingQuality: 'low',
        fillRect() {
          rec.fill = ctx.fillStyle;
        },
        drawImage(...args: unknown[]) {
          rec.smoothing = `${ctx.imageSmoothingEnabled}/${ctx.imageSmoothingQuality}`;
          rec.drawn.push(args.slice(1));
        },
      };
      return {
        width: w,
        height: h,
        getContext: () => (opts.ctx === false ? null : (ctx as unknown as SnapshotContext)),
        toBlob(cb, type, quality) {
          if (opts.throwOnEncode) throw new Error('SecurityError');
          cb(opts.blob === undefined ? new Blob([`${type}@${quality}`]) : opts.blob);
        },
      };
    },
    loadImage: () => null,
  };
  return { env, made };
}

const source = (w: number, h: number) => ({ width: w, height: h, getContext: () => null }) as SnapshotCanvas;

describe('noteShotBlob', () => {
  it.each([
    [3200, 1000, 1600, 500],
    [1000, 4000, 400, 1600],
    [800, 600, 800, 600],
    [100_000, 10, 1600, 1],
  ])('%s×%s becomes %s×%s', async (w, h, tw, th) => {
    const { env, made } = fakeEnv();
    const blob = await noteShotBlob(source(w, h), '#0a0e17', env);
    expect(await blob.text()).toBe('image/jpeg@0.8');
    expect(made[0].size).toEqual([tw, th]);
    expect(made[0].drawn).toEqual([[0, 0, tw, th]]);
    expect(made[0].fill).toBe('#0a0e17');
    expect(made[0].smoothing).toBe('true/high');
  });

  it('paints on black without a background', async () => {
    const { env, made } = fakeEnv();
    await noteShotBlob(source(10, 10), undefined, env);
    expect(made[0].fill).toBe('#000000');
  });

  it.each([
    ['an empty canvas', source(0, 10), {}, 'Chart canvas has no size'],
    ['no 2D context', source(10, 10), { ctx: false }, 'Cannot get a 2D context for the snapshot'],
    ['an encoder answering nothing', source(10, 10), { blob: null }, 'Could not encode the snapshot'],
    ['a tainted canvas', source(10, 10), { throwOnEncode: true }, 'Could not encode the snapshot'],
  ])('fails on %s', async (_name, canvas, opts, message) => {
    await expect(noteShotBlob(canvas, '#000', fakeEnv(opts).env)).rejects.toThrow(message);
  });
});
