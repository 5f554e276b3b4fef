// Placement of the chart's context menu and the line its "Add line at" item makes.

export const MENU_WIDTH = 224;
const EDGE = 4;
const RIGHT_ROOM = 232;
const BOTTOM_ROOM = 190;

/** Kept at least 4 px inside the window; near the corner it opens at (width − 232, height − 190). */
export function menuPosition(
  x: number,
  y: number,
  width: number,
  height: number,
): { left: number; top: number } {
  return {
    left: Math.max(EDGE, Math.min(x, width - RIGHT_ROOM)),
    top: Math.max(EDGE, Math.min(y, height - BOTTOM_ROOM)),
  };
}

/** The price rounded to the tick, or null when it is not a price at all. */
export function roundToTick(price: number, tick: number): number | null {
  if (!Number.isFinite(price)) return null;
  if (!(tick > 0)) return price;
  const digits = Math.max(0, Math.min(10, Math.ceil(-Math.log10(tick) - 1e-9) + 1));
  // Rounded twice so that 0.1-style ticks do not leave binary tails such as 4500.300000000001.
  return Number((Math.round(price / tick) * tick).toFixed(digits));
}

export interface ManualLine {
  price: number;
  label: string;
  color: string;
  style: 'solid';
  source: 'manual';
  kind: 'custom';
}

/** The manual line made by "Add line at"; null for a non-finite price. */
export function manualLineAt(price: number, tick: number, color: string): ManualLine | null {
  const p = roundToTick(price, tick);
  if (p === null) return null;
  return { price: p, label: 'Line', color, style: 'solid', source: 'manual', kind: 'custom' };
}

export type MenuItem = { kind: 'item'; id: string; text: string } | { kind: 'separator' };

export interface MenuTarget {
  price: number | null;
  col?: { setId: string; date: string; expanded: boolean };
}

/** Items in order; the price is shown with the instrument's decimals. */
export function menuItems(target: MenuTarget, tick: number, decimals: number): MenuItem[] {
  const out: MenuItem[] = [];
  if (target.col) {
    out.push({
      kind: 'item',
      id: 'toggle-col',
      text: target.col.expanded ? 'Collapse this profile' : 'Expand this profile',
    });
    out.push({ kind: 'separator' });
  }
  const p = target.price === null ? null : roundToTick(target.price, tick);
  if (p !== null) {
    const text = p.toFixed(decimals);
    out.push({ kind: 'item', id: 'add-line', text: `Add line at ${text}` });
    out.push({ kind: 'item', id: 'add-alert', text: `Add alert at ${text}` });
    out.push({ kind: 'separator' });
  }
  out.push({ kind: 'item', id: 'fit-recent', text: 'Fit recent days' });
  out.push({ kind: 'item', id: 'fit-all', text: 'Fit all days' });
  out.push({ kind: 'separator' });
  out.push({ kind: 'item', id: 'export-png', text: 'Export PNG' });
  return out;
}

export const DRAWER_MIN = 240;
export const DRAWER_MAX = 560;
export const DRAWER_DEFAULT = 288;

/** Drawer width while its left-edge handle is dragged. */
export function drawerWidth(startWidth: number, startX: number, x: number): number {
  return Math.min(DRAWER_MAX, Math.max(DRAWER_MIN, startWidth + (startX - x)));
}
