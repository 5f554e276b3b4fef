// How a chart gets onto its feed: the chart start with a hand-off, the launch view, connecting
// by itself when IB comes up, and the symbol and feed picks of the header.
//
// Stand-in: the Databento and Rithmic chart connects are not on the page yet; every path that
// would start one says so with an error toast, and no trade feed is ever on.
import { catalogRootOf, resolveIbContract } from '../../data/symbols';
import type { BootHandoff } from '../../state/handoff';
import type { FeedId } from '../settings';

export const TYPE_A_TICKER = 'Type a ticker first.';
const FEED_NAME: Record<FeedId, string> = { ib: 'IB', databento: 'Databento', rithmic: 'Rithmic' };

/** The error toast of a trade-feed connect this build cannot make yet. */
export function tradeFeedMissing(feed: FeedId): string {
  return `${FEED_NAME[feed]} charts are not available in this build yet.`;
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
}

/** `switchToIb`: the chart reads IB and connects with the symbol, else the typed one. */
export function switchToIb(d: FlowDeps, symbol?: string): Promise<void> {
  const text = (symbol ?? d.typedIb).trim();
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
  d.toast(tradeFeedMissing(source), 'error');
  return Promise.resolve();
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
export function pickSymbol(d: FlowDeps, picked: string, nowMs: number = Date.now()): Promise<void> {
  const symbol = picked.trim().toUpperCase();
  if (symbol === '') return Promise.resolve();
  if (d.feed === 'ib') {
    const problem = ibProblem(symbol, nowMs);
    if (problem !== null) {
      d.toast(problem, 'error');
      return Promise.resolve();
    }
    d.setChartSymbol(symbol);
    return switchToIb(d, symbol);
  }
  d.setChartSymbol(symbol);
  d.toast(tradeFeedMissing(d.feed), 'error');
  return Promise.resolve();
}

/** `pickFeed` from the pill's feed list. */
export function pickFeed(d: FlowDeps, feed: FeedId): Promise<void> {
  if (feed === d.feed) return Promise.resolve();
  const typed = d.typedIb.trim().toUpperCase();
  const symbol = typed === '' ? '' : (catalogRootOf(typed) ?? typed);
  if (symbol !== '') d.setChartSymbol(symbol);
  if (feed === 'ib') return switchToIb(d, symbol === '' ? undefined : symbol);
  if (symbol === '') {
    d.setFeed(feed);
    d.toast(TYPE_A_TICKER, 'error');
    return Promise.resolve();
  }
  d.toast(tradeFeedMissing(feed), 'error');
  return Promise.resolve();
}
