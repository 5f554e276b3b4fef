// The watermarked copy of the chart canvas used by the PNG export.

import { meanRelativeLuminance } from './colors';

/** The 2-D context calls the snapshot code makes. */
export interface SnapshotContext {
  fillStyle: unknown;
  font: string;
  textAlign: string;
  textBaseline: string;
  globalAlpha: number;
  shadowColor: string;
  shadowBlur: number;
  imageSmoothingEnabled: boolean;
  imageSmoothingQuality: string;
  fillRect(x: number, y: number, w: number, h: number): void;
  drawImage(image: unknown, x: number, y: number, w?: number, h?: number): void;
  fillText(text: string, x: number, y: number): void;
  measureText(text: string): { width: number };
  getImageData(x: number, y: number, w: number, h: number): { data: ArrayLike<number> };
  save(): void;
  restore(): void;
}

export interface SnapshotCanvas {
  width: number;
  height: number;
  getContext(kind: '2d'): SnapshotContext | null;
  toBlob?(callback: (blob: Blob | null) => void, type?: string, quality?: number): void;
}

export interface MarkImage {
  complete?: boolean;
  naturalWidth?: number;
}

/** Where snapshots get their scratch canvases and mark images; replaced in tests. */
export interface SnapshotEnv {
  createCanvas(width: number, height: number): SnapshotCanvas | null;
  loadImage(src: string): MarkImage | null;
}

export const browserSnapshotEnv: SnapshotEnv = {
  createCanvas(width, height) {
    if (typeof document === 'undefined') return null;
    const c = document.createElement('canvas');
    c.width = width;
    c.height = height;
    return c as unknown as SnapshotCanvas;
  },
  loadImage(src) {
    if (typeof Image === 'undefined') return null;
    const img = new Image();
    img.decoding = 'async';
    img.src = src;
    return img;
  },
};

export const WATERMARK_TEXT = 'DevuverUziz · Tovrin Traders';
export const SAMPLE_WATERMARK_TEXT = 'Sample data · DevuverUziz';
export const MARK_WHITE_SRC = '/bx-logo-mark-white.png';
export const MARK_BLACK_SRC = '/bx-logo-mark-black.png';
const MARK_ASPECT = 1027 / 2914;
const MARK_OPACITY = 0.62;
const FONT_STACK = "Inter, 'Atkinson Hyperlegible', system-ui, sans-serif";

let marks: { white: MarkImage | null; black: MarkImage | null } | null = null;

/** Starts loading the two mark images (once per page). */
export function preloadWatermarkMarks(env: SnapshotEnv = browserSnapshotEnv): void {
  if (marks) return;
  marks = { white: env.loadImage(MARK_WHITE_SRC), black: env.loadImage(MARK_BLACK_SRC) };
}

function ready(img: MarkImage | null | undefined): img is MarkImage {
  return !!img && img.complete !== false && (img.naturalWidth ?? 1) > 0;
}

/**
 * A copy of `canvas` with the product mark and name in the bottom-right
 * corner, light or dark by what lies under it. Any failure answers the
 * canvas it was given.
 */
export function watermarkCanvas<C extends SnapshotCanvas>(
  canvas: C,
  sample: boolean,
  env: SnapshotEnv = browserSnapshotEnv,
): C | SnapshotCanvas {
  try {
    const w = canvas.width;
    const h = canvas.height;
    if (!(w > 0 && h > 0)) return canvas;
    preloadWatermarkMarks(env);
    const out = env.createCanvas(w, h);
    const ctx = out?.getContext('2d');
    if (!out || !ctx) return canvas;
    ctx.drawImage(canvas, 0, 0);

    const font = Math.min(40, Math.max(11, Math.round(0.022 * Math.min(w, h))));
    const markH = Math.round(1.6 * font);
    const pad = Math.round(0.9 * font);
    const gap = Math.round(0.55 * font);
    const markW = markH * MARK_ASPECT;
    const text = sample ? SAMPLE_WATERMARK_TEXT : WATERMARK_TEXT;
    ctx.font = `600 ${font}px ${FONT_STACK}`;
    const textW = ctx.measureText(text).width;
    const right = w - pad;
    const markX = right - textW - gap - markW;
    const markY = h - pad - markH;

    const bx = Math.max(0, Math.floor(markX));
    const by = Math.max(0, Math.floor(markY));
    const bw = Math.min(w, Math.ceil(right)) - bx;
    const bh = Math.min(h, Math.ceil(markY + markH)) - by;
    const light =
      bw > 0 && bh > 0 ? meanRelativeLuminance(ctx.getImageData(bx, by, bw, bh).data) < 0.45 : true;

    const mark = light ? marks?.white : marks?.black;
    if (ready(mark)) {
      ctx.save();
      ctx.globalAlpha = MARK_OPACITY;
      ctx.drawImage(mark, markX, markY, markW, markH);
      ctx.restore();
    }
    ctx.save();
    ctx.textAlign = 'right';
    ctx.textBaseline = 'alphabetic';
    ctx.fillStyle = light ? 'rgba(236,240,246,0.92)' : 'rgba(24,30,40,0.88)';
    ctx.shadowColor = light ? 'rgba(0,0,0,0.55)' : 'rgba(255,255,255,0.60)';
    ctx.shadowBlur = Math.max(2, 0.3 * font);
    ctx.fillText(text, right, markY + markH / 2 + 0.35 * font);
    ctx.restore();
    return out;
  } catch {
    return canvas;
  }
}

/** Forgets the loaded marks (tests start each page afresh). */
export function resetWatermarkMarks(): void {
  marks = null;
}
