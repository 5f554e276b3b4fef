// Labels of horizontal lines and boxes, shared by the drawing overlay and the
// profile painter so that both place them alike.

import { CHAR_ADVANCE } from '../painter/text';

export interface LabelledDrawing {
  tool: string;
  text?: string;
  labelSide?: 'left' | 'right' | string;
  labelPlace?: 'above' | 'below' | string;
  labelPrice?: boolean;
  labelStats?: boolean;
}

/** Whether a line (hline, hray) or a box (rect) shows its own label. */
export function labelApplies(d: LabelledDrawing): boolean {
  const flag =
    d.tool === 'rect' ? d.labelStats : d.tool === 'hline' || d.tool === 'hray' ? d.labelPrice : undefined;
  if (d.tool !== 'rect' && d.tool !== 'hline' && d.tool !== 'hray') return false;
  return (
    !!d.labelSide || !!d.labelPlace || (typeof d.text === 'string' && d.text.trim() !== '') || flag === false
  );
}

export function labelSide(d: LabelledDrawing): 'left' | 'right' {
  if (d.labelSide === 'left' || d.labelSide === 'right') return d.labelSide;
  return d.tool === 'hline' || d.tool === 'rect' ? 'left' : 'right';
}

export function labelPlace(d: LabelledDrawing): 'above' | 'below' {
  return d.labelPlace === 'below' ? 'below' : 'above';
}

/** The trimmed text and the price (or statistics) joined by a space, each left out when empty or hidden. */
export function labelText(d: LabelledDrawing, value: string): string {
  const text = typeof d.text === 'string' ? d.text.trim() : '';
  const hidden = d.tool === 'rect' ? d.labelStats === false : d.labelPrice === false;
  const shown = hidden ? '' : value;
  return text && shown ? `${text} ${shown}` : text || shown;
}

export interface LabelBox {
  /** Where the text starts (left) or ends (right). */
  x: number;
  /** The text's baseline. */
  y: number;
  anchor: 'start' | 'end';
  box: { x: number; y: number; w: number; h: number };
}

/**
 * A label of size `z` between x0 and x1 at y. The overlay's text sits 0.4z above or
 * 1.3z below the line; the painter's baseline at 0.8z (`painter` true).
 */
export function labelGeometry(
  text: string,
  side: 'left' | 'right',
  place: 'above' | 'below',
  x0: number,
  x1: number,
  y: number,
  z: number,
  painter = false,
): LabelBox {
  const right = side === 'right';
  const x = right ? x1 - 5 : x0 + 5;
  const base = painter
    ? place === 'below'
      ? y + 0.8 * z
      : y - 0.8 * z
    : place === 'below'
      ? y + 1.3 * z
      : y - 0.4 * z;
  const w = text.length * CHAR_ADVANCE * z + 6;
  const h = 1.4 * z;
  return {
    x,
    y: base,
    anchor: right ? 'end' : 'start',
    box: { x: right ? x - w + 3 : x - 3, y: base - 1.05 * z, w, h },
  };
}
