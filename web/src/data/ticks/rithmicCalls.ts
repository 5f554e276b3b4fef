// The few Rithmic connector calls the tick chart needs, typed here until the connector's own
// page wrappers (web/src/native/rithmic.ts) land; on merge, re-export those instead.
import { invoke, listen } from '../../native/bridge';
import type { Bar } from '../../zevirov/types';
import type { Trade } from './accumulator';

export const RTH_TRADES_EVENT = 'bx-rth-trades';

/** A one-minute bar with its volume split at the bid and the ask. */
export interface RthBar extends Bar {
  bidVolume: number;
  askVolume: number;
}

export interface RthLiveSub {
  symbol: string;
  exchange: string;
  storeKey: string;
  generation: number;
  owner: string | null;
  subscribed: boolean;
  rejected?: string;
  lastTradeMs: number;
}

export interface RthLiveStatus {
  running: boolean;
  connected: boolean;
  loggedIn: boolean;
  forcedLogout: boolean;
  systemName: string;
  lastTradeMs: number;
  lastError?: string;
  loginSaved?: boolean;
  subs: RthLiveSub[];
}

export interface RthTradesEvent {
  storeKey: string;
  generation: number;
  trades: Trade[];
}

export interface RthWindow {
  symbol: string;
  exchange: string;
  startMs: number;
  endMs: number;
}

export const rthLoadTimeBars = (w: RthWindow): Promise<RthBar[]> =>
  invoke<RthBar[]>('rth_load_time_bars', { ...w });
export const rthLoadTicks = (w: RthWindow): Promise<Trade[]> => invoke<Trade[]>('rth_load_ticks', { ...w });
export const rthLiveStatus = (): Promise<RthLiveStatus> => invoke<RthLiveStatus>('rth_live_status');
export const rthLiveRelease = (owner: string): Promise<number> =>
  invoke<number>('rth_live_release', { owner });
export const onRthTrades = (handler: (e: RthTradesEvent) => void): (() => void) =>
  listen(RTH_TRADES_EVENT, (payload) => handler(payload as RthTradesEvent));
