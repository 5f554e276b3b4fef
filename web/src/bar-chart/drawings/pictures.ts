// Pictures on the chart: a dropped file made small enough to store, the drawing it becomes, and
// the per-chart cache that decodes each stored picture once.

import type { BarDrawing, DrawingPoint, Pt } from './contract';
import { newDrawing } from './record';

/** Stored pictures are at most this many characters of data text. */
export const MAX_PICTURE_CHARS = 524_288;
const STORE_SIDE = 512;
const JPEG_STEPS: readonly (readonly [number, number])[] = [
  [512, 0.85],
  [384, 0.7],
  [256, 0.55],
];
/** A dropped image is placed at most this big on its longer side. */
export const PLACED_SIDE = 200;
export const TOO_LARGE_WARNING = '[GridLab] image too large to place even after downscale';

/** A size scaled down to `side` on its longer side, never enlarged, at least 1 px each way. */
export function fitSide(w: number, h: number, side: number): { w: number; h: number } {
  const k = Math.min(1, side / Math.max(w, h, 1));
  return { w: Math.max(1, Math.round(w * k)), h: Math.max(1, Math.round(h * k)) };
}

export interface Encoder {
  /** Draws the picture at w × h and returns its data text. */
  encode(w: number, h: number, type: 'image/png' | 'image/jpeg', quality?: number): string;
}

/**
 * The data text to store for a picture of w × h: a PNG at most 512 px on its longer side, or
 * else the first JPEG step small enough; null when none is.
 */
export function fitImageForStorage(w: number, h: number, enc: Encoder): string | null {
  const png = fitSide(w, h, STORE_SIDE);
  const first = enc.encode(png.w, png.h, 'image/png');
  if (first.length <= MAX_PICTURE_CHARS) return first;
  for (const [side, quality] of JPEG_STEPS) {
    const s = fitSide(w, h, side);
    const jpeg = enc.encode(s.w, s.h, 'image/jpeg', quality);
    if (jpeg.length <= MAX_PICTURE_CHARS) return jpeg;
  }
  return null;
}

/** A canvas encoder for a decoded picture. */
export function canvasEncoder(img: CanvasImageSource): Encoder {
  return {
    encode(w, h, type, quality) {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      const ctx = c.getContext('2d');
      if (!ctx) return '';
      ctx.drawImage(img, 0, 0, w, h);
      return c.toDataURL(type, quality);
    },
  };
}

/**
 * The drawing a dropped picture becomes: a sticker at the drop point with the sticker tool, else
 * an image whose box, centred on the drop point, is the picture at most 200 px on its longer side.
 */
export function pictureDrawing(
  sticker: boolean,
  at: Pt,
  size: { w: number; h: number },
  src: string,
  toPoint: (x: number, y: number) => DrawingPoint,
): BarDrawing {
  let d: BarDrawing;
  if (sticker) d = newDrawing('stickerbmp', [toPoint(at.x, at.y)]);
  else {
    const s = fitSide(size.w, size.h, PLACED_SIDE);
    d = newDrawing('image', [
      toPoint(at.x - s.w / 2, at.y - s.h / 2),
      toPoint(at.x + s.w / 2, at.y + s.h / 2),
    ]);
  }
  d.src = src;
  return d;
}

/** Decodes each picture once; `onLoad` runs when one finishes so the drawing layer repaints. */
export class ImageCache {
  private readonly images = new Map<string, HTMLImageElement>();

  constructor(private readonly onLoad: () => void) {}

  get(src: string): CanvasImageSource | undefined {
    let img = this.images.get(src);
    if (!img) {
      img = new Image();
      img.onload = () => this.onLoad();
      img.src = src;
      this.images.set(src, img);
    }
    return img.complete && img.naturalWidth > 0 ? img : undefined;
  }
}
