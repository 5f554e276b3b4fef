// The drawings painted on the overlay's canvas, in screen space: the same shapes as the SVG
// form that the selected drawing and the draft keep.

import { boxStats, positionPrices, riskReward, rotatedCorners, toScreen, type Pt } from './geometry';
import { labelApplies, labelGeometry, labelPlace, labelSide, labelText } from './labels';
import { strokeWidth, type ZevirovDrawing } from './model';
import type { ShapeEnv } from './DrawingShape';

const MONO = 'JetBrains Mono, ui-monospace, monospace';
const DASH: number[] = [6, 4];
const NO_DASH: number[] = [];
const ROT_DASH: number[] = [4, 3];
const NOTE_DASH: number[] = [2, 2];

type Ctx = CanvasRenderingContext2D;

function font(size: number, bold = false): string {
  return `${bold ? 'bold ' : ''}${size}px ${MONO}`;
}

// Setting a context's state parses or copies its value each time, and consecutive drawings
// mostly share it: a paint pass sets each only when it changes.
interface PassState {
  ctx: Ctx | null;
  font: string;
  fill: string;
  stroke: string;
  width: number;
  dash: readonly number[] | null;
  alpha: number;
  align: string;
  cap: string;
  join: string;
}

const pass: PassState = {
  ctx: null,
  font: '',
  fill: '',
  stroke: '',
  width: NaN,
  dash: null,
  alpha: NaN,
  align: '',
  cap: '',
  join: '',
};

/** Starts a paint pass on a context whose state is unknown. */
export function beginDrawingPass(ctx: Ctx): void {
  pass.ctx = ctx;
  pass.font = '';
  pass.fill = '';
  pass.stroke = '';
  pass.width = NaN;
  pass.dash = null;
  pass.alpha = NaN;
  pass.align = '';
  pass.cap = '';
  pass.join = '';
  ctx.textBaseline = 'alphabetic';
}

function own(ctx: Ctx) {
  if (pass.ctx !== ctx) beginDrawingPass(ctx);
}

function alpha(ctx: Ctx, a: number) {
  if (pass.alpha === a) return;
  ctx.globalAlpha = a;
  pass.alpha = a;
}

function fillColor(ctx: Ctx, c: string) {
  if (pass.fill === c) return;
  ctx.fillStyle = c;
  pass.fill = c;
}

function cap(ctx: Ctx, c: CanvasLineCap) {
  if (pass.cap === c) return;
  ctx.lineCap = c;
  pass.cap = c;
}

function ends(ctx: Ctx, c: CanvasLineCap, join: CanvasLineJoin) {
  cap(ctx, c);
  if (pass.join === join) return;
  ctx.lineJoin = join;
  pass.join = join;
}

function stroke(ctx: Ctx, color: string, width: number, dash: number[] | null, a = 1) {
  if (pass.stroke !== color) {
    ctx.strokeStyle = color;
    pass.stroke = color;
  }
  if (pass.width !== width) {
    ctx.lineWidth = width;
    pass.width = width;
  }
  const d = dash ?? NO_DASH;
  if (pass.dash !== d) {
    ctx.setLineDash(d);
    pass.dash = d;
  }
  alpha(ctx, a);
  ctx.stroke();
  alpha(ctx, 1);
}

function seg(ctx: Ctx, a: Pt, b: Pt) {
  ctx.beginPath();
  ctx.moveTo(a.x, a.y);
  ctx.lineTo(b.x, b.y);
}

function text(
  ctx: Ctx,
  s: string,
  x: number,
  y: number,
  size: number,
  color: string,
  align: CanvasTextAlign = 'left',
  bold = false,
) {
  const f = font(size, bold);
  if (f !== pass.font) {
    ctx.font = f;
    pass.font = f;
  }
  if (pass.align !== align) {
    ctx.textAlign = align;
    pass.align = align;
  }
  fillColor(ctx, color);
  ctx.fillText(s, x, y);
}

function fillRect(ctx: Ctx, x: number, y: number, w: number, h: number, color: string, a: number) {
  alpha(ctx, a);
  fillColor(ctx, color);
  ctx.fillRect(x, y, w, h);
  alpha(ctx, 1);
}

function roundRect(ctx: Ctx, x: number, y: number, w: number, h: number, r: number) {
  ctx.beginPath();
  if (typeof ctx.roundRect === 'function') ctx.roundRect(x, y, w, h, r);
  else ctx.rect(x, y, w, h);
}

function label(ctx: Ctx, s: string, x0: number, x1: number, y: number, d: ZevirovDrawing, env: ShapeEnv) {
  if (!s) return;
  const z = env.labelSize;
  const g = labelGeometry(s, labelSide(d), labelPlace(d), x0, x1, y, z);
  alpha(ctx, 0.75);
  fillColor(ctx, env.theme.bg);
  roundRect(ctx, g.box.x, g.box.y, g.box.w, g.box.h, 2);
  ctx.fill();
  alpha(ctx, 1);
  text(ctx, s, g.x, g.y, z, d.color, g.anchor === 'end' ? 'right' : 'left');
}

// Points of a stroke closer than this on screen add nothing the eye can see.
const STROKE_STEP = 2;

function smooth(ctx: Ctx, all: readonly Pt[]) {
  const pts: Pt[] = [all[0]];
  for (let i = 1; i < all.length; i++) {
    const last = pts[pts.length - 1];
    const p = all[i];
    if (i === all.length - 1 || Math.abs(p.x - last.x) + Math.abs(p.y - last.y) >= STROKE_STEP) pts.push(p);
  }
  ctx.beginPath();
  ctx.moveTo(pts[0].x, pts[0].y);
  if (pts.length < 3) {
    for (let i = 1; i < pts.length; i++) ctx.lineTo(pts[i].x, pts[i].y);
    return;
  }
  for (let i = 1; i < pts.length - 1; i++) {
    const p = pts[i];
    const q = pts[i + 1];
    ctx.quadraticCurveTo(p.x, p.y, (p.x + q.x) / 2, (p.y + q.y) / 2);
  }
  const last = pts[pts.length - 1];
  ctx.lineTo(last.x, last.y);
}

// How far the text beside a shape may reach past its points (position targets, note boxes, labels).
const REACH_X = 320;
const REACH_Y = 60;

/** Whether any part of the drawing can show inside the plot; drawings wholly outside are not painted. */
export function drawingVisible(d: ZevirovDrawing, env: ShapeEnv): boolean {
  if (d.tool === 'ray' || d.points.length === 0) return true;
  const { cam, pxp, plot } = env;
  const s = d.fontSize ?? 1;
  let x0 = Infinity;
  let x1 = -Infinity;
  let y0 = Infinity;
  let y1 = -Infinity;
  for (const p of d.points) {
    const x = p.xf * cam.scale + cam.tx;
    const y = -p.price * pxp * cam.scale + cam.ty;
    if (x < x0) x0 = x;
    if (x > x1) x1 = x;
    if (y < y0) y0 = y;
    if (y > y1) y1 = y;
  }
  const ry = REACH_Y * s;
  if (y1 + ry < plot.top || y0 - ry > plot.bottom) return false;
  if (d.tool === 'hline' || d.tool === 'priceNote') return true;
  const textReach = (d.text?.length ?? 0) * 6.4 * s;
  if (x0 - REACH_X - textReach > plot.right) return false;
  if (d.tool === 'hray') return true;
  return x1 + REACH_X + textReach >= plot.left;
}

export function paintDrawing(ctx: Ctx, d: ZevirovDrawing, env: ShapeEnv): void {
  own(ctx);
  const pts = d.points.map((p) => toScreen(p, env.cam, env.pxp));
  const { plot, theme } = env;
  const w = strokeWidth(d);
  const dash = d.dash ? DASH : null;
  const c = d.color;
  const p0 = pts[0];
  const p1 = pts[1] ?? p0;
  const price = d.points[0].price.toFixed(env.precision);
  const s = d.fontSize ?? 1;
  switch (d.tool) {
    case 'hline':
      seg(ctx, { x: plot.left, y: p0.y }, { x: plot.right, y: p0.y });
      stroke(ctx, c, w, dash);
      if (labelApplies(d)) label(ctx, labelText(d, price), plot.left, plot.right, p0.y, d, env);
      else text(ctx, price, plot.left + 5, p0.y - 4, 10, c);
      return;
    case 'hray':
      seg(ctx, p0, { x: plot.right, y: p0.y });
      stroke(ctx, c, w, dash);
      ctx.beginPath();
      ctx.arc(p0.x, p0.y, 3, 0, Math.PI * 2);
      fillColor(ctx, c);
      ctx.fill();
      if (labelApplies(d)) label(ctx, labelText(d, price), p0.x, plot.right, p0.y, d, env);
      return;
    case 'trendline':
      seg(ctx, p0, p1);
      stroke(ctx, c, w, dash);
      return;
    case 'ray':
      seg(ctx, p0, { x: p0.x + (p1.x - p0.x) * 100, y: p0.y + (p1.y - p0.y) * 100 });
      stroke(ctx, c, w, dash);
      return;
    case 'arrow': {
      seg(ctx, p0, p1);
      stroke(ctx, c, w, dash);
      const a = Math.atan2(p0.y - p1.y, p0.x - p1.x);
      ctx.beginPath();
      for (const t of [a - 0.4, a + 0.4]) {
        ctx.moveTo(p1.x, p1.y);
        ctx.lineTo(p1.x + 9 * Math.cos(t), p1.y + 9 * Math.sin(t));
      }
      stroke(ctx, c, 2, null);
      return;
    }
    case 'arrowUp':
    case 'arrowDown': {
      const k = d.width ?? 1;
      const dir = d.tool === 'arrowUp' ? -1 : 1;
      const tip = p0.y + dir * 9 * k;
      const h = 5 * k * 0.7;
      ctx.beginPath();
      ctx.moveTo(p0.x, p0.y - dir * 9 * k);
      ctx.lineTo(p0.x, tip);
      ctx.moveTo(p0.x - h, tip - dir * h);
      ctx.lineTo(p0.x, tip);
      ctx.lineTo(p0.x + h, tip - dir * h);
      cap(ctx, 'round');
      stroke(ctx, c, 2 * k, null);
      cap(ctx, 'butt');
      return;
    }
    case 'rect': {
      const x = Math.min(p0.x, p1.x);
      const y = Math.min(p0.y, p1.y);
      const bw = Math.abs(p1.x - p0.x);
      const bh = Math.abs(p1.y - p0.y);
      fillRect(ctx, x, y, bw, bh, d.fillColor ?? c, d.fillOpacity ?? 0.1);
      ctx.beginPath();
      ctx.rect(x, y, bw, bh);
      stroke(ctx, c, w, dash);
      const stats = boxStats(d.points, env.tick, env.precision, env.dayBounds);
      if (labelApplies(d))
        label(ctx, labelText(d, stats), x, x + bw, labelPlace(d) === 'below' ? y + bh : y, d, env);
      else text(ctx, stats, x + 4, y - 4, 9, c);
      return;
    }
    case 'rotrect': {
      if (pts.length < 3) {
        seg(ctx, p0, p1);
        stroke(ctx, c, 1.25, ROT_DASH);
        return;
      }
      const q = rotatedCorners(p0, p1, pts[2]);
      ctx.beginPath();
      q.forEach((p, i) => (i ? ctx.lineTo(p.x, p.y) : ctx.moveTo(p.x, p.y)));
      ctx.closePath();
      alpha(ctx, d.fillOpacity ?? 0.1);
      fillColor(ctx, d.fillColor ?? c);
      ctx.fill();
      alpha(ctx, 1);
      stroke(ctx, c, w, dash);
      const top = q.reduce((m, p) => (p.y < m.y || (p.y === m.y && p.x < m.x) ? p : m), q[0]);
      text(ctx, boxStats(d.points, env.tick, env.precision, env.dayBounds), top.x + 4, top.y - 4, 9, c);
      return;
    }
    case 'long':
    case 'short': {
      const { entry, target, stop } = positionPrices(d.points);
      const ye = p0.y;
      const yt = -target * env.pxp * env.cam.scale + env.cam.ty;
      const ys = -stop * env.pxp * env.cam.scale + env.cam.ty;
      const left = Math.min(p0.x, p1.x);
      const bw = Math.max(40, Math.abs(p1.x - p0.x));
      const pr = env.precision;
      for (const [yb, col] of [
        [yt, theme.up],
        [ys, theme.down],
      ] as const) {
        fillRect(ctx, left, Math.min(ye, yb), bw, Math.abs(yb - ye), col, 0.14);
        ctx.beginPath();
        ctx.rect(left, Math.min(ye, yb), bw, Math.abs(yb - ye));
        stroke(ctx, col, 1, null);
      }
      seg(ctx, { x: left, y: ye }, { x: left + bw, y: ye });
      stroke(ctx, theme.text, 1.25, null);
      text(
        ctx,
        `${d.tool === 'long' ? 'LONG' : 'SHORT'} ${entry.toFixed(pr)}`,
        left + 2,
        Math.min(ye, yt, ys) - 3,
        9,
        theme.text,
      );
      text(
        ctx,
        `${riskReward(entry, target, stop)}R`,
        left + bw / 2,
        (ye + yt) / 2 + 4,
        10,
        theme.text,
        'center',
        true,
      );
      text(
        ctx,
        `T ${target.toFixed(pr)} · ${Math.abs(target - entry).toFixed(pr)}pt`,
        left + bw + 4,
        yt + 4,
        9,
        theme.up,
      );
      text(
        ctx,
        `S ${stop.toFixed(pr)} · ${Math.abs(stop - entry).toFixed(pr)}pt`,
        left + bw + 4,
        ys + 4,
        9,
        theme.down,
      );
      return;
    }
    case 'pen':
    case 'highlighter':
      smooth(ctx, pts);
      ends(ctx, 'round', 'round');
      stroke(ctx, c, w, dash, d.tool === 'highlighter' ? 0.35 : 1);
      ends(ctx, 'butt', 'miter');
      return;
    case 'priceNote': {
      const t = (d.text ?? '').trim() || price;
      const tw = t.length * 6.4 * s + 10 * s;
      const th = 16 * s;
      seg(ctx, p0, { x: plot.right, y: p0.y });
      stroke(ctx, c, 1, NOTE_DASH, 0.6);
      fillColor(ctx, c);
      roundRect(ctx, plot.right - tw, p0.y - th / 2, tw, th, 2);
      ctx.fill();
      text(ctx, t, plot.right - tw / 2, p0.y + 3.5 * s, 10 * s, theme.bg, 'center', true);
      return;
    }
    case 'text':
      text(ctx, d.text ?? '', p0.x, p0.y, 12 * s, c);
      return;
    case 'note':
    case 'comment': {
      const t = d.text ?? '';
      const bw = (t.length || 4) * 6.4 * s + 14 * s;
      const bh = 18 * s;
      const bottom = p0.y + 5 * s;
      const y = bottom - bh;
      roundRect(ctx, p0.x, y, bw, bh, 3);
      alpha(ctx, d.fillOpacity ?? 1);
      fillColor(ctx, d.fillColor ?? theme.panel);
      ctx.fill();
      alpha(ctx, 1);
      stroke(ctx, c, d.width ?? 1, null);
      if (d.tool === 'comment') {
        ctx.beginPath();
        ctx.moveTo(p0.x + 6 * s, bottom);
        ctx.lineTo(p0.x + 8 * s, bottom + 6 * s);
        ctx.lineTo(p0.x + 14 * s, bottom);
        fillColor(ctx, d.fillColor ?? theme.panel);
        ctx.fill();
        stroke(ctx, c, d.width ?? 1, null);
      }
      text(ctx, t, p0.x + 7 * s, y + 12.5 * s, 11 * s, theme.text);
      return;
    }
  }
}
