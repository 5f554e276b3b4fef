// What every layer of one frame shares: the context, the view in content and
// screen units, and the inputs the column painter consults.

import { RectBatcher } from '../batch';
import type { DisplayOptions } from '../display';
import type { ChartTheme } from '../themes';
import type { Ctx, IbCone, LiveTail, OpeningGap, VwapView } from './types';

export interface FooterCell {
  /** Screen x of the cell's left edge and its width. */
  x: number;
  w: number;
  texts: string[];
  colors: string[];
}

export interface FooterState {
  /** Row names fixed by the first column with a footer; empty when none. */
  names: string[];
  kinds: ('delta' | 'vol' | 'cum')[];
  cells: FooterCell[];
  count: number;
}

export interface Frame {
  ctx: Ctx;
  theme: ChartTheme;
  options: DisplayOptions;
  scale: number;
  tx: number;
  ty: number;
  pxp: number;
  vScale: number;
  now: number;
  currentPrice: number | null;
  batcher: RectBatcher;
  /** Visible content x range (with slack) and price range. */
  xMin: number;
  xMax: number;
  pLow: number;
  pHigh: number;
  gaps: readonly OpeningGap[];
  ibCone: IbCone | null;
  liveTail: LiveTail | null;
  vwapView: VwapView | null;
  footer: FooterState;
}

// One batcher and one footer pool for the page: frames are painted one at a
// time, and reusing them keeps steady frames free of allocation.
export const sharedBatcher = new RectBatcher();
export const sharedFooter: FooterState = { names: [], kinds: [], cells: [], count: 0 };

export function nextFooterCell(f: FooterState): FooterCell {
  let c = f.cells[f.count];
  if (!c) {
    c = { x: 0, w: 0, texts: ['', '', ''], colors: ['', '', ''] };
    f.cells[f.count] = c;
  }
  f.count++;
  return c;
}
