// Where a chart's bars come from: the registry of sources a chart can load from and the
// record a chart is drawn from. The trade feeds (Databento, Rithmic) are not here: they
// fill charts through stored tick days and the live trade stream.

import type { Bar, TradingDay } from '../zevirov/types';
import { groupSessions } from '../zevirov/session';
import { inShell } from '../native/bridge';
import { iqfeedHistory } from '../native/iqfeed';
import { parseCsvBars, type CsvParseResult, type CsvZone } from './csv';
import { sampleSessions } from './sample';

/** True inside the desktop shell; outside it the page runs on the sample and CSV import. */
export function isDesktop(): boolean {
  return inShell();
}

export interface SessionWindow {
  sessionStartMinuteUtc: number;
  sessionEndMinuteUtc: number;
  sessionZone: string;
}

/** Regular trading hours, 09:30 to 16:00 New York. */
export const RTH_WINDOW: Readonly<SessionWindow> = Object.freeze({
  sessionStartMinuteUtc: 570,
  sessionEndMinuteUtc: 960,
  sessionZone: 'America/New_York',
});

const ROLL_MINUTE = 960;

/** The record a chart is drawn from. */
export interface ChartDataSet {
  source: 'sample' | 'imported' | 'tick';
  feed?: string;
  name: string;
  sessions: TradingDay[];
  window?: SessionWindow;
  warnings: string[];
  instrument: string;
}

export interface LoadRequest {
  seed?: number;
  text?: string;
  fileName?: string;
  csvZone?: CsvZone;
  symbol?: string;
  days?: number;
  endpoint?: string;
}

export interface LoadResult {
  name: string;
  sessions: TradingDay[];
  window?: SessionWindow;
  warnings: string[];
}

export interface DataCapabilities {
  bars: boolean;
  tick: boolean;
  bidAsk: boolean;
  depth: boolean;
  fullBook: boolean;
  historicalTick: boolean;
  live: boolean;
}

export type DataSourceKind = 'sample' | 'file' | 'historical' | 'live';

export interface IbBarsRequest {
  symbol: string;
  days?: number;
  endpoint?: string;
}

export interface IbBarsAnswer {
  bars: Bar[];
  status?: 'loading' | 'live';
  error?: string;
}

export interface DataSource {
  id: string;
  label: string;
  kind: DataSourceKind;
  desktopOnly?: boolean;
  capabilities: Readonly<DataCapabilities>;
  /** One sentence shown to the user. */
  blurb: string;
  /** Rejects only where the source says so (IQFeed); the others report through `warnings`. */
  load(request: LoadRequest): Promise<LoadResult>;
  pollSince?(request: LoadRequest, sinceMs: number): Promise<Bar[]>;
  bars?(request: LoadRequest, sinceMs: number): Promise<IbBarsAnswer>;
}

export type IbBarRequest = (request: IbBarsRequest, sinceMs: number) => Promise<IbBarsAnswer>;

// The IB client registers its bar request here when it loads; until then IB loads report this.
let ibBarRequest: IbBarRequest = async () => ({ bars: [], error: 'IB bar data is not available.' });

/** Installs the IB bar request the "ib" source uses. */
export function setIbBarRequest(request: IbBarRequest): void {
  ibBarRequest = request;
}

const caps = (on: (keyof DataCapabilities)[]): Readonly<DataCapabilities> =>
  Object.freeze({
    bars: on.includes('bars'),
    tick: on.includes('tick'),
    bidAsk: on.includes('bidAsk'),
    depth: on.includes('depth'),
    fullBook: on.includes('fullBook'),
    historicalTick: on.includes('historicalTick'),
    live: on.includes('live'),
  });

export const IQFEED_BROWSER_TEXT =
  'Live IQFeed is only available in the DevuverUziz desktop app. In the browser, export a CSV from IQFeed and drag it in.';

const sample: DataSource = {
  id: 'sample',
  label: 'Sample session',
  kind: 'sample',
  capabilities: caps(['bars']),
  blurb: 'Deterministic synthetic ES data for trying the app offline.',
  async load(request) {
    const sessions = sampleSessions(request.seed ?? 42);
    return { name: `Sample · ${sessions.length} sessions`, sessions, window: RTH_WINDOW, warnings: [] };
  },
};

const csv: DataSource = {
  id: 'csv',
  label: 'CSV import',
  kind: 'file',
  capabilities: caps(['bars']),
  blurb: 'Drop a CSV (time, OHLC, volume) exported from any feed.',
  async load(request) {
    const parsed = parseCsvBars(request.text ?? '', { zone: request.csvZone ?? 'local' });
    return csvLoadResult(request.fileName, parsed);
  },
};

/** The load result of parsed CSV bars: the bars grouped into trading days, or the warnings. */
export function csvLoadResult(
  fileName: string | undefined,
  parsed: Pick<CsvParseResult, 'bars' | 'warnings'>,
): LoadResult {
  const name = fileName || 'CSV';
  const { bars, warnings } = parsed;
  if (bars.length === 0) {
    return { name, sessions: [], warnings: warnings.length > 0 ? warnings : ['No rows parsed.'] };
  }
  return { name, sessions: groupSessions(bars, {}, ROLL_MINUTE), warnings };
}

const iqfeed: DataSource = {
  id: 'iqfeed',
  label: 'IQFeed',
  kind: 'historical',
  desktopOnly: true,
  capabilities: caps(['bars', 'tick', 'bidAsk', 'depth', 'historicalTick', 'live']),
  blurb: 'DTN IQFeed via the desktop shell. Rich tick + depth. Needs IQConnect running.',
  async load(request) {
    if (!isDesktop()) throw new Error(IQFEED_BROWSER_TEXT);
    const symbol = request.symbol || '@ES#';
    const raw = await iqfeedHistory({ symbol, intervalSeconds: 60, days: request.days ?? 6 });
    const bars: Bar[] = raw.map(({ time, open, high, low, close, volume }) => ({
      time,
      open,
      high,
      low,
      close,
      volume,
    }));
    const sessions = groupSessions(bars, RTH_WINDOW);
    return {
      name: `${symbol} · IQFeed`,
      sessions,
      window: RTH_WINDOW,
      warnings: sessions.length === 0 ? ['IQFeed returned no bars.'] : [],
    };
  },
};

function ibRequest(request: LoadRequest): IbBarsRequest {
  return { symbol: request.symbol || 'ES', days: request.days, endpoint: request.endpoint };
}

const ib: DataSource = {
  id: 'ib',
  label: 'IB Gateway (bar data)',
  kind: 'live',
  capabilities: caps(['bars', 'tick', 'bidAsk', 'depth', 'live']),
  blurb: 'Live futures bars from your IB Gateway. Needs Gateway or TWS running with the API enabled.',
  bars(request, sinceMs) {
    return ibBarRequest(ibRequest(request), sinceMs);
  },
  async pollSince(request, sinceMs) {
    return (await ibBarRequest(ibRequest(request), sinceMs)).bars;
  },
  async load(request) {
    const symbol = (request.symbol || 'ES').toUpperCase();
    const answer = await ibBarRequest(ibRequest({ ...request, symbol }), 0);
    const name = `${symbol} · IB`;
    if (answer.error) return { name, sessions: [], warnings: [answer.error] };
    return { name, sessions: groupSessions(answer.bars, {}, ROLL_MINUTE), warnings: [] };
  },
};

/** Every source a chart can load from, in the order the page lists them. */
export const dataSources: readonly DataSource[] = Object.freeze([sample, csv, iqfeed, ib]);

export function findDataSource(id: string): DataSource | undefined {
  return dataSources.find((s) => s.id === id);
}
