// Opening another chart from a workstation: a window, or a tab of the tab host; with feeds up,
// the user first picks what the new chart shows.
import type { HandoffSource } from '../state/handoff';
import type { FeedId } from './settings';

export interface ChartPick {
  root: string;
  fillDays: number | null;
  feed: FeedId;
}

export type NewChartTarget = 'window' | 'tab';

/** The feeds a new chart can be offered: those that are on, else the one streaming this chart. */
export function candidateFeeds(
  onFeeds: readonly FeedId[],
  feedOrder: readonly FeedId[],
  streaming: FeedId | null,
): FeedId[] {
  const on = feedOrder.filter((f) => onFeeds.includes(f));
  for (const f of onFeeds) if (!on.includes(f)) on.push(f);
  if (on.length > 0) return on;
  return streaming ? [streaming] : [];
}

export interface NewChartDeps {
  inShell: boolean;
  hasTabHost: boolean;
  candidates: () => FeedId[];
  openPicker: (target: NewChartTarget, feeds: FeedId[]) => void;
  openWindow: (handoff?: { root: string; fillDays: number | null; source?: HandoffSource }) => void;
  openTab: (handoff?: { root: string; fillDays: number | null; source?: HandoffSource }) => void;
}

export function requestNewChart(want: NewChartTarget, d: NewChartDeps): void {
  const target: NewChartTarget = want === 'tab' && d.hasTabHost ? 'tab' : 'window';
  const feeds = d.candidates();
  if (target === 'window') {
    if (d.inShell && feeds.length > 0) d.openPicker('window', feeds);
    else d.openWindow();
    return;
  }
  if (feeds.length > 0) d.openPicker('tab', feeds);
  else d.openTab();
}

/** A pick in the picker opens the remembered target with the pick as its hand-off. */
export function openPicked(target: NewChartTarget, pick: ChartPick, d: NewChartDeps): void {
  const handoff = { root: pick.root, fillDays: pick.fillDays, source: pick.feed };
  if (target === 'tab' && d.hasTabHost) d.openTab(handoff);
  else d.openWindow(handoff);
}
