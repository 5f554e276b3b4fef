// One profile column in content space: value area, VWAP staircase, split and
// session volume columns, data numbers, TPO letters or blocks, the
// current-period column with its live tail, the expanded view, marks and the
// POC lines.

import type { Level, Zevirov } from '../../zevirov/types';
import { rowOfPrice, ticksPerRow } from '../../zevirov/ticks';
import { LAYOUT, letterWidth, type LayoutColumn } from '../layout';
import { volumeTierColor } from '../themes';
import {
  profileMaxima,
  sessionMinutes,
  volumeColumnSet,
  volumeColumnWidth,
  type VolumeColumn,
} from '../volumeColumns';
import { queueCellBars, type BarScale } from './bars';
import { clamp01, hline, num, str } from './draw';
import type { Frame } from './frame';
import { paintMarks } from './marks';
import { letterColor, paletteOf, type Palette } from './palette';
import { firstLevelFrom, profileInfo, runText, type ProfileInfo } from './profileInfo';
import { paintSplitColumns } from './split';
import { CHAR_ADVANCE, DASH_3_4, SOLID, fontOf, lineDash, signedText, spacingOf, volumeText } from './text';

/** Rows thinner than this on screen are drawn as batched blocks. */
export const COMPACT_ROW_PX = 3.5;
const LIVE_TAIL_MS = 60_000;

// Reused per column: the session volume columns and the live rows.
const sessionCols: VolumeColumn[] = [];
const sessionX: number[] = [];
const liveRow: number[] = [];
const liveVol: number[] = [];
let liveCount = 0;
const profileScale: BarScale = { maxV: 0, maxNet: 0, maxSide: 0, sorted: [] };

function levelOfRow(levels: readonly Level[], row: number): Level | undefined {
  let lo = 0;
  let hi = levels.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const t = levels[mid].tickIndex;
    if (t === row) return levels[mid];
    if (t < row) lo = mid + 1;
    else hi = mid - 1;
  }
  return undefined;
}

export function isCompact(rowHeight: number, scale: number): boolean {
  return rowHeight * scale < COMPACT_ROW_PX;
}

export function paintColumn(f: Frame, col: LayoutColumn): void {
  const z = col.zevirov;
  const st = col.drawStyle;
  const info = profileInfo(z);
  const rowH = info.rowPrice * f.pxp;
  if (!(rowH > 0)) return;
  const compact = isCompact(rowH, f.scale);
  const pal = paletteOf(st, f.theme);
  const levels = z.levels;
  const from = firstLevelFrom(levels, f.pLow - info.rowPrice);
  const to = firstLevelFrom(levels, f.pHigh + info.rowPrice * 1.000001);
  const lw = letterWidth(st);

  valueArea(f, col, info);
  vwapStaircase(f, col);
  paintSplitColumns(f, col, compact, rowH, info.rowPrice);
  levelLoop(f, col, info, pal, compact, rowH, lw, from, to);
  f.batcher.flush(f.ctx);
  currentPeriod(f, col, pal, compact, rowH, lw, from, to);
  expanded(f, col, info, pal, compact, rowH, lw, from, to);
  if (!col.composite) paintMarks(f, col, info, lw, rowH, from, to);
  pocLines(f, col);
}

function valueArea(f: Frame, col: LayoutColumn, info: ProfileInfo): void {
  const st = col.drawStyle;
  const z = col.zevirov;
  if (!st.showValueArea || !Number.isFinite(z.vah) || !Number.isFinite(z.val)) return;
  const { ctx, pxp } = f;
  const half = info.rowPrice / 2;
  const y0 = -(z.vah + half) * pxp;
  const h = -(z.val - half) * pxp - y0;
  const fillOpacity = num(st.vaFillOpacity, 0);
  if (fillOpacity > 0) {
    ctx.globalAlpha = clamp01(fillOpacity);
    ctx.fillStyle = str(st.vaFillColor, f.theme.vah);
    ctx.fillRect(col.x, y0, col.w, h);
    ctx.globalAlpha = 1;
  }
  const edge = num(st.vaEdgeWidth, 0);
  if (edge > 0) {
    ctx.strokeStyle = str(st.vaEdgeColor, f.theme.vah);
    ctx.lineWidth = edge;
    ctx.setLineDash(SOLID);
    ctx.strokeRect(col.x, y0, col.w, h);
  }
}

function vwapStaircase(f: Frame, col: LayoutColumn): void {
  const view = f.vwapView;
  const z = col.zevirov;
  const periods = z.periods;
  if (!view || !periods || periods.length === 0) return;
  const series = view.byZevirov.get(z);
  if (!series) return;
  const { ctx, pxp } = f;
  const slot = col.w / periods.length;
  const color = str(view.color, f.theme.vwap);
  ctx.strokeStyle = color;
  ctx.lineWidth = Math.max(0.5, num(view.width, 0) || 1);
  ctx.setLineDash(SOLID);
  ctx.beginPath();
  let prev = NaN;
  let p = 0;
  for (const step of series.steps) {
    while (p < periods.length && periods[p].endTime < step.endTime) p++;
    if (p >= periods.length) break;
    if (periods[p].endTime !== step.endTime || !Number.isFinite(step.vwap)) continue;
    const x = col.x + p * slot;
    const y = -step.vwap * pxp;
    if (Number.isFinite(prev)) {
      ctx.moveTo(x, prev);
      ctx.lineTo(x, y);
    } else ctx.moveTo(x, y);
    ctx.lineTo(x + slot, y);
    prev = y;
  }
  ctx.stroke();
  const cur = series.current;
  if (typeof cur === 'number' && Number.isFinite(cur)) {
    const x = col.x + (periods.length - 1) * slot;
    hline(ctx, x, x + slot, -cur * pxp, color, ctx.lineWidth, SOLID, series.live ? 0.5 : 1);
    const sd = series.sd;
    if (view.bands && typeof sd === 'number' && sd > 0) {
      const bw = Math.max(0.5, num(view.bandWidth, 0) || 1);
      for (const band of view.bands) {
        hline(ctx, col.x, col.x + col.w, -(cur + band.mult * sd) * pxp, band.color, bw, DASH_3_4, 0.5);
        hline(ctx, col.x, col.x + col.w, -(cur - band.mult * sd) * pxp, band.color, bw, DASH_3_4, 0.5);
      }
    }
  }
}

function levelLoop(
  f: Frame,
  col: LayoutColumn,
  info: ProfileInfo,
  pal: Palette,
  compact: boolean,
  rowH: number,
  lw: number,
  from: number,
  to: number,
): void {
  if (to <= from) return;
  const { ctx, pxp, batcher, theme } = f;
  const z = col.zevirov;
  const st = col.drawStyle;
  const segs = col.segs;
  const levels = z.levels;
  const max = profileMaxima(z);
  const hasSide = !!z.hasSide;
  const letterScale = num(st.letterScale, 1);

  // Session volume columns, measured against the whole profile.
  const vseg = segs.volume;
  const set = volumeColumnSet(st);
  let nSession = 0;
  if (vseg) {
    const minutes = z.periods?.length ? sessionMinutes(z) : 0;
    const gap = LAYOUT.gapUnit * num(st.objectGap, 1);
    let x = vseg.x0;
    for (let k = 0; k < set.plain.length; k++) {
      const vc = set.plain[k];
      if (k > 0) x += gap;
      if (vc.split === 'session') {
        sessionCols[nSession] = vc;
        sessionX[nSession++] = x;
      }
      x += volumeColumnWidth(vc, minutes);
    }
  }
  if (segs.footprint && set.footprint && set.footprint.split === 'session') {
    sessionCols[nSession] = set.footprint;
    sessionX[nSession++] = segs.footprint.x0;
  }
  if (nSession > 0) {
    profileScale.maxV = max.maxVol;
    profileScale.maxNet = max.maxNet;
    profileScale.maxSide = max.maxSide;
    profileScale.sorted = max.sortedVolumes;
    const barH = Math.max(0.5, rowH - 0.4);
    for (let i = from; i < to; i++) {
      const l = levels[i];
      const y = -l.price * pxp - barH / 2;
      for (let k = 0; k < nSession; k++) {
        const vc = sessionCols[k];
        queueCellBars(
          batcher,
          vc,
          sessionX[k],
          28 * vc.width,
          y,
          barH,
          l.volume,
          l.bv ?? 0,
          l.av ?? 0,
          hasSide,
          profileScale,
          l.inValueArea,
          theme,
        );
      }
    }
  }

  const tpo = segs.tpo;
  const blocks = !!st.blockMode || compact;
  if (tpo && blocks) {
    const segW = tpo.x1 - tpo.x0;
    const bh = Math.max(0.8, rowH - 0.6);
    for (let i = from; i < to; i++) {
      const l = levels[i];
      if (l.tpoCount <= 0) continue;
      const w = Math.max(0.6, (l.tpoCount / max.maxTpo) * segW);
      const y = -l.price * pxp - bh / 2;
      if (l.tickIndex === info.pocRow) batcher.add(tpo.x0, y, w, bh, theme.poc, 0.95);
      else if (l.inValueArea) batcher.add(tpo.x0, y, w, bh, pal.cLetter, 0.82);
      else batcher.add(tpo.x0, y, w, bh, pal.cOut, 0.45);
    }
  }

  if (segs.data) dataNumbers(f, col, pal, from, to, letterScale);
  if (segs.cpdata) currentPeriodNumbers(f, col, pal, from, to, letterScale);

  if (tpo && !blocks) {
    const size = LAYOUT.letterFont * letterScale * f.vScale;
    // A row's letters of one colour go out as one text with the spacing that
    // makes the monospace advance equal the letter width: a fraction of the
    // cost of a call per letter.
    const pad = (lw - CHAR_ADVANCE * size) / 2;
    // Where the context has no letter spacing (older web views) letters go one by one.
    const joined = 'letterSpacing' in ctx;
    ctx.font = fontOf(size);
    if (joined) ctx.letterSpacing = spacingOf(lw - CHAR_ADVANCE * size);
    ctx.textAlign = 'left';
    ctx.textBaseline = 'middle';
    let color = '';
    const sorted = max.sortedVolumes;
    for (let i = from; i < to; i++) {
      const l = levels[i];
      const letters = l.letters;
      const n = letters.length;
      if (n === 0) continue;
      const isPoc = l.tickIndex === info.pocRow;
      const trail = info.trailByRow.get(l.tickIndex);
      const y = -l.price * pxp;
      if (!joined || info.rowText[i] === '') {
        if (joined) ctx.letterSpacing = '0px';
        ctx.textAlign = 'center';
        for (let j = 0; j < n; j++) {
          const c = letterColor(pal, l, letters[j], isPoc, trail, sorted);
          if (c !== color) ctx.fillStyle = color = c;
          ctx.fillText(letters[j], tpo.x0 + (j + 0.5) * lw, y);
        }
        if (joined) ctx.letterSpacing = spacingOf(lw - CHAR_ADVANCE * size);
        ctx.textAlign = 'left';
        continue;
      }
      let start = 0;
      let runColor = letterColor(pal, l, letters[0], isPoc, trail, sorted);
      for (let j = 1; j <= n; j++) {
        const c = j < n ? letterColor(pal, l, letters[j], isPoc, trail, sorted) : '';
        if (c === runColor) continue;
        if (runColor !== color) ctx.fillStyle = color = runColor;
        ctx.fillText(runText(info, i, start, j), tpo.x0 + start * lw + pad, y);
        start = j;
        runColor = c;
      }
    }
    if (joined) ctx.letterSpacing = '0px';
  }
}

function dataNumbers(
  f: Frame,
  col: LayoutColumn,
  pal: Palette,
  from: number,
  to: number,
  letterScale: number,
): void {
  const { ctx, pxp, theme } = f;
  const z = col.zevirov;
  const st = col.drawStyle;
  const seg = col.segs.data!;
  const size = 7 * letterScale;
  const adv = CHAR_ADVANCE * size;
  const mode = st.dataMode === 'delta' || st.dataMode === 'bidask' ? st.dataMode : 'total';
  if (mode !== 'total' && !z.hasSide) return;
  const full = !!st.volNumberFull;
  const sorted = profileMaxima(z).sortedVolumes;
  ctx.font = fontOf(size);
  ctx.textAlign = 'right';
  ctx.textBaseline = 'middle';
  const x = seg.x1;
  for (let i = from; i < to; i++) {
    const l = z.levels[i];
    const y = -l.price * pxp;
    if (mode === 'total') {
      if (!(l.volume > 0)) continue;
      ctx.fillStyle = pal.dataTiered
        ? volumeTierColor(l.volume, sorted, pal.dataTiers, pal.dataCut)
        : theme.textMuted;
      ctx.fillText(volumeText(l.volume, full), x, y);
    } else if (mode === 'delta') {
      const net = (l.bv ?? 0) - (l.av ?? 0);
      ctx.fillStyle = net === 0 ? theme.textMuted : net > 0 ? pal.dataPos : pal.dataNeg;
      ctx.fillText(signedText(net, full), x, y);
    } else {
      const buyer = volumeText(l.bv ?? 0, full);
      ctx.fillStyle = pal.dataPos;
      ctx.fillText(buyer, x, y);
      const xs = x - buyer.length * adv;
      ctx.fillStyle = theme.textMuted;
      ctx.fillText('×', xs, y);
      ctx.fillStyle = pal.dataNeg;
      ctx.fillText(volumeText(l.av ?? 0, full), xs - adv, y);
    }
  }
}

function lastPeriodVolume(z: Zevirov) {
  const pvs = z.periodVolumes;
  return pvs && pvs.length > 0 ? pvs[pvs.length - 1] : undefined;
}

function cpColor(pal: Palette, v: number, sorted: ArrayLike<number>, fallback: string): string {
  return pal.cpTiered ? volumeTierColor(v, sorted, pal.cpTiers, pal.cpCut) : fallback;
}

function currentPeriodNumbers(
  f: Frame,
  col: LayoutColumn,
  pal: Palette,
  from: number,
  to: number,
  letterScale: number,
): void {
  const z = col.zevirov;
  const pv = lastPeriodVolume(z);
  if (!pv) return;
  const { ctx, pxp, theme } = f;
  const full = !!col.drawStyle.cpNumberFull;
  ctx.font = fontOf(LAYOUT.currentPeriodFont * letterScale);
  ctx.textAlign = 'right';
  ctx.textBaseline = 'middle';
  const x = col.segs.cpdata!.x1;
  for (let i = from; i < to; i++) {
    const l = z.levels[i];
    const v = pv.byTick.get(l.tickIndex);
    if (!v || !(v > 0)) continue;
    ctx.fillStyle = cpColor(pal, v, pv.sorted, theme.textMuted);
    ctx.fillText(volumeText(v, full), x, -l.price * pxp);
  }
}

/** Loads the forming minute's rows into the live arrays when the tail is this profile's and fresh. */
function loadLiveRows(f: Frame, z: Zevirov): void {
  liveCount = 0;
  const tail = f.liveTail;
  if (!tail || tail.zevirov !== z) return;
  const snap = tail.get();
  if (!snap || !snap.rows || snap.rows.length === 0) return;
  if (!(f.now - snap.lastAt <= LIVE_TAIL_MS)) return;
  const tick = z.config.tickSize;
  const tpl = ticksPerRow(z.config.ticksPerLevel);
  for (const r of snap.rows) {
    if (!(r.volume > 0)) continue;
    const row = rowOfPrice(r.price, tick, tpl);
    if (liveCount > 0 && liveRow[liveCount - 1] === row) liveVol[liveCount - 1] += r.volume;
    else {
      liveRow[liveCount] = row;
      liveVol[liveCount++] = r.volume;
    }
  }
}

function currentPeriod(
  f: Frame,
  col: LayoutColumn,
  pal: Palette,
  compact: boolean,
  rowH: number,
  lw: number,
  from: number,
  to: number,
): void {
  const seg = col.segs.cp;
  if (!seg) return;
  const z = col.zevirov;
  const pv = lastPeriodVolume(z);
  if (!pv) return;
  const { ctx, pxp, batcher, theme } = f;
  const st = col.drawStyle;
  const gamma = pal.volGamma;
  const width = LAYOUT.currentPeriodColumn;
  const mirror = !!st.mirrorVolume;
  loadLiveRows(f, z);
  let scale = 1;
  if (pv.sorted.length > 0) scale = Math.max(scale, pv.sorted[pv.sorted.length - 1]);
  for (let k = 0; k < liveCount; k++) scale = Math.max(scale, (pv.byTick.get(liveRow[k]) ?? 0) + liveVol[k]);
  const h = Math.max(0.5, rowH - 0.4);
  const levels = z.levels;
  for (let i = from; i < to; i++) {
    const l = levels[i];
    const v = pv.byTick.get(l.tickIndex);
    if (!v || !(v > 0)) continue;
    const len = Math.pow(v / scale, gamma) * width;
    const color = cpColor(pal, v, pv.sorted, l.inValueArea ? theme.volumeBarVa : theme.volumeBar);
    batcher.add(mirror ? seg.x0 : seg.x1 - len, -l.price * pxp - h / 2, len, h, color);
  }
  batcher.flush(ctx);
  if (liveCount === 0) return;

  const rowPrice = z.config.tickSize * ticksPerRow(z.config.ticksPerLevel);
  const lo = f.pLow - rowPrice;
  const hi = f.pHigh + rowPrice;
  for (let k = 0; k < liveCount; k++) {
    const price = liveRow[k] * rowPrice;
    if (price < lo || price > hi) continue;
    const settled = pv.byTick.get(liveRow[k]) ?? 0;
    const total = settled + liveVol[k];
    const a = settled > 0 ? Math.pow(settled / scale, gamma) * width : 0;
    const b = Math.pow(total / scale, gamma) * width;
    if (b - a <= 0.02) continue;
    const l = levelOfRow(levels, liveRow[k]);
    const color = cpColor(pal, total, pv.sorted, l?.inValueArea ? theme.volumeBarVa : theme.volumeBar);
    batcher.add(mirror ? seg.x0 + a : seg.x1 - b, -price * pxp - h / 2, b - a, h, color, 0.5);
  }
  batcher.flush(ctx);

  const tpo = col.segs.tpo;
  const periods = z.periods;
  if (!tpo || st.blockMode || compact || !periods || periods.length === 0) return;
  const letter = periods[periods.length - 1].letter;
  ctx.font = fontOf(LAYOUT.letterFont * num(st.letterScale, 1) * f.vScale);
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillStyle = pal.cLetter;
  ctx.globalAlpha = 0.4;
  for (let k = 0; k < liveCount; k++) {
    const price = liveRow[k] * rowPrice;
    if (price < lo || price > hi) continue;
    const l = levelOfRow(levels, liveRow[k]);
    if (l && l.letters.includes(letter)) continue;
    const slot = l ? l.letters.length : 0;
    ctx.fillText(letter, tpo.x0 + (slot + 0.5) * lw, -price * pxp);
  }
  ctx.globalAlpha = 1;
}

function expanded(
  f: Frame,
  col: LayoutColumn,
  info: ProfileInfo,
  pal: Palette,
  compact: boolean,
  rowH: number,
  lw: number,
  from: number,
  to: number,
): void {
  const seg = col.segs.expanded;
  if (!seg) return;
  const { ctx, pxp, batcher } = f;
  const z = col.zevirov;
  const st = col.drawStyle;
  const levels = z.levels;
  const x0 = seg.x0;
  if (compact) {
    const bh = Math.max(0.8, rowH - 0.6);
    for (let i = from; i < to; i++) {
      const l = levels[i];
      let first = Infinity;
      let last = -Infinity;
      for (const letter of l.letters) {
        const p = info.periodIndex.get(letter);
        if (p === undefined) continue;
        if (p < first) first = p;
        if (p > last) last = p;
      }
      if (first > last) continue;
      const y = -l.price * pxp - bh / 2;
      const w = (last - first + 1) * lw;
      if (l.inValueArea) batcher.add(x0 + first * lw, y, w, bh, pal.cLetter, 0.8);
      else batcher.add(x0 + first * lw, y, w, bh, pal.cOut, 0.45);
    }
    batcher.flush(ctx);
  } else {
    ctx.font = fontOf(LAYOUT.letterFont * num(st.letterScale, 1) * f.vScale);
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    const sorted = profileMaxima(z).sortedVolumes;
    const pvs = z.periodVolumes;
    let color = '';
    for (let i = from; i < to; i++) {
      const l = levels[i];
      const isPoc = l.tickIndex === info.pocRow;
      const trail = info.trailByRow.get(l.tickIndex);
      const y = -l.price * pxp;
      for (const letter of l.letters) {
        const p = info.periodIndex.get(letter);
        if (p === undefined) continue;
        let c: string;
        if (pal.scheme === 'tovrin') {
          const pv = pvs ? pvs[p] : undefined;
          c = pv
            ? volumeTierColor(pv.byTick.get(l.tickIndex) ?? 0, pv.sorted, pal.tpoTiers, pal.tpoCut)
            : pal.cLetter;
        } else c = letterColor(pal, l, letter, isPoc, trail, sorted);
        if (c !== color) ctx.fillStyle = color = c;
        ctx.fillText(letter, x0 + (p + 0.5) * lw, y);
      }
    }
  }
  if (st.expandHalfback) {
    const color = str(st.cHalfback, '#ffffff');
    for (let p = 0; p < info.periodMid.length; p++) {
      hline(ctx, x0 + p * lw, x0 + (p + 1) * lw, -info.periodMid[p] * pxp, color, 1);
    }
  }
}

function pocLines(f: Frame, col: LayoutColumn): void {
  const st = col.drawStyle;
  const z = col.zevirov;
  const { ctx, pxp, theme } = f;
  if (st.showPoc && Number.isFinite(z.vpoc)) {
    hline(
      ctx,
      col.x,
      col.x + col.w,
      -z.vpoc * pxp,
      str(st.vpocColor, theme.vpoc),
      num(st.vpocWidth, 1.25),
      lineDash(st.vpocStyle ?? 'dashed'),
      num(st.vpocOpacity, 1),
    );
  }
  if (st.showTpocLine && Number.isFinite(z.tpoc)) {
    hline(
      ctx,
      col.x,
      col.x + col.w,
      -z.tpoc * pxp,
      str(st.tpocLineColor, theme.poc),
      num(st.tpocLineWidth, 1.25),
      lineDash(st.tpocLineStyle ?? 'dashed'),
      num(st.tpocLineOpacity, 1),
    );
  }
}
