// Where the floating tips go, as plain numbers so that the rules can be checked without a layout.

export const TIP_GAP = 8;
/** A tip goes above its anchor only when there is room for it: the anchor's top is further down. */
export const TIP_ABOVE_MIN_TOP = 48;
/** Tooltip texts up to this length stay on one line. */
export const TIP_ONE_LINE_MAX = 60;

export const HELP_CARD_WIDTH = 300;
export const HELP_CARD_BELOW_UNDER_TOP = 150;
export const HELP_CARD_DELAY_MS = 600;

export interface AnchorBox {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

export function tooltipGoesAbove(anchor: AnchorBox): boolean {
  return anchor.top > TIP_ABOVE_MIN_TOP;
}

export function tooltipWraps(text: string): boolean {
  return text.length > TIP_ONE_LINE_MAX;
}

/** Centre x of a tip of the given width, kept 8 px inside the window. */
export function clampTipCenter(centerX: number, tipWidth: number, windowWidth: number): number {
  const lo = tipWidth / 2 + TIP_GAP;
  const hi = windowWidth - tipWidth / 2 - TIP_GAP;
  // A tip wider than the window keeps its left margin rather than running off to the left.
  return Math.max(lo, Math.min(hi, centerX));
}

export function helpCardGoesBelow(anchor: AnchorBox): boolean {
  return anchor.top < HELP_CARD_BELOW_UNDER_TOP;
}

export function helpCardCenter(anchor: AnchorBox, windowWidth: number): number {
  return clampTipCenter((anchor.left + anchor.right) / 2, HELP_CARD_WIDTH, windowWidth);
}
