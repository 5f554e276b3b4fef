// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameBaseCache, keepBase, restoreBase } from './baseCache';
import type { FooterState } from './frame';
import type { Ctx } from './types';

function fakeCtx() {
  const canvas = document.createElement('canvas');
  canvas.width = 40;
  canvas.height = 20;
  const drawn: unknown[] = [];
  const ctx = {
    canvas,
    save() {},
    restore() {},
    setTransform() {},
    drawImage: (src: unknown) => drawn.push(src),
    globalAlpha: 1,
    globalCompositeOperation: 'source-over',
  };
  return { ctx: ctx as unknown as Ctx, drawn };
}

const footer = (count: number): FooterState => ({
  names: ['Vol'],
  kinds: ['vol'],
  cells: Array.from({ length: count }, (_, i) => ({ x: i * 10, w: 9, texts: [`${i}`], colors: ['#fff'] })),
  count,
});

describe('frame base cache', () => {
  afterEach(() => vi.restoreAllMocks());

  it('keeps the lower layers from the second frame alike and puts them back from the third', () => {
    const copies: unknown[] = [];
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({
      setTransform() {},
      drawImage: (src: unknown) => copies.push(src),
    } as unknown as CanvasRenderingContext2D);
    const cache = frameBaseCache();
    const { ctx, drawn } = fakeCtx();
    const lines = () => [{ id: 'a', price: 1, color: '#fff', dash: [2, 2] }];
    const key = (theme: object) => [40, 20, theme, lines()];
    const theme = { bg: '#000' };

    expect(restoreBase(cache, ctx, key(theme), footer(0))).toBe('miss');
    expect(restoreBase(cache, ctx, key(theme), footer(0))).toBe('repeat');
    keepBase(cache, ctx, footer(2));
    expect(copies).toHaveLength(1);
    // Equal reference lines in new objects still match; the footer cells come back.
    const shown = footer(0);
    expect(restoreBase(cache, ctx, key(theme), shown)).toBe('hit');
    expect(drawn).toEqual([cache.canvas]);
    expect(shown.count).toBe(2);
    expect(shown.cells[1]).toMatchObject({ x: 10, texts: ['1'] });
    // A new theme paints the lower layers again, and a resized canvas drops the copy.
    expect(restoreBase(cache, ctx, key({ bg: '#111' }), footer(0))).toBe('miss');
    expect(restoreBase(cache, ctx, key(theme), footer(0))).toBe('miss');
    expect(restoreBase(cache, ctx, key(theme), footer(0))).toBe('repeat');
    keepBase(cache, ctx, footer(0));
    (ctx as unknown as { canvas: HTMLCanvasElement }).canvas.width = 80;
    expect(restoreBase(cache, ctx, key(theme), footer(0))).toBe('repeat');
  });

  it('stays out of the way of a context without a canvas', () => {
    const cache = frameBaseCache();
    const ctx = { save() {} } as unknown as Ctx;
    expect(restoreBase(cache, ctx, [1], footer(0))).toBe('miss');
    expect(restoreBase(cache, ctx, [1], footer(0))).toBe('miss');
  });
});
