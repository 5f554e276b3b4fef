// React wiring of the clear flow and the stored tick-days list for the screen that shows them.

import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import type { HistoryCache } from './historyCache';
import { openHistoryCache } from './historyCache';
import {
  createClearHistoryFlow,
  loadStoredTickDays,
  type ClearConditions,
  type ClearFlowState,
  type ClearHistoryFlow,
} from './clearOlder';
import type { RootSummary } from './summaries';

export interface ClearOlderThanOptions {
  conditions: ClearConditions;
  /** The root chosen in the stored tick-days list while it is listed. */
  tickRoot: string | null;
  afterBarsPurge?: () => Promise<void> | void;
  openCache?: () => Promise<HistoryCache | null>;
}

/** The clear flow of one screen: its state, and the flow to call from its controls. */
export function useClearOlderThan(
  options: ClearOlderThanOptions,
): ClearFlowState & { flow: ClearHistoryFlow } {
  const latest = useRef(options);
  useEffect(() => {
    latest.current = options;
  });
  const [flow] = useState(() =>
    createClearHistoryFlow({
      conditions: () => latest.current.conditions,
      tickRoot: () => latest.current.tickRoot,
      afterBarsPurge: () => latest.current.afterBarsPurge?.(),
      openCache: () => (latest.current.openCache ?? openHistoryCache)(),
    }),
  );
  const state = useSyncExternalStore(flow.subscribe, flow.getState, flow.getState);
  const { liveTradeFeed, tickFillRunning, ibBackfillRunning } = options.conditions;
  useEffect(() => {
    flow.conditionsChanged();
  }, [flow, liveTradeFeed, tickFillRunning, ibBackfillRunning]);
  return { ...state, flow };
}

export interface StoredTickDaysOptions {
  /** The "Tick history" section is unfolded. */
  sectionOpen: boolean;
  tickFillRunning: boolean;
  /** Any value that changes with the chart's trade-feed state. */
  feedState: unknown;
  /** Any value that changes with the chart's live state. */
  liveState: unknown;
  /** The clear flow's count of finished clears. */
  purges: number;
  openCache?: () => Promise<HistoryCache | null>;
}

/** Stored tick days per root, read again whenever they may have changed. */
export function useStoredTickDays(options: StoredTickDaysOptions): RootSummary[] {
  const { sectionOpen, tickFillRunning, feedState, liveState, purges, openCache } = options;
  const [list, setList] = useState<RootSummary[]>([]);
  useEffect(() => {
    if (!sectionOpen || tickFillRunning) return;
    let current = true;
    void loadStoredTickDays(openCache).then((next) => {
      if (current) setList(next);
    });
    return () => {
      current = false;
    };
  }, [sectionOpen, tickFillRunning, feedState, liveState, purges, openCache]);
  return list;
}
