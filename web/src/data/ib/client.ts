// The page's side of Interactive Brokers: endpoint candidates, the window's client id, the
// connect walk with its one retry and its advice, bar, daily and continuous requests, trade
// ticks, the per-window feed reference counts and the time IB data was last seen.

import type { Bar } from '../../zevirov/types';
import { inShell, windowLabel } from '../../native/bridge';
import {
  ibBars,
  ibBarsContfut,
  ibBarsDaily,
  ibDirectConnect,
  ibDirectDisconnect,
  ibRelease,
  ibTicks,
  type ChartBar,
} from '../../native/ib';
import { catalogRow } from '../catalog';
import { setIbBarRequest, type IbBarsAnswer, type IbBarsRequest } from '../sources';
import { resolveIbContract } from '../symbols';

export interface EndpointCandidate {
  host: string;
  port: number;
}

export interface PortError {
  host: string;
  port: number;
  error: string;
}

export type ConnectResult =
  { ok: true; host: string; port: number } | { ok: false; error: string; portErrors: PortError[] };

export type IbErrorKind = 'id-in-use' | 'rejected' | 'refused' | 'timeout' | 'reset' | 'error';

const LOCALHOST = '127.0.0.1';
const DEFAULT_PORT = 4002;
const AUTO_PORTS = [4002, 7497, 4001, 7496];
const BASE_CLIENT_ID = 7;
const RETRY_MS = 2000;
const DEFAULT_DAYS = 10;
const HINT_QUIET_MS = 60_000;

const errorText = (e: unknown): string => (e instanceof Error ? e.message : typeof e === 'string' ? e : '');

const validPort = (text: string): number | undefined => {
  if (!/^\d+$/.test(text)) return undefined;
  const n = Number(text);
  return n >= 1 && n <= 65535 ? n : undefined;
};

/** Host and port candidates of the IB endpoint setting, in the order they are tried. */
export function ibEndpointCandidates(setting: string | null | undefined): EndpointCandidate[] {
  const s = (setting ?? '').trim();
  if (s === '' || s.toLowerCase() === 'auto') return AUTO_PORTS.map((port) => ({ host: LOCALHOST, port }));
  if (/^\d{1,5}$/.test(s)) return [{ host: LOCALHOST, port: validPort(s) ?? DEFAULT_PORT }];
  const colon = s.lastIndexOf(':');
  const host = (colon > 0 ? s.slice(0, colon) : s).trim();
  const port = colon > 0 ? validPort(s.slice(colon + 1).trim()) : undefined;
  return [{ host: host || LOCALHOST, port: port ?? DEFAULT_PORT }];
}

/** "chart-N" connects with 7 + (N - 1); every other window with 7. */
export function ibClientIdFor(label: string | null | undefined): number {
  const m = /^chart-(\d+)$/.exec(label ?? '');
  if (!m) return BASE_CLIENT_ID;
  const id = BASE_CLIENT_ID + Number(m[1]) - 1;
  return Number.isSafeInteger(id) && id <= 0x7fffffff ? id : BASE_CLIENT_ID;
}

export function windowClientId(): number {
  try {
    return ibClientIdFor(windowLabel());
  } catch {
    return BASE_CLIENT_ID;
  }
}

/** The class of an IB failure text, for the retry, the hint counter and the diagnostics. */
export function ibErrorKind(text: string | null | undefined): IbErrorKind {
  const t = (text ?? '').toLowerCase();
  if (
    /\b326\b/.test(t) ||
    t.includes('client id is already in use') ||
    t.includes('client id already in use')
  )
    return 'id-in-use';
  if (t.includes('connection rejected')) return 'rejected';
  if (t.includes('refused')) return 'refused';
  if (t.includes('timed out') || t.includes('timeout')) return 'timeout';
  if (t.includes('reset')) return 'reset';
  return 'error';
}

const CONNECT_PREFIX = 'Could not connect to ';

function retried(kind: IbErrorKind, text: string): boolean {
  return (
    kind === 'id-in-use' ||
    kind === 'rejected' ||
    kind === 'reset' ||
    (kind === 'error' && text.startsWith(CONNECT_PREFIX))
  );
}

const isLocalHost = (host: string): boolean =>
  host === 'localhost' || host === '::1' || host.startsWith('127.');

const UNREACHABLE = [
  'no route',
  'unreachable',
  'host is down',
  'lookup',
  'nodename',
  'name or service not known',
];

function unreachable(text: string): boolean {
  const t = text.toLowerCase();
  if (t.includes('it answered')) return false;
  return ibErrorKind(t) === 'timeout' || UNREACHABLE.some((w) => t.includes(w));
}

function advice(entries: readonly PortError[]): string {
  const allRefused = entries.every((e) => ibErrorKind(e.error) === 'refused');
  if (isLocalHost(entries[0].host)) {
    return allRefused
      ? 'Make sure IB Gateway is running and logged in. If you use TWS, also turn on API connections and add 127.0.0.1 to its Trusted IPs.'
      : 'If Gateway or TWS is running, turn on API connections and add 127.0.0.1 to its Trusted IPs.';
  }
  if (allRefused) return 'Make sure IB Gateway is running and logged in on that computer.';
  if (entries.every((e) => unreachable(e.error)))
    return "Check the address, and allow IB Gateway through that computer's firewall.";
  return 'On that computer, untick "Allow connections from localhost only" in IB Gateway\'s API settings and add this computer\'s network address to Trusted IPs.';
}

/** The one text the user reads when every candidate failed. */
export function connectFailureSummary(entries: readonly PortError[]): string {
  if (entries.length === 0) return 'Could not connect to IB Gateway or TWS.';
  const detail = (e: PortError) => {
    const lead = `${CONNECT_PREFIX}${e.host}:${e.port}: `;
    return e.error.startsWith(lead) ? e.error.slice(lead.length) : e.error;
  };
  const tip = advice(entries);
  const host = entries[0].host;
  if (entries.length === 1) {
    return `Could not connect to IB Gateway or TWS on ${host}:${entries[0].port}. ${detail(entries[0])}. ${tip}`;
  }
  const details = entries.map(detail);
  if (details.every((d) => d === details[0])) {
    const ports = entries.map((e) => e.port).join(', ');
    return `Could not connect to IB Gateway or TWS on ${host} (ports ${ports}). Every port: ${details[0]}. ${tip}`;
  }
  const list = entries.map((e, i) => `Port ${e.port}: ${details[i]}`).join('. ');
  return `Could not connect to IB Gateway or TWS on ${host}. ${list}. ${tip}`;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

async function tryConnect(c: EndpointCandidate, clientId: number): Promise<string | null> {
  try {
    await ibDirectConnect(c.host, c.port, clientId);
    return null;
  } catch (e) {
    return errorText(e) || 'Could not connect to IB Gateway.';
  }
}

/**
 * Walks the candidates of the endpoint setting with this window's client id. A failure that a
 * second try may cure (id in use, rejected, reset, a plain connect failure) is retried once on
 * the same candidate after 2 s; the connector itself never retries.
 */
export async function connectIbGateway(setting: string | null | undefined): Promise<ConnectResult> {
  const clientId = windowClientId();
  const portErrors: PortError[] = [];
  for (const c of ibEndpointCandidates(setting)) {
    const first = await tryConnect(c, clientId);
    if (first === null) return { ok: true, host: c.host, port: c.port };
    let error = first;
    if (retried(ibErrorKind(first), first)) {
      await sleep(RETRY_MS);
      const second = await tryConnect(c, clientId);
      if (second === null) return { ok: true, host: c.host, port: c.port };
      error = `${first} (retried on the same client id after 2 s: ${second || 'still could not connect'})`;
    }
    portErrors.push({ host: c.host, port: c.port, error });
  }
  return { ok: false, error: connectFailureSummary(portErrors), portErrors };
}

/** The connector writes a value that was not finite as null; the page reads it as NaN. */
export function barOf(c: ChartBar): Bar {
  const n = (v: number | null | undefined) => (typeof v === 'number' ? v : NaN);
  return {
    time: c.time,
    open: n(c.open),
    high: n(c.high),
    low: n(c.low),
    close: n(c.close),
    volume: n(c.volume),
  };
}

const barsOf = (list: unknown): Bar[] => (Array.isArray(list) ? (list as ChartBar[]).map(barOf) : []);

// ---- Activity clock ----------------------------------------------------------------------

let lastIbDataMs = 0;

export function noteIbActivity(nowMs: number): void {
  if (nowMs > lastIbDataMs) lastIbDataMs = nowMs;
}

export function ibActiveWithin(nowMs: number, windowMs = HINT_QUIET_MS): boolean {
  return lastIbDataMs > 0 && nowMs - lastIbDataMs < windowMs;
}

/**
 * Whether a failure adds to the connect hint's count. Any kind counts only while no IB data
 * arrived in the last minute: a chart that is getting data is not stuck.
 */
export function countsTowardHint(_kind: string, nowMs: number): boolean {
  return !ibActiveWithin(nowMs, HINT_QUIET_MS);
}

// ---- Requests ----------------------------------------------------------------------------

const ENGINE_BARS = '/engine/api/chart/bars';

async function engineBars(symbol: string, days: number, sinceMs: number): Promise<IbBarsAnswer> {
  let query = `contract=${encodeURIComponent(symbol)}&days=${days}`;
  if (sinceMs > 0) query += `&since=${sinceMs}`;
  let response: Response;
  try {
    response = await fetch(`${ENGINE_BARS}?${query}`);
  } catch {
    return { bars: [], error: 'Could not reach the engine. Start it, then Connect.' };
  }
  if (response.status === 404)
    return { bars: [], error: 'Chart feed not found. Restart the engine so it includes /api/chart/bars.' };
  if (!response.ok) return { bars: [], error: `Engine returned ${response.status}.` };
  let body: unknown;
  try {
    body = await response.json();
  } catch {
    return { bars: [], error: 'Engine sent an unexpected response. Restart the engine and try again.' };
  }
  const o = (body ?? {}) as { status?: unknown; error?: unknown; bars?: unknown };
  if (o.status === 'error')
    return { bars: [], error: (typeof o.error === 'string' && o.error) || 'IB feed error.' };
  const answer: IbBarsAnswer = { bars: barsOf(o.bars) };
  if (o.status === 'loading' || o.status === 'live') answer.status = o.status;
  return answer;
}

/** One-minute bars at or after `sinceMs` (all when 0): the connector inside the shell, else the engine. */
export async function requestIbBars(request: IbBarsRequest, sinceMs: number): Promise<IbBarsAnswer> {
  const symbol = request.symbol || 'ES';
  const days = request.days ?? DEFAULT_DAYS;
  if (!inShell()) return engineBars(symbol, days, sinceMs);
  let contract;
  try {
    contract = resolveIbContract(symbol);
  } catch (e) {
    return { bars: [], error: errorText(e) || 'Invalid contract.' };
  }
  const connected = await connectIbGateway(request.endpoint);
  if (!connected.ok) return { bars: [], error: connected.error };
  try {
    const reply = await ibBars(
      { symbol: contract.symbol, exchange: contract.exchange, contractMonth: contract.contractMonth },
      days,
      sinceMs,
    );
    if (reply.status === 'error') return { bars: [], error: reply.error || 'IB feed error.' };
    const bars = barsOf(reply.bars);
    if (bars.length > 0) noteIbActivity(Date.now());
    return { bars, status: reply.status };
  } catch (e) {
    return { bars: [], error: errorText(e) || 'IB feed error.' };
  }
}

setIbBarRequest(requestIbBars);

/** Starts the contract's trade ticks; answers its feed key (SYMBOL:YYYYMM), or undefined on any failure. */
export async function startIbTicks(symbol: string): Promise<string | undefined> {
  if (!inShell()) return undefined;
  try {
    const c = resolveIbContract(symbol || 'ES');
    await ibTicks({ symbol: c.symbol, exchange: c.exchange, contractMonth: c.contractMonth });
    return `${c.symbol}:${c.contractMonth}`;
  } catch {
    return undefined;
  }
}

// ---- Feed references ---------------------------------------------------------------------

const feedRefs = new Map<string, number>();

export function holdIbFeed(feedKey: string): void {
  feedRefs.set(feedKey, (feedRefs.get(feedKey) ?? 0) + 1);
}

/** Gives up one use; the last use of the window releases the contract's streams. */
export function dropIbFeed(feedKey: string): void {
  const n = feedRefs.get(feedKey);
  // A key this window never held is not ours to release: other windows may stream it.
  if (n === undefined) return;
  if (n > 1) {
    feedRefs.set(feedKey, n - 1);
    return;
  }
  feedRefs.delete(feedKey);
  const colon = feedKey.indexOf(':');
  if (!inShell() || colon < 0) return;
  ibRelease(feedKey.slice(0, colon), feedKey.slice(colon + 1)).catch(() => undefined);
}

/** Uses of a feed key in this window (0 when none). */
export function ibFeedHolds(feedKey: string): number {
  return feedRefs.get(feedKey) ?? 0;
}

// ---- Daily and continuous history --------------------------------------------------------

export interface HistoryAnswer {
  bars: Bar[];
  error?: string;
}

async function history(call: () => Promise<ChartBar[]>): Promise<HistoryAnswer> {
  try {
    return { bars: barsOf(await call()) };
  } catch (e) {
    const text = errorText(e);
    if (text.toLowerCase().includes('hmds query returned no data')) return { bars: [] };
    return { bars: [], error: text || 'IB history error.' };
  }
}

function rootRow(root: string): { symbol: string; exchange: string } | string {
  const symbol = root.trim().toUpperCase();
  const row = catalogRow(symbol);
  return row ? { symbol, exchange: row.exchange } : `Unknown contract root "${root}".`;
}

export async function requestIbDaily(
  root: string,
  contractMonth: string,
  years: number,
  endMs: number,
): Promise<HistoryAnswer> {
  if (!inShell()) return { bars: [] };
  const r = rootRow(root);
  if (typeof r === 'string') return { bars: [], error: r };
  const y = Number.isFinite(years) ? Math.max(1, Math.floor(years)) : 1;
  return history(() => ibBarsDaily({ ...r, contractMonth }, y, Math.floor(endMs)));
}

export async function requestIbContinuous(root: string): Promise<HistoryAnswer> {
  if (!inShell()) return { bars: [] };
  const r = rootRow(root);
  if (typeof r === 'string') return { bars: [], error: r };
  return history(() => ibBarsContfut(r.symbol, r.exchange));
}

// ---- Connection ----------------------------------------------------------------------------

let endpointInUse: string | null = null;

export function ibEndpointInUse(): string | null {
  return endpointInUse;
}

export function setIbEndpointInUse(text: string | null): void {
  endpointInUse = text;
}

export async function disconnectIb(): Promise<void> {
  if (!inShell()) return;
  try {
    await ibDirectDisconnect();
  } catch {
    // The connector never fails this; a dead bridge leaves nothing to end either.
  }
}

/** Tests: forget the window's process-wide IB values. */
export function resetIbClientState(): void {
  lastIbDataMs = 0;
  feedRefs.clear();
  endpointInUse = null;
}
