// Making a dropped picture small enough to keep in a layout: PNG at up to 512 px when that fits,
// else JPEG at falling sizes and qualities.

export const MAX_PICTURE_CHARS = 524_288;
export const PICTURE_SIDE = 512;
const JPEG_SIDES = [512, 384, 256];
const JPEG_QUALITIES = [0.85, 0.7, 0.55];
/** A placed picture's box is at most this long on its longer side. */
export const PLACED_PICTURE_SIDE = 200;
export const TOO_LARGE_WARNING = '[GridLab] image too large to place even after downscale';

export interface PictureSource {
  /** Natural size of the picture. */
  width: number;
  height: number;
  image: CanvasImageSource;
}

export interface StoredPicture {
  src: string;
  width: number;
  height: number;
}

/** The size at most `side` on the longer side, never enlarged, at least 1 px each way. */
export function fitSize(w: number, h: number, side: number): { w: number; h: number } {
  const k = Math.min(1, side / Math.max(w, h, 1));
  return { w: Math.max(1, Math.round(w * k)), h: Math.max(1, Math.round(h * k)) };
}

function encode(p: PictureSource, side: number, type: string, quality?: number): StoredPicture {
  const { w, h } = fitSize(p.width, p.height, side);
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  c.getContext('2d')?.drawImage(p.image, 0, 0, w, h);
  return { src: c.toDataURL(type, quality), width: w, height: h };
}

/** The picture as data text of at most MAX_PICTURE_CHARS characters, or null when none fits. */
export function fitImageForStorage(p: PictureSource): StoredPicture | null {
  const png = encode(p, PICTURE_SIDE, 'image/png');
  if (png.src.length <= MAX_PICTURE_CHARS) return png;
  for (const side of JPEG_SIDES)
    for (const q of JPEG_QUALITIES) {
      const jpeg = encode(p, side, 'image/jpeg', q);
      if (jpeg.src.length <= MAX_PICTURE_CHARS) return jpeg;
    }
  console.warn(TOO_LARGE_WARNING);
  return null;
}

/** Decodes a picture file; null when it does not decode. */
export async function decodePicture(file: Blob): Promise<PictureSource | null> {
  const url = URL.createObjectURL(file);
  try {
    const img = new Image();
    img.src = url;
    await img.decode();
    if (!img.naturalWidth || !img.naturalHeight) return null;
    return { width: img.naturalWidth, height: img.naturalHeight, image: img };
  } catch {
    return null;
  } finally {
    URL.revokeObjectURL(url);
  }
}
