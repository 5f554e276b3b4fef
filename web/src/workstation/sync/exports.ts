// The chart exports: the plain PNG capture of the frame canvas and the watermarked PNG file.
import { watermarkCanvas, type SnapshotCanvas } from '../../zevirov-chart/watermark';

/** A file name the page may hand to a download: no separators, no "..", no control characters. */
export function plainFileName(name: string, fallback = 'devuveruziz-export'): string {
  const plain = [...name]
    .map((ch) => (ch.charCodeAt(0) < 32 || ch.charCodeAt(0) === 127 ? '-' : ch))
    .join('');
  const cleaned = plain
    .replace(/[/\\:]+/g, '-')
    .replace(/\.{2,}/g, '.')
    .trim();
  const trimmed = cleaned.replace(/^[.\s-]+/, '');
  return trimmed || fallback;
}

/** "devuveruziz-<name>-<view>.png": "ES-sample" for sample data, else the data set's name without its last extension. */
export function pngExportName(
  dataSet: { source: string; name: string },
  view: 'multi' | 'composite',
): string {
  const base = dataSet.source === 'sample' ? 'ES-sample' : dataSet.name.replace(/\.[^./\\]*$/, '') || 'chart';
  return plainFileName(`devuveruziz-${base}-${view}.png`);
}

/** The frame canvas of the chart inside `root` (the layers above it hold only hover marks). */
export function chartCanvasIn(root: ParentNode | null | undefined): HTMLCanvasElement | null {
  return (
    (root?.querySelector('canvas[data-layer="frame"]') as HTMLCanvasElement | null) ??
    root?.querySelector('canvas') ??
    null
  );
}

/** The canvas as a PNG data address, or null when it cannot be read. */
export function plainCapture(canvas: HTMLCanvasElement | null): string | null {
  if (!canvas) return null;
  try {
    return canvas.toDataURL('image/png');
  } catch {
    return null;
  }
}

function toBlob(c: SnapshotCanvas): Promise<Blob | null> {
  return new Promise((resolve) => {
    try {
      if (!c.toBlob) return resolve(null);
      c.toBlob((b) => resolve(b), 'image/png');
    } catch {
      resolve(null);
    }
  });
}

/** The watermarked PNG of the canvas, falling back to the plain capture; null when neither works. */
export async function exportPngData(
  canvas: HTMLCanvasElement | null,
  sample: boolean,
): Promise<Blob | string | null> {
  if (!canvas) return null;
  const marked = watermarkCanvas(canvas, sample);
  const blob = await toBlob(marked);
  if (blob) return blob;
  return plainCapture(canvas);
}
