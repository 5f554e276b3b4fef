// Horizontal-line drawings of the profile chart, in screen space.

import { referenceTextSize } from '../display';
import type { Frame } from './frame';
import type { Plot } from './sides';
import { fillBox, hline } from './draw';
import { CHAR_ADVANCE, DASH_2_2, DASH_6_4, SOLID, fontOf, priceText } from './text';
import type { LevelDrawing } from './types';
import { labelApplies, labelGeometry, labelPlace, labelSide, labelText } from '../drawings/labels';

/** Whether a line carries its own label settings. */
export function hasLabelSettings(d: LevelDrawing): boolean {
  return labelApplies({ ...d, tool: 'hline' });
}

/** The trimmed text and the price joined by a space, each left out when empty or hidden. */
export function lineLabelText(d: LevelDrawing, price: string): string {
  return labelText({ ...d, tool: 'hline' }, price);
}

export function paintLevelDrawings(
  f: Frame,
  drawings: readonly LevelDrawing[],
  plot: Plot,
  k: number,
  precision: number,
): void {
  const { ctx, theme } = f;
  for (const d of drawings) {
    const price = d.points?.[0]?.price;
    if (typeof price !== 'number' || !Number.isFinite(price)) continue;
    const y = -price * f.pxp * f.scale + f.ty;
    if (y < plot.top - 40 || y > plot.bottom + 40) continue;
    const color = d.color || theme.text;
    const note = d.tool === 'priceNote';
    const dash = note ? DASH_2_2 : d.dash ? DASH_6_4 : SOLID;
    hline(ctx, plot.left, plot.right, y, color, d.width ?? 1.5, dash, note ? 0.6 : 0.95);
    const priceStr = priceText(price, precision);
    if (note) {
      const text = (typeof d.text === 'string' && d.text.trim()) || priceStr;
      const h = 16 * k;
      const size = 10 * k;
      const w = text.length * CHAR_ADVANCE * size + 10;
      fillBox(ctx, plot.right - w, y - h / 2, w, h, color);
      ctx.font = fontOf(size);
      ctx.textAlign = 'right';
      ctx.textBaseline = 'middle';
      ctx.fillStyle = theme.bg;
      ctx.fillText(text, plot.right - 5, y);
      continue;
    }
    if (d.tool === 'hline' && hasLabelSettings(d)) {
      const text = lineLabelText(d, priceStr);
      if (!text) continue;
      const z = referenceTextSize(f.options, f.scale);
      const g = labelGeometry(text, labelSide(d), labelPlace(d), plot.left, plot.right, y, z, true);
      fillBox(ctx, g.box.x, g.box.y, g.box.w, g.box.h, theme.bg, 0.75);
      ctx.font = fontOf(z);
      ctx.textAlign = g.anchor === 'end' ? 'right' : 'left';
      ctx.textBaseline = 'alphabetic';
      ctx.fillStyle = color;
      const x = g.x;
      const base = g.y;
      ctx.fillText(text, x, base);
      continue;
    }
    const text = (typeof d.text === 'string' && d.text.trim()) || priceStr;
    ctx.font = fontOf(10 * k);
    ctx.textAlign = 'left';
    ctx.textBaseline = 'alphabetic';
    ctx.fillStyle = color;
    ctx.fillText(text, plot.left + 5, y - 6);
  }
}
