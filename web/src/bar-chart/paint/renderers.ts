// One renderer per chart type. Each visits only the slots in view and draws whole-pixel
// rectangles in colour batches; crowded slots merge into one column per pixel.

import type { CandleLook } from '../appearance';
import { priceToY, slotToX, type BarChartLayout } from '../layout';
import { breakLineOpen, breakLineStore } from '../transforms';
import type { BarColumns, ChartSeries } from '../types';
import type { ChartTheme } from '../../zevirov-chart/themes';
import { rects, strokeValues, traceValues, withAlpha } from './draw';
import { eachPixelColumn, extremes, pyramidOf } from './pyramid';

export interface RenderArgs {
  ctx: CanvasRenderingContext2D;
  L: BarChartLayout;
  series: ChartSeries;
  candles: CandleLook;
  theme: ChartTheme;
  /** Inclusive slot range in view. */
  a: number;
  b: number;
}

const CANDLE_LIKE = new Set(['candles', 'hollow', 'volCandles', 'heikin', 'range', 'footprint']);

export function renderSeries(r: RenderArgs): void {
  const t = r.series.type;
  if (CANDLE_LIKE.has(t)) return candles(r);
  switch (t) {
    case 'bars':
      return ohlcBars(r);
    case 'highLow':
      return highLow(r);
    case 'columns':
      return columns(r);
    case 'line':
    case 'lineMarkers':
    case 'stepLine':
      return closeLine(r);
    case 'area':
      return area(r);
    case 'hlcArea':
      return hlcArea(r);
    case 'baseline':
      return baseline(r);
    case 'renko':
      return renko(r);
    case 'lineBreak':
      return lineBreak(r);
    case 'pointFigure':
      return pointFigure(r);
    case 'kagi':
      return kagi(r);
    case 'tpo':
      return tpo(r);
    case 'volZevirov':
      return volumeProfile(r);
    default:
      return candles(r);
  }
}

function rising(c: BarColumns, i: number, byPrev: boolean): boolean {
  return byPrev && i > 0 ? c.close[i] >= c.close[i - 1] : c.close[i] >= c.open[i];
}

/** Merged columns: one per device pixel, high to low of the slots in it, coloured by its move. */
function mergedColumns(r: RenderArgs, c: BarColumns, end: number, up: string, down: string): void {
  const { L } = r;
  const H = pyramidOf(c.high);
  const Lo = pyramidOf(c.low);
  const byPrev = r.candles.byPrevClose;
  eachPixelColumn(L, r.a, end, (px, s, e) => {
    const m = extremes(H, Lo, s, e);
    const y0 = Math.round(priceToY(L, m.max));
    const y1 = Math.round(priceToY(L, m.min));
    const ref = byPrev && s > 0 ? c.close[s - 1] : c.open[s];
    rects.rect(c.close[e - 1] >= ref ? up : down, px, y0, 1, Math.max(1, y1 - y0));
  });
}

function candles(r: RenderArgs): void {
  const { ctx, L, series, candles: k } = r;
  const c = series.bars;
  if (!c || c.length === 0) return;
  const end = Math.min(r.b, c.length - 1);
  if (L.slotW < 1) {
    mergedColumns(r, c, end, k.bodyUp, k.bodyDown);
    rects.flush(ctx);
    return;
  }
  const hollow = series.type === 'hollow';
  let volMax = 0;
  if (series.type === 'volCandles')
    for (let i = r.a; i <= end; i++) if (c.volume[i] > volMax) volMax = c.volume[i];
  const plain = Math.max(1, Math.min(12, 0.7 * L.slotW));
  for (let i = r.a; i <= end; i++) {
    const up = rising(c, i, k.byPrevClose);
    const cx = slotToX(L, i);
    if (k.wick) {
      const yh = Math.round(priceToY(L, c.high[i]));
      const yl = Math.round(priceToY(L, c.low[i]));
      rects.rect(up ? k.wickUp : k.wickDown, Math.floor(cx), yh, 1, Math.max(1, yl - yh));
    }
  }
  for (let i = r.a; i <= end; i++) {
    const up = rising(c, i, k.byPrevClose);
    const cx = slotToX(L, i);
    const bw =
      series.type === 'volCandles' && volMax > 0
        ? Math.max(1, Math.min(0.92 * L.slotW, 2 + (c.volume[i] / volMax) * 0.9 * L.slotW))
        : plain;
    const w = Math.max(1, Math.round(bw));
    const x = Math.round(cx - w / 2);
    const yo = priceToY(L, c.open[i]);
    const yc = priceToY(L, c.close[i]);
    const y = Math.round(Math.min(yo, yc));
    const h = Math.max(1, Math.round(Math.max(yo, yc)) - y);
    const fill = k.body && !(hollow && up);
    const border = k.borders || (hollow && up);
    const bodyColor = up ? k.bodyUp : k.bodyDown;
    const borderColor = up ? k.borderUp : k.borderDown;
    if (fill && (!border || borderColor === bodyColor)) rects.rect(bodyColor, x, y, w, h);
    else if (fill) {
      rects.rect(borderColor, x, y, w, h);
      if (w > 2 && h > 2) rects.rect(bodyColor, x + 1, y + 1, w - 2, h - 2);
    } else if (border) rects.outline(borderColor, x, y, w, h);
  }
  rects.flush(ctx);
}

function ohlcBars(r: RenderArgs): void {
  const { ctx, L, series, candles: k } = r;
  const c = series.bars;
  if (!c) return;
  const end = Math.min(r.b, c.length - 1);
  if (L.slotW < 1) {
    mergedColumns(r, c, end, k.bodyUp, k.bodyDown);
    rects.flush(ctx);
    return;
  }
  const tick = Math.round(Math.max(2, Math.min(6, 0.4 * L.slotW)));
  for (let i = r.a; i <= end; i++) {
    const color = rising(c, i, k.byPrevClose) ? k.bodyUp : k.bodyDown;
    const x = Math.floor(slotToX(L, i));
    const yh = Math.round(priceToY(L, c.high[i]));
    const yl = Math.round(priceToY(L, c.low[i]));
    rects.rect(color, x, yh, 1, Math.max(1, yl - yh));
    rects.rect(color, x - tick, Math.round(priceToY(L, c.open[i])), tick, 1);
    rects.rect(color, x + 1, Math.round(priceToY(L, c.close[i])), tick, 1);
  }
  rects.flush(ctx);
}

function highLow(r: RenderArgs): void {
  const { ctx, L, series, candles: k } = r;
  const c = series.bars;
  if (!c) return;
  const end = Math.min(r.b, c.length - 1);
  if (L.slotW < 1) {
    mergedColumns(r, c, end, k.bodyUp, k.bodyDown);
    rects.flush(ctx);
    return;
  }
  const w = Math.max(1, Math.round(Math.min(4, 0.5 * L.slotW)));
  for (let i = r.a; i <= end; i++) {
    const color = rising(c, i, k.byPrevClose) ? k.bodyUp : k.bodyDown;
    const x = Math.round(slotToX(L, i) - w / 2);
    const yh = Math.round(priceToY(L, c.high[i]));
    const yl = Math.round(priceToY(L, c.low[i]));
    rects.rect(color, x, yh, w, Math.max(1, yl - yh));
  }
  rects.flush(ctx);
}

function columns(r: RenderArgs): void {
  const { ctx, L, series, candles: k } = r;
  const c = series.bars;
  if (!c) return;
  const end = Math.min(r.b, c.length - 1);
  const bottom = Math.round(L.plotBottom);
  if (L.slotW < 1) {
    const P = pyramidOf(c.close);
    eachPixelColumn(L, r.a, end, (px, s, e) => {
      const y = Math.round(priceToY(L, P.max(s, e)));
      const ref = s > 0 ? c.close[s - 1] : c.open[s];
      rects.rect(c.close[e - 1] >= ref ? k.bodyUp : k.bodyDown, px, y, 1, Math.max(1, bottom - y));
    });
    rects.flush(ctx);
    return;
  }
  const w = Math.max(1, Math.round(Math.min(12, 0.7 * L.slotW)));
  for (let i = r.a; i <= end; i++) {
    const ref = i > 0 ? c.close[i - 1] : c.open[i];
    const y = Math.round(priceToY(L, c.close[i]));
    const x = Math.round(slotToX(L, i) - w / 2);
    rects.rect(c.close[i] >= ref ? k.bodyUp : k.bodyDown, x, y, w, Math.max(1, bottom - y));
  }
  rects.flush(ctx);
}

function stepTrace(r: RenderArgs, c: BarColumns, end: number): void {
  const { ctx, L } = r;
  for (let i = r.a; i <= end; i++) {
    const x = slotToX(L, i);
    const y = priceToY(L, c.close[i]);
    if (i === r.a) ctx.moveTo(x, y);
    else {
      ctx.lineTo(x, priceToY(L, c.close[i - 1]));
      ctx.lineTo(x, y);
    }
  }
}

function closeLine(r: RenderArgs): void {
  const { ctx, L, series, theme } = r;
  const c = series.bars;
  if (!c) return;
  const end = Math.min(r.b, c.length - 1);
  if (series.type === 'stepLine' && L.slotW >= 1) {
    ctx.beginPath();
    stepTrace(r, c, end);
    ctx.strokeStyle = theme.vwap;
    ctx.lineWidth = 1.5;
    ctx.stroke();
  } else strokeValues(ctx, L, c.close, r.a, end, theme.vwap, 1.5);
  if (series.type === 'lineMarkers') {
    const rad = Math.min(2.5, Math.max(1, 0.2 * L.slotW));
    // Dots closer than their own size would only repaint each other.
    const every = Math.max(1, Math.ceil((2 * rad) / L.slotW));
    ctx.beginPath();
    for (let i = r.a - (r.a % every); i <= end; i += every) {
      if (i < r.a) continue;
      const x = slotToX(L, i);
      const y = priceToY(L, c.close[i]);
      ctx.moveTo(x + rad, y);
      ctx.arc(x, y, rad, 0, Math.PI * 2);
    }
    ctx.fillStyle = theme.vwap;
    ctx.fill();
  }
}

function area(r: RenderArgs): void {
  const { ctx, L, series, theme } = r;
  const c = series.bars;
  if (!c || r.b < r.a) return;
  const end = Math.min(r.b, c.length - 1);
  ctx.beginPath();
  ctx.moveTo(slotToX(L, r.a), L.plotBottom);
  traceValuesJoined(r, c.close, end);
  ctx.lineTo(slotToX(L, end), L.plotBottom);
  ctx.closePath();
  ctx.fillStyle = theme.up;
  withAlpha(ctx, 0.15, () => ctx.fill());
  strokeValues(ctx, L, c.close, r.a, end, theme.vwap, 1.5);
}

/** As traceValues, but continuing the current path instead of starting a new sub-path. */
function traceValuesJoined(r: RenderArgs, values: ArrayLike<number>, end: number): void {
  traceValues(r.ctx, r.L, values, r.a, end, undefined, true);
}

function hlcArea(r: RenderArgs): void {
  const { ctx, L, series, theme } = r;
  const c = series.bars;
  if (!c || r.b < r.a) return;
  const end = Math.min(r.b, c.length - 1);
  ctx.beginPath();
  traceValues(ctx, L, c.high, r.a, end);
  if (L.slotW >= 1) for (let i = end; i >= r.a; i--) ctx.lineTo(slotToX(L, i), priceToY(L, c.low[i]));
  else {
    // Back along the lows, one point per pixel column (its lowest low).
    let col = NaN;
    let lo = -Infinity;
    for (let i = end; i >= r.a; i--) {
      const px = Math.floor(slotToX(L, i));
      const y = priceToY(L, c.low[i]);
      if (px !== col) {
        if (col === col) ctx.lineTo(col + 0.5, lo);
        col = px;
        lo = y;
      } else if (y > lo) lo = y;
    }
    if (col === col) ctx.lineTo(col + 0.5, lo);
  }
  ctx.closePath();
  ctx.fillStyle = theme.vah;
  withAlpha(ctx, 0.14, () => ctx.fill());
  strokeValues(ctx, L, c.close, r.a, end, theme.text, 1.2);
}

function baseline(r: RenderArgs): void {
  const { ctx, L, series, theme } = r;
  const c = series.bars;
  if (!c || r.b < r.a) return;
  const end = Math.min(r.b, c.length - 1);
  const yb = priceToY(L, series.base ?? 0);
  const fillSide = (top: number, h: number, color: string) => {
    ctx.save();
    ctx.beginPath();
    ctx.rect(L.plotLeft, top, L.plotW, h);
    ctx.clip();
    ctx.beginPath();
    ctx.moveTo(slotToX(L, r.a), yb);
    traceValuesJoined(r, c.close, end);
    ctx.lineTo(slotToX(L, end), yb);
    ctx.closePath();
    ctx.fillStyle = color;
    withAlpha(ctx, 0.16, () => ctx.fill());
    ctx.restore();
  };
  fillSide(L.plotTop, yb - L.plotTop, theme.up);
  fillSide(yb, L.plotBottom - yb, theme.down);
  ctx.beginPath();
  ctx.moveTo(L.plotLeft, Math.round(yb) + 0.5);
  ctx.lineTo(L.plotRight, Math.round(yb) + 0.5);
  ctx.strokeStyle = theme.textMuted;
  ctx.lineWidth = 1;
  ctx.setLineDash([3, 3]);
  ctx.stroke();
  ctx.setLineDash([]);
  strokeValues(ctx, L, c.close, r.a, end, theme.text, 1.2);
}

function boxes(
  r: RenderArgs,
  n: number,
  lo: (i: number) => number,
  hi: (i: number) => number,
  up: (i: number) => boolean,
): void {
  const { ctx, L, theme } = r;
  const w = Math.max(1, Math.round(Math.max(1, 0.82 * L.slotW)));
  const end = Math.min(r.b, n - 1);
  for (let i = r.a; i <= end; i++) {
    const y1 = Math.round(priceToY(L, hi(i)));
    const y2 = Math.round(priceToY(L, lo(i)));
    rects.rect(up(i) ? theme.up : theme.down, Math.round(slotToX(L, i) - w / 2), y1, w, Math.max(1, y2 - y1));
  }
  rects.flush(ctx);
}

function renko(r: RenderArgs): void {
  const b = r.series.bricks ?? [];
  boxes(
    r,
    b.length,
    (i) => b[i].lo,
    (i) => b[i].hi,
    (i) => b[i].dir > 0,
  );
}

function lineBreak(r: RenderArgs): void {
  const l = r.series.lines ?? [];
  const store = breakLineStore(l);
  if (store) {
    const e = store.ends;
    boxes(
      r,
      store.length,
      (i) => Math.min(breakLineOpen(store, i), e[i]),
      (i) => Math.max(breakLineOpen(store, i), e[i]),
      (i) => e[i] > breakLineOpen(store, i),
    );
    return;
  }
  boxes(
    r,
    l.length,
    (i) => Math.min(l[i].open, l[i].close),
    (i) => Math.max(l[i].open, l[i].close),
    (i) => l[i].dir > 0,
  );
}

function pointFigure(r: RenderArgs): void {
  const { ctx, L, series, theme } = r;
  const cols = series.cols ?? [];
  const box = series.box ?? 0;
  if (!(box > 0)) return;
  const end = Math.min(r.b, cols.length - 1);
  const w = Math.max(3, Math.min(12, 0.72 * L.slotW));
  const boxH = Math.abs(priceToY(L, box) - priceToY(L, 0));
  const half = w / 2;
  const xs = new Path2D();
  const os = new Path2D();
  for (let i = r.a; i <= end; i++) {
    const col = cols[i];
    const cx = slotToX(L, i);
    // Never more marks than pixel rows: a tall column of tiny boxes reads the same.
    const marks = Math.round((col.top - col.bottom) / box) + 1;
    const stride = boxH < 1 ? Math.ceil(1 / Math.max(boxH, 1e-9)) : 1;
    for (let m = 0; m < marks; m += stride) {
      const cy = priceToY(L, col.bottom + m * box + box / 2);
      if (col.up) {
        const dy = 0.4 * boxH;
        xs.moveTo(cx - half, cy - dy);
        xs.lineTo(cx + half, cy + dy);
        xs.moveTo(cx + half, cy - dy);
        xs.lineTo(cx - half, cy + dy);
      } else {
        const ry = Math.max(1.5, 0.38 * boxH);
        os.moveTo(cx + half, cy);
        os.ellipse(cx, cy, half, ry, 0, 0, Math.PI * 2);
      }
    }
  }
  ctx.lineWidth = 1.2;
  ctx.strokeStyle = theme.up;
  ctx.stroke(xs);
  ctx.strokeStyle = theme.down;
  ctx.stroke(os);
}

function kagi(r: RenderArgs): void {
  const { ctx, L, series, theme } = r;
  const turns = series.kagiTurns ?? [];
  const thick = series.kagiThick ?? [];
  const end = Math.min(r.b, turns.length - 1);
  const pass = (wantThick: boolean) => {
    ctx.beginPath();
    for (let i = Math.max(1, r.a); i <= end; i++) {
      if (thick[i] !== wantThick) continue;
      const x0 = slotToX(L, i - 1);
      ctx.moveTo(x0, priceToY(L, turns[i - 1]));
      const y = priceToY(L, turns[i]);
      ctx.lineTo(x0, y);
      ctx.lineTo(slotToX(L, i), y);
    }
    ctx.lineWidth = wantThick ? 2.4 : 1;
    ctx.strokeStyle = wantThick ? theme.up : theme.down;
    ctx.stroke();
  };
  pass(false);
  pass(true);
}

function rowSpan(L: BarChartLayout, row: number, n: number): [number, number] {
  const h = Math.max(1, Math.abs(priceToY(L, row) - priceToY(L, 0)));
  return [priceToY(L, (n + 1) * row) + 0.5, h];
}

function tpo(r: RenderArgs): void {
  const { ctx, L, series, theme } = r;
  const rows = series.tpoRows;
  const row = series.box ?? 0;
  if (!rows || !(row > 0)) return;
  const bw = Math.max(2, Math.min(9, L.plotW / 40));
  const step = bw + 1.4;
  const limit = L.plotRight - bw;
  withAlpha(ctx, 0.9, () => {
    const singles = new Path2D();
    const rest = new Path2D();
    for (const [n, periods] of rows) {
      const [y, h] = rowSpan(L, row, n);
      if (y > L.plotBottom || y + h < L.plotTop) continue;
      for (let k = 0; k < periods.length; k++) {
        const x = L.plotLeft + 1 + k * step;
        if (x > limit) break;
        (k === 0 ? singles : rest).rect(x, y, bw, Math.max(1, h - 1));
      }
    }
    ctx.fillStyle = theme.tpoIn;
    ctx.fill(rest);
    ctx.fillStyle = theme.tpoSingle;
    ctx.fill(singles);
  });
}

function volumeProfile(r: RenderArgs): void {
  const { ctx, L, series, theme } = r;
  const rows = series.volRows;
  const row = series.box ?? 0;
  const max = series.volMax ?? 0;
  if (!rows || !(row > 0) || !(max > 0)) return;
  let top: number | undefined;
  for (const [n, v] of rows)
    if (v === max) {
      top = n;
      break;
    }
  withAlpha(ctx, 0.55, () => {
    ctx.fillStyle = theme.volumeBarVa;
    for (const [n, v] of rows) {
      if (n === top) continue;
      const [y, h] = rowSpan(L, row, n);
      ctx.fillRect(L.plotLeft, y, (v / max) * 0.6 * L.plotW, Math.max(1, h - 1));
    }
  });
  if (top !== undefined) {
    const [y, h] = rowSpan(L, row, top);
    ctx.fillStyle = theme.hvn;
    withAlpha(ctx, 0.85, () => ctx.fillRect(L.plotLeft, y, 0.6 * L.plotW, Math.max(1, h - 1)));
  }
}
