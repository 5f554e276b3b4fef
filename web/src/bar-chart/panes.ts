// Indicator panes below the price plot: the least layout (each pane a fixed share of the area,
// stacked at the bottom) and the pane types' short names.

export interface PaneBand {
  id: string;
  top: number;
  bottom: number;
}

export const PANE_GAP = 8;
export const PANE_MIN = 24;
const DEFAULT_FRACTION = 0.2;
const MAX_SHARE = 0.5;

const SHORT_NAMES: Readonly<Record<string, string>> = {
  volume: 'Vol',
  volumeDelta: 'Δ vol',
  cvd: 'CVD',
  rsi: 'RSI',
  stoch: 'Stoch',
  macd: 'MACD',
  atr: 'ATR',
};

export function paneShortName(id: string): string {
  return SHORT_NAMES[id] ?? id;
}

/** Stacks one band per pane id at the bottom of top..bottom; the plot ends above the stack. */
export function layoutPanes(
  top: number,
  bottom: number,
  ids: readonly string[],
  _stored: Readonly<Record<string, number>> = {},
): { plotBottom: number; panes: PaneBand[] } {
  const area = bottom - top;
  let h = Math.max(PANE_MIN, DEFAULT_FRACTION * area);
  // All panes together take at most half the area, gaps included.
  const budget = area * MAX_SHARE - PANE_GAP * ids.length;
  if (h * ids.length > budget) h = Math.max(1, budget / Math.max(1, ids.length));
  // Whole pixels: a clip on fractional edges sends every fill down the canvas's slow path.
  h = Math.floor(h);
  const plotBottom = bottom - ids.length * (h + PANE_GAP);
  const panes: PaneBand[] = [];
  let y = plotBottom;
  for (const id of ids) {
    y += PANE_GAP;
    panes.push({ id, top: y, bottom: y + h });
    y += h;
  }
  return { plotBottom, panes };
}
