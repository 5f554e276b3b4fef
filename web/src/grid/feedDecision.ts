// Which feed a grid reads: its own stored choice, the feeds up now, the feed it read last and the
// user's feed order.

import { gridFeedKey } from '../state/keys';
import { getText, setText } from '../state/storage';

export type GridFeed = 'ib' | 'databento' | 'rithmic';
export const GRID_FEEDS: readonly GridFeed[] = ['ib', 'databento', 'rithmic'];
export const GRID_FEED_LABELS: Readonly<Record<GridFeed, string>> = {
  ib: 'IB Gateway',
  databento: 'Databento',
  rithmic: 'Rithmic',
};
export const FEED_NOTE = 'Only this grid. Other grids keep their own.';

export interface FeedDecision {
  lane: GridFeed | 'none';
  reading: GridFeed | null;
  readable: GridFeed[];
  waitingFor: GridFeed | null;
  switchTo: GridFeed[];
}

export interface FeedInputs {
  choice: GridFeed | null;
  up: ReadonlySet<GridFeed> | readonly GridFeed[];
  lastRead: GridFeed | null;
  order: readonly string[];
}

export const isGridFeed = (v: unknown): v is GridFeed =>
  typeof v === 'string' && (GRID_FEEDS as readonly string[]).includes(v);

export function decideFeed({ choice, up, lastRead, order }: FeedInputs): FeedDecision {
  const upSet = new Set<GridFeed>(up);
  const readable = GRID_FEEDS.filter((f) => upSet.has(f));
  if (choice) {
    if (upSet.has(choice)) return { lane: choice, reading: choice, readable, waitingFor: null, switchTo: [] };
    return {
      lane: choice,
      reading: null,
      readable,
      waitingFor: readable.length ? choice : null,
      switchTo: readable,
    };
  }
  if (!readable.length) return { lane: 'none', reading: null, readable, waitingFor: null, switchTo: [] };
  const pick =
    (lastRead && upSet.has(lastRead) ? lastRead : null) ??
    order.find((f): f is GridFeed => isGridFeed(f) && upSet.has(f)) ??
    readable[0];
  return { lane: pick, reading: pick, readable, waitingFor: null, switchTo: [] };
}

export function readGridFeed(instance: string): GridFeed | null {
  const v = getText(gridFeedKey(instance));
  return isGridFeed(v) ? v : null;
}

export function storeGridFeed(instance: string, feed: GridFeed): boolean {
  return setText(gridFeedKey(instance), feed);
}

export function feedButtonTip(d: FeedDecision): string {
  return d.lane === 'none' ? 'Feed: none connected' : `Feed: ${GRID_FEED_LABELS[d.lane]}`;
}

export type FeedTone = 'live' | 'off' | 'loading' | 'trouble';

/** The dot of the feed button: the state of the lane's feed. */
export function feedTone(d: FeedDecision, laneState: 'connecting' | 'failed' | 'other'): FeedTone {
  if (d.reading) return 'live';
  if (d.lane === 'none') return 'off';
  if (laneState === 'connecting') return 'loading';
  if (laneState === 'failed') return 'trouble';
  return 'off';
}
