// The Rithmic connector calls the tick chart makes, in the window shape it passes them around.
import {
  onRthTrades as onTrades,
  rthLiveRelease,
  rthLiveStatus,
  rthLoadTicks as loadTicks,
  rthLoadTimeBars as loadTimeBars,
  type RthBar,
  type RthLiveStatus,
  type RthLiveSubStatus,
  type RthTradesEvent,
} from '../../native/rithmic';
import type { Trade } from './accumulator';

export { RTH_TRADES_EVENT } from '../../native/rithmic';
export { rthLiveRelease, rthLiveStatus };
export type { RthBar, RthLiveStatus, RthTradesEvent };
export type RthLiveSub = RthLiveSubStatus;

export interface RthWindow {
  symbol: string;
  exchange: string;
  startMs: number;
  endMs: number;
}

export const rthLoadTimeBars = (w: RthWindow): Promise<RthBar[]> =>
  loadTimeBars(w.symbol, w.exchange, w.startMs, w.endMs);
export const rthLoadTicks = (w: RthWindow): Promise<Trade[]> =>
  loadTicks(w.symbol, w.exchange, w.startMs, w.endMs);
export const onRthTrades = (handler: (e: RthTradesEvent) => void): (() => void) => onTrades(handler);
