// Time-split volume columns: one sub-column per time bucket, with imbalance
// shading, bars, cell numbers, the bucket's POC outline and the footer cells.

import type { Zevirov } from '../../zevirov/types';
import type { LayoutColumn } from '../layout';
import {
  imbalanceFlags,
  sessionMinutes,
  splitBuckets,
  splitMinutes,
  volumeColumnSet,
  volumeColumnWidth,
  type SplitBucket,
  type VolumeColumn,
} from '../volumeColumns';
import { LAYOUT } from '../layout';
import { queueCellBars, type BarScale as CellScale } from './bars';
import { nextFooterCell, type Frame } from './frame';
import { firstLevelFrom } from './profileInfo';
import { CHAR_ADVANCE, SOLID, fontOf, pairText, signedText, volumeText } from './text';

const SHADE_OPACITY = 0.22;
const MIN_CELL_TEXT_PX = 6.5;

/** Font size of a cell number: as tall as three quarters of the row, narrow enough for the sub-column. */
export function cellFontSize(rowHeight: number, unit: number, chars: number): number {
  return Math.min(0.75 * rowHeight, (0.92 * unit) / (CHAR_ADVANCE * Math.max(1, chars)));
}

/** Text of one cell, or '' when the mode shows nothing there. */
export function cellText(
  mode: VolumeColumn['cellNumbers'],
  v: number,
  bv: number,
  av: number,
  full: boolean,
): string {
  if (mode === 'bidask') return pairText(av, bv, full);
  if (mode === 'delta') return signedText(bv - av, full);
  if (mode === 'total') return v > 0 ? volumeText(v, full) : '';
  return '';
}

const bucketScale: CellScale = { maxV: 0, maxNet: 0, maxSide: 0, sorted: [] };

function scaleOf(b: SplitBucket): CellScale {
  bucketScale.maxV = b.maxV;
  bucketScale.maxNet = b.maxNet;
  bucketScale.maxSide = b.maxSide;
  bucketScale.sorted = b.sortedV;
  return bucketScale;
}

/** Every split column of a profile column, in the order of the column's segments. */
export function paintSplitColumns(
  f: Frame,
  col: LayoutColumn,
  compact: boolean,
  rowH: number,
  rowPrice: number,
): void {
  const st = col.drawStyle;
  const set = volumeColumnSet(st);
  const z = col.zevirov;
  if (!z.periods || z.periods.length === 0) return;
  const minutes = sessionMinutes(z);
  const gap = LAYOUT.gapUnit * (typeof st.objectGap === 'number' ? st.objectGap : 1);
  const vseg = col.segs.volume;
  if (vseg) {
    let x = vseg.x0;
    for (let k = 0; k < set.plain.length; k++) {
      const vc = set.plain[k];
      if (k > 0) x += gap;
      if (vc.split !== 'session') paintSplit(f, vc, x, z, compact, rowH, rowPrice);
      x += volumeColumnWidth(vc, minutes);
    }
  }
  const fseg = col.segs.footprint;
  if (fseg && set.footprint && set.footprint.split !== 'session') {
    paintSplit(f, set.footprint, fseg.x0, z, compact, rowH, rowPrice);
  }
}

function paintSplit(
  f: Frame,
  vc: VolumeColumn,
  x0: number,
  z: Zevirov,
  compact: boolean,
  rowH: number,
  rowPrice: number,
): void {
  const sb = splitBuckets(z, splitMinutes(vc.split));
  if (!sb) return;
  const { ctx, batcher, theme, pxp, scale } = f;
  const unit = 28 * vc.width;
  const pitch = unit + 3 * vc.splitGap;
  const cellH = Math.max(0.5, rowH - 0.4);
  const n = sb.buckets.length;
  const i0 = Math.max(0, Math.floor((f.xMin - x0) / pitch));
  const i1 = Math.min(n - 1, Math.floor((f.xMax - x0) / pitch));
  if (i1 < i0) return;
  const lo = f.pLow - rowPrice;
  const hi = f.pHigh + rowPrice;
  const hasSide = !!z.hasSide;
  const unitPx = unit * scale;
  const rowPx = rowH * scale;

  if (vc.imbalanceOn && !compact && hasSide && unitPx >= 6 && rowPx >= 2) {
    const params = { ratioPct: vc.imbalanceRatioPct, floor: vc.imbalanceFloor };
    for (let i = i0; i <= i1; i++) {
      const b = sb.buckets[i];
      if (!b) continue;
      const flags = imbalanceFlags(b, rowPrice, params);
      const bx = x0 + i * pitch;
      for (let r = firstLevelFrom(b.rows, lo); r < b.rows.length; r++) {
        const row = b.rows[r];
        if (row.price > hi) break;
        const y = -row.price * pxp - cellH / 2;
        if (flags.bid[r]) batcher.add(bx, y, unit / 2, cellH, vc.cVolNeg, SHADE_OPACITY);
        if (flags.ask[r]) batcher.add(bx + unit / 2, y, unit / 2, cellH, vc.cVolPos, SHADE_OPACITY);
      }
    }
    batcher.flush(ctx);
  }

  if (!vc.barsOff) {
    for (let i = i0; i <= i1; i++) {
      const b = sb.buckets[i];
      if (!b) continue;
      const s = scaleOf(b);
      const bx = x0 + i * pitch;
      for (let r = firstLevelFrom(b.rows, lo); r < b.rows.length; r++) {
        const row = b.rows[r];
        if (row.price > hi) break;
        queueCellBars(
          batcher,
          vc,
          bx,
          unit,
          -row.price * pxp - cellH / 2,
          cellH,
          row.v,
          row.bv,
          row.av,
          hasSide,
          s,
          false,
          theme,
        );
      }
    }
    // Compact bars stay in the batch until the level loop flushes it; otherwise
    // the numbers and outlines drawn next must lie on top of them.
    if (!compact) batcher.flush(ctx);
  }

  if (compact) return;

  const mode = vc.cellNumbers;
  if (mode !== 'off' && (mode === 'total' || hasSide)) {
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    let font = '';
    let color = '';
    for (let i = i0; i <= i1; i++) {
      const b = sb.buckets[i];
      if (!b) continue;
      const cx = x0 + i * pitch + unit / 2;
      for (let r = firstLevelFrom(b.rows, lo); r < b.rows.length; r++) {
        const row = b.rows[r];
        if (row.price > hi) break;
        const text = cellText(mode, row.v, row.bv, row.av, vc.cellNumbersFull);
        if (text === '') continue;
        const size = cellFontSize(rowH, unit, text.length);
        if (size * scale < MIN_CELL_TEXT_PX) continue;
        const fnt = fontOf(size);
        if (fnt !== font) ctx.font = font = fnt;
        let c = vc.cellNumberColor;
        if (mode === 'delta' && vc.cellSignColors) {
          const net = row.bv - row.av;
          if (net > 0) c = vc.cellPosColor;
          else if (net < 0) c = vc.cellNegColor;
        }
        if (c !== color) ctx.fillStyle = color = c;
        ctx.fillText(text, cx, -row.price * pxp);
      }
    }
  }

  if (vc.pocOutline && unitPx >= 4) {
    ctx.strokeStyle = vc.pocColor;
    ctx.lineWidth = 1 / scale;
    ctx.setLineDash(SOLID);
    for (let i = i0; i <= i1; i++) {
      const b = sb.buckets[i];
      if (!b) continue;
      for (let r = 0; r < b.rows.length; r++) {
        const row = b.rows[r];
        if (row.v !== b.maxV) continue;
        if (row.price >= lo && row.price <= hi) {
          ctx.strokeRect(x0 + i * pitch, -row.price * pxp - cellH / 2, unit, cellH);
        }
        break;
      }
    }
  }

  if (vc.footerOn) collectFooter(f, vc, sb.buckets, x0, unit, pitch, i0, i1, hasSide);
}

function signColor(v: number, vc: VolumeColumn, muted: string): string {
  return v > 0 ? vc.cVolPos : v < 0 ? vc.cVolNeg : muted;
}

function collectFooter(
  f: Frame,
  vc: VolumeColumn,
  buckets: readonly (SplitBucket | null)[],
  x0: number,
  unit: number,
  pitch: number,
  i0: number,
  i1: number,
  hasSide: boolean,
): void {
  const ft = f.footer;
  if (ft.kinds.length === 0) {
    if (vc.footerDelta && hasSide) {
      ft.kinds.push('delta');
      ft.names.push('Delta');
    }
    if (vc.footerVolume) {
      ft.kinds.push('vol');
      ft.names.push('Volume');
    }
    if (vc.footerCumDelta && hasSide) {
      ft.kinds.push('cum');
      ft.names.push('Day delta');
    }
    if (ft.kinds.length === 0) return;
  }
  const muted = f.theme.textMuted;
  let cum = 0;
  for (let i = 0; i < i0; i++) cum += buckets[i]?.sumNet ?? 0;
  for (let i = i0; i <= i1; i++) {
    const b = buckets[i];
    if (!b) continue;
    cum += b.sumNet;
    const cell = nextFooterCell(ft);
    cell.x = (x0 + i * pitch) * f.scale + f.tx;
    cell.w = unit * f.scale;
    for (let k = 0; k < ft.kinds.length; k++) {
      const kind = ft.kinds[k];
      if (kind === 'vol' && vc.footerVolume) {
        cell.texts[k] = volumeText(b.sumV);
        cell.colors[k] = muted;
      } else if (kind === 'delta' && vc.footerDelta && hasSide) {
        cell.texts[k] = signedText(b.sumNet);
        cell.colors[k] = signColor(b.sumNet, vc, muted);
      } else if (kind === 'cum' && vc.footerCumDelta && hasSide) {
        cell.texts[k] = signedText(cum);
        cell.colors[k] = signColor(cum, vc, muted);
      } else {
        cell.texts[k] = '';
        cell.colors[k] = muted;
      }
    }
  }
}
