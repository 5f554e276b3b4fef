// The chart's IB back-fill: one at a time, with its status text, the header's history progress
// and a stop; it starts by itself with a hand-off's fill days once the chart's IB is live.
import type { Bar } from '../../zevirov/types';
import {
  ibBackfill,
  IB_SPACING_MS,
  type IbBackfillDeps,
  type IbBackfillResult,
} from '../../data/backfill/ibBackfill';
import { catalogRow } from '../../data/catalog';
import { barOf } from '../../data/ib/client';
import { cacheHealthOf, type ChartCacheState } from '../../data/ib/cache';
import type { IbContract } from '../../data/symbols';
import { ibBarsRange } from '../../native/ib';
import { getText } from '../../state/storage';
import type { HistoryProgress } from '../header/banners';

/** Test-only: the spacing between IB history requests (shipped: 12000 ms). */
export const IB_SPACING_TEST_KEY = 'bx:test:ib-spacing-ms';

export function ibSpacingMs(): number {
  const n = Number(getText(IB_SPACING_TEST_KEY));
  return Number.isFinite(n) && n >= 0 && getText(IB_SPACING_TEST_KEY) !== null ? n : IB_SPACING_MS;
}

export interface HandoffBackfillState {
  inShell: boolean;
  health: string;
  pendingDays: number | null;
  /** The chart's cache health is known (read after the first history). */
  cacheKnown: boolean;
  busy: boolean;
}

/** Whether a hand-off's pending fill days start the back-fill now. */
export function startsHandoffBackfill(s: HandoffBackfillState): boolean {
  return s.inShell && s.health === 'live' && (s.pendingDays ?? 0) > 0 && s.cacheKnown && !s.busy;
}

export interface RunnerChart {
  feedHealth: string;
  contract(): IbContract | null;
  addStoredBars(bars: readonly Bar[]): number;
  loadContinuousDepth(): Promise<void>;
  rebuild(): void;
  /** Writes the chart's pending bars, so the walk starts from what is really stored. */
  flushIbCache(): Promise<void>;
}

export class IbBackfillRunner {
  running = false;
  text = '';
  progress: HistoryProgress | null = null;
  private stopFlag = false;

  constructor(private readonly onChange: () => void) {}

  stop(): void {
    this.stopFlag = true;
  }

  async run(
    days: number,
    chart: () => RunnerChart,
    cacheState: ChartCacheState,
    inShell: boolean,
    extra: Partial<IbBackfillDeps> = {},
  ): Promise<IbBackfillResult | null> {
    if (this.running) return null;
    this.running = true;
    this.stopFlag = false;
    const c = chart().contract();
    const root = c?.symbol ?? '';
    this.progress = { root, done: 0, total: days };
    this.onChange();
    try {
      await chart().flushIbCache();
      const result = await ibBackfill(days, {
        cache: cacheState.cache,
        contract: c
          ? {
              symbol: c.symbol,
              exchange: c.exchange || catalogRow(c.symbol)?.exchange || '',
              contractMonth: c.contractMonth,
            }
          : null,
        inShell,
        nowMs: Date.now,
        sleep: (ms) => new Promise((done) => setTimeout(done, ms)),
        health: () => chart().feedHealth,
        barsRange: async (k, endMs) => (await ibBarsRange(k, 1, endMs)).map(barOf),
        shouldStop: () => this.stopFlag,
        setText: (text) => {
          this.text = text;
          const m = /^Backfill: (\d+) of (\d+) days/.exec(text);
          if (m && this.progress) this.progress = { ...this.progress, done: Math.min(Number(m[1]), days) };
          this.onChange();
        },
        chartSummaries: cacheState.summaries,
        addChartBars: (bars) => void chart().addStoredBars(bars),
        spacingMs: ibSpacingMs(),
        ...extra,
      });
      if (cacheState.cache) cacheState.health = cacheHealthOf(cacheState, Date.now());
      if (cacheState.depth || result.barsAdded > 0) {
        await chart().loadContinuousDepth();
        chart().rebuild();
      }
      return result;
    } finally {
      this.running = false;
      this.progress = null;
      this.onChange();
    }
  }
}
