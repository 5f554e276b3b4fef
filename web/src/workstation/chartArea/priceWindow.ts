// The chart area's manual price window: the automatic bounds it starts from, the outer limit
// it may not leave, and the zoom and pan steps. Prices only; pixels are the caller's.

export interface PriceWindow {
  low: number;
  high: number;
}

export interface PriceBounds extends PriceWindow {
  /** The window may never leave this range. */
  outerLow: number;
  outerHigh: number;
}

export interface PriceSpan {
  rangeLow: number;
  rangeHigh: number;
}

const PAD_FRACTION = 0.16;
const PAD_TICKS = 4;
const MIN_WINDOW_TICKS = 8;

export const WHEEL_OUT = 1.15;
export const WHEEL_IN = 0.87;
export const KEY_IN = 0.7;
export const KEY_OUT = 1.4;

/** Bounds over the lowest low and highest high, padded by 16 % of the span or 4 ticks. */
export function autoPriceBounds(
  profiles: readonly (PriceSpan | null | undefined)[],
  tick: number,
): PriceBounds | null {
  let lo = Infinity;
  let hi = -Infinity;
  for (const p of profiles) {
    if (!p) continue;
    if (Number.isFinite(p.rangeLow) && p.rangeLow < lo) lo = p.rangeLow;
    if (Number.isFinite(p.rangeHigh) && p.rangeHigh > hi) hi = p.rangeHigh;
  }
  if (!(hi >= lo)) return null;
  const pad = Math.max((hi - lo) * PAD_FRACTION, PAD_TICKS * tick);
  const low = lo - pad;
  const high = hi + pad;
  const mid = (low + high) / 2;
  const half = ((high - low) * 3) / 2;
  return { low, high, outerLow: mid - half, outerHigh: mid + half };
}

/** The window in use: the manual one when set, else the automatic bounds. */
export function activeWindow(manual: PriceWindow | null, bounds: PriceBounds | null): PriceWindow | null {
  return manual ?? bounds;
}

/**
 * Zooms by `factor` around `anchor`, each edge held inside the outer limit. A window narrower
 * than 8 ticks is refused: the previous window comes back unchanged.
 */
export function zoomWindow(
  win: PriceWindow,
  anchor: number,
  factor: number,
  bounds: PriceBounds,
  tick: number,
): PriceWindow {
  const low = Math.max(bounds.outerLow, anchor - (anchor - win.low) * factor);
  const high = Math.min(bounds.outerHigh, anchor + (win.high - anchor) * factor);
  if (!(high - low >= MIN_WINDOW_TICKS * tick - 1e-9)) return win;
  return { low, high };
}

export function zoomAroundMiddle(
  win: PriceWindow,
  factor: number,
  bounds: PriceBounds,
  tick: number,
): PriceWindow {
  return zoomWindow(win, (win.low + win.high) / 2, factor, bounds, tick);
}

/** Moves the window by `delta`, keeping its height, stopping at the outer limit. */
export function panWindow(win: PriceWindow, delta: number, bounds: PriceBounds): PriceWindow {
  const h = win.high - win.low;
  let low = win.low + delta;
  if (low < bounds.outerLow) low = bounds.outerLow;
  if (low + h > bounds.outerHigh) low = Math.max(bounds.outerLow, bounds.outerHigh - h);
  return { low, high: low + h };
}

export function wheelFactorOf(deltaY: number): number {
  return deltaY > 0 ? WHEEL_OUT : WHEEL_IN;
}

/** The price under the cursor: its fraction of the plot between the top and bottom margins. */
export function anchorPrice(
  y: number,
  height: number,
  margins: { top: number; bottom: number },
  win: PriceWindow,
): number {
  const plot = Math.max(1, height - margins.top - margins.bottom);
  const f = Math.min(1, Math.max(0, (y - margins.top) / plot));
  return win.high - f * (win.high - win.low);
}

/** Plot margins of the chart area: the date-axis margins in multi view, else 16 and 24 px. */
export const PLAIN_MARGINS = Object.freeze({ top: 16, bottom: 24 });

export interface BoundsSources<P extends PriceSpan> {
  view: 'multi' | 'composite';
  dayProfiles: readonly P[];
  /** The composite of all days (multi view, with `showComposite`). */
  composite: P | null;
  showComposite: boolean;
  /** The profile the composite view shows. */
  compositeShown: P | null;
  /** The selected session's overnight profile. */
  overnight: P | null;
  showOvernight: boolean;
}

/** The profiles whose extremes make the automatic bounds. */
export function boundsProfiles<P extends PriceSpan>(s: BoundsSources<P>): readonly (P | null)[] {
  if (s.view === 'multi')
    return s.showComposite && s.composite ? [...s.dayProfiles, s.composite] : s.dayProfiles;
  return [s.compositeShown, s.showOvernight ? s.overnight : null];
}
