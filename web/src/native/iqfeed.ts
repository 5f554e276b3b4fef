// Typed wrapper of the shell's IQFeed history download.
import { invoke } from './bridge';

/** One bar as the shell answers it; `time` is the bar's start in epoch milliseconds (UTC). */
export interface RawBar {
  time: number;
  open: number;
  high: number;
  low: number;
  close: number;
  volume: number;
}

export interface IqfeedHistoryRequest {
  symbol: string;
  intervalSeconds: number;
  days: number;
}

/**
 * Bars of `symbol`, oldest first. The shell downloads the whole answer before it replies,
 * so the call can take a while; it rejects with the shell's text (IQConnect not running,
 * an IQFeed error line, a read that timed out) or "not desktop" outside the shell.
 */
export function iqfeedHistory(req: IqfeedHistoryRequest): Promise<RawBar[]> {
  return invoke<RawBar[]>('iqfeed_history', { req });
}
