// The worker that paints the drawing layer on a canvas handed over by the overlay. Frames that
// arrive while one is being painted are folded into the next paint: only the latest is drawn.
import type { ZevirovDrawing } from './model';
import { paintLayer, sizeLayer, type LayerFrame } from './layer';

export type LayerMessage =
  | { kind: 'canvas'; canvas: OffscreenCanvas }
  | { kind: 'drawings'; drawings: readonly ZevirovDrawing[] }
  | { kind: 'frame'; frame: LayerFrame; seq: number };

export type LayerReply = { kind: 'painted'; seq: number } | { kind: 'failed' };

const scope = self as unknown as {
  onmessage: ((e: MessageEvent<LayerMessage>) => void) | null;
  postMessage(message: LayerReply): void;
};

let canvas: OffscreenCanvas | null = null;
let ctx: OffscreenCanvasRenderingContext2D | null = null;
let drawings: readonly ZevirovDrawing[] = [];
let frame: LayerFrame | null = null;
let seq = 0;
let due = false;

function paint() {
  due = false;
  if (!canvas || !frame) return;
  sizeLayer(canvas, frame);
  ctx ??= canvas.getContext('2d');
  if (!ctx) {
    scope.postMessage({ kind: 'failed' });
    return;
  }
  paintLayer(ctx, drawings, frame);
  // The canvas hands its picture on as this task ends: the answer follows once it has.
  const done = seq;
  setTimeout(() => scope.postMessage({ kind: 'painted', seq: done }), 0);
}

scope.onmessage = (e) => {
  const m = e.data;
  if (m.kind === 'canvas') canvas = m.canvas;
  else if (m.kind === 'drawings') drawings = m.drawings;
  else {
    frame = m.frame;
    seq = m.seq;
  }
  if (!due) {
    due = true;
    setTimeout(paint, 0);
  }
};
