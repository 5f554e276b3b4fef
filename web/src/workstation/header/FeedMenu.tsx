// The feed list of the feed tag: where this chart reads its prices from.
import type { FeedId } from '../settings';

/** A feed's connection phase as the feed state store reports it. */
export type FeedPhase = 'on' | 'connecting' | 'failed' | 'off';
export type FeedListStatus = 'live' | 'connecting' | 'not connected';

/** The feeds the pill offers, in this order. */
export const FEED_LIST: readonly FeedId[] = ['ib', 'databento'];

const LONG_LABEL: Record<FeedId, string> = { ib: 'IB Gateway', databento: 'Databento', rithmic: 'Rithmic' };

export interface FeedListItem {
  feed: FeedId;
  label: string;
  status: FeedListStatus;
  /** Only a feed that is on can take the chart; any other opens Connections. */
  pickable: boolean;
  current: boolean;
}

export function feedListItems(
  current: FeedId,
  phases: Readonly<Partial<Record<FeedId, FeedPhase>>>,
): FeedListItem[] {
  return FEED_LIST.map((feed) => {
    const phase = phases[feed];
    const status: FeedListStatus =
      phase === 'on' ? 'live' : phase === 'connecting' ? 'connecting' : 'not connected';
    return { feed, label: LONG_LABEL[feed], status, pickable: phase === 'on', current: feed === current };
  });
}

/** The phases as far as a list of the feeds that are on tells them. */
export function phasesOfFeedsOn(on: readonly FeedId[]): Partial<Record<FeedId, FeedPhase>> {
  const out: Partial<Record<FeedId, FeedPhase>> = {};
  for (const f of on) out[f] = 'on';
  return out;
}
