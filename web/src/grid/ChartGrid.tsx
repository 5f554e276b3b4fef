// A grid of bar charts: the board with its resizable tracks, the drawing rail, and one cell frame
// per cell. Each grid keeps its own layout, feed choice and drawing undo.

import {
  createContext,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
} from 'react';
import type { PointerEvent as ReactPointerEvent } from 'react';
import { feedPrefs, feedStore, displayedPhase, startFeedStore } from '../data/feedStore';
import { listen } from '../native/bridge';
import { readStored } from '../state/storage';
import { PREFS_KEY } from '../state/keys';
import { isPlainObject } from '../state/storage';
import { applyShellMode } from '../workstation/reading';
import { BarChartActive } from '../bar-chart/component/BarChart';
import {
  beginGutterDrag,
  cellPlacement,
  dropCsvCells,
  moveGutter,
  trackTemplate,
  GUTTER_PX,
  type GridLayout,
  type GutterDrag,
} from './layout';
import {
  decideFeed,
  GRID_FEEDS,
  readGridFeed,
  storeGridFeed,
  type FeedDecision,
  type GridFeed,
} from './feedDecision';
import { useGridLayout } from './useGridLayout';
import { GridRail, type DrawingModes } from './GridRail';
import { DrawingToolMenu } from '../bar-chart/drawings/ui/DrawingToolMenu';

import { CellFrame, type MatchState } from './CellFrame';
import { csvFiles, onCsvFiles } from './cellData';
import type { Presence } from '../data/feedStore';

export interface GridFeedContext {
  decision: FeedDecision;
  choose: (feed: GridFeed) => void;
  present: ReadonlySet<GridFeed>;
  presence: Presence;
  phase: (feed: GridFeed) => string;
}

export const GridActive = createContext(true);

export interface ChartGridProps {
  /** The tab's instance label; a window's first tab has none and uses the window's label. */
  instanceLabel?: string;
  windowLabel: string;
  active: boolean;
}

function storedShellMode(): string {
  const prefs = readStored(PREFS_KEY);
  const m = isPlainObject(prefs) ? prefs.shellMode : undefined;
  return m === 'light' || m === 'grey' ? m : 'dark';
}

function showTracks(board: HTMLElement, axis: 'col' | 'row', fr: readonly number[]): void {
  if (axis === 'col') board.style.gridTemplateColumns = trackTemplate(fr);
  else board.style.gridTemplateRows = trackTemplate(fr);
}

function useGridFeed(instance: string): GridFeedContext {
  const store = useMemo(() => startFeedStore(), []);
  const state = useSyncExternalStore(store.subscribe, store.snapshot);
  const [choice, setChoice] = useState<GridFeed | null>(() => readGridFeed(instance));
  const lastRead = useRef<GridFeed | null>(null);
  const [, bump] = useState(0);
  useEffect(() => listen('bx-ib-join', () => bump((n) => n + 1)), []);
  const phase = (f: GridFeed) => displayedPhase(f, state);
  const up = (['ib', 'databento', 'rithmic'] as const).filter((f) =>
    f === 'ib' ? phase('ib') === 'on' || state.presence.ib : state.presence[f],
  );
  const decision = decideFeed({ choice, up, lastRead: lastRead.current, order: feedPrefs().order });
  if (decision.reading) lastRead.current = decision.reading;
  const choose = useCallback(
    (feed: GridFeed) => {
      storeGridFeed(instance, feed);
      setChoice(feed);
    },
    [instance],
  );
  // The same context while nothing in it changed (`key` holds all it reads), so that the cells
  // need not render again.
  const phases = GRID_FEEDS.map((f) => state[f].phase);
  const key = JSON.stringify([decision, up, state.presence, phases]);
  return useMemo(
    () => ({
      decision,
      choose,
      present: new Set(up),
      presence: state.presence,
      phase: (f: GridFeed) => phases[GRID_FEEDS.indexOf(f)],
    }),
    [key, choose],
  );
}

export function ChartGrid({ instanceLabel, windowLabel, active }: ChartGridProps) {
  const instance = instanceLabel ?? windowLabel;
  const grid = useGridLayout(instance, instanceLabel === undefined);
  const { layout, dispatch } = grid;
  const feed = useGridFeed(instance);
  const [maximized, setMaximized] = useState<number | null>(null);
  const [modes, setModes] = useState<DrawingModes>({
    tool: 'cursor',
    magnet: 'off',
    stay: false,
    lock: false,
    hide: false,
  });
  const [match, setMatch] = useState<MatchState | null>(null);
  const matchSeq = useRef(0);
  const board = useRef<HTMLDivElement>(null);
  const shown = useRef(false);

  // The page takes the grid's shell colours while its tab is shown; read afresh on each return.
  useEffect(() => {
    if (!active) return;
    applyShellMode(document.documentElement.style, storedShellMode());
    shown.current = true;
  }, [active]);

  useEffect(() => void feedStore(), []);
  const layoutRef = useRef(layout);
  layoutRef.current = layout;
  // A CSV file removed in this page takes its cells back to their default symbols.
  useEffect(() => {
    let names = new Set(csvFiles().map((f) => f.name));
    return onCsvFiles(() => {
      const now = new Set(csvFiles().map((f) => f.name));
      let next = layoutRef.current;
      for (const n of names) if (!now.has(n)) next = dropCsvCells(next, n);
      names = now;
      if (next !== layoutRef.current) dispatch({ type: 'load', layout: next });
    });
  }, [dispatch]);

  const gridRef = useRef(grid);
  gridRef.current = grid;
  // Drawing undo keys, only while this grid is shown and focus is outside fields.
  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      const t = e.target as HTMLElement | null;
      if (
        t &&
        (t.tagName === 'INPUT' || t.tagName === 'SELECT' || t.tagName === 'TEXTAREA' || t.isContentEditable)
      )
        return;
      if (!(e.metaKey || e.ctrlKey)) return;
      const k = e.key.toLowerCase();
      if (k === 'z' && !e.shiftKey) {
        e.preventDefault();
        gridRef.current.undo();
      } else if ((k === 'z' && e.shiftKey) || k === 'y') {
        e.preventDefault();
        gridRef.current.redo();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active]);

  const choosePreset = useCallback(
    (rows: number, cols: number) => {
      setMaximized(null);
      dispatch({ type: 'preset', rows, cols });
    },
    [dispatch],
  );

  const startMatch = useCallback(
    (index: number, window: MatchState['window']) => {
      const cells = layoutRef.current.cells;
      const src = cells[index];
      if (!src) return;
      dispatch({ type: 'matchAll', index });
      matchSeq.current += 1;
      const pending = new Set(cells.map((c) => c.id).filter((id) => id !== src.id));
      setMatch(
        pending.size ? { seq: matchSeq.current, tf: src.timeframe, kind: src.type, window, pending } : null,
      );
    },
    [dispatch],
  );
  const railShape = useMemo(() => ({ rows: layout.rows, cols: layout.cols }), [layout.rows, layout.cols]);
  const loadLayout = grid.load;
  const loadSaved = useCallback(
    (name: string) => {
      if (loadLayout(name)) setMaximized(null);
    },
    [loadLayout],
  );
  const toolDone = useCallback(() => setModes((m) => (m.stay ? m : { ...m, tool: 'cursor' })), []);
  const maximize = useCallback((index: number) => setMaximized((m) => (m === index ? null : index)), []);

  const matched = useCallback((cellId: string, seq: number) => {
    setMatch((m) => {
      if (!m || m.seq !== seq || !m.pending.has(cellId)) return m;
      const pending = new Set(m.pending);
      pending.delete(cellId);
      return pending.size ? { ...m, pending } : null;
    });
  }, []);

  // While a gutter is dragged the board's template is written straight to its style in each
  // animation frame (the cells resize and repaint through their size observers, nothing renders);
  // the tracks reach the layout state when the drag ends.
  const drag = useRef<{
    axis: 'col' | 'row';
    d: GutterDrag;
    start: number;
    frame: number;
    last: number;
    moved: boolean;
  } | null>(null);
  const pressGutter = (axis: 'col' | 'row', k: number) => (e: ReactPointerEvent<HTMLDivElement>) => {
    const el = board.current;
    if (!el) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture(e.pointerId);
    const rect = el.getBoundingClientRect();
    const fr = axis === 'col' ? layout.colFr : layout.rowFr;
    const size = axis === 'col' ? rect.width : rect.height;
    drag.current = {
      axis,
      d: beginGutterDrag(fr, k, size),
      start: axis === 'col' ? e.clientX : e.clientY,
      frame: 0,
      last: 0,
      moved: false,
    };
  };
  const moveGutterPointer = (e: ReactPointerEvent<HTMLDivElement>) => {
    const g = drag.current;
    if (!g) return;
    g.last = (g.axis === 'col' ? e.clientX : e.clientY) - g.start;
    g.moved = true;
    if (g.frame) return;
    g.frame = requestAnimationFrame(() => {
      const cur = drag.current;
      const el = board.current;
      if (!cur || !el) return;
      cur.frame = 0;
      showTracks(el, cur.axis, moveGutter(cur.d, cur.last));
    });
  };
  const releaseGutter = () => {
    const g = drag.current;
    drag.current = null;
    if (!g) return;
    cancelAnimationFrame(g.frame);
    if (!g.moved) return;
    const next = moveGutter(g.d, g.last);
    if (board.current) showTracks(board.current, g.axis, next);
    dispatch(g.axis === 'col' ? { type: 'setTracks', colFr: next } : { type: 'setTracks', rowFr: next });
  };

  const view: GridLayout =
    maximized !== null && layout.cells[maximized]
      ? { rows: 1, cols: 1, rowFr: [1], colFr: [1], cells: [layout.cells[maximized]] }
      : layout;
  const indexOf = (i: number) => (maximized !== null && layout.cells[maximized] ? maximized : i);

  return (
    <GridActive.Provider value={active}>
      <BarChartActive.Provider value={active}>
        <div
          className="flex h-full w-full select-none bg-abyss text-fog"
          data-testid="chart-grid"
          data-instance={instance}
        >
          <GridRail
            layout={railShape}
            menu={DrawingToolMenu}
            modes={modes}
            setModes={setModes}
            onPreset={choosePreset}
            feed={feed}
            saved={grid.saved}
            onSave={grid.save}
            onLoad={loadSaved}
            onDelete={grid.remove}
            onRemoveAll={grid.removeAll}
          />
          <div
            ref={board}
            className="grid min-h-0 min-w-0 flex-1 p-[6px]"
            data-testid="grid-board"
            style={{
              gridTemplateColumns: trackTemplate(view.colFr),
              gridTemplateRows: trackTemplate(view.rowFr),
            }}
          >
            {view.cells.map((cell, i) => {
              const index = indexOf(i);
              const at = cellPlacement(i, view.cols);
              return (
                <div
                  key={cell.id}
                  className="min-h-0 min-w-0"
                  style={{ gridColumn: at.column, gridRow: at.row }}
                >
                  <CellFrame
                    cell={cell}
                    index={index}
                    cellCount={layout.cells.length}
                    dispatch={dispatch}
                    feed={feed}
                    modes={modes}
                    onToolDone={toolDone}
                    maximized={maximized === index}
                    onMaximize={maximize}
                    onMatchAll={startMatch}
                    match={match && match.pending.has(cell.id) ? match : null}
                    onMatched={matched}
                  />
                </div>
              );
            })}
            {maximized === null &&
              view.colFr
                .slice(1)
                .map((_, k) => (
                  <div
                    key={`c${k}`}
                    className="cursor-col-resize hover:bg-swell"
                    data-testid={`gutter-col-${k}`}
                    style={{ gridColumn: 2 * k + 2, gridRow: `1 / ${2 * view.rows}`, width: GUTTER_PX }}
                    onPointerDown={pressGutter('col', k)}
                    onPointerMove={moveGutterPointer}
                    onPointerUp={releaseGutter}
                    onPointerCancel={releaseGutter}
                  />
                ))}
            {maximized === null &&
              view.rowFr
                .slice(1)
                .map((_, k) => (
                  <div
                    key={`r${k}`}
                    className="cursor-row-resize hover:bg-swell"
                    data-testid={`gutter-row-${k}`}
                    style={{ gridRow: 2 * k + 2, gridColumn: `1 / ${2 * view.cols}`, height: GUTTER_PX }}
                    onPointerDown={pressGutter('row', k)}
                    onPointerMove={moveGutterPointer}
                    onPointerUp={releaseGutter}
                    onPointerCancel={releaseGutter}
                  />
                ))}
          </div>
        </div>
      </BarChartActive.Provider>
    </GridActive.Provider>
  );
}
