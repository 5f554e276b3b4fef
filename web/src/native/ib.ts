// Typed wrappers of the Interactive Brokers connector's commands and events. The connection,
// the bar streams and the tick streams live natively and are shared by every window.
import { invoke } from './bridge';

/** Reply of the connect and status commands (snake_case keys, as the connector writes them). */
export interface DirectStatus {
  connected: boolean;
  server_version: number | null;
  connection_time: string | null;
  /** Feed keys (SYMBOL:YYYYMM) of running bar streams, sorted. */
  feeds: string[];
  /** Feed keys of running tick streams, sorted. */
  tickers: string[];
}

/** One bar as the connector sends it; a value that was not finite arrives as null. */
export interface ChartBar {
  time: number;
  open: number | null;
  high: number | null;
  low: number | null;
  close: number | null;
  volume: number | null;
}

export type FeedStatus = 'loading' | 'live' | 'error';

export interface BarsResponse {
  contract: string;
  status: FeedStatus;
  error?: string;
  count: number;
  bars: ChartBar[];
  /** Bars the feed left out as impossible (prices not finite, high below low, undatable); absent when none. */
  dropped?: number;
}

export interface IbContractArgs {
  symbol: string;
  exchange: string;
  contractMonth: string;
}

export interface DoctorPort {
  port: number;
  tcp: 'accepted' | 'refused' | 'timeout' | 'error';
  handshake?: 'ok' | 'failed' | 'timeout';
  raw?: string;
}

export interface DoctorCheckResult {
  ports: DoctorPort[];
  barCheck?: { ok: boolean; raw: string };
  os: string;
  localAddress?: string;
}

export interface DoctorCheckArgs {
  host: string;
  ports: number[];
  clientId: number;
  symbol: string | null;
  exchange: string | null;
  contractMonth: string | null;
}

export interface DepthProbe {
  contfutHead: string;
  contfutYearsAsked: number;
  contfutBars: number;
  contfutFirst: string;
  contfutLast: string;
  contfutError: string;
  datedKnown: string[];
  datedError: string;
}

/** Payload of "bx-bar": one update of a streamed one-minute bar. */
export interface IbBarEvent {
  contract: string;
  bar: ChartBar;
}

/** Payload of "bx-tick": one trade. */
export interface IbTickEvent {
  contract: string;
  price: number;
  size: number;
  /** When the connector received it, epoch ms. */
  at: number;
  delayed: boolean;
}

export const IB_BAR_EVENT = 'bx-bar';
export const IB_TICK_EVENT = 'bx-tick';

export function ibDirectConnect(host: string, port: number, clientId: number): Promise<DirectStatus> {
  return invoke<DirectStatus>('ib_direct_connect', { host, port, clientId });
}

export function ibDirectStatus(): Promise<DirectStatus> {
  return invoke<DirectStatus>('ib_direct_status');
}

export function ibDirectDisconnect(): Promise<null> {
  return invoke<null>('ib_direct_disconnect');
}

export function ibDoctorCheck(args: DoctorCheckArgs): Promise<DoctorCheckResult> {
  return invoke<DoctorCheckResult>('ib_doctor_check', { ...args });
}

/** Never rejects for a feed problem: those come back with status "error". */
export function ibBars(c: IbContractArgs, days: number, sinceMs: number): Promise<BarsResponse> {
  return invoke<BarsResponse>('ib_bars', { ...c, days, sinceMs });
}

export function ibTicks(c: IbContractArgs): Promise<null> {
  return invoke<null>('ib_ticks', { ...c });
}

/** Ends the key's bar and tick streams for every window; the page counts its own users. */
export function ibRelease(symbol: string, contractMonth: string): Promise<null> {
  return invoke<null>('ib_release', { symbol, contractMonth });
}

export function ibBarsRange(c: IbContractArgs, days: number, endMs: number): Promise<ChartBar[]> {
  return invoke<ChartBar[]>('ib_bars_range', { ...c, days, endMs });
}

export function ibBarsDaily(c: IbContractArgs, years: number, endMs: number): Promise<ChartBar[]> {
  return invoke<ChartBar[]>('ib_bars_daily', { ...c, years, endMs });
}

export function ibBarsContfut(symbol: string, exchange: string): Promise<ChartBar[]> {
  return invoke<ChartBar[]>('ib_bars_contfut', { symbol, exchange });
}

export function ibDepthProbe(symbol: string, exchange: string): Promise<DepthProbe> {
  return invoke<DepthProbe>('ib_depth_probe', { symbol, exchange });
}
