// Volume bars of one cell, shared by the session columns and the time-split
// sub-columns: only the maxima they are measured against differ.

import type { ChartTheme, TierColors, TierCut } from '../themes';
import { tierCut, volumeTierColor } from '../themes';
import type { VolumeColumn } from '../volumeColumns';
import type { RectBatcher } from '../batch';

interface ColumnTiers {
  colors: TierColors;
  cut: TierCut;
}

const tierMemo = new WeakMap<VolumeColumn, ColumnTiers>();

/** A column's tier colours and cut, resolved once per column record. */
export function columnTiers(vc: VolumeColumn): ColumnTiers {
  let t = tierMemo.get(vc);
  if (!t) {
    t = Object.freeze({
      colors: Object.freeze({ high: vc.cHigh, mid: vc.cMid, low: vc.cLow }),
      cut: tierCut(vc.tierTopPct, vc.tierBotPct),
    });
    tierMemo.set(vc, t);
  }
  return t;
}

export interface BarScale {
  maxV: number;
  maxNet: number;
  maxSide: number;
  /** Volumes the tier of a cell is ranked among, ascending. */
  sorted: ArrayLike<number>;
}

/**
 * Queues the bar(s) of one cell: x0 is the column's left edge, `unit` its
 * width, (y, h) the cell's top and height in content units.
 */
export function queueCellBars(
  out: RectBatcher,
  vc: VolumeColumn,
  x0: number,
  unit: number,
  y: number,
  h: number,
  v: number,
  bv: number,
  av: number,
  hasSide: boolean,
  scale: BarScale,
  inValueArea: boolean,
  theme: ChartTheme,
): void {
  const g = vc.gamma;
  const fromRight = !vc.mirror;
  const edge = fromRight ? x0 + unit : x0;
  if (vc.mode === 'delta') {
    if (!hasSide || !(scale.maxNet > 0)) return;
    const net = bv - av;
    if (net === 0) return;
    const len = Math.pow(Math.abs(net) / scale.maxNet, g) * unit;
    out.add(fromRight ? edge - len : edge, y, len, h, net > 0 ? vc.cVolPos : vc.cVolNeg);
    return;
  }
  if (vc.mode === 'bidask') {
    if (!hasSide || !(scale.maxSide > 0)) return;
    if (vc.bidAskLayout === 'stacked') {
      const lb = Math.pow(bv / scale.maxSide, g) * unit;
      const la = Math.pow(av / scale.maxSide, g) * unit;
      const buyerLonger = lb >= la;
      const short = buyerLonger ? la : lb;
      const long = buyerLonger ? lb : la;
      const shortColor = buyerLonger ? vc.cVolNeg : vc.cVolPos;
      const longColor = buyerLonger ? vc.cVolPos : vc.cVolNeg;
      if (short > 0) out.add(fromRight ? edge - short : edge, y, short, h, shortColor);
      if (long > short) out.add(fromRight ? edge - long : edge + short, y, long - short, h, longColor);
      return;
    }
    const half = unit / 2;
    const centre = x0 + half;
    const ls = Math.pow(av / scale.maxSide, g) * half;
    const lb = Math.pow(bv / scale.maxSide, g) * half;
    // Sellers on the left, buyers on the right; a mirrored column swaps them.
    const left = vc.mirror ? lb : ls;
    const right = vc.mirror ? ls : lb;
    if (left > 0) out.add(centre - left, y, left, h, vc.mirror ? vc.cVolPos : vc.cVolNeg);
    if (right > 0) out.add(centre, y, right, h, vc.mirror ? vc.cVolNeg : vc.cVolPos);
    return;
  }
  if (!(scale.maxV > 0) || !(v > 0)) return;
  const len = Math.pow(v / scale.maxV, g) * unit;
  let color: string;
  if (vc.tiered) {
    const t = columnTiers(vc);
    color = volumeTierColor(v, scale.sorted, t.colors, t.cut);
  } else color = vc.cVol ?? (inValueArea ? theme.volumeBarVa : theme.volumeBar);
  out.add(fromRight ? edge - len : edge, y, len, h, color);
}
