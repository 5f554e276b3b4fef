// Typed wrappers of the Rithmic connector's commands and its trade event. One live session runs
// natively for every window; charts hold subscriptions in it by owner, storeKey and generation.
import { invoke, listen } from './bridge';

/** One trade: exchange time (epoch ms), price (finite, above 0), size (0 when Rithmic gives none), side. */
export interface RthTrade {
  tMs: number;
  price: number;
  size: number;
  /** +1 the buyer was the aggressor, -1 the seller, 0 unknown. */
  s: 1 | -1 | 0;
}

export interface RthLiveSubStatus {
  symbol: string;
  exchange: string;
  storeKey: string;
  generation: number;
  /** The window label or "label/chart" holding it; null when nobody does. */
  owner: string | null;
  /** Rithmic acknowledged the symbol on the current connection. */
  subscribed: boolean;
  /** Rithmic's refusal text; absent when not refused. */
  rejected?: string;
  trades: number;
  lastTradeMs: number;
}

export interface RthLiveStatus {
  running: boolean;
  connected: boolean;
  loggedIn: boolean;
  systemName: string;
  fcmId?: string;
  ibId?: string;
  /** The first subscription's storeKey, symbol and generation ("" and 0 with none). */
  storeKey: string;
  symbol: string;
  lastTradeMs: number;
  lastMsgMs: number;
  trades: number;
  batches: number;
  reconnects: number;
  generation: number;
  unrouted: number;
  lagged: number;
  forcedLogout: boolean;
  lastError?: string;
  /** Whether the login `remember` asked to keep was saved; absent until the session has logged in. */
  loginSaved?: boolean;
  subs: RthLiveSubStatus[];
}

export interface LiveSubscribeResponse {
  /** False when the pair was already there: adopt its storeKey and generation from `status`. */
  created: boolean;
  status: RthLiveStatus;
}

export interface RthLiveStartArgs {
  symbol: string;
  exchange: string;
  storeKey: string;
  generation: number;
  /** A window label or "label/chart"; "main" when absent. */
  owner?: string;
  user?: string;
  password?: string;
  systemName?: string;
  /** A wss:// gateway address; the test gateway for a fresh login when absent. */
  url?: string;
  /** true: keep the login once Rithmic accepts it; false with a password: forget the saved one. */
  remember?: boolean;
}

/** Payload of "bx-rth-trades": one batch for one subscription. */
export interface RthTradesEvent {
  storeKey: string;
  generation: number;
  trades: RthTrade[];
}

export interface RthFrontMonth {
  symbol: string;
  exchange: string;
  tradingSymbol: string | null;
  isFrontMonth?: boolean;
}

export interface RthBar {
  time: number;
  open: number;
  high: number;
  low: number;
  close: number;
  volume: number;
  bidVolume: number;
  askVolume: number;
}

export interface RthCredsStatus {
  saved: boolean;
  user: string;
  systemName: string;
  url: string;
}

export interface RthSystemsResponse {
  systems: string[];
  /** Entry n belongs to system n. */
  aggregated: boolean[];
}

export const RTH_TRADES_EVENT = 'bx-rth-trades';

/** Answers as soon as the session exists, before it has connected; login problems arrive as `lastError`. */
export function rthLiveStart(args: RthLiveStartArgs): Promise<RthLiveStatus> {
  return invoke<RthLiveStatus>('rth_live_start', { ...args });
}

export function rthLiveSubscribe(
  symbol: string,
  exchange: string,
  storeKey: string,
  generation: number,
): Promise<LiveSubscribeResponse> {
  return invoke<LiveSubscribeResponse>('rth_live_subscribe', { symbol, exchange, storeKey, generation });
}

/** The number of subscriptions released; they stay on the feed. */
export function rthLiveRelease(owner: string): Promise<number> {
  return invoke<number>('rth_live_release', { owner });
}

export function rthLiveStop(): Promise<null> {
  return invoke<null>('rth_live_stop');
}

export function rthLiveStatus(): Promise<RthLiveStatus> {
  return invoke<RthLiveStatus>('rth_live_status');
}

export function rthFrontMonth(symbol: string, exchange: string): Promise<RthFrontMonth> {
  return invoke<RthFrontMonth>('rth_front_month', { symbol, exchange });
}

/** Trades from `startMs` (inclusive) to `endMs` (exclusive), sorted by time. */
export function rthLoadTicks(
  symbol: string,
  exchange: string,
  startMs: number,
  endMs: number,
): Promise<RthTrade[]> {
  return invoke<RthTrade[]>('rth_load_ticks', { symbol, exchange, startMs, endMs });
}

/** One-minute bars from `startMs` to `endMs`, sorted by time. */
export function rthLoadTimeBars(
  symbol: string,
  exchange: string,
  startMs: number,
  endMs: number,
): Promise<RthBar[]> {
  return invoke<RthBar[]>('rth_load_time_bars', { symbol, exchange, startMs, endMs });
}

/** The systems a gateway offers, without logging in; the test gateway when `url` is absent. */
export function rthListSystems(url?: string): Promise<RthSystemsResponse> {
  return invoke<RthSystemsResponse>('rth_list_systems', url === undefined ? {} : { url });
}

/** The saved login without its password. */
export function rthCredsStatus(): Promise<RthCredsStatus> {
  return invoke<RthCredsStatus>('rth_creds_status');
}

export function rthCredsClear(): Promise<null> {
  return invoke<null>('rth_creds_clear');
}

/** Calls `handler` with every "bx-rth-trades" batch; answers the unsubscribe. */
export function onRthTrades(handler: (e: RthTradesEvent) => void): () => void {
  return listen(RTH_TRADES_EVENT, (payload) => handler(payload as RthTradesEvent));
}
