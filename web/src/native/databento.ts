// Typed wrappers of the Databento connector's commands and events. The live session lives
// natively, one for the whole app: every window's charts, grid tiles and watch board share it.
import { invoke, listen } from './bridge';

/** One trade; `price` arrives as null when it was not a finite number. */
export interface DbTrade {
  /** Exchange event time, epoch ms. */
  tMs: number;
  price: number | null;
  size: number;
  /** Aggressor side: +1 buyer, -1 seller, 0 unknown. */
  s: 1 | -1 | 0;
}

/** Payload of "bx-db-trades": one subscription's trades since the last batch. */
export interface DbTradesEvent {
  storeKey: string;
  generation: number;
  trades: DbTrade[];
}

export interface DbLiveSubStatus {
  symbol: string;
  storeKey: string;
  generation: number;
  /** Window label, or label "/" chart label; null for watch-board and tile subscriptions. */
  owner: string | null;
  replayDone: boolean;
  trades: number;
  lastTradeMs: number;
}

/** The session's status record; the top-level storeKey, symbol and generation are the first subscription's. */
export interface DbLiveStatus {
  running: boolean;
  connected: boolean;
  replayDone: boolean;
  storeKey: string;
  symbol: string;
  dataset: string;
  lastTradeMs: number;
  lastMsgMs: number;
  trades: number;
  batches: number;
  reconnects: number;
  generation: number;
  unrouted: number;
  lastError?: string;
  subs: DbLiveSubStatus[];
}

export interface LiveSubscribeResponse {
  created: boolean;
  status: DbLiveStatus;
}

export interface DbLiveStartArgs {
  key: string;
  dataset: string;
  symbol: string;
  storeKey: string;
  generation: number;
  /** Replay the day's trades from this instant (epoch ms). */
  replayStartMs?: number;
  heartbeatSecs?: number;
  /** The chart's owner; "main" when absent. */
  owner?: string;
}

export interface DbLiveSubscribeArgs {
  symbol: string;
  storeKey: string;
  generation: number;
  replayStartMs?: number;
}

export const DB_TRADES_EVENT = 'bx-db-trades';

/** Starts the shared session, or adds or retargets this owner's subscription on the running one. */
export function dbLiveStart(args: DbLiveStartArgs): Promise<DbLiveStatus> {
  return invoke<DbLiveStatus>('db_live_start', { ...args });
}

/** Adds a symbol without owner; an existing subscription stays as it is (`created` false). */
export function dbLiveSubscribe(args: DbLiveSubscribeArgs): Promise<LiveSubscribeResponse> {
  return invoke<LiveSubscribeResponse>('db_live_subscribe', { ...args });
}

/** Gives up what `owner` (and its charts, "owner/…") holds; answers how many were released. */
export function dbLiveRelease(owner: string): Promise<number> {
  return invoke<number>('db_live_release', { owner });
}

/** Ends the session at once for every window. */
export function dbLiveStop(): Promise<null> {
  return invoke<null>('db_live_stop');
}

export function dbLiveStatus(): Promise<DbLiveStatus> {
  return invoke<DbLiveStatus>('db_live_status');
}

/** Listens to the session's trade batches; answers the function that stops listening. */
export function onDbTrades(handler: (event: DbTradesEvent) => void): () => void {
  return listen(DB_TRADES_EVENT, (payload) => handler(payload as DbTradesEvent));
}
