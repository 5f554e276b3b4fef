// Making drawings and the list operations on a cell's drawing list. Every operation gives the
// same list back when nothing changes, so stale ids from a closed menu or tree do nothing.

import type { BarDrawing, DrawingPoint, DrawingStyle } from './contract';
import { toolFor } from './registry';

let counter = 0;

/** "dr", the wall clock and a page-wide counter, both in base 36. */
export function newDrawingId(): string {
  counter += 1;
  return `dr${Date.now().toString(36)}${counter.toString(36)}`;
}

const FALLBACK_STYLE: DrawingStyle = { color: '#e8b04b', width: 1.5, dash: 'solid' };

export function newDrawing(tool: string, points: readonly DrawingPoint[], style?: DrawingStyle): BarDrawing {
  const s = style ?? toolFor(tool)?.defaultStyle ?? FALLBACK_STYLE;
  return {
    id: newDrawingId(),
    tool,
    points: points.map((p) => ({ time: p.time, price: p.price })),
    style: { ...s },
  };
}

export type ZMove = 'front' | 'back' | 'forward' | 'backward';

export function moveDrawingTo(list: readonly BarDrawing[], id: string, index: number): readonly BarDrawing[] {
  const from = list.findIndex((d) => d.id === id);
  if (from < 0) return list;
  const to = Math.max(0, Math.min(list.length - 1, Math.round(index)));
  if (to === from) return list;
  const next = list.slice();
  const [d] = next.splice(from, 1);
  next.splice(to, 0, d);
  return next;
}

export function moveDrawing(list: readonly BarDrawing[], id: string, where: ZMove): readonly BarDrawing[] {
  const from = list.findIndex((d) => d.id === id);
  if (from < 0) return list;
  const to =
    where === 'front' ? list.length - 1 : where === 'back' ? 0 : where === 'forward' ? from + 1 : from - 1;
  return moveDrawingTo(list, id, to);
}

export function setDrawingFlag(
  list: readonly BarDrawing[],
  id: string,
  flag: 'hidden' | 'locked',
  on: boolean,
): readonly BarDrawing[] {
  const i = list.findIndex((d) => d.id === id);
  if (i < 0 || (list[i][flag] === true) === on) return list;
  const next = list.slice();
  const d = { ...list[i] };
  if (on) d[flag] = true;
  else delete d[flag];
  next[i] = d;
  return next;
}

export function removeDrawing(list: readonly BarDrawing[], id: string): readonly BarDrawing[] {
  const i = list.findIndex((d) => d.id === id);
  if (i < 0) return list;
  return [...list.slice(0, i), ...list.slice(i + 1)];
}

/** Replaces the drawing of the same id, or appends it. */
export function putDrawing(list: readonly BarDrawing[], d: BarDrawing): readonly BarDrawing[] {
  const i = list.findIndex((x) => x.id === d.id);
  if (i < 0) return [...list, d];
  if (list[i] === d) return list;
  const next = list.slice();
  next[i] = d;
  return next;
}

/** The tool label, and a non-blank text after it, cut to 17 characters and "…" past 18. */
export function drawingTitle(d: BarDrawing): string {
  const label = toolFor(d.tool)?.label ?? d.tool;
  const text = typeof d.text === 'string' ? d.text.trim() : '';
  if (!text) return label;
  const chars = [...text];
  return `${label}: ${chars.length > 18 ? `${chars.slice(0, 17).join('')}…` : text}`;
}
