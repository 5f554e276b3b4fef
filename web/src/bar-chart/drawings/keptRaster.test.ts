import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { keepRasters, paintKept, type KeptRaster } from './keptRaster';

type M = { a: number; b: number; c: number; d: number; e: number; f: number };
const ID: M = { a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 };

/** A context that records where things went: 'paint' on itself, 'copy x,y' for bitmaps. */
function fakeContext(t: M = ID, log: string[] = []) {
  return {
    log,
    globalAlpha: 1,
    globalCompositeOperation: 'source-over',
    transform: t,
    getTransform() {
      return this.transform;
    },
    setTransform(a: number, b: number, c: number, d: number, e: number, f: number) {
      log.push(`transform ${[a, b, c, d, e, f].join(',')}`);
    },
    saved: [] as number[],
    save() {
      this.saved.push(this.globalAlpha);
    },
    restore() {
      this.globalAlpha = this.saved.pop() ?? this.globalAlpha;
    },
    beginPath() {},
    rect() {},
    clip() {},
    drawImage(b: { width: number; height: number }, x: number, y: number) {
      log.push(`copy ${b.width}x${b.height} at ${x},${y}`);
    },
  };
}
type Fake = ReturnType<typeof fakeContext>;

const bitmaps: { width: number; height: number; ctx: Fake }[] = [];
let closed = 0;
class FakeBitmap {
  ctx: Fake;
  constructor(
    public width: number,
    public height: number,
  ) {
    this.ctx = fakeContext(ID, []);
    bitmaps.push(this);
  }
  getContext() {
    return this.ctx;
  }
  transferToImageBitmap() {
    return { width: this.width, height: this.height, close: () => closed++ };
  }
}

const clip = { left: 10, right: 510, top: 20, bottom: 320 };
const reach = { left: 100.4, right: 200.6, top: 50.2, bottom: 80.9 };

/** Paints `slot` once; answers where the painter ran ('ctx' or 'bitmap' with its alpha) and what was copied. */
function paintOnce(ctx: Fake, slot: { raster?: KeptRaster }, key = 'k', r = reach) {
  const ran: string[] = [];
  ctx.log.length = 0;
  paintKept(ctx as unknown as CanvasRenderingContext2D, slot, key, r, clip, (g) => {
    ran.push(g === (ctx as unknown) ? 'ctx' : `bitmap ${g.globalAlpha}`);
  });
  return { ran, copies: ctx.log.filter((l) => l.startsWith('copy')) };
}

describe('kept stroke pixels', () => {
  beforeEach(() => {
    (globalThis as { OffscreenCanvas?: unknown }).OffscreenCanvas = FakeBitmap;
    bitmaps.length = 0;
    closed = 0;
  });
  afterEach(() => {
    delete (globalThis as { OffscreenCanvas?: unknown }).OffscreenCanvas;
    keepRasters(true);
  });

  it('paints straight under a new key, into a bitmap on the grid the second time, and copies it after', () => {
    const t = { a: 2, b: 0, c: 0, d: 2, e: 3, f: 5 };
    const ctx = fakeContext(t);
    ctx.globalAlpha = 0.3;
    const slot = {};
    expect(paintOnce(ctx, slot)).toEqual({ ran: ['ctx'], copies: [] });
    // Device box: x 2·100.4+3 → 203 … 2·200.6+3 → 405; y 2·50.2+5 → 105 … 2·80.9+5 → 167.
    expect(paintOnce(ctx, slot)).toEqual({ ran: ['bitmap 0.3'], copies: ['copy 202x62 at 203,105'] });
    expect(bitmaps[0].ctx.log).toEqual([`transform 2,0,0,2,${3 - 203},${5 - 105}`]);
    expect(paintOnce(ctx, slot)).toEqual({ ran: [], copies: ['copy 202x62 at 203,105'] });
    expect(bitmaps).toHaveLength(1);
  });

  it.each<[string, (ctx: Fake) => void, string?]>([
    ['a new key', () => {}, 'other'],
    ['another opacity', (ctx) => (ctx.globalAlpha = 0.5)],
    ['another transform', (ctx) => (ctx.transform = { ...ID, e: 1 })],
  ])('paints straight again under %s', (_name, change, key = 'k') => {
    const ctx = fakeContext();
    const slot = {};
    paintOnce(ctx, slot);
    paintOnce(ctx, slot);
    change(ctx);
    expect(paintOnce(ctx, slot, key)).toEqual({ ran: ['ctx'], copies: [] });
    expect(closed).toBe(1);
  });

  it.each<[string, (ctx: Fake) => void]>([
    ['a turned transform', (ctx) => (ctx.transform = { ...ID, b: 0.5 })],
    ['another blend', (ctx) => (ctx.globalCompositeOperation = 'lighter')],
    ['bitmaps switched off', () => keepRasters(false)],
  ])('always paints straight under %s', (_name, change) => {
    const ctx = fakeContext();
    change(ctx);
    const slot = {};
    for (let i = 0; i < 3; i++) expect(paintOnce(ctx, slot)).toEqual({ ran: ['ctx'], copies: [] });
  });

  it('paints nothing once it knows the stroke misses the plot', () => {
    const ctx = fakeContext();
    const slot = {};
    const outside = { left: 600, right: 700, top: 50, bottom: 60 };
    expect(paintOnce(ctx, slot, 'k', outside).ran).toEqual(['ctx']);
    expect(paintOnce(ctx, slot, 'k', outside)).toEqual({ ran: [], copies: [] });
    expect(bitmaps).toHaveLength(0);
  });

  it('keeps no bitmap too large to gain from, and lets the oldest go past the total', () => {
    const ctx = fakeContext({ ...ID, a: 4, d: 4 });
    const big = { left: 10, right: 510, top: 20, bottom: 320 };
    const slot = {};
    for (let i = 0; i < 3; i++) expect(paintOnce(ctx, slot, 'k', big).ran).toEqual(['ctx']);
    // 1,500 × 1,200 device pixels each: five are past the total, so the first is let go.
    const ctx2 = fakeContext({ ...ID, a: 3, d: 4 });
    const slots = Array.from({ length: 5 }, () => ({}));
    for (const s of slots) {
      paintOnce(ctx2, s, 'k', big);
      expect(paintOnce(ctx2, s, 'k', big).ran).toEqual(['bitmap 1']);
    }
    expect(paintOnce(ctx2, slots[4], 'k', big).ran).toEqual([]);
    expect(closed).toBe(1);
    expect(paintOnce(ctx2, slots[0], 'k', big).ran).toEqual(['ctx']);
  });
});
