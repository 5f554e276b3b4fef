// What the live chart hands the workstation frame: the pill's input and the banners' input.
// Pure, so every mapping is checked without a connection.
import type { ChartDataSet } from '../../data/sources';
import { offPillInput, type BannerInput, type PillInput } from '../header';
import type { FeedId } from '../settings';
import { diagnoseIbLive } from './doctor';
import { ibDiagnosis, type FeedPhase, type FeedPhaseState } from '../../data/feedStore';

/** The IB chart hook's state as the frame reads it. */
export interface IbView {
  ibLive: boolean;
  feedHealth: 'off' | 'connecting' | 'live' | 'idle' | 'down';
  ibDelayed: boolean;
  ibStatus: string;
  ibConnectHint: string | null;
  lastBarAt: number | null;
}

const errorOf = (ib: IbView) => (ib.feedHealth === 'down' ? ib.ibStatus || null : null);

export function pillInput(
  feed: FeedId,
  ib: IbView,
  data: ChartDataSet,
  nowMs: number,
  storePhase: FeedPhase = 'off',
  storeError: string | null = null,
): PillInput {
  const origin = { source: data.source, feed: data.feed, empty: data.sessions.length === 0 };
  // Stand-in: no trade-feed stream exists on the page yet, so it always reads as not started.
  if (feed !== 'ib') return offPillInput(feed, origin, nowMs);
  // Before this chart has tried IB itself, the window's connect loop says how IB stands.
  const idle = !ib.ibLive && ib.feedHealth === 'off';
  const health =
    idle && storePhase === 'failed'
      ? 'down'
      : idle && storePhase === 'connecting'
        ? 'connecting'
        : ib.feedHealth;
  const verdict = diagnoseIbLive({
    health,
    lastError: health !== ib.feedHealth ? storeError : errorOf(ib),
    nowMs,
    delayed: ib.ibDelayed,
  });
  return {
    feed: 'ib',
    data: origin,
    ibLive: ib.ibLive,
    health,
    delayed: ib.ibDelayed,
    lastBarMs: ib.lastBarAt,
    marketClosedTitle: verdict.id === 'market-closed' ? verdict.title : null,
    nowMs,
  };
}

export type StoreIbView = Pick<FeedPhaseState, 'phase' | 'error' | 'probe'> & { streaming?: string[] };

export function bannerInput(
  feed: FeedId,
  ib: IbView,
  store: StoreIbView,
  doctorTitle: string | null,
  inShell: boolean,
  nowMs: number,
): Omit<BannerInput, 'dismissed'> {
  const failure = ibDiagnosis({ ...store, streaming: store.streaming ?? [] }, nowMs);
  return {
    load: null,
    history: null,
    ibConnecting: ib.feedHealth === 'connecting',
    ibHint: ib.ibConnectHint,
    ibDown: ib.feedHealth === 'down',
    doctorTitle,
    inShell,
    feedIsIb: feed === 'ib',
    ibLive: ib.ibLive,
    ibPhase: store.phase,
    ibFailureTitle: failure.title,
  };
}
