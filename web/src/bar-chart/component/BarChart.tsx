// The interactive bar chart of one grid cell: three stacked canvases (main, drawings, crosshair),
// its own viewport and vertical scale, zoom, pan, price-scale drag, pane resizing, the crosshair
// group and view persistence.

import {
  createContext,
  memo,
  useCallback,
  useContext,
  useEffect,
  useInsertionEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
} from 'react';
import type { PointerEvent as ReactPointerEvent } from 'react';
import { flushSync } from 'react-dom';
import {
  resolveAppearance,
  type CandleLook,
  type CanvasLook,
  type PolishLook,
  type ResolvedAppearance,
  type ScaleLook,
} from '../appearance';
import { autoPrecision } from '../axes';
import { publishCrosshair, subscribeCrosshair } from '../crosshairGroups';
import type { LevelLine } from '../indicators';
import { barChartLayout, PRICE_AXIS_W, yToPrice, type BarChartLayout } from '../layout';
import { PANE_GAP, PANE_MIN } from '../panes';
import { paintChart, type Timeframe } from '../paint/paintChart';
import { paintCrosshair } from '../paint/crosshair';
import { lastIndexAtOrBefore } from '../timeMap';
import { visiblePriceRange } from '../transforms';
import type { BarsInput } from '../columns';
import type { ChartViewport } from '../types';
import {
  clampViewport,
  defaultViewport,
  dragVScale,
  isAllView,
  isDefaultView,
  zoomViewport,
} from '../viewport';
import type { ChartTheme } from '../../zevirov-chart/themes';
import { cancelFramePaint, paintNextFrame } from './frames';
import { LiveSeries } from './liveSeries';
import {
  dragPaneDivider,
  IndicatorMemo,
  indicatorValues,
  paneIdsOf,
  type DeltaBar,
  type IndicatorInstance,
} from './paneValues';
import {
  followSeries,
  GROUP_COLORS,
  groupMark,
  initialTrack,
  matchedView,
  panFrom,
  storedViewOf,
  storedViewText,
  timeWindowOf,
  type GroupMark,
  type MatchRequest,
  type SeriesShape,
  type StoredView,
  type TimeWindow,
  type ViewTrack,
} from './viewLife';
import { useDrawingLayer, type DrawingProps } from './useDrawingLayer';

/** False while the grid's tab is not the active one: the chart's keyboard shortcuts rest. */
export const BarChartActive = createContext(true);

export interface BarChartProps extends DrawingProps {
  /**
   * The bars: records, or columns with a maker of their records (asked for only by a reader that
   * needs records: a chart type built from them, drawings that read bars, a drawing gesture).
   */
  bars: BarsInput;
  /** One per bar, or a function that makes them (called only when an indicator reads them). */
  deltas?: readonly DeltaBar[] | (() => readonly DeltaBar[]);
  indicators?: readonly IndicatorInstance[];
  paneHeights?: Readonly<Record<string, number>>;
  onPaneHeights?: (heights: Record<string, number>) => void;
  savedView?: StoredView | null;
  onViewChange?: (view: StoredView | undefined) => void;
  levels?: readonly LevelLine[];
  joinTime?: number | null;
  cellId: string;
  symbol: string;
  syncGroup: number;
  kind: string;
  tf: Timeframe;
  tz?: string;
  tzAbbr?: string;
  precision?: number;
  theme?: ChartTheme;
  grey?: boolean;
  canvas?: CanvasLook;
  candles?: CandleLook;
  scale?: ScaleLook;
  polish?: PolishLook;
  windowOut?: { current: TimeWindow | null };
  matchTo?: MatchRequest | null;
  onMatched?: (seq: number) => void;
}

const ZOOM = 1.15;
const ZOOM_BTN = {
  width: 20,
  height: 20,
  padding: 0,
  border: '1px solid #2a3342',
  borderRadius: 3,
  background: 'rgba(10,14,23,0.85)',
  color: '#c8d0dc',
  font: '12px JetBrains Mono, ui-monospace, monospace',
  lineHeight: '18px',
  cursor: 'pointer',
} as const;
const EMPTY: readonly never[] = [];
const MAIN_BOX = { position: 'absolute', inset: 0, contain: 'strict', pointerEvents: 'none' } as const;
const MAIN_LAYER = { position: 'absolute', left: 0, top: 0 } as const;
const PERSIST_MS = 400;

type Gesture = { kind: 'pan'; x: number; first: number } | null;

/** Steps in which a roomy backing store grows, and how far past the shown size it may stay. */
const ROOM_PX = 128;
/** Resizes closer together than this are one drag: the main layer keeps a roomy store meanwhile. */
const SETTLE_MS = 250;

/**
 * Style writes held back while the size observer's charts paint: a canvas resolves its fonts
 * against the page's style, so a write between two charts' paints would have the page's style
 * worked out again for each chart. They are made together once every chart has painted.
 */
let heldWrites: (() => void)[] | null = null;
function writeStyle(job: () => void): void {
  if (heldWrites) heldWrites.push(job);
  else job();
}

/**
 * Sizes a layer to `w` × `h` CSS pixels and hands back its context. A roomy layer (asked for while
 * the chart is being resized frame after frame, at one device pixel per CSS pixel) keeps its
 * backing store while it still holds the new size, and shows only its top-left `w` × `h` pixels,
 * so a drag does not reallocate the store on every frame. Room is made only along a side that
 * outgrew the store, so a drag across one side keeps the other exact.
 */
function sizeCanvas(
  c: HTMLCanvasElement | null,
  w: number,
  h: number,
  roomy = false,
): CanvasRenderingContext2D | null {
  if (!c) return null;
  const dpr = window.devicePixelRatio || 1;
  const pw = Math.round(w * dpr);
  const ph = Math.round(h * dpr);
  if (roomy && dpr === 1) {
    const fits = (have: number, want: number) => have >= want && have <= want + 2 * ROOM_PX;
    const room = (want: number) => Math.ceil((want + ROOM_PX / 2) / ROOM_PX) * ROOM_PX;
    if (!fits(c.width, pw)) c.width = room(pw);
    if (!fits(c.height, ph)) c.height = room(ph);
    if (c.style.objectFit !== 'none')
      writeStyle(() => {
        c.style.objectFit = 'none';
        c.style.objectPosition = '0 0';
      });
  } else if (c.width !== pw || c.height !== ph) {
    c.width = pw;
    c.height = ph;
    writeStyle(() => {
      c.style.objectFit = '';
      c.style.objectPosition = '';
    });
  }
  const cw = `${w}px`;
  const ch = `${h}px`;
  if (c.style.width !== cw || c.style.height !== ch)
    writeStyle(() => {
      c.style.width = cw;
      c.style.height = ch;
    });
  const ctx = c.getContext('2d');
  ctx?.setTransform(dpr, 0, 0, dpr, 0, 0);
  return ctx;
}

type SizeListener = (box: { width: number; height: number }) => void;
const sizeListeners = new Map<Element, SizeListener>();
let sizeObserver: ResizeObserver | null = null;

/**
 * One observer for every chart: the sizes a layout changed arrive after it and before the frame
 * is shown, all together, and the charts repaint in one pass in that frame. The entries' boxes
 * are read (the wrapper has no border or padding), so no chart forces a layout.
 */
function observeSize(el: Element, listener: SizeListener): () => void {
  sizeObserver ??= new ResizeObserver((entries) => {
    heldWrites = [];
    try {
      flushSync(() => {
        for (const e of entries) sizeListeners.get(e.target)?.(e.contentRect);
      });
    } finally {
      const jobs = heldWrites;
      heldWrites = null;
      for (const job of jobs) job();
    }
  });
  const ro = sizeObserver;
  sizeListeners.set(el, listener);
  ro.observe(el);
  return () => {
    sizeListeners.delete(el);
    ro.unobserve(el);
  };
}

/** Charts waiting for their resizing to rest, each with the time it last resized. */
const settling = new Map<() => void, number>();
let settleTimer: ReturnType<typeof setTimeout> | undefined;

function runSettled(): void {
  settleTimer = undefined;
  const now = performance.now();
  let next = Infinity;
  const due: (() => void)[] = [];
  for (const [job, at] of settling) {
    if (now - at >= SETTLE_MS) due.push(job);
    else next = Math.min(next, at + SETTLE_MS);
  }
  for (const job of due) settling.delete(job);
  if (next < Infinity) settleTimer = setTimeout(runSettled, next - now + 1);
  for (const job of due) job();
}

/**
 * Runs `job` once `SETTLE_MS` have passed since the last call for it. One timer serves every
 * chart, so a drag that resizes many charts in each frame sets no timer per chart.
 */
function settleLater(job: () => void, now: number): void {
  settling.set(job, now);
  settleTimer ??= setTimeout(runSettled, SETTLE_MS + 1);
}

/** Where the price axis' drag area, the zoom buttons and a pane divider sit in a layout. */
function axisBox(L: BarChartLayout) {
  return {
    left: L.axisLeft ? L.plotLeft - PRICE_AXIS_W : L.plotRight,
    top: L.plotTop,
    height: L.plotBottom - L.plotTop,
  };
}
function zoomBox(L: BarChartLayout) {
  return { left: Math.max(0, L.plotRight - 70), top: Math.max(0, L.axisBottom - 28) };
}
function dividerBox(L: BarChartLayout, p: BarChartLayout['panes'][number]) {
  return { left: L.plotLeft, width: L.plotW, top: p.top - 12 };
}
function place(el: HTMLElement | null | undefined, box: Record<string, number>): void {
  if (el) writeStyle(() => Object.entries(box).forEach(([k, v]) => el.style.setProperty(k, `${v}px`)));
}

interface PriceAxisAreaProps {
  axisRef: { current: HTMLDivElement | null };
  left: number;
  top: number;
  height: number;
  vScale: number;
  drag: { current: { y: number; start: number } | null };
  setView: (next: (t: ViewTrack) => Partial<ViewTrack>) => void;
}

/** The price axis' drag area, rendered again only when its place or the scale changes. */
const PriceAxisArea = memo(function PriceAxisArea({
  axisRef,
  left,
  top,
  height,
  vScale,
  drag,
  setView,
}: PriceAxisAreaProps) {
  return (
    <div
      ref={axisRef}
      className="gl-price-axis"
      title="Drag to compress / expand · double-click to reset"
      style={{ position: 'absolute', left, top, height, width: PRICE_AXIS_W, cursor: 'ns-resize' }}
      onPointerDown={(e) => {
        stopPress(e);
        if (e.button !== 0) return;
        drag.current = { y: e.clientY, start: vScale };
        try {
          e.currentTarget.setPointerCapture(e.pointerId);
        } catch {
          /* capture is a nicety */
        }
      }}
      onPointerMove={(e) => {
        const a = drag.current;
        if (!a) return;
        e.stopPropagation();
        const next = dragVScale(a.start, e.clientY - a.y);
        flushSync(() => setView(() => ({ vScale: next })));
      }}
      onPointerUp={(e) => {
        drag.current = null;
        try {
          e.currentTarget.releasePointerCapture(e.pointerId);
        } catch {
          /* already released */
        }
      }}
      onDoubleClick={(e) => {
        stopPress(e);
        setView(() => ({ vScale: 1 }));
      }}
    />
  );
});

interface ZoomBarProps {
  barRef: { current: HTMLDivElement | null };
  left: number;
  top: number;
  hover: boolean;
  allInView: boolean;
  modified: boolean;
  zoomAt: (factor: number, anchor: number) => void;
  setView: (next: (t: ViewTrack) => Partial<ViewTrack>) => void;
}

const stopPress = (e: { stopPropagation(): void }) => e.stopPropagation();

/** The zoom buttons, rendered again only when their place or state changes (not for each live bar). */
const ZoomBar = memo(function ZoomBar({
  barRef,
  left,
  top,
  hover,
  allInView,
  modified,
  zoomAt,
  setView,
}: ZoomBarProps) {
  return (
    <div
      ref={barRef}
      className="gl-zoombar"
      style={{
        position: 'absolute',
        left,
        top,
        display: 'flex',
        gap: 2,
        opacity: hover ? 1 : 0,
        transition: 'opacity 120ms',
      }}
      onPointerDown={stopPress}
      onDoubleClick={stopPress}
    >
      <button
        type="button"
        className="gl-zoom-btn"
        style={ZOOM_BTN}
        title="Zoom out"
        aria-label="Zoom out"
        disabled={allInView}
        onClick={() => zoomAt(ZOOM * ZOOM, 0.5)}
      >
        −
      </button>
      <button
        type="button"
        className="gl-zoom-btn"
        style={ZOOM_BTN}
        title="Zoom in"
        aria-label="Zoom in"
        onClick={() => zoomAt(1 / (ZOOM * ZOOM), 0.5)}
      >
        +
      </button>
      <button
        type="button"
        className={modified ? 'gl-zoom-btn modified' : 'gl-zoom-btn'}
        style={{ ...ZOOM_BTN, color: modified ? '#e8b04b' : '#5a6472' }}
        title="Reset view (fit all bars, auto price scale)"
        aria-label="Reset view (fit all bars, auto price scale)"
        disabled={!modified}
        onClick={() => setView((t) => ({ view: defaultViewport(t.total), vScale: 1 }))}
      >
        ⟲
      </button>
    </div>
  );
});

export function BarChart(props: BarChartProps) {
  const {
    bars,
    deltas = EMPTY,
    indicators = EMPTY,
    paneHeights,
    onPaneHeights,
    savedView,
    onViewChange,
    levels = EMPTY,
    joinTime = null,
    cellId,
    symbol,
    syncGroup,
    kind,
    tf,
    tz,
    tzAbbr,
    windowOut,
    matchTo,
    onMatched,
  } = props;

  const base = resolveAppearance();
  const look: ResolvedAppearance = useMemo(
    () => ({
      theme: props.theme ?? base.theme,
      grey: props.grey ?? base.grey,
      canvas: props.canvas ?? base.canvas,
      candles: props.candles ?? base.candles,
      scale: props.scale ?? base.scale,
      polish: props.polish ?? base.polish,
    }),
    [props.theme, props.grey, props.canvas, props.candles, props.scale, props.polish, base],
  );

  // Series and the slots it fills.
  const live = useRef<LiveSeries | null>(null);
  const frame = useMemo(() => (live.current ??= new LiveSeries()).update(kind, bars), [kind, bars]);
  const { series, interval, columns } = frame;
  const future = look.polish.futureBars;
  const total = series.count + future;
  const joinIndex = useMemo(
    () => (joinTime == null ? -1 : lastIndexAtOrBefore(columns.time, joinTime)),
    [columns, joinTime],
  );
  const key = `${symbol}|${tf.id}|${kind}`;
  const shape: SeriesShape = useMemo(
    () => ({
      key,
      symbol,
      total,
      timeAligned: series.timeAligned,
      bars: columns.time,
      interval,
      futureBars: future,
    }),
    [key, symbol, total, series.timeAligned, columns, interval, future],
  );

  // The view follows the series before the frame is painted.
  const windowRef = useRef<TimeWindow | null>(null);
  const gesture = useRef<Gesture>(null);
  // Starts out following the series, so a mount renders once before it knows its size.
  const [track, setTrack] = useState<ViewTrack>(() =>
    followSeries(initialTrack(), shape, savedView, windowRef.current),
  );
  const followed = followSeries(track, shape, savedView, windowRef.current);
  if (followed !== track) {
    if (gesture.current && followed.key === track.key)
      gesture.current.first += followed.view.first - track.view.first;
    setTrack(followed);
  }
  const settled = followed.key === key;
  const view = followed.view;
  const vScale = followed.vScale;
  const setView = useCallback(
    (next: (t: ViewTrack) => Partial<ViewTrack>) => setTrack((t) => ({ ...t, ...next(t) })),
    [],
  );

  const range = useMemo(() => visiblePriceRange(series, view, columns), [series, view, columns]);
  const scale = look.scale;
  const precision = props.scale
    ? scale.precision === 'auto'
      ? autoPrecision(range.hi, range.lo)
      : scale.precision
    : (props.precision ?? 2);
  const paneIds = useMemo(() => paneIdsOf(indicators), [indicators]);
  const memo = useRef<IndicatorMemo | null>(null);
  const values = useMemo(
    () =>
      indicatorValues(
        bars,
        deltas,
        indicators,
        look,
        tf.kind === 'intraday',
        (memo.current ??= new IndicatorMemo()),
      ),
    [bars, deltas, indicators, look, tf.kind],
  );

  const wrapRef = useRef<HTMLDivElement>(null);
  // The size the wrapper was last seen at. A render lays out at this size; while the chart is
  // resized frame after frame with nothing drawn over it, a new size repaints the main layer
  // straight away (see `resizeNow`) and reaches a render only once the resizing rests.
  const measured = useRef<{ w: number; h: number } | null>(null);
  const [, setSizeSeen] = useState<{ w: number; h: number } | null>(null);
  const resizeNow = useRef<((w: number, h: number) => boolean) | null>(null);
  useLayoutEffect(() => {
    const el = wrapRef.current;
    if (!el) return;
    const measure = (r: { width: number; height: number }) => {
      const w = Math.floor(r.width);
      const h = Math.floor(r.height);
      const s = measured.current;
      if (s ? s.w === w && s.h === h : !(w > 0 && h > 0)) return;
      const next = w > 0 && h > 0 ? { w, h } : null;
      measured.current = next;
      if (next && s && resizeNow.current?.(w, h)) return;
      setSizeSeen(next);
    };
    measure(el.getBoundingClientRect());
    return observeSize(el, measure);
  }, []);
  const size = measured.current;

  const layoutOf = (w: number, h: number) =>
    barChartLayout({
      width: w,
      height: h,
      view,
      lo: range.lo,
      hi: range.hi,
      vScale,
      scale,
      polish: look.polish,
      paneIds,
      paneFractions: paneHeights,
    });
  const layout: BarChartLayout | null = useMemo(
    () => (size ? layoutOf(size.w, size.h) : null),
    [size, view, range, vScale, scale, look.polish, paneIds, paneHeights],
  );

  // Main layer.
  const mainRef = useRef<HTMLCanvasElement>(null);
  const drawRef = useRef<HTMLCanvasElement>(null);
  const crossRef = useRef<HTMLCanvasElement>(null);
  const axisRef = useRef<HTMLDivElement>(null);
  const zoomRef = useRef<HTMLDivElement>(null);
  const dividerRefs = useRef(new Map<string, HTMLDivElement>());
  // While the chart is resized frame after frame its main layer keeps a roomy store; once the
  // resizing has rested for a moment the layer is painted again on a store of its exact size.
  const resizes = useRef({ w: 0, h: 0, last: -Infinity, prev: -Infinity });
  const [settleTick, setSettleTick] = useState(0);
  const settle = useCallback(() => setSettleTick((n) => n + 1), []);
  useEffect(() => () => void settling.delete(settle), [settle]);
  /** Notes the size the main layer is painted at; true while resizes come frame after frame. */
  const noteSize = (w: number, h: number, now: number) => {
    const r = resizes.current;
    if (r.w !== w || r.h !== h) {
      r.w = w;
      r.h = h;
      r.prev = r.last;
      r.last = now;
    }
    const roomy = r.last - r.prev < SETTLE_MS && now - r.last < SETTLE_MS;
    if (roomy) settleLater(settle, r.last);
    return roomy;
  };
  const paintMain = (L: BarChartLayout, roomy: boolean) => {
    const ctx = sizeCanvas(mainRef.current, L.width, L.height, roomy);
    if (!ctx) return;
    paintChart(ctx, {
      layout: L,
      type: kind,
      series,
      timeframe: tf,
      look,
      zone: tz,
      zoneAbbr: tzAbbr,
      precision,
      bars: columns,
      overlays: values.overlays,
      panes: values.panes,
      levels,
      symbol,
      joinIndex: joinIndex >= 0 ? joinIndex : undefined,
    });
  };
  const paintDeps = [
    layout,
    kind,
    series,
    tf,
    look,
    tz,
    tzAbbr,
    precision,
    columns,
    values,
    levels,
    symbol,
    joinIndex,
    settleTick,
  ];
  // The main layer takes its size while the commit changes the page, before any chart of the
  // commit paints: the page's style is then worked out once for all of them when the first sets
  // its font, not once for each chart sized after another painted.
  const sizedAs = useRef(false);
  useInsertionEffect(() => {
    if (!layout) return;
    sizedAs.current = noteSize(layout.width, layout.height, performance.now());
    sizeCanvas(mainRef.current, layout.width, layout.height, sizedAs.current);
  }, paintDeps);
  useLayoutEffect(() => {
    if (layout) paintMain(layout, sizedAs.current);
  }, paintDeps);

  const active = useContext(BarChartActive);
  const drawing = useDrawingLayer({
    props,
    layout,
    bars,
    times: columns.time,
    interval,
    timeAligned: series.timeAligned,
    futureBars: future,
    look,
    active,
    canvas: drawRef,
    sizeCanvas,
  });

  // Crosshair layer: painted from the latest values whenever a frame is asked for.
  const local = useRef<{ x: number; y: number } | null>(null);
  const group = useRef<GroupMark | null>(null);
  const latest = useRef({
    layout,
    series,
    look,
    precision,
    tf,
    tz,
    values,
    range,
    symbol,
    cellId,
    syncGroup,
  });
  latest.current = { layout, series, look, precision, tf, tz, values, range, symbol, cellId, syncGroup };
  // True while the crosshair canvas stands cleared (as it starts): a clear canvas needs neither
  // a repaint nor a resize until it shows something.
  const crossBlank = useRef(true);
  const paintCross = useCallback(() => {
    const { layout: L, series: s, look: lk, precision: pr, tf: t, tz: z, values: v } = latest.current;
    if (!L) return;
    const blank = s.count === 0 || (!local.current && !group.current);
    if (blank && crossBlank.current) return;
    const ctx = sizeCanvas(crossRef.current, L.width, L.height);
    if (!ctx) return;
    crossBlank.current = blank;
    paintCrosshair(ctx, {
      layout: L,
      series: s,
      look: lk,
      precision: pr,
      timeframe: t,
      zone: z,
      panes: v.panes,
      local: local.current,
      group: group.current,
    });
  }, []);
  // A commit paints the layer from the latest values, which is all a frame still waiting would do.
  useLayoutEffect(() => {
    cancelFramePaint(paintCross);
    paintCross();
  }, [layout, series, look, precision, paintCross]);
  useEffect(() => () => cancelFramePaint(paintCross), [paintCross]);
  const askCross = useCallback(() => paintNextFrame(paintCross), [paintCross]);

  // The group's crosshair.
  useEffect(() => {
    if (!(syncGroup >= 1 && syncGroup <= 3)) return;
    const off = subscribeCrosshair(syncGroup, (msg) => {
      const me = latest.current;
      const mark = groupMark(msg, {
        cellId: me.cellId,
        symbol: me.symbol,
        lo: me.range.lo,
        hi: me.range.hi,
        precision: me.precision,
        color: GROUP_COLORS[syncGroup] ?? me.look.theme.text,
      });
      if (mark === undefined) return;
      group.current = mark;
      askCross();
    });
    return () => {
      off();
      group.current = null;
      askCross();
    };
  }, [syncGroup, cellId, askCross]);

  const publish = useCallback((price: number | null, frac: number | null) => {
    const me = latest.current;
    if (!(me.syncGroup >= 1 && me.syncGroup <= 3)) return;
    publishCrosshair({ src: me.cellId, group: me.syncGroup, symbol: me.symbol, price, frac, at: Date.now() });
  }, []);

  // Time window and persistence.
  const timeWindow = useMemo(() => (settled ? timeWindowOf(view, shape) : null), [settled, view, shape]);
  windowRef.current = settled ? timeWindow : windowRef.current;
  useEffect(() => {
    if (windowOut && settled) windowOut.current = timeWindow;
  }, [windowOut, settled, timeWindow]);

  const stored = settled ? storedViewOf(view, total, vScale) : undefined;
  const text = storedViewText(stored);
  const lastSent = useRef(storedViewText(savedView));
  const sendRef = useRef(onViewChange);
  sendRef.current = onViewChange;
  const storedRef = useRef(stored);
  storedRef.current = stored;
  useEffect(() => {
    if (!settled || text === lastSent.current) return;
    const timer = setTimeout(() => {
      if (text === lastSent.current) return;
      lastSent.current = text;
      sendRef.current?.(storedRef.current);
    }, PERSIST_MS);
    return () => clearTimeout(timer);
  }, [settled, text]);

  // Match requests.
  const handledSeq = useRef<number | null>(null);
  useEffect(() => {
    if (!matchTo || matchTo.seq === handledSeq.current) return;
    if (matchTo.tf !== tf.id || matchTo.kind !== kind) {
      handledSeq.current = matchTo.seq;
      onMatched?.(matchTo.seq);
      return;
    }
    if (!settled || total <= 1) return;
    handledSeq.current = matchTo.seq;
    const next = matchedView(matchTo, shape);
    setView(() => ({ view: next }));
    onMatched?.(matchTo.seq);
  }, [matchTo, tf.id, kind, settled, total, shape, onMatched, setView]);

  // Wheel zoom at the pointer; the listener must not be passive to keep the page still.
  const zoomAt = useCallback(
    (factor: number, anchor: number) =>
      setView((t) => ({ view: zoomViewport(clampViewport(t.view, t.total), t.total, factor, anchor) })),
    [setView],
  );
  useEffect(() => {
    const el = wrapRef.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const L = latest.current.layout;
      if (!e.deltaY || !L) return;
      const x = e.clientX - el.getBoundingClientRect().left;
      const anchor = Math.max(0, Math.min(1, (x - L.plotLeft) / L.plotW));
      flushSync(() => zoomAt(e.deltaY > 0 ? ZOOM : 1 / ZOOM, anchor));
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, [zoomAt]);

  // Pan and crosshair.
  const [hover, setHover] = useState(false);
  const hovered = useRef(false);
  hovered.current = hover;
  const paneDrag = useRef<{ index: number; startY: number; area: number; snapshot: number[] } | null>(null);
  const pointIn = (e: { clientX: number; clientY: number }) => {
    const r = wrapRef.current!.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };
  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    const L = layout;
    if (e.button !== 0 || !L) return;
    const { x, y } = pointIn(e);
    if (x < L.plotLeft || x > L.plotRight || y < L.plotTop || y > L.plotBottom) return;
    if (!drawing.press(x, y)) gesture.current = { kind: 'pan', x, first: view.first };
    try {
      e.currentTarget.setPointerCapture(e.pointerId);
    } catch {
      /* capture is a nicety */
    }
  };
  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const { x, y } = pointIn(e);
    const g = gesture.current;
    // The crosshair follows first: a pan's commit then paints it once, at this point.
    if (!paneDrag.current) {
      local.current = { x, y };
      askCross();
    }
    if (drawing.move(x, y)) {
      /* a drawing gesture holds the pointer */
    } else if (g && layout) {
      const atPress = { first: g.first, count: view.count };
      // Committed inside the event, so that the frame the browser paints next shows the move.
      flushSync(() => setView((t) => ({ view: panFrom(atPress, t.total, x - g.x, layout.slotW) })));
    }
    if (paneDrag.current) return;
    const L = layout;
    if (!L || series.count === 0) return;
    const price = yToPrice(L, Math.max(L.plotTop, Math.min(L.plotBottom, y)));
    const span = range.hi - range.lo;
    publish(price, span > 0 ? (price - range.lo) / span : null);
  };
  const endGesture = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (!drawing.release() && !gesture.current) return;
    gesture.current = null;
    try {
      e.currentTarget.releasePointerCapture(e.pointerId);
    } catch {
      /* already released */
    }
  };
  const onLeave = () => {
    setHover(false);
    local.current = null;
    askCross();
    if (layout && series.count > 0) publish(null, null);
  };

  // Vertical scale on the price axis.
  const axisDrag = useRef<{ y: number; start: number } | null>(null);

  // Pane dividers.
  const startPaneDrag = (index: number, e: ReactPointerEvent<HTMLDivElement>) => {
    e.stopPropagation();
    if (!layout) return;
    const area = layout.axisBottom - layout.plotTop;
    paneDrag.current = {
      index,
      startY: e.clientY,
      area,
      snapshot: layout.panes.map((p) => (p.bottom - p.top) / area),
    };
    local.current = null;
    askCross();
    try {
      e.currentTarget.setPointerCapture(e.pointerId);
    } catch {
      /* capture is a nicety */
    }
  };
  const movePaneDrag = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = paneDrag.current;
    if (!d || !layout || !onPaneHeights) return;
    e.stopPropagation();
    const ids = layout.panes.map((p) => p.id);
    onPaneHeights(
      dragPaneDivider(d.area, ids, d.snapshot, d.index, (e.clientY - d.startY) / d.area, {
        min: PANE_MIN,
        maxShare: 0.7,
        gap: PANE_GAP,
      }),
    );
  };
  const endPaneDrag = (e: ReactPointerEvent<HTMLDivElement>) => {
    paneDrag.current = null;
    try {
      e.currentTarget.releasePointerCapture(e.pointerId);
    } catch {
      /* already released */
    }
  };

  // A resize between renders: while the chart is resized frame after frame with nothing drawn
  // over its main layer and no gesture of its own, the new size is painted here at once and the
  // controls placed on it; the render waits until the resizing rests. Anything else renders.
  resizeNow.current = (w, h) => {
    const now = performance.now();
    const shown = latest.current.layout;
    if (!shown || now - resizes.current.last >= SETTLE_MS) return false;
    if ((props.drawings?.length ?? 0) > 0 || (props.tool ?? 'cursor') !== 'cursor') return false;
    if (!crossBlank.current || gesture.current || paneDrag.current || axisDrag.current) return false;
    const L = layoutOf(w, h);
    if (L.panes.length !== shown.panes.length || L.panes.some((p, i) => p.id !== shown.panes[i].id))
      return false;
    paintMain(L, noteSize(w, h, now));
    // The price axis' drag area and the pane dividers draw nothing and cannot be reached while
    // the pointer drags whatever resizes the chart: the render once the resizing rests places
    // them. The zoom buttons show while the pointer is over the chart, so they follow at once.
    if (hovered.current) place(zoomRef.current, zoomBox(L));
    latest.current = { ...latest.current, layout: L };
    return true;
  };
  // A pointer coming back after such resizes finds the chart rendered at the size it shows.
  const onEnter = () => {
    setHover(true);
    const m = measured.current;
    if (layout && m && (layout.width !== m.w || layout.height !== m.h)) flushSync(() => setSizeSeen(m));
  };

  const isDefault = isDefaultView(view, total);
  const modified = !isDefault || vScale !== 1;
  const allInView = isAllView(view, total);
  const L = layout;

  return (
    <div
      ref={wrapRef}
      className="gl-chart-wrap"
      style={{
        position: 'relative',
        width: '100%',
        height: '100%',
        touchAction: 'none',
        cursor: drawing.cursor,
      }}
      data-view={JSON.stringify({ first: view.first, count: view.count, vScale, total })}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={endGesture}
      onPointerCancel={endGesture}
      onPointerEnter={onEnter}
      onPointerLeave={onLeave}
      onDragOver={drawing.onDragOver}
      onDrop={drawing.onDrop}
      onDoubleClick={drawing.onDoubleClick}
    >
      {/* The hit areas that draw nothing lie under the layers, which let the pointer through:
          they need no compositing layers of their own over the main layer. */}
      {L && (
        <PriceAxisArea axisRef={axisRef} {...axisBox(L)} vScale={vScale} drag={axisDrag} setView={setView} />
      )}
      {L &&
        onPaneHeights &&
        L.panes.map((p, i) => (
          <div
            key={p.id}
            ref={(el) => {
              if (el) dividerRefs.current.set(p.id, el);
              else dividerRefs.current.delete(p.id);
            }}
            className="gl-pane-divider"
            title="Drag to resize"
            data-pane={p.id}
            style={{ position: 'absolute', ...dividerBox(L, p), height: 12, cursor: 'ns-resize' }}
            onPointerDown={(e) => startPaneDrag(i, e)}
            onPointerMove={movePaneDrag}
            onPointerUp={endPaneDrag}
            onPointerCancel={endPaneDrag}
          />
        ))}
      {/* A box of its own, so that resizing the layer lays out nothing around it. */}
      <div style={MAIN_BOX}>
        <canvas ref={mainRef} data-layer="main" style={MAIN_LAYER} />
      </div>
      {L && (
        <ZoomBar
          barRef={zoomRef}
          {...zoomBox(L)}
          hover={hover}
          allInView={allInView}
          modified={modified}
          zoomAt={zoomAt}
          setView={setView}
        />
      )}
      {drawing.layers}
      <canvas
        ref={drawRef}
        data-layer="drawings"
        style={{ position: 'absolute', left: 0, top: 0, pointerEvents: 'none' }}
      />
      <canvas
        ref={crossRef}
        data-layer="crosshair"
        style={{ position: 'absolute', left: 0, top: 0, pointerEvents: 'none' }}
      />
      {drawing.chrome}
    </div>
  );
}

export type { ChartViewport };
