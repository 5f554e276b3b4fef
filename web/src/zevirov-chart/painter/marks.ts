// Marks beside a day's TPO segment: initial balance, opening gaps, the IB
// extension cone, open and close, tails and single prints, and the halfback.

import type { LayoutColumn } from '../layout';
import { closeOrLivePrice } from '../display';
import type { Frame } from './frame';
import type { ProfileInfo } from './profileInfo';
import type { IbZone } from './types';
import { fillBox, hline, num, str, vline } from './draw';
import { DASH_3_3, fontOf, lineDash, SOLID } from './text';
import { LAYOUT } from '../layout';

const MARK_WIDTH = 2;

function bracket(f: Frame, x: number, top: number, bottom: number, color: string): void {
  const { ctx, pxp } = f;
  const y0 = -top * pxp;
  const y1 = -bottom * pxp;
  ctx.strokeStyle = color;
  ctx.lineWidth = MARK_WIDTH;
  ctx.setLineDash(SOLID);
  ctx.beginPath();
  ctx.moveTo(x + 3, y0);
  ctx.lineTo(x, y0);
  ctx.lineTo(x, y1);
  ctx.lineTo(x + 3, y1);
  ctx.stroke();
}

function coneZone(
  f: Frame,
  zone: IbZone | null | undefined,
  x0: number,
  x1: number,
  color: string,
  opacity: number,
  width: number,
): void {
  if (!zone || !Number.isFinite(zone.mid) || !Number.isFinite(zone.stretch)) return;
  const { ctx, pxp } = f;
  const top = Math.max(zone.mid, zone.stretch);
  const bottom = Math.min(zone.mid, zone.stretch);
  fillBox(ctx, x0, -top * pxp, x1 - x0, Math.max(0.5, (top - bottom) * pxp), color, opacity);
  hline(ctx, x0, x1, -zone.mid * pxp, color, width, SOLID, 0.55);
  hline(ctx, x0, x1, -zone.stretch * pxp, color, width, DASH_3_3, 0.55);
}

export function paintMarks(
  f: Frame,
  col: LayoutColumn,
  info: ProfileInfo,
  lw: number,
  rowH: number,
  from: number,
  to: number,
): void {
  const { ctx, pxp, theme } = f;
  const z = col.zevirov;
  const st = col.drawStyle;
  const tpo = col.segs.tpo;
  const x0 = tpo ? tpo.x0 : col.x;
  const x1 = tpo ? tpo.x1 : col.x + col.w;
  const letterScale = num(st.letterScale, 1);
  const half = info.rowPrice / 2;

  if (st.showIb && Number.isFinite(z.ibHigh) && Number.isFinite(z.ibLow)) {
    bracket(f, x0 - 5, z.ibHigh, z.ibLow, str(st.cIb, '#00c853'));
  }

  for (let i = 0; i < f.gaps.length; i++) {
    const g = f.gaps[i];
    if (g.originZevirov !== z || !Number.isFinite(g.top) || !Number.isFinite(g.bottom)) continue;
    const color = g.dir === 'up' ? theme.up : theme.down;
    bracket(f, x0 - 16, g.top, g.bottom, color);
    if (g.label) {
      ctx.font = fontOf(LAYOUT.letterFont * letterScale * f.vScale);
      ctx.textAlign = 'left';
      ctx.textBaseline = 'middle';
      ctx.fillStyle = color;
      ctx.fillText(g.label, x0 - 16 + 5, (-(g.top + g.bottom) / 2) * pxp);
    }
  }

  const cone = f.ibCone;
  if (cone && cone.zevirov === z) {
    const opacity = num(cone.fillOpacity, 0.09);
    const width = num(cone.lineWidth, 1);
    const upColor = str(cone.fillColorUp, theme.up);
    coneZone(f, cone.up, x0 - 4, x1 + 4, upColor, opacity, width);
    coneZone(f, cone.down, x0 - 4, x1 + 4, str(cone.fillColorDown, theme.down), opacity, width);
    if (cone.label && cone.up && Number.isFinite(cone.up.stretch)) {
      ctx.globalAlpha = 0.8;
      ctx.font = fontOf(LAYOUT.letterFont * letterScale * f.vScale);
      ctx.textAlign = 'left';
      ctx.textBaseline = 'bottom';
      ctx.fillStyle = upColor;
      ctx.fillText(cone.label, x1 + 6, -cone.up.stretch * pxp);
      ctx.globalAlpha = 1;
    }
  }

  if (st.showOpen && Number.isFinite(z.open)) {
    ctx.fillStyle = str(st.cOpen, '#00c853');
    ctx.beginPath();
    ctx.arc(x0 - 5, -z.open * pxp, num(st.openSize, 2.5), 0, Math.PI * 2);
    ctx.fill();
  }

  if (st.showClose) {
    const price = closeOrLivePrice(z, { composite: col.composite, currentPrice: f.currentPrice, now: f.now });
    if (Number.isFinite(price)) {
      ctx.strokeStyle = str(st.cClose, '#00c853');
      ctx.lineWidth = num(st.closeSize, 1.5);
      ctx.setLineDash(SOLID);
      ctx.strokeRect(x0 - 2, -price * pxp - rowH / 2, x1 - x0 + 4, rowH);
    }
  }

  const levels = z.levels;
  const n = levels.length;
  const { a, b } = info.tails;
  const tx = x0 + lw + 1;
  if (st.showBuyTail && a > 0 && a < n) {
    vline(
      ctx,
      tx,
      -(levels[a - 1].price + half) * pxp,
      -(levels[0].price - half) * pxp,
      str(st.cBuyTail, '#00c853'),
      MARK_WIDTH,
    );
  }
  if (st.showSellTail && b >= 0 && b < n - 1) {
    vline(
      ctx,
      tx,
      -(levels[n - 1].price + half) * pxp,
      -(levels[b + 1].price - half) * pxp,
      str(st.cSellTail, '#ff1744'),
      MARK_WIDTH,
    );
  }
  if (st.showSingles && b - a > 1) {
    const lo = Math.max(a + 1, from);
    const hi = Math.min(b - 1, to - 1);
    ctx.strokeStyle = str(st.cSingles, '#ffff00');
    ctx.lineWidth = MARK_WIDTH;
    ctx.setLineDash(SOLID);
    ctx.beginPath();
    let any = false;
    for (let i = lo; i <= hi; i++) {
      if (levels[i].tpoCount !== 1) continue;
      ctx.moveTo(tx, -(levels[i].price + half) * pxp);
      ctx.lineTo(tx, -(levels[i].price - half) * pxp);
      any = true;
    }
    if (any) ctx.stroke();
  }

  if (st.showHalfback && Number.isFinite(z.rangeHigh) && Number.isFinite(z.rangeLow)) {
    const y = (-(z.rangeHigh + z.rangeLow) / 2) * pxp;
    hline(
      ctx,
      col.x,
      col.x + col.w,
      y,
      str(st.cHalfback, '#ffffff'),
      num(st.halfbackWidth, 1.5),
      lineDash(st.halfbackStyle ?? 'dashed', DASH_3_3),
      num(st.halfbackOpacity, 1),
    );
  }
}
