// Indicator panes stacked below the price plot, and the dragging of the dividers between them.

export interface PaneBand {
  id: string;
  top: number;
  bottom: number;
}

export const PANE_GAP = 8;
export const PANE_MIN = 24;
export const PANE_FRACTION = 0.2;
/** The share of the area all panes may take together, with and without stored fractions. */
export const PANE_SHARE_STORED = 0.7;
export const PANE_SHARE_DEFAULT = 0.5;

export interface PaneOptions {
  gap?: number;
  min?: number;
  fraction?: number;
  /** The share of the area all panes may take; by default 0.7 when any fraction is stored, else 0.5. */
  maxShare?: number;
}

const positive = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0;

/** One band per pane id at the bottom of top..bottom, in order; the plot ends above the stack. */
export function layoutPanes(
  top: number,
  bottom: number,
  ids: readonly string[],
  stored: Readonly<Record<string, number>> | null | undefined = {},
  options: PaneOptions = {},
): { plotBottom: number; panes: PaneBand[] } {
  const gap = options.gap ?? PANE_GAP;
  const min = options.min ?? PANE_MIN;
  const fraction = options.fraction ?? PANE_FRACTION;
  const area = bottom - top;
  if (!ids.length || !(area > 0)) return { plotBottom: bottom, panes: [] };
  const fractions = ids.map((id) => stored?.[id]);
  const share = options.maxShare ?? (fractions.some(positive) ? PANE_SHARE_STORED : PANE_SHARE_DEFAULT);
  let heights = fractions.map((f) => Math.max(min, (positive(f) ? f : fraction) * area));
  const budget = area * share - gap * ids.length;
  const sum = heights.reduce((a, h) => a + h, 0);
  if (sum > budget) heights = heights.map((h) => Math.max(1, (h * budget) / sum));
  // Whole pixels: a clip on fractional edges sends every fill down the canvas's slow path.
  heights = heights.map((h) => Math.max(1, Math.floor(h)));
  const plotBottom = bottom - heights.reduce((a, h) => a + h + gap, 0);
  const panes: PaneBand[] = [];
  let y = plotBottom;
  ids.forEach((id, k) => {
    y += gap;
    panes.push({ id, top: y, bottom: y + heights[k] });
    y += heights[k];
  });
  return { plotBottom, panes };
}

export interface DragOptions {
  min?: number;
  maxShare?: number;
  gap?: number;
}

/**
 * New pane fractions while divider `index` is dragged by `delta` (the pointer's travel over the
 * area): divider 0 resizes the first pane against the plot; the others trade between two panes.
 */
export function dragPaneDivider(
  area: number,
  ids: readonly string[],
  snapshot: readonly number[],
  index: number,
  delta: number,
  options: DragOptions = {},
): Record<string, number> {
  const maxShare = options.maxShare ?? PANE_SHARE_STORED;
  const gap = options.gap ?? PANE_GAP;
  const f = ids.map((_, k) => snapshot[k] ?? 0);
  const min = area > 0 ? (options.min ?? PANE_MIN) / area : 0;
  if (index === 0 && f.length) {
    const others = f.slice(1).reduce((a, b) => a + b, 0);
    const upper = maxShare - (gap * ids.length) / Math.max(1, area) - others;
    f[0] = Math.max(min, Math.min(Math.max(min, upper), f[0] - delta));
  } else if (index > 0 && index < f.length) {
    const both = f[index - 1] + f[index];
    f[index - 1] = Math.max(min, Math.min(both - min, f[index - 1] + delta));
    f[index] = both - f[index - 1];
  }
  const out: Record<string, number> = {};
  ids.forEach((id, k) => (out[id] = f[k]));
  return out;
}
