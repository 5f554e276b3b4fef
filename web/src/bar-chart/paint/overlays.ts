// Indicator overlays on the price plot: VWAP with σ bands, averages, channels and Supertrend.

import { chartDash } from '../appearance';
import type { LineStyle, Overlays, Values, VwapOverlay } from '../indicators';
import { priceToY, slotToX, type BarChartLayout } from '../layout';
import { clipRect, strokeValues, Straightener, withAlpha } from './draw';
import { eachPixelColumn, extremes, pyramidOf, valueExtent } from './pyramid';

/**
 * Where the values over slots a..b lie against the plot: −1 all above it, 1 all below, by more
 * than a line of `width` reaches past its points (miter joins included), 0 otherwise (none
 * defined counts as inside: nothing is drawn then anyway).
 */
export function plotSide(L: BarChartLayout, v: Values, a: number, b: number, width: number): number {
  const [lo, hi] = valueExtent(v, a, b);
  if (!(lo <= hi)) return 0;
  const reach = 5 * width + 1;
  if (priceToY(L, lo) < L.plotTop - reach) return -1;
  if (priceToY(L, hi) > L.plotBottom + reach) return 1;
  return 0;
}

/** A value line on the plot; one lying wholly above or below it is left out (it would be clipped away). */
function line(
  ctx: CanvasRenderingContext2D,
  L: BarChartLayout,
  v: Values,
  a: number,
  b: number,
  s: LineStyle,
) {
  if (plotSide(L, v, a, b, s.width) !== 0) return;
  strokeValues(ctx, L, v, a, b, s.color, s.width, chartDash(s.dash));
}

// Edge points of a band fill, one per pixel column, reused from frame to frame.
const edgeX: number[] = [];
const edgeTop: number[] = [];
const edgeBottom: number[] = [];
const straight = new Straightener();

/** Fills between two value lines from the first index where both are defined. */
function fillBetween(
  ctx: CanvasRenderingContext2D,
  L: BarChartLayout,
  upper: Values,
  lower: Values,
  a: number,
  b: number,
  color: string,
  alpha: number,
) {
  let s = a;
  while (s <= b && !(upper[s] === upper[s] && lower[s] === lower[s])) s++;
  if (s > b) return;
  // Both edges on one side of the plot: the fill lies outside the clip.
  const up = plotSide(L, upper, s, b, 0);
  const down = plotSide(L, lower, s, b, 0);
  if (up !== 0 && up === down) return;
  // The upper edge above the plot and the lower below it: inside the clip only the fill's two
  // upright ends show, so one rectangle between them stands for the polygon.
  const covers = up === -1 && down === 1;
  ctx.fillStyle = color;
  if (L.slotW < 1) {
    // One polygon: along the pixel columns' highest upper values, back along their lowest lower.
    const U = pyramidOf(upper);
    const D = pyramidOf(lower);
    let n = 0;
    eachPixelColumn(L, s, b, (px, s0, e) => {
      const { max: hi, min: lo } = extremes(U, D, s0, e);
      if (hi === -Infinity || lo === Infinity) return;
      edgeX[n] = px + 0.5;
      edgeTop[n] = priceToY(L, hi);
      edgeBottom[n++] = priceToY(L, lo);
    });
    if (n === 0) return;
    if (covers) return fillSpan(ctx, L, edgeX[0], edgeX[n - 1], alpha);
    // Along smooth stretches of either edge, straight pieces stand for runs of columns.
    ctx.beginPath();
    straight.begin(ctx);
    straight.moveTo(edgeX[0], edgeTop[0]);
    for (let k = 1; k < n - 1; k++) straight.bend(edgeX[k], edgeTop[k]);
    if (n > 1) straight.keep(edgeX[n - 1], edgeTop[n - 1]);
    straight.keep(edgeX[n - 1], edgeBottom[n - 1]);
    for (let k = n - 2; k > 0; k--) straight.bend(edgeX[k], edgeBottom[k]);
    if (n > 1) straight.keep(edgeX[0], edgeBottom[0]);
    ctx.closePath();
    withAlpha(ctx, alpha, () => ctx.fill());
    return;
  }
  let last = s;
  while (last < b && upper[last + 1] === upper[last + 1]) last++;
  const l = lower[last];
  if (covers && l === l) return fillSpan(ctx, L, slotToX(L, s), slotToX(L, last), alpha);
  ctx.beginPath();
  for (let i = s; i <= last; i++) {
    const x = slotToX(L, i);
    if (i === s) ctx.moveTo(x, priceToY(L, upper[i]));
    else ctx.lineTo(x, priceToY(L, upper[i]));
  }
  for (let i = last; i >= s; i--) {
    const l = lower[i];
    if (l === l) ctx.lineTo(slotToX(L, i), priceToY(L, l));
  }
  ctx.closePath();
  withAlpha(ctx, alpha, () => ctx.fill());
}

/** A fill between x0 and x1 reaching past the plot's top and bottom, at `alpha`. */
function fillSpan(ctx: CanvasRenderingContext2D, L: BarChartLayout, x0: number, x1: number, alpha: number) {
  ctx.beginPath();
  ctx.rect(x0, L.plotTop - 2, x1 - x0, L.plotH + 4);
  withAlpha(ctx, alpha, () => ctx.fill());
}

interface Band {
  upper: Float64Array;
  lower: Float64Array;
  /** The slots filled so far, lo..hi (none while lo > hi). */
  lo: number;
  hi: number;
}

const bandCache = new WeakMap<VwapOverlay, Map<number, Band>>();
/** Band storage per VWAP storage: a VWAP kept up to date in place reuses it for each new record. */
const bandStore = new WeakMap<ArrayBufferLike, Map<number, { upper: Float64Array; lower: Float64Array }>>();

/**
 * VWAP ± k deviations, once per VWAP record and multiple, filled over slots a..b as frames ask
 * for them (a live bar makes a new record each time; only the slots painted are worked out).
 */
function vwapBand(v: VwapOverlay, k: number, a: number, b: number): Band {
  let byK = bandCache.get(v);
  if (!byK) bandCache.set(v, (byK = new Map()));
  let band = byK.get(k);
  const n = v.vwap.length;
  if (!band) {
    const key = v.vwap instanceof Float64Array ? v.vwap.buffer : null;
    let stores = key ? bandStore.get(key) : undefined;
    if (key && !stores) bandStore.set(key, (stores = new Map()));
    let store = stores?.get(k);
    if (!store || store.upper.length < n) {
      const cap = key ? Math.max(n, key.byteLength / 8) : n;
      store = { upper: new Float64Array(cap), lower: new Float64Array(cap) };
      stores?.set(k, store);
    }
    // Fresh views each time, so what is cached per column array never outlives its values.
    const upper = store.upper.subarray(0, n);
    const lower = store.lower.subarray(0, n);
    byK.set(k, (band = { upper, lower, lo: 0, hi: -1 }));
  }
  const from = Math.max(0, a);
  const to = Math.min(n - 1, b);
  if (from > to || (from >= band.lo && to <= band.hi)) return band;
  // Keep what is filled one stretch: fill the gap to it as well.
  const lo = band.lo > band.hi ? from : Math.min(from, band.lo);
  const hi = band.lo > band.hi ? to : Math.max(to, band.hi);
  const { upper, lower } = band;
  for (let i = lo; i <= hi; i++) {
    if (i === band.lo && band.hi >= band.lo) i = band.hi + 1;
    if (i > hi) break;
    upper[i] = v.vwap[i] + k * v.dev[i];
    lower[i] = v.vwap[i] - k * v.dev[i];
  }
  band.lo = lo;
  band.hi = hi;
  return band;
}

export function paintOverlays(
  ctx: CanvasRenderingContext2D,
  L: BarChartLayout,
  o: Overlays,
  a: number,
  b: number,
): void {
  const clipped = (body: () => void) => {
    ctx.save();
    clipRect(ctx, L.plotLeft, L.plotTop, L.plotW, L.plotH);
    body();
    ctx.restore();
  };
  const v = o.vwap;
  if (v) {
    const end = Math.min(b, v.vwap.length - 1);
    clipped(() => {
      const ks = [...v.bands].sort((x, y) => x - y);
      // Crowded frames draw from each column's pyramid, which spans the whole series.
      const [from, to] = L.slotW < 1 ? [0, v.vwap.length - 1] : [a, end];
      if (ks.length > 0) {
        const b0 = vwapBand(v, ks[0], from, to);
        fillBetween(ctx, L, b0.upper, b0.lower, a, end, v.band.color, 0.05);
      }
      for (const k of ks) {
        withAlpha(ctx, Math.max(0.22, 0.6 - (k - 1) * 0.07), () => {
          const band = vwapBand(v, k, from, to);
          line(ctx, L, band.upper, a, end, v.band);
          line(ctx, L, band.lower, a, end, v.band);
        });
      }
      line(ctx, L, v.vwap, a, end, v.line);
    });
  }
  if (o.averages?.length)
    clipped(() => {
      for (const m of o.averages!) line(ctx, L, m.values, a, b, m.style);
    });
  if (o.bands?.length)
    clipped(() => {
      for (const band of o.bands!) {
        const end = Math.min(b, band.upper.length - 1);
        fillBetween(ctx, L, band.upper, band.lower, a, end, band.upperStyle.color, 0.05);
        line(ctx, L, band.upper, a, end, band.upperStyle);
        line(ctx, L, band.lower, a, end, band.lowerStyle);
        line(ctx, L, band.basis, a, end, band.basisStyle);
      }
    });
  if (o.supertrends?.length)
    clipped(() => {
      for (const st of o.supertrends!) supertrend(ctx, L, st.line, st.dir, a, b, st.up, st.down);
    });
}

function supertrend(
  ctx: CanvasRenderingContext2D,
  L: BarChartLayout,
  v: Values,
  dir: Values,
  a: number,
  b: number,
  up: LineStyle,
  down: LineStyle,
) {
  const end = Math.min(b, v.length - 1);
  const stub = Math.max(2, 0.4 * L.slotW);
  for (const want of [1, -1]) {
    const s = want === 1 ? up : down;
    ctx.beginPath();
    let pen = false;
    let lastX = 0;
    let lastY = 0;
    const endRun = () => {
      if (pen) ctx.lineTo(lastX + stub, lastY);
      pen = false;
    };
    let col = NaN;
    for (let i = a; i <= end; i++) {
      const val = v[i];
      if (val !== val || dir[i] !== want) {
        endRun();
        continue;
      }
      const x = slotToX(L, i);
      const px = Math.floor(x);
      const y = priceToY(L, val);
      if (pen && L.slotW < 1 && px === col) {
        lastY = y;
        continue;
      }
      if (pen) ctx.lineTo(x, y);
      else ctx.moveTo(x, y);
      pen = true;
      col = px;
      lastX = x;
      lastY = y;
    }
    endRun();
    ctx.strokeStyle = s.color;
    ctx.lineWidth = s.width;
    ctx.setLineDash(chartDash(s.dash));
    ctx.stroke();
    ctx.setLineDash([]);
  }
}
