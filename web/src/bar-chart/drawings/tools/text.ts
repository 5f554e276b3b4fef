// The text tools: labels, notes and callouts carrying the drawing's text, markers, emoji and
// icons, pictures and stickers, and the editable table.

import { project, type BarDrawing, type DrawingStyle, type DrawingTool, type Pt } from '../contract';
import { hitRect, nearSegment, spanBox } from '../geometry';
import {
  atAlpha,
  estimateTextBox,
  fillPolygon,
  formatDrawingPrice,
  strokeLine,
  strokeRect,
  TEXT_FONT,
  textBox,
} from '../primitives';
import { newTable, tableSize, TABLE_CELL_H, TABLE_CELL_W } from '../tables';

const GOLD = '#e8b04b';
const CYAN = '#35c5d8';
const VIOLET = '#c77dff';
const GREEN = '#3ecf8e';
const RED = '#f0556f';
const LIGHT = '#d6deea';
const MUTED = '#8a97ab';
const INK = '#0a0e17';

export const PRICE_FONT = '11px JetBrains Mono, ui-monospace, monospace';
export const EMOJI_FONT = '22px "Apple Color Emoji","Segoe UI Emoji","Noto Color Emoji",sans-serif';
export const ICON_FONT = '16px "JetBrains Mono", ui-monospace, sans-serif';
export const TABLE_HEAD_FONT = '600 12px Inter, ui-sans-serif, sans-serif';
export const STICKER_SIZE = 64;

type Ctx = CanvasRenderingContext2D;

const solid = (color: string): DrawingStyle => ({ color, width: 1, dash: 'solid' });
const textOf = (d: BarDrawing): string => d.text ?? '';
const at = (d: BarDrawing, proj: Parameters<DrawingTool['hitTest']>[3]): Pt => project(d, proj)[0];

function writeText(ctx: Ctx, text: string, x: number, y: number, color: string, font = TEXT_FONT): number {
  ctx.font = font;
  ctx.textBaseline = 'middle';
  ctx.textAlign = 'left';
  ctx.fillStyle = color;
  ctx.fillText(text, x, y);
  return ctx.measureText(text).width;
}

function dot(ctx: Ctx, p: Pt, r: number, color: string): void {
  ctx.fillStyle = color;
  ctx.beginPath();
  ctx.arc(p.x, p.y, r, 0, 2 * Math.PI);
  ctx.fill();
}

const inBox = (x: number, y: number, x0: number, x1: number, y0: number, y1: number) =>
  x >= x0 && x <= x1 && y >= y0 && y <= y1;

function tool(
  id: string,
  label: string,
  color: string,
  render: DrawingTool['render'],
  hit: (d: BarDrawing, p: Pt, x: number, y: number) => boolean,
  points = 1,
): DrawingTool {
  return {
    id,
    label,
    category: 'text',
    points,
    defaultStyle: solid(color),
    render,
    hitTest: (d, x, y, proj) => hit(d, at(d, proj), x, y),
  };
}

const text = tool(
  'text',
  'Text',
  LIGHT,
  (d, { ctx, proj, style }) => {
    const t = textOf(d);
    if (!t) return;
    const p = at(d, proj);
    ctx.font = TEXT_FONT;
    const w = ctx.measureText(t).width;
    ctx.fillStyle = 'rgba(10,14,23,0.55)';
    ctx.fillRect(p.x - 2, p.y - 9, w + 4, 18);
    writeText(ctx, t, p.x, p.y + 1, style.color);
  },
  (d, p, x, y) => inBox(x, y, p.x - 4, p.x + Math.max(12, textOf(d).length * 7) + 4, p.y - 11, p.y + 11),
);

const note = tool(
  'note',
  'Note',
  GOLD,
  (d, { ctx, proj, style }) => {
    const t = textOf(d);
    const p = at(d, proj);
    ctx.font = TEXT_FONT;
    const w = Math.max(28, ctx.measureText(t).width) + 12;
    atAlpha(ctx, 0.12, () => {
      ctx.fillStyle = style.color;
      ctx.fillRect(p.x, p.y - 11, w, 22);
    });
    strokeRect(ctx, style, p.x, p.y - 11, w, 22);
    writeText(ctx, t, p.x + 6, p.y + 1, style.color);
  },
  (d, p, x, y) => inBox(x, y, p.x - 2, p.x + Math.max(28, textOf(d).length * 7) + 14, p.y - 13, p.y + 13),
);

const pricelabel = tool(
  'pricelabel',
  'Price label',
  CYAN,
  (d, { ctx, proj, style }) => {
    const p = at(d, proj);
    const t = formatDrawingPrice(d.points[0].price);
    ctx.font = PRICE_FONT;
    const w = ctx.measureText(t).width + 12;
    ctx.fillStyle = style.color;
    ctx.beginPath();
    ctx.moveTo(p.x, p.y);
    ctx.lineTo(p.x + 7, p.y - 8);
    ctx.lineTo(p.x + 7, p.y + 8);
    ctx.closePath();
    ctx.fill();
    ctx.fillRect(p.x + 7, p.y - 8, w, 16);
    writeText(ctx, t, p.x + 12, p.y + 1, INK, PRICE_FONT);
  },
  (d, p, x, y) => {
    const n = formatDrawingPrice(d.points[0].price).length;
    return inBox(x, y, p.x, p.x + 7 + n * 7 + 12, p.y - 9, p.y + 9);
  },
);

/** The price and the text of a price note, trailing blanks removed. */
export function priceNoteText(d: BarDrawing): string {
  return `${formatDrawingPrice(d.points[0].price)}  ${textOf(d)}`.trimEnd();
}

const pricenote = tool(
  'pricenote',
  'Price note',
  GOLD,
  (d, { ctx, proj, style }) => {
    const p = at(d, proj);
    strokeLine(ctx, style, { x: p.x - 8, y: p.y }, p);
    textBox(ctx, p.x + 2, p.y, priceNoteText(d), style.color);
  },
  (d, p, x, y) => inBox(x, y, p.x - 8, p.x + 2 + estimateTextBox(priceNoteText(d)), p.y - 12, p.y + 12),
);

const comment = tool(
  'comment',
  'Comment',
  VIOLET,
  (d, { ctx, proj, style }) => {
    const t = textOf(d);
    const p = at(d, proj);
    ctx.font = TEXT_FONT;
    const w = Math.max(24, ctx.measureText(t).width) + 12;
    const x0 = p.x + 8;
    const y0 = p.y - 30;
    ctx.fillStyle = 'rgba(10,14,23,0.72)';
    ctx.fillRect(x0, y0, w, 20);
    strokeRect(ctx, style, x0, y0, w, 20);
    const tip: Pt[] = [{ x: p.x + 14, y: p.y - 10 }, { x: p.x + 23, y: p.y - 10 }, p];
    fillPolygon(ctx, 'rgba(10,14,23,0.72)', tip, 1);
    strokeLine(ctx, style, tip[0], p);
    strokeLine(ctx, style, tip[1], p);
    writeText(ctx, t, p.x + 14, p.y - 19, style.color);
  },
  (d, p, x, y) =>
    inBox(x, y, p.x + 8, p.x + 8 + estimateTextBox(textOf(d)), p.y - 30, p.y - 10) ||
    Math.hypot(x - p.x, y - p.y) <= 7,
);

const callout = tool(
  'callout',
  'Callout',
  GREEN,
  (d, { ctx, proj, style }) => {
    const p = at(d, proj);
    strokeLine(ctx, style, p, { x: p.x + 30, y: p.y - 24 });
    dot(ctx, p, 2.5, style.color);
    textBox(ctx, p.x + 26, p.y - 24, textOf(d), style.color);
  },
  (d, p, x, y) =>
    inBox(x, y, p.x + 26, p.x + 26 + estimateTextBox(textOf(d)), p.y - 35, p.y - 13) ||
    nearSegment({ x, y }, p, { x: p.x + 30, y: p.y - 24 }),
);

const signpost = tool(
  'signpost',
  'Signpost',
  GOLD,
  (d, { ctx, proj, style }) => {
    const p = at(d, proj);
    strokeLine(ctx, style, p, { x: p.x, y: p.y - 32 });
    dot(ctx, p, 2.5, style.color);
    textBox(ctx, p.x, p.y - 43, textOf(d), style.color);
  },
  (d, p, x, y) =>
    inBox(x, y, p.x, p.x + estimateTextBox(textOf(d)), p.y - 54, p.y - 32) ||
    nearSegment({ x, y }, p, { x: p.x, y: p.y - 32 }),
);

const pin = tool(
  'pin',
  'Pin',
  RED,
  (d, { ctx, proj, style }) => {
    const p = at(d, proj);
    dot(ctx, { x: p.x, y: p.y - 12 }, 6, style.color);
    fillPolygon(ctx, style.color, [{ x: p.x - 5, y: p.y - 8 }, p, { x: p.x + 5, y: p.y - 8 }], 1);
    dot(ctx, { x: p.x, y: p.y - 12 }, 2.4, INK);
  },
  (_d, p, x, y) => Math.hypot(x - p.x, y - (p.y - 12)) <= 8 || inBox(x, y, p.x - 5, p.x + 5, p.y - 12, p.y),
);

const flagmark = tool(
  'flagmark',
  'Flag mark',
  GREEN,
  (d, { ctx, proj, style }) => {
    const p = at(d, proj);
    strokeLine(ctx, style, p, { x: p.x, y: p.y - 20 });
    fillPolygon(
      ctx,
      style.color,
      [
        { x: p.x, y: p.y - 20 },
        { x: p.x + 14, y: p.y - 16 },
        { x: p.x, y: p.y - 11 },
      ],
      1,
    );
    dot(ctx, p, 2, style.color);
  },
  (_d, p, x, y) =>
    nearSegment({ x, y }, p, { x: p.x, y: p.y - 20 }) || inBox(x, y, p.x, p.x + 14, p.y - 20, p.y - 11),
);

function glyphTool(id: string, label: string, color: string, font: string, reach: number): DrawingTool {
  return tool(
    id,
    label,
    color,
    (d, { ctx, proj, style }) => {
      const t = textOf(d);
      if (!t) return;
      const p = at(d, proj);
      ctx.font = font;
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillStyle = style.color;
      ctx.fillText(t, p.x, p.y);
      ctx.textAlign = 'left';
    },
    (_d, p, x, y) => Math.abs(x - p.x) <= reach && Math.abs(y - p.y) <= reach,
  );
}

// ---- pictures --------------------------------------------------------------------------------

interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

function pictureSize(img: CanvasImageSource): { w: number; h: number } {
  const m = img as { naturalWidth?: number; naturalHeight?: number; width?: unknown; height?: unknown };
  const num = (v: unknown) => (typeof v === 'number' ? v : 0);
  return { w: m.naturalWidth || num(m.width), h: m.naturalHeight || num(m.height) };
}

/** The picture's box inside `box`: its proportions kept, centred. */
export function fitPicture(pw: number, ph: number, box: Box): Box | null {
  if (!(pw > 0 && ph > 0)) return null;
  const k = Math.min(box.w / pw, box.h / ph);
  const w = pw * k;
  const h = ph * k;
  return { x: box.x + (box.w - w) / 2, y: box.y + (box.h - h) / 2, w, h };
}

/** A dashed frame and, when there is room, a sun over a mountain: a picture not loaded yet. */
export function picturePlaceholder(ctx: Ctx, box: Box, color: string): void {
  ctx.strokeStyle = color;
  ctx.lineWidth = 1;
  ctx.setLineDash([5, 4]);
  ctx.strokeRect(box.x, box.y, box.w, box.h);
  ctx.setLineDash([]);
  const side = Math.min(box.w, box.h);
  if (side < 16) return;
  const at = (fx: number, fy: number): Pt => ({ x: box.x + fx * box.w, y: box.y + fy * box.h });
  atAlpha(ctx, 0.55, () => {
    const sun = at(0.3, 0.32);
    dot(ctx, sun, 0.09 * side, color);
    fillPolygon(
      ctx,
      color,
      [at(0.12, 0.82), at(0.42, 0.48), at(0.6, 0.66), at(0.76, 0.5), at(0.88, 0.82)],
      1,
    );
  });
}

function paintPicture(
  ctx: Ctx,
  d: BarDrawing,
  box: Box,
  color: string,
  getImage: (src: string) => CanvasImageSource | undefined,
) {
  const img = d.src ? getImage(d.src) : undefined;
  const size = img ? pictureSize(img) : null;
  const fit = size ? fitPicture(size.w, size.h, box) : null;
  if (img && fit) ctx.drawImage(img, fit.x, fit.y, fit.w, fit.h);
  else picturePlaceholder(ctx, box, color);
}

const image: DrawingTool = {
  id: 'image',
  label: 'Image',
  category: 'text',
  points: 2,
  defaultStyle: solid(MUTED),
  render(d, { ctx, proj, style, getImage }) {
    const [a, b] = project(d, proj);
    paintPicture(ctx, d, spanBox(a, b), style.color, getImage);
  },
  hitTest(d, x, y, proj) {
    const [a, b] = project(d, proj);
    const box = spanBox(a, b);
    return hitRect({ x, y }, box.x, box.y, box.w, box.h);
  },
};

const stickerBox = (p: Pt): Box => ({
  x: p.x - STICKER_SIZE / 2,
  y: p.y - STICKER_SIZE / 2,
  w: STICKER_SIZE,
  h: STICKER_SIZE,
});

const stickerbmp: DrawingTool = {
  id: 'stickerbmp',
  label: 'Sticker',
  category: 'text',
  points: 1,
  defaultStyle: solid(MUTED),
  render(d, { ctx, proj, style, getImage }) {
    paintPicture(ctx, d, stickerBox(at(d, proj)), style.color, getImage);
  },
  hitTest(d, x, y, proj) {
    const b = stickerBox(at(d, proj));
    return inBox(x, y, b.x, b.x + b.w, b.y, b.y + b.h);
  },
};

// ---- table -----------------------------------------------------------------------------------

export function paintTable(ctx: Ctx, d: BarDrawing, p: Pt, style: DrawingStyle): void {
  const t = d.table ?? newTable();
  const { w, h } = tableSize(t);
  ctx.fillStyle = 'rgba(10,14,23,0.86)';
  ctx.fillRect(p.x, p.y, w, h);
  atAlpha(ctx, 0.16, () => {
    ctx.fillStyle = style.color;
    ctx.fillRect(p.x, p.y, w, TABLE_CELL_H);
  });
  ctx.strokeStyle = style.color;
  ctx.lineWidth = 1;
  ctx.setLineDash([]);
  ctx.beginPath();
  for (let c = 0; c <= t.cols; c++) {
    const x = Math.round(p.x + c * TABLE_CELL_W) + 0.5;
    ctx.moveTo(x, p.y);
    ctx.lineTo(x, p.y + h);
  }
  for (let r = 0; r <= t.rows; r++) {
    const y = Math.round(p.y + r * TABLE_CELL_H) + 0.5;
    ctx.moveTo(p.x, y);
    ctx.lineTo(p.x + w, y);
  }
  ctx.stroke();
  for (let i = 0; i < t.rows * t.cols; i++) {
    const cell = t.cells[i];
    if (!cell) continue;
    const r = Math.floor(i / t.cols);
    const c = i % t.cols;
    const x = p.x + c * TABLE_CELL_W;
    const y = p.y + r * TABLE_CELL_H;
    ctx.save();
    ctx.beginPath();
    ctx.rect(x, y, TABLE_CELL_W, TABLE_CELL_H);
    ctx.clip();
    const head = r === 0;
    writeText(
      ctx,
      cell,
      x + 6,
      y + TABLE_CELL_H / 2,
      head ? style.color : LIGHT,
      head ? TABLE_HEAD_FONT : TEXT_FONT,
    );
    ctx.restore();
  }
}

const table: DrawingTool = {
  id: 'table',
  label: 'Table',
  category: 'text',
  points: 1,
  defaultStyle: solid(MUTED),
  render(d, { ctx, proj, style }) {
    paintTable(ctx, d, at(d, proj), style);
  },
  hitTest(d, x, y, proj) {
    const p = at(d, proj);
    const { w, h } = tableSize(d.table ?? newTable());
    return inBox(x, y, p.x, p.x + w, p.y, p.y + h);
  },
};

export const TEXT_TOOLS: readonly DrawingTool[] = [
  pricelabel,
  pricenote,
  comment,
  callout,
  signpost,
  pin,
  flagmark,
  glyphTool('emoji', 'Emoji', LIGHT, EMOJI_FONT, 14),
  glyphTool('icon', 'Icon', GOLD, ICON_FONT, 10),
  text,
  note,
  image,
  stickerbmp,
  table,
];
