// How a chart gets onto its feed: the chart start with a hand-off, the launch view, connecting
// by itself when a feed comes up, and the symbol and feed picks of the header.
import { catalogRootOf, liveSymbolProblem, resolveIbContract } from '../../data/symbols';
import type { ConnectOptions } from '../../data/connectFlows';
import type { BootHandoff } from '../../state/handoff';
import type { FeedId } from '../settings';

export const TYPE_A_TICKER = 'Type a ticker first.';
const TRADE_LABEL = { databento: 'Databento', rithmic: 'Rithmic' } as const;

/** What the header picks and hand-offs need of the chart's trade feed. */
export interface TradeFeedPort {
  startDatabentoChart(root?: string, options?: ConnectOptions): Promise<void>;
  startRithmicChart(root?: string, login?: undefined, options?: ConnectOptions): Promise<void>;
  handOffFill(root: string, fillDays: number | null, source: 'databento' | 'rithmic'): Promise<void>;
  /** The root the chart streams live now from a trade feed, or null. */
  liveRoot(): string | null;
  stopTradeFeed(): Promise<void>;
  ownerConflict(statusCommand: 'db_live_status' | 'rth_live_status', root: string): Promise<boolean>;
}

/** The IB catalog's refusal of a symbol, or null when it resolves. */
export function ibProblem(symbol: string, nowMs: number = Date.now()): string | null {
  try {
    resolveIbContract(symbol, nowMs);
    return null;
  } catch (e) {
    return (e instanceof Error ? e.message : String(e)) || 'Could not resolve that symbol.';
  }
}

export interface FlowDeps {
  feed: FeedId;
  /** The typed IB symbol. */
  typedIb: string;
  setFeed(feed: FeedId): void;
  /** Sets the typed IB symbol and the trade feeds' roots. */
  setChartSymbol(symbol: string): void;
  connectIB(symbol?: string): Promise<void>;
  toast(text: string, tone: 'error' | 'info'): void;
  /** Days the IB back-fill is to load once the chart is live. */
  setPendingFillDays(days: number | null): void;
  trade: TradeFeedPort;
}

/** `switchToIb`: the chart leaves its trade feed, reads IB and connects with the symbol (else the typed one). */
export async function switchToIb(d: FlowDeps, symbol?: string): Promise<void> {
  const text = (symbol ?? d.typedIb).trim();
  if (d.trade.liveRoot() !== null) {
    const problem = text === '' ? null : ibProblem(text);
    if (problem !== null) {
      d.toast(problem, 'error');
      return;
    }
    await d.trade.stopTradeFeed();
  }
  d.setFeed('ib');
  if (text === '') {
    d.toast(TYPE_A_TICKER, 'error');
    return Promise.resolve();
  }
  return d.connectIB(symbol ?? d.typedIb);
}

/** `handOffFill`: what a new chart window asked for when it was opened. */
export function handOffFill(
  d: FlowDeps,
  root: string,
  fillDays: number | null,
  source: FeedId,
): Promise<void> {
  if (source === 'ib') {
    d.setPendingFillDays(fillDays !== null && fillDays > 0 ? fillDays : null);
    return switchToIb(d, root);
  }
  return d.trade.handOffFill(root, fillDays, source);
}

/** Connects the chart's trade feed with `root`. */
function connectTrade(d: FlowDeps, feed: 'databento' | 'rithmic', root: string): Promise<void> {
  return feed === 'databento' ? d.trade.startDatabentoChart(root) : d.trade.startRithmicChart(root);
}

export interface ChartStartDeps extends FlowDeps {
  openCache(): Promise<void>;
  removeHandoff(): void;
  setDatabentoRoot(root: string): void;
}

/** The chart start inside the shell: open the cache, then carry out a hand-off once. */
export async function chartStart(d: ChartStartDeps, handoff: BootHandoff | null): Promise<void> {
  const opening = d.openCache();
  if (handoff) {
    d.removeHandoff();
    d.setDatabentoRoot(handoff.root);
    if (!handoff.restore) await handOffFill(d, handoff.root, handoff.fillDays, handoff.source ?? d.feed);
  }
  await opening;
}

export interface LaunchInput {
  inShell: boolean;
  /** The chart has no ticker (a fresh window). */
  blank: boolean;
  /** A hand-off asks this chart for a fill. */
  handoffFill: boolean;
  feed: FeedId;
  feedUp: boolean;
  /** The feed's "connect when the app opens" preference. */
  auto: boolean | undefined;
}

/** What the chart shows at launch without connecting: IB's saved days, a trade feed's stored days, or nothing. */
export function launchView(s: LaunchInput): FeedId | null {
  if (!s.inShell || s.blank || s.handoffFill || s.feed === 'rithmic' || s.feedUp || s.auto === true)
    return null;
  return s.feed;
}

export interface AutoConnectInput {
  inShell: boolean;
  feed: FeedId;
  fillRunning: boolean;
  ibArmed: boolean;
  tradeFeedOn: boolean;
  typedIb: string;
}

/** `autoConnect("ib")`: whether IB coming up should connect this chart. */
export function autoConnectsIb(s: AutoConnectInput): boolean {
  return (
    s.inShell && s.feed === 'ib' && !s.fillRunning && !s.ibArmed && !s.tradeFeedOn && s.typedIb.trim() !== ''
  );
}

/** `pickSymbol` from the symbol picker or the watch board. */
export async function pickSymbol(d: FlowDeps, picked: string, nowMs: number = Date.now()): Promise<void> {
  const symbol = picked.trim().toUpperCase();
  if (symbol === '') return;
  if (d.feed === 'ib') {
    const problem = ibProblem(symbol, nowMs);
    if (problem !== null) {
      d.toast(problem, 'error');
      return;
    }
    d.setChartSymbol(symbol);
    return switchToIb(d, symbol);
  }
  const feed = d.feed;
  if (d.trade.liveRoot() === symbol) return;
  const problem = liveSymbolProblem(symbol, TRADE_LABEL[feed], nowMs);
  if (problem) {
    d.toast(problem, 'error');
    return;
  }
  if (await d.trade.ownerConflict(feed === 'databento' ? 'db_live_status' : 'rth_live_status', symbol))
    return;
  d.setChartSymbol(symbol);
  return connectTrade(d, feed, symbol);
}

/** `pickFeed` from the pill's feed list. */
export function pickFeed(d: FlowDeps, feed: FeedId): Promise<void> {
  if (feed === d.feed) return Promise.resolve();
  const typed = (d.trade.liveRoot() ?? d.typedIb).trim().toUpperCase();
  const symbol = typed === '' ? '' : (catalogRootOf(typed) ?? typed);
  if (symbol !== '') d.setChartSymbol(symbol);
  if (feed === 'ib') return switchToIb(d, symbol === '' ? undefined : symbol);
  if (symbol === '') {
    d.setFeed(feed);
    d.toast(TYPE_A_TICKER, 'error');
    return Promise.resolve();
  }
  return connectTrade(d, feed, symbol);
}
