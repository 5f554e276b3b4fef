// The hover layer drawn over the chart frame: crosshair with its price box and
// column tag, and the ghost line of another chart's crosshair. It is cheap to
// redraw on every pointer move; the frame under it is left alone.

import { FONT_STACK } from '../painter';
import type { ChartTheme } from '../themes';
import { columnTagBox } from './hover';
import type { PlotBox } from './view';

type Ctx2D = CanvasRenderingContext2D;

const CROSS_DASH = [2, 3];
const GHOST_DASH = [6, 4];
const NO_DASH: number[] = [];
export const GHOST_COLOR = '#8ab4ff';

function roundRect(ctx: Ctx2D, x: number, y: number, w: number, h: number, r: number): void {
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.lineTo(x + w - r, y);
  ctx.arcTo(x + w, y, x + w, y + r, r);
  ctx.lineTo(x + w, y + h - r);
  ctx.arcTo(x + w, y + h, x + w - r, y + h, r);
  ctx.lineTo(x + r, y + h);
  ctx.arcTo(x, y + h, x, y + h - r, r);
  ctx.lineTo(x, y + r);
  ctx.arcTo(x, y, x + r, y, r);
  ctx.closePath();
}

export interface CrosshairPaint {
  x: number;
  y: number;
  priceText: string;
  color: string;
  vertical: boolean;
  /** Column tag text, when the pointer is over a column with levels. */
  tag: string | null;
}

export interface GhostPaint {
  y: number;
  label: string;
}

/** Clears the hover layer and draws what is given (both optional). */
export function paintHoverLayer(
  ctx: Ctx2D,
  width: number,
  height: number,
  plot: PlotBox,
  theme: ChartTheme,
  cross: CrosshairPaint | null,
  ghost: GhostPaint | null,
): void {
  ctx.clearRect(0, 0, width, height);
  if (ghost && ghost.y >= plot.top && ghost.y <= plot.bottom) {
    ctx.globalAlpha = 0.75;
    ctx.strokeStyle = GHOST_COLOR;
    ctx.lineWidth = 1;
    ctx.setLineDash(GHOST_DASH);
    ctx.beginPath();
    ctx.moveTo(plot.left, ghost.y + 0.5);
    ctx.lineTo(plot.right, ghost.y + 0.5);
    ctx.stroke();
    ctx.setLineDash(NO_DASH);
    ctx.globalAlpha = 1;
    if (ghost.label) {
      const w = 6.1 * ghost.label.length + 12;
      const h = 14;
      const bx = plot.right - w;
      const by = ghost.y - h / 2;
      ctx.globalAlpha = 0.88;
      ctx.fillStyle = theme.bg;
      ctx.fillRect(bx, by, w, h);
      ctx.globalAlpha = 1;
      ctx.fillStyle = GHOST_COLOR;
      ctx.font = `9.5px ${FONT_STACK}`;
      ctx.textAlign = 'left';
      ctx.textBaseline = 'middle';
      ctx.fillText(ghost.label, bx + 6, ghost.y);
    }
  }
  if (!cross) return;
  const y = Math.round(cross.y) + 0.5;
  ctx.globalAlpha = 0.6;
  ctx.strokeStyle = cross.color;
  ctx.lineWidth = 1;
  ctx.setLineDash(CROSS_DASH);
  ctx.beginPath();
  ctx.moveTo(plot.left, y);
  ctx.lineTo(plot.right, y);
  if (cross.vertical) {
    const x = Math.round(cross.x) + 0.5;
    ctx.moveTo(x, plot.top);
    ctx.lineTo(x, plot.bottom);
  }
  ctx.stroke();
  ctx.setLineDash(NO_DASH);
  ctx.globalAlpha = 1;

  const k = plot.k;
  const bh = 16 * k;
  ctx.fillStyle = cross.color;
  roundRect(ctx, plot.right + 1, cross.y - bh / 2, plot.axisWidth - 2, bh, 2);
  ctx.fill();
  ctx.fillStyle = theme.bg;
  ctx.font = `bold ${10 * k}px ${FONT_STACK}`;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  ctx.fillText(cross.priceText, plot.right + 6, cross.y);

  if (cross.tag) {
    const box = columnTagBox(cross.tag, cross.x, cross.y, plot);
    ctx.globalAlpha = 0.92;
    ctx.fillStyle = theme.bg;
    ctx.fillRect(box.x, box.y, box.w, box.h);
    ctx.globalAlpha = 1;
    ctx.strokeStyle = theme.axis;
    ctx.strokeRect(box.x + 0.5, box.y + 0.5, box.w - 1, box.h - 1);
    ctx.fillStyle = theme.text;
    ctx.font = `10px ${FONT_STACK}`;
    ctx.fillText(cross.tag, box.x + 7, box.y + box.h / 2);
  }
}
