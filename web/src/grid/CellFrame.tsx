// One cell of the grid: its header (source, sync group, meta line, controls) and its body (the bar
// chart, or a text saying why there is none). Files dropped on a cell chart a CSV.

import {
  memo,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type Dispatch,
  type DragEvent,
  type SetStateAction,
} from 'react';
import { BarChart } from '../bar-chart/component/BarChart';
import type { TimeWindow } from '../bar-chart/component/viewLife';
import type { ChartTypeId } from '../bar-chart/types';
import { barCount, closeAt } from '../bar-chart/columns';
import { resolveAppearance } from '../bar-chart/appearance';
import { ChartSettingsPanel, ChartTypeMenu, IndicatorManager } from '../bar-chart/menus';
import { SymbolPicker } from '../shell/symbols';
import { TIMEFRAMES, timeframeOf } from '../data/grid';
import { readRecentSymbols, rememberRecentSymbol } from '../shell/symbols/registry';
import { GRID_FEED_LABELS, GRID_FEEDS } from './feedDecision';
import { SYNC_COLORS, type GridAction, type GridCell } from './layout';
import {
  csvFiles,
  elapsedText,
  loadCsvFile,
  onCsvFiles,
  removeCsvFile,
  sessionLevelLines,
  useCellState,
} from './cellData';
import type { GridFeedContext } from './ChartGrid';
import { GridActive } from './ChartGrid';
import type { DrawingModes } from './GridRail';

export interface MatchState {
  seq: number;
  tf: string;
  kind: string;
  window: { home: boolean; t0: number; t1: number } | null;
  pending: ReadonlySet<string>;
}

const CSV_ERROR_MS = 5000;

export interface CellFrameProps {
  cell: GridCell;
  index: number;
  cellCount: number;
  dispatch: (action: GridAction) => void;
  feed: GridFeedContext;
  modes: DrawingModes;
  onToolDone: () => void;
  maximized: boolean;
  /** These three take the cell's index or id, so one callback serves every cell. */
  onMaximize: (index: number) => void;
  onMatchAll: (index: number, window: MatchState['window']) => void;
  match: MatchState | null;
  onMatched: (cellId: string, seq: number) => void;
}

function useCsvNames(): string[] {
  const [names, setNames] = useState(() => csvFiles().map((f) => f.name));
  useEffect(() => onCsvFiles(() => setNames(csvFiles().map((f) => f.name))), []);
  return names;
}

function useNow(on: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!on) return;
    const t = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(t);
  }, [on]);
  return now;
}

// The body is a layer of its own: a cell moved by a track change is not painted again.
const BODY_STYLE = { contain: 'strict', willChange: 'transform' } as const;
const CONTROLS_STYLE = { willChange: 'transform' } as const;
const HEAD_BTN = 'rounded px-1.5 py-0.5 text-[11px] text-mist hover:bg-swell hover:text-fog';

/** Renders again only when its own props change (a track resize reaches the chart by its size). */
export const CellFrame = memo(function CellFrame(p: CellFrameProps) {
  const { cell, index, dispatch, feed } = p;
  const active = useContext(GridActive);
  const patch = useCallback(
    (x: Partial<Omit<GridCell, 'id'>>) => dispatch({ type: 'patchCell', index, patch: x }),
    [dispatch, index],
  );
  const { onMaximize: maximizeAt, onMatched: matchedAt } = p;
  const maximize = useCallback(() => maximizeAt(index), [maximizeAt, index]);
  const onMatched = useCallback((seq: number) => matchedAt(cell.id, seq), [matchedAt, cell.id]);
  const onViewChange = useCallback((view: GridCell['view']) => patch({ view }), [patch]);
  const onPaneHeights = useCallback((h: Record<string, number>) => patch({ paneHeights: h }), [patch]);
  const onDrawingsChange = useCallback((list: GridCell['drawings']) => patch({ drawings: list }), [patch]);
  const savedView = useMemo(
    () =>
      cell.view ? { first: cell.view.first, count: cell.view.count, vScale: cell.view.vScale ?? 1 } : null,
    [cell.view],
  );
  const tf = timeframeOf(cell.timeframe);
  const csvNames = useCsvNames();
  const state = useCellState(cell, {
    decision: feed.decision,
    present: feed.present,
    presence: feed.presence,
  });
  const [picking, setPicking] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const look = resolveAppearance(cell.appearance);
  // A cell shows two decimals until its settings say otherwise.
  const decimalsSet = cell.appearance?.pricePrecision !== undefined;
  const scale = useMemo(
    () => (decimalsSet ? look.scale : { ...look.scale, precision: 2 }),
    [look.scale, decimalsSet],
  );
  const [dragOver, setDragOver] = useState(false);
  const [dropError, setDropError] = useState<string | null>(null);
  const windowOut = useRef<TimeWindow | null>(null);
  const now = useNow(state.loadingSince !== undefined);
  useEffect(() => {
    if (!dropError) return;
    const t = setTimeout(() => setDropError(null), CSV_ERROR_MS);
    return () => clearTimeout(t);
  }, [dropError]);

  const csvLoaded = cell.feedId === 'csv' && csvNames.includes(cell.symbol);
  const symbolText = cell.feedId === 'csv' && !csvLoaded ? `${cell.symbol} (not loaded)` : cell.symbol;
  const meta = [
    state.series?.label,
    state.series?.windowed ? 'RTH' : null,
    state.status || null,
    state.loadingSince !== undefined ? elapsedText(now - state.loadingSince) : null,
  ]
    .filter(Boolean)
    .join(' · ');

  const drop = async (e: DragEvent<HTMLDivElement>) => {
    setDragOver(false);
    const file = e.dataTransfer.files[0];
    if (!file || file.type.startsWith('image/')) return; // pictures are the chart's
    e.preventDefault();
    let text: string;
    try {
      text = await file.text();
    } catch {
      setDropError('Could not read that file.');
      return;
    }
    const r = await loadCsvFile(file.name, text);
    if (!r.ok) {
      setDropError(r.error ?? 'Could not parse that CSV.');
      return;
    }
    patch({ feedId: 'csv', symbol: r.name });
  };

  const sync = cell.syncGroup;
  const intraday = tf.kind === 'intraday';
  const result = state.series?.result ?? null;
  const levels = useMemo(
    () => sessionLevelLines(cell.indicators, result, intraday),
    [cell.indicators, result, intraday],
  );
  const bars = state.series?.bars;
  const count = bars ? barCount(bars) : 0;
  // The header's handlers stay the same across live bars, so the header is not rendered again.
  const countNow = useRef(count);
  countNow.current = count;
  const { onMatchAll } = p;
  const matchAll = useCallback(() => {
    const w = windowOut.current;
    onMatchAll(index, countNow.current && w ? { home: w.home, t0: w.t0, t1: w.t1 } : null);
  }, [onMatchAll, index]);
  const openPicker = useCallback(() => setPicking(true), []);
  const matchTo = useMemo(
    () => (p.match ? { seq: p.match.seq, tf: p.match.tf, kind: p.match.kind, window: p.match.window } : null),
    [p.match],
  );

  return (
    <div
      className="flex h-full min-h-0 flex-col overflow-hidden rounded border border-swell bg-deck-2"
      data-testid="grid-cell"
      data-symbol={cell.symbol}
      data-index={index}
      data-bars={count}
      data-last={bars && count ? closeAt(bars, count - 1) : undefined}
      data-join={state.series?.joinTime ?? undefined}
      data-meta={meta}
      onDragOver={(e) => {
        if (e.dataTransfer.types.includes('Files')) {
          e.preventDefault();
          setDragOver(true);
        }
      }}
      onDragLeave={() => setDragOver(false)}
      onDrop={(e) => void drop(e)}
    >
      <CellHead
        symbol={cell.symbol}
        symbolText={symbolText}
        csv={cell.feedId === 'csv'}
        sync={sync}
        meta={meta}
        indicators={cell.indicators}
        type={cell.type}
        timeframe={cell.timeframe}
        appearance={cell.appearance}
        canMatch={p.cellCount > 1}
        maximized={p.maximized}
        settingsOpen={settingsOpen}
        setSettingsOpen={setSettingsOpen}
        patch={patch}
        maximize={maximize}
        matchAll={matchAll}
        openPicker={openPicker}
      />
      {/* Sized by the frame alone, so a track change lays out and paints each body on its own. */}
      <div className="relative min-h-0 flex-1" style={BODY_STYLE} data-testid="cell-body">
        {bars && count ? (
          <BarChart
            bars={bars}
            cellId={cell.id}
            symbol={cell.symbol}
            syncGroup={cell.syncGroup}
            kind={cell.type}
            tf={tf}
            tz="America/New_York"
            tzAbbr="ET"
            precision={2}
            indicators={cell.indicators}
            deltas={state.series?.deltas}
            levels={levels}
            joinTime={state.series?.joinTime ?? null}
            theme={look.theme}
            grey={look.grey}
            canvas={look.canvas}
            candles={look.candles}
            scale={scale}
            polish={look.polish}
            savedView={savedView}
            onViewChange={onViewChange}
            paneHeights={cell.paneHeights}
            onPaneHeights={onPaneHeights}
            windowOut={windowOut}
            tool={p.modes.tool}
            magnet={p.modes.magnet}
            drawings={cell.drawings}
            onDrawingsChange={onDrawingsChange}
            lockAll={p.modes.lock}
            hideAll={p.modes.hide}
            stayInMode={p.modes.stay}
            onToolDone={p.onToolDone}
            matchTo={matchTo}
            onMatched={onMatched}
          />
        ) : (
          <div
            className="flex h-full flex-col items-center justify-center gap-2 p-3 text-center text-[12px] text-mist"
            data-testid="cell-text"
          >
            <span>{state.body}</span>
            {feed.decision.waitingFor && cell.feedId !== 'csv' && <SwitchPills feed={feed} />}
          </div>
        )}
        {count > 0 && feed.decision.waitingFor && cell.feedId !== 'csv' && (
          <div className="absolute left-2 top-2">
            <SwitchPills feed={feed} />
          </div>
        )}
        {dragOver && (
          <div className="pointer-events-none absolute inset-0 flex items-center justify-center bg-abyss/80 text-[12px] text-fog">
            Drop a CSV to chart it, or an image to place it
          </div>
        )}
        {dropError && (
          <div
            className="absolute bottom-2 left-2 right-2 rounded bg-blood/20 px-2 py-1 text-[11px] text-blood"
            role="alert"
          >
            {dropError}
          </div>
        )}
      </div>
      {/* Mounted only while open: a closed picker would still list the symbols on each render. */}
      {active && picking && (
        <SymbolPicker
          open
          onClose={() => setPicking(false)}
          current={cell.feedId === 'csv' ? undefined : cell.symbol}
          recents={readRecentSymbols()}
          listedOnly
          feedsUp={GRID_FEEDS.filter((f) => feed.phase(f) === 'on')}
          unlistedNote="The grid takes the listed futures for now."
          onPick={(code) => {
            rememberRecentSymbol(code);
            patch({ feedId: 'ib', symbol: code });
            setPicking(false);
          }}
          footer={
            <div className="border-t border-swell p-2 text-[12px]">
              <div className="mb-1 text-[10px] uppercase tracking-wide text-mist">CSV</div>
              {csvNames.map((n) => (
                <button
                  key={n}
                  type="button"
                  className="block w-full rounded px-2 py-1 text-left hover:bg-swell"
                  onClick={() => {
                    patch({ feedId: 'csv', symbol: n });
                    setPicking(false);
                  }}
                >
                  {n}
                </button>
              ))}
              <CsvChooser
                onLoaded={(name) => {
                  patch({ feedId: 'csv', symbol: name });
                  setPicking(false);
                }}
                onError={setDropError}
              />
            </div>
          }
        />
      )}
    </div>
  );
});

interface CellHeadProps {
  symbol: string;
  symbolText: string;
  csv: boolean;
  sync: GridCell['syncGroup'];
  meta: string;
  indicators: GridCell['indicators'];
  type: GridCell['type'];
  timeframe: string;
  appearance: GridCell['appearance'];
  canMatch: boolean;
  maximized: boolean;
  settingsOpen: boolean;
  setSettingsOpen: Dispatch<SetStateAction<boolean>>;
  patch: (x: Partial<Omit<GridCell, 'id'>>) => void;
  maximize: () => void;
  matchAll: () => void;
  openPicker: () => void;
}

/** The header, rendered again only when what it shows changes (not for each live bar). */
const CellHead = memo(function CellHead({
  symbol,
  symbolText,
  csv,
  sync,
  meta,
  indicators,
  type,
  timeframe,
  appearance,
  canMatch,
  maximized,
  settingsOpen,
  setSettingsOpen,
  patch,
  maximize,
  matchAll,
  openPicker,
}: CellHeadProps) {
  return (
    <div
      className="flex h-7 shrink-0 items-center gap-1 border-b border-swell bg-deck px-1"
      onDoubleClick={(e) => {
        if (e.target === e.currentTarget) maximize();
      }}
    >
      <button
        type="button"
        className="min-w-0 truncate rounded px-1.5 py-0.5 font-mono text-[12px] font-semibold text-fog hover:bg-swell"
        title="Data source"
        data-testid="cell-symbol"
        onClick={openPicker}
      >
        {symbolText}
      </button>
      {csv && (
        <button
          type="button"
          className={`${HEAD_BTN} shrink-0`}
          title={`Remove CSV "${symbol}": every cell using it returns to a sample symbol (re-drop the file to bring it back)`}
          onClick={() => removeCsvFile(symbol)}
        >
          ×
        </button>
      )}
      <button
        type="button"
        className="h-4 w-4 shrink-0 rounded-full border border-swell text-[9px] font-bold text-abyss"
        style={
          sync
            ? { background: SYNC_COLORS[sync as 1 | 2 | 3], borderColor: SYNC_COLORS[sync as 1 | 2 | 3] }
            : undefined
        }
        title={sync ? `Sync group ${sync} (click to change)` : 'Link crosshair (click to set a sync group)'}
        data-testid="cell-sync"
        onClick={() => patch({ syncGroup: ((sync + 1) % 4) as GridCell['syncGroup'] })}
      >
        {sync || ''}
      </button>
      <span
        className="min-w-0 flex-1 truncate text-[11px] text-mist"
        data-testid="cell-meta"
        onDoubleClick={maximize}
      >
        {meta}
      </span>
      {/* The controls ride on a layer of their own, so a cell resized frame after frame moves
        them without painting them again. */}
      <div className="flex shrink-0 items-center gap-1" style={CONTROLS_STYLE}>
        <IndicatorManager instances={indicators} onChange={(list) => patch({ indicators: [...list] })} />
        <ChartTypeMenu type={type} onSelect={(id) => patch({ type: id as ChartTypeId })} />
        <select
          className="cursor-pointer appearance-none rounded bg-deck py-0.5 pl-1.5 pr-5 text-[11px] text-mist hover:bg-swell hover:text-fog"
          title="Timeframe"
          data-testid="cell-timeframe"
          value={timeframe}
          onChange={(e) => patch({ timeframe: e.target.value })}
        >
          {TIMEFRAMES.map((tf) => (
            <option key={tf.id} value={tf.id}>
              {tf.label}
            </option>
          ))}
        </select>
        {canMatch && (
          <button
            type="button"
            className={HEAD_BTN}
            title="Match all charts to this one: timeframe, chart type and dates"
            aria-label="Match all charts to this one"
            onClick={matchAll}
          >
            ⇉
          </button>
        )}
        <button
          type="button"
          className={HEAD_BTN}
          title="Chart settings"
          aria-label="Chart settings"
          onClick={() => setSettingsOpen((o) => !o)}
        >
          ⚙
        </button>
        <button
          type="button"
          className={HEAD_BTN}
          title={maximized ? 'Restore' : 'Maximize'}
          aria-label={maximized ? 'Restore' : 'Maximize'}
          data-testid="cell-maximize"
          onClick={maximize}
        >
          {maximized ? '⤡' : '⤢'}
        </button>
      </div>
      {/* A fixed panel, kept off the controls' layer so that it is placed on the page. */}
      {settingsOpen && (
        <ChartSettingsPanel
          appearance={appearance}
          symbol={symbol}
          onChange={(appearance) => patch({ appearance })}
          onClose={() => setSettingsOpen(false)}
        />
      )}
    </div>
  );
});

function SwitchPills({ feed }: { feed: GridFeedContext }) {
  return (
    <div className="flex gap-1">
      {feed.decision.switchTo.map((f) => (
        <button
          key={f}
          type="button"
          className="rounded-full border border-gold px-2 py-0.5 text-[11px] text-gold hover:bg-gold hover:text-abyss"
          onClick={() => feed.choose(f)}
        >
          Use {GRID_FEED_LABELS[f]}
        </button>
      ))}
    </div>
  );
}

function CsvChooser({
  onLoaded,
  onError,
}: {
  onLoaded: (name: string) => void;
  onError: (text: string) => void;
}) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <button
        type="button"
        className="block w-full rounded px-2 py-1 text-left text-gold hover:bg-swell"
        onClick={() => input.current?.click()}
      >
        Load CSV…
      </button>
      <input
        ref={input}
        type="file"
        accept=".csv,.txt,text/csv"
        className="hidden"
        onChange={async (e) => {
          const file = e.target.files?.[0];
          e.target.value = '';
          if (!file) return;
          let text: string;
          try {
            text = await file.text();
          } catch {
            onError('Could not read that file.');
            return;
          }
          const r = await loadCsvFile(file.name, text);
          if (r.ok) onLoaded(r.name);
          else onError(r.error ?? 'Could not parse that CSV.');
        }}
      />
    </>
  );
}
