import { beforeEach, describe, expect, it } from 'vitest';
import {
  MARK_BLACK_SRC,
  MARK_WHITE_SRC,
  SAMPLE_WATERMARK_TEXT,
  WATERMARK_TEXT,
  resetWatermarkMarks,
  watermarkCanvas,
  type SnapshotCanvas,
  type SnapshotContext,
  type SnapshotEnv,
} from './watermark';

interface Log {
  text?: { text: string; x: number; y: number; fill: unknown; shadow: string; blur: number; font: string };
  marks: { src: string; alpha: number; x: number; y: number; w: number; h: number }[];
  copied: unknown[];
  box?: number[];
}

function fakeEnv(pixel: [number, number, number], opts: { marksReady?: boolean; failRead?: boolean } = {}) {
  const log: Log = { marks: [], copied: [] };
  const loaded: string[] = [];
  const env: SnapshotEnv = {
    loadImage(src) {
      loaded.push(src);
      return { src, complete: opts.marksReady !== false, naturalWidth: 1027 } as { complete: boolean };
    },
    createCanvas(w, h) {
      const ctx = {
        fillStyle: '' as unknown,
        font: '',
        textAlign: 'start',
        textBaseline: 'alphabetic',
        globalAlpha: 1,
        shadowColor: '',
        shadowBlur: 0,
        save() {},
        restore() {
          ctx.globalAlpha = 1;
        },
        measureText: (t: string) => ({ width: t.length * 10 }),
        getImageData(x: number, y: number, bw: number, bh: number) {
          if (opts.failRead) throw new Error('tainted');
          log.box = [x, y, bw, bh];
          const data = new Uint8ClampedArray(bw * bh * 4);
          for (let i = 0; i < data.length; i += 4) data.set([...pixel, 255], i);
          return { data };
        },
        drawImage(img: { src?: string }, x: number, y: number, iw?: number, ih?: number) {
          if (img && img.src) log.marks.push({ src: img.src, alpha: ctx.globalAlpha, x, y, w: iw!, h: ih! });
          else log.copied.push(img);
        },
        fillText(text: string, x: number, y: number) {
          log.text = {
            text,
            x,
            y,
            fill: ctx.fillStyle,
            shadow: ctx.shadowColor,
            blur: ctx.shadowBlur,
            font: ctx.font,
          };
        },
        fillRect() {},
      };
      return { width: w, height: h, getContext: () => ctx as unknown as SnapshotContext };
    },
  };
  return { env, log, loaded };
}

const chart = (w: number, h: number): SnapshotCanvas => ({ width: w, height: h, getContext: () => null });

beforeEach(() => resetWatermarkMarks());

describe('watermarkCanvas', () => {
  it('puts light text and the white mark on a dark chart', () => {
    const src = chart(1000, 500);
    const { env, log, loaded } = fakeEnv([10, 12, 20]);
    const out = watermarkCanvas(src, false, env);
    expect(out).not.toBe(src);
    expect(log.copied).toEqual([src]);
    // font round(0.022 × 500) = 11; pad 10, gap 6, mark 18 high
    expect(log.text).toMatchObject({
      text: WATERMARK_TEXT,
      x: 990,
      fill: 'rgba(236,240,246,0.92)',
      shadow: 'rgba(0,0,0,0.55)',
      blur: 3.3,
    });
    expect(log.text!.font).toBe("600 11px Inter, 'Atkinson Hyperlegible', system-ui, sans-serif");
    expect(log.text!.y).toBeCloseTo(472 + 9 + 0.35 * 11, 10);
    const m = log.marks[0];
    expect(m.src).toBe(MARK_WHITE_SRC);
    expect(m.alpha).toBe(0.62);
    expect([m.y, m.h]).toEqual([472, 18]);
    expect(m.w).toBeCloseTo((18 * 1027) / 2914, 10);
    expect(m.x).toBeCloseTo(990 - WATERMARK_TEXT.length * 10 - 6 - m.w, 10);
    expect(loaded).toEqual([MARK_WHITE_SRC, MARK_BLACK_SRC]);
  });

  it('puts dark text and the black mark on a light chart, sample text on sample data', () => {
    const { env, log } = fakeEnv([240, 240, 235]);
    watermarkCanvas(chart(4000, 3000), true, env);
    expect(log.text).toMatchObject({
      text: SAMPLE_WATERMARK_TEXT,
      fill: 'rgba(24,30,40,0.88)',
      shadow: 'rgba(255,255,255,0.60)',
      blur: 12,
    });
    expect(log.text!.font).toContain('40px');
    expect(log.marks[0].src).toBe(MARK_BLACK_SRC);
  });

  it('reads mid grey as dark because luminance is linear', () => {
    const { env, log } = fakeEnv([150, 150, 150]);
    watermarkCanvas(chart(800, 600), false, env);
    expect(log.marks[0].src).toBe(MARK_WHITE_SRC);
  });

  it('loads the marks once per page and writes the text while they are still loading', () => {
    const first = fakeEnv([0, 0, 0], { marksReady: false });
    watermarkCanvas(chart(400, 300), false, first.env);
    expect(first.log.marks).toEqual([]);
    expect(first.log.text?.text).toBe(WATERMARK_TEXT);
    const again = fakeEnv([0, 0, 0]);
    watermarkCanvas(chart(400, 300), false, again.env);
    expect(again.loaded).toEqual([]);
  });

  it.each([
    ['an empty canvas', chart(0, 0), {}],
    ['a canvas that cannot be read', chart(500, 500), { failRead: true }],
  ])('answers the given canvas on %s', (_name, src, opts) => {
    expect(watermarkCanvas(src, false, fakeEnv([0, 0, 0], opts).env)).toBe(src);
  });

  it('answers the given canvas when no scratch canvas can be made', () => {
    const src = chart(500, 500);
    expect(watermarkCanvas(src, false, { createCanvas: () => null, loadImage: () => null })).toBe(src);
  });
});
