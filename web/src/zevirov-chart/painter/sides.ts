// Side profiles docked at the plot's edge, in screen space.

import type { Frame } from './frame';
import type { SideProfile } from './types';
import { clamp01 } from './draw';

export interface Plot {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

export function paintSideProfile(f: Frame, side: SideProfile, plot: Plot): void {
  const { ctx, pxp, scale, ty } = f;
  const plotW = plot.right - plot.left;
  const panelW = Math.max(1, side.widthPct * plotW);
  const left = side.dock === 'left';
  const edge = left ? plot.left : plot.right;
  const inner = left ? plot.left + panelW : plot.right - panelW;
  const thick = Math.max(1, side.priceStep * pxp * scale) + 0.5;
  const grad = ctx.createLinearGradient(edge, 0, inner, 0);
  grad.addColorStop(0, side.nearColor);
  grad.addColorStop(1, side.farColor);
  ctx.globalAlpha = clamp01(Number.isFinite(side.opacity) ? side.opacity : 1);
  ctx.fillStyle = grad;
  ctx.beginPath();
  const max = side.maxVolume;
  if (max > 0) {
    for (const l of side.levels) {
      if (side.volFilterOn && l.volume < (side.volThreshold ?? 0)) continue;
      const len = (l.volume / max) * panelW;
      if (len < 0.5) continue;
      const y = -l.price * pxp * scale + ty;
      if (y < plot.top - thick || y > plot.bottom + thick) continue;
      ctx.rect(left ? edge : edge - len, y - thick / 2, len, thick);
    }
  }
  ctx.fill();
  ctx.globalAlpha = 1;
  if (side.vaShow) {
    ctx.fillStyle = side.vaColor ?? '#8ab4ff';
    for (const p of [side.vah, side.val]) {
      if (!Number.isFinite(p)) continue;
      const y = -p * pxp * scale + ty;
      ctx.fillRect(Math.min(edge, inner), Math.round(y) - 0.5, panelW, 1);
    }
  }
}
