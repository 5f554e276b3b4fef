// What a cell shows: its bars in its timeframe from the feed hubs (or its CSV file), the status
// part of its meta line, and the text of an empty body.

import { useEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { barCount, type BarsInput } from '../bar-chart/columns';
import type { DeltaBar } from '../bar-chart/indicators/formulas';
import {
  cellSeries,
  gridHubs,
  cellStatus,
  cellStatusText,
  csvFiles,
  databentoDailyNote,
  databentoDailySeries,
  databentoDailyStatus,
  dailyStatusText,
  ibDailySeries,
  ibDailyStatus,
  ibFirstLoad,
  ibJoinTime,
  onDatabentoDaily,
  onIbDaily,
  seriesForTimeframe,
  chartBarsOf,
  timeframeOf,
  type CellSeriesHandle,
  type HubId,
  type HubStatus,
  type IntradayResult,
} from '../data/grid';
import type { Presence } from '../data/feedStore';
import type { LevelLine } from '../bar-chart/indicators';
import { resolveLineStyle, type IndicatorInstance } from '../bar-chart/indicators/catalog';
import { computeSessionLevels, DEFAULT_LEVEL_KEYS } from '../bar-chart/indicators/sessionLevels';
import type { GridCell } from './layout';
import { GRID_FEED_LABELS, type FeedDecision, type GridFeed } from './feedDecision';

export { csvFiles, loadCsvFile, onCsvFiles, removeCsvFile, elapsedText } from '../data/grid';

export interface CellSeriesView {
  /** The bars as the chart reads them best: columns (records made on demand) or records. */
  bars: BarsInput;
  /** The delta bars, made when first asked for (the same function for the same series). */
  deltas: () => readonly DeltaBar[];
  label: string;
  windowed: boolean;
  /** The sessions behind intraday bars (for the session levels). */
  result: IntradayResult | null;
  /** Where the daily series' back-adjusted part ends ("Real prices from here"). */
  joinTime: number | null;
}

export interface CellState {
  series: CellSeriesView | null;
  /** The status part of the meta line. */
  status: string;
  /** When the current load began, for the elapsed clock. */
  loadingSince?: number;
  /** What an empty body says. */
  body: string;
}

export interface CellContext {
  decision: FeedDecision;
  /** Feeds present now (for the waiting text). */
  present: ReadonlySet<GridFeed>;
  presence: Presence;
}

const FEED_NAMES: Record<string, string> = { ib: 'IB', databento: 'Databento', rithmic: 'Rithmic' };

/** The body text of a cell without bars. */
export function emptyBodyText(
  cell: GridCell,
  ctx: Pick<CellContext, 'decision' | 'present' | 'presence'>,
  status: HubStatus | null,
  firstLoad: boolean,
): string {
  if (cell.feedId === 'csv') {
    return csvFiles().some((f) => f.name === cell.symbol)
      ? 'loading…'
      : `Drop the CSV for "${cell.symbol}" here`;
  }
  if (ctx.decision.waitingFor) return `Waiting for ${GRID_FEED_LABELS[ctx.decision.waitingFor]}`;
  if (ctx.decision.lane === 'none' || !ctx.decision.reading || !status || status.state === 'waiting') {
    const others = (['databento', 'rithmic'] as const)
      .filter((f) => ctx.present.has(f))
      .map((f) => GRID_FEED_LABELS[f]);
    return others.length
      ? `${others.join(' and ')} connected: no saved history for this ticker yet`
      : 'Waiting for a data feed: connect one in Connections';
  }
  if (status.state === 'error') {
    const name =
      status.feed === 'rithmic' && ctx.presence.rithmicPractice
        ? 'Rithmic Test'
        : (FEED_NAMES[status.feed ?? ctx.decision.lane] ?? 'IB');
    return status.error || `${name} feed error`;
  }
  if (firstLoad) {
    return `First time loading ${cell.symbol.toUpperCase()}: getting its history from IB. This can take a minute. After this it opens instantly.`;
  }
  return 'loading…';
}

/** A cell's series as it is now, without subscribing to it (the cell's effect subscribes). */
function peekSeries(feedId: string, symbol: string, enabled: boolean, lane: HubId): IntradayResult | null {
  if (!enabled) return null;
  if (feedId === 'ib') return gridHubs().hub(lane).result(symbol);
  // A file or source already loaded answers from its cache; another starts the same load the
  // effect would.
  const h = cellSeries(feedId, symbol, enabled, lane, () => undefined);
  const r = h.current();
  h.release();
  return r;
}

type TimeframeSeries = ReturnType<typeof seriesForTimeframe>;

// A chart asks for a series' delta bars only when an indicator reads them.
const deltaReaders = new WeakMap<TimeframeSeries, () => readonly DeltaBar[]>();
function deltasReader(series: TimeframeSeries): () => readonly DeltaBar[] {
  let read = deltaReaders.get(series);
  if (!read) deltaReaders.set(series, (read = () => series.deltas));
  return read;
}
const byResult = new WeakMap<IntradayResult, Map<string, TimeframeSeries>>();

/**
 * The bars of a result in a timeframe, built once for every cell showing that result in that
 * timeframe (cells of one symbol read the same hub result).
 */
function sharedSeries(
  result: IntradayResult | null,
  timeframe: string,
  daily: Parameters<typeof seriesForTimeframe>[2],
): TimeframeSeries {
  if (!result || daily) return seriesForTimeframe(result, timeframe, daily);
  let perTf = byResult.get(result);
  if (!perTf) byResult.set(result, (perTf = new Map()));
  let s = perTf.get(timeframe);
  if (!s) perTf.set(timeframe, (s = seriesForTimeframe(result, timeframe, null)));
  return s;
}

// Redraws a hub or a source asks for: every cell asked for in one task renders in one pass at the
// end of that task, instead of in a task React would schedule after it.
const redrawsDue = new Set<() => void>();
function flushRedraws(): void {
  const due = [...redrawsDue];
  redrawsDue.clear();
  flushSync(() => {
    for (const redraw of due) redraw();
  });
}
function redrawSoon(redraw: () => void): void {
  if (redrawsDue.size === 0) queueMicrotask(flushRedraws);
  redrawsDue.add(redraw);
}

/** The series and status of one cell, following its hub, its daily series and the CSV list. */
export function useCellState(cell: GridCell, ctx: CellContext, enabled = true): CellState {
  const [tick, bump] = useState(0);
  const handle = useRef<CellSeriesHandle | null>(null);
  const lane: HubId = ctx.decision.lane;
  const redraw = () => bump((n) => n + 1);
  const later = () => redrawSoon(redraw);
  // What the render before the subscription showed: the cell renders again only if it changed.
  const shown = useRef<{ result: IntradayResult | null; status: string } | null>(null);
  useEffect(() => {
    const h = cellSeries(cell.feedId, cell.symbol, enabled, lane, later);
    handle.current = h;
    const seen = shown.current;
    if (
      !seen ||
      h.current() !== seen.result ||
      JSON.stringify(cellStatus(cell.feedId, cell.symbol, lane)) !== seen.status
    )
      redraw();
    return () => {
      h.release();
      if (handle.current === h) handle.current = null;
    };
  }, [cell.feedId, cell.symbol, enabled, lane]);

  const tf = timeframeOf(cell.timeframe);
  const dailyFeed =
    cell.feedId === 'ib' && tf.kind !== 'intraday' && (lane === 'ib' || lane === 'databento') ? lane : null;
  useEffect(() => {
    if (!dailyFeed) return;
    return dailyFeed === 'ib' ? onIbDaily(cell.symbol, redraw) : onDatabentoDaily(cell.symbol, redraw);
  }, [dailyFeed, cell.symbol]);

  // Before the effect has subscribed (the first render), what is there already is shown at once.
  const result = handle.current
    ? handle.current.current()
    : peekSeries(cell.feedId, cell.symbol, enabled, lane);
  const daily =
    dailyFeed === 'ib'
      ? ibDailySeries('ib', cell.symbol, tf.kind, enabled)
      : dailyFeed === 'databento'
        ? databentoDailySeries('databento', cell.symbol, tf.kind, enabled)
        : null;
  const series = useMemo(() => sharedSeries(result, cell.timeframe, daily), [result, cell.timeframe, daily]);
  void tick;

  const status = cellStatus(cell.feedId, cell.symbol, lane);
  shown.current = { result, status: JSON.stringify(status) };
  const waitingFor = ctx.decision.waitingFor ? GRID_FEED_LABELS[ctx.decision.waitingFor] : null;
  let statusText = '';
  if (cell.feedId !== 'csv') {
    if (dailyFeed) {
      const state =
        dailyFeed === 'ib'
          ? ibDailyStatus('ib', cell.symbol, tf.kind)
          : databentoDailyStatus('databento', cell.symbol, tf.kind);
      statusText = dailyStatusText({
        source: dailyFeed,
        state,
        presence: ctx.presence,
        waitingFor,
        note: dailyFeed === 'databento' ? databentoDailyNote(cell.symbol) : null,
      });
    } else {
      statusText = cellStatusText({ status, presence: ctx.presence, waitingFor });
    }
  }
  const firstLoad =
    lane === 'ib' &&
    (dailyFeed === 'ib'
      ? ibFirstLoad(cell.symbol)
      : status?.state === 'loading' && status.noneStored === true);
  const bars = chartBarsOf(series);
  if (barCount(bars) === 0) {
    return {
      series: null,
      status: statusText,
      loadingSince: status?.state === 'loading' ? status.since : undefined,
      body: emptyBodyText(cell, ctx, status, firstLoad),
    };
  }
  return {
    series: {
      bars,
      deltas: deltasReader(series),
      label: series.label,
      windowed: series.windowed,
      result,
      joinTime: dailyFeed === 'ib' ? ibJoinTime(cell.symbol) : null,
    },
    status: statusText,
    loadingSince: status?.state === 'loading' ? status.since : undefined,
    body: '',
  };
}

/** The lines of a cell's "levels" indicator over its sessions (intraday timeframes only). */
export function sessionLevelLines(
  indicators: readonly IndicatorInstance[],
  result: IntradayResult | null,
  intraday: boolean,
): LevelLine[] {
  const inst = indicators.find((i) => i.type === 'levels');
  if (!inst || !intraday || !result || result.sessions.length === 0) return [];
  const w = result.window;
  const window = w ? { start: w.sessionStartMinuteUtc, end: w.sessionEndMinuteUtc } : null;
  return computeSessionLevels(result.sessions, window, inst.levels ?? DEFAULT_LEVEL_KEYS).map((l) => ({
    label: l.label,
    price: l.price,
    ...resolveLineStyle(inst, l.key, { color: l.color, dash: 'dashed', width: 1 }),
  }));
}
