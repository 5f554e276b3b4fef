// The interactive profile chart: owns the canvas and its size, the camera and
// its memory, the pointer and wheel gestures, and the hover layers over the
// painted frame.

import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useReducer,
  useRef,
  useState,
  type CSSProperties,
  type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent,
} from 'react';
import { flushSync } from 'react-dom';
import type { Composite, Zevirov } from '../../zevirov/types';
import { HoverCardView } from '../../shell/ui/HoverCardView';
import { anchorRegistry, cameraMemoryKey, cameraRegistry, zoomCamera, type Camera } from '../camera';
import { DEFAULT_DISPLAY_OPTIONS, referenceTextSize, type DisplayOptions } from '../display';
import {
  columnHoverText,
  hoverCardReady,
  hoverCardsEnabled,
  nextHoverRest,
  subscribeHoverCards,
  type HoverCard,
  type HoverClock,
  type HoverRest,
} from '../hoverCards';
import { layoutGroups, multiViewMargins, type DayGroup } from '../layout';
import { paintZevirovChart } from '../painter';
import { frameBaseCache } from '../painter/baseCache';
import type {
  BalanceArea,
  BalanceStyle,
  CvdView,
  IbCone,
  LiveTail,
  OpeningGap,
  RayRecord,
  RollMark,
  SideProfile,
  VwapView,
  ZoneBand,
} from '../painter';
import { CHART_THEMES, type ChartTheme } from '../themes';
import { DrawingOverlay } from './DrawingOverlay';
import type { ZevirovDrawing } from '../drawings/model';
import {
  balanceAreasOnLayout,
  expandBarX,
  hoverCardAt,
  hoverCardPlacement,
  nearestHline,
  type ChartLevelDrawing,
  type ChartReference,
} from './hover';
import { paintHoverLayer } from './overlayPaint';
import {
  paintSimpleView,
  simplePanDelta,
  simplePriceAtY,
  simpleViewGeometry,
  simpleYOfPrice,
  type SimpleReference,
  type SimpleView,
} from './simpleView';
import {
  chartPxp,
  columnAt,
  contentX,
  firstProfileTicks,
  initialCameraState,
  isDrag,
  plotBox,
  priceAtY,
  rememberCameraOrigin,
  resolveCamera,
  spanAt,
  wheelFactor,
  withRefit,
  withUserCamera,
  yOfPrice,
  type CameraCommand,
  type CameraState,
  type PlotBox,
} from './view';

export interface ContextAt {
  x: number;
  y: number;
  price: number | null;
  col?: { setId: string; date: string; expanded: boolean };
}

export interface ZevirovChartProps {
  groups?: readonly DayGroup[];
  profiles?: readonly Zevirov[];
  composite?: Composite | null;
  options?: DisplayOptions;
  theme?: ChartTheme;
  references?: readonly (ChartReference & SimpleReference)[];
  zones?: readonly ZoneBand[];
  virginRays?: readonly RayRecord[];
  weakRays?: readonly RayRecord[];
  gaps?: readonly OpeningGap[];
  cumulative?: SideProfile | null;
  cumulative2?: SideProfile | null;
  ibCone?: IbCone | null;
  liveTail?: LiveTail | null;
  vwapView?: VwapView | null;
  cvdView?: CvdView | null;
  rollMarks?: readonly RollMark[];
  balanceOverlay?: readonly BalanceArea[];
  balanceStyle?: BalanceStyle | null;
  currentPrice?: number | null;
  showLegend?: boolean;
  levelDrawings?: readonly ChartLevelDrawing[];
  cameraDrawings?: readonly ZevirovDrawing[];
  selectedDrawingId?: string | null;
  drawTool?: string;
  drawColor?: string;
  measureMode?: boolean;
  clearMeasure?: unknown;
  datasetKey?: string;
  camKey?: string;
  frameDay?: string | null;
  newHoverCards?: boolean;
  placeTool?: string | null;
  placeColor?: string;
  viewMin?: number;
  viewMax?: number;
  panEnabled?: boolean;
  camCmd?: CameraCommand | null;
  pendingExpand?: { setId: string; date: string } | null;
  autoCenter?: boolean;
  autoCenterBias?: number;
  autoCenterRightPct?: number;
  syncGhost?: { price: number; label: string } | null;
  hoverTz?: HoverClock;
  onPlaceLevel?: (price: number) => void;
  onUpdateDrawing?: (id: string, changes: Record<string, unknown>) => void;
  onCreateCameraDrawing?: (drawing: ZevirovDrawing) => void;
  onSelectDrawing?: (id: string | null) => void;
  onDeleteDrawing?: (id: string) => void;
  onDrawToolDone?: () => void;
  onMeasureEnd?: () => void;
  onPan?: (priceDelta: number) => void;
  onContextAt?: (at: ContextAt) => void;
  /** The price axis's width in pixels, each time it changes (it grows with the zoom and the axis size). */
  onAxisWidth?: (px: number) => void;
  onDrawingContext?: (id: string, x: number, y: number) => void;
  onExpandKeep?: () => void;
  onExpandUndo?: () => void;
  onPickColumn?: (date: string) => void;
  onAutoCenterOff?: () => void;
  onHoverPrice?: (price: number | null) => void;
}

const NO_GROUPS: readonly DayGroup[] = Object.freeze([]);
const NO_DRAWINGS: readonly ChartLevelDrawing[] = Object.freeze([]);
const NOOP = () => {};
const DEFAULT_DRAW_COLOR = '#e8b04b';

interface Size {
  w: number;
  h: number;
  dpr: number;
}

interface Drag {
  pointerId: number;
  x0: number;
  y0: number;
  x: number;
  y: number;
  moved: boolean;
  grab: ChartLevelDrawing | null;
  /** Where a grabbed line is being dragged to. */
  price: number | null;
}

/** What the handlers need of the frame on screen. */
interface Geometry {
  hasGroups: boolean;
  layout: ReturnType<typeof layoutGroups>;
  camera: Camera | null;
  plot: PlotBox;
  pxp: number;
  tick: number;
  precision: number;
  simple: SimpleView | null;
  width: number;
  height: number;
}

interface ShownCard {
  card: HoverCard;
  x: number;
  y: number;
  above: boolean;
}

function clamp(v: number, lo: number, hi: number): number {
  return Math.min(hi, Math.max(lo, v));
}

function sizeCanvas(canvas: HTMLCanvasElement, size: Size, alpha: boolean): CanvasRenderingContext2D | null {
  const w = Math.max(1, Math.round(size.w * size.dpr));
  const h = Math.max(1, Math.round(size.h * size.dpr));
  if (canvas.width !== w) canvas.width = w;
  if (canvas.height !== h) canvas.height = h;
  const ctx = canvas.getContext('2d', { alpha }) as CanvasRenderingContext2D | null;
  ctx?.setTransform(size.dpr, 0, 0, size.dpr, 0, 0);
  return ctx;
}

export function ZevirovChart(props: ZevirovChartProps) {
  const {
    options = DEFAULT_DISPLAY_OPTIONS,
    theme = CHART_THEMES.dark,
    datasetKey,
    camKey = '',
    showLegend = true,
    newHoverCards = true,
    drawTool = 'cursor',
    drawColor = DEFAULT_DRAW_COLOR,
  } = props;
  const groups = props.groups ?? NO_GROUPS;
  const propsRef = useRef(props);
  propsRef.current = props;

  const boxRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const hoverRef = useRef<HTMLCanvasElement>(null);
  const [size, setSize] = useState<Size>({ w: 0, h: 0, dpr: 1 });
  const [, bump] = useReducer((n: number) => n + 1, 0);
  const [hoverCardsOn, setHoverCardsOn] = useState(hoverCardsEnabled);
  const [preview, setPreview] = useState<{ id: string; price: number } | null>(null);
  const [shown, setShown] = useState<ShownCard | null>(null);
  const [dragging, setDragging] = useState(false);

  useEffect(() => subscribeHoverCards(setHoverCardsOn), []);

  useLayoutEffect(() => {
    const el = boxRef.current;
    if (!el) return;
    const measure = (w: number, h: number) => {
      const dpr = (typeof window !== 'undefined' && window.devicePixelRatio) || 1;
      setSize((s) => (s.w === w && s.h === h && s.dpr === dpr ? s : { w, h, dpr }));
    };
    const r = el.getBoundingClientRect();
    measure(r.width, r.height);
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver((entries) => {
      const box = entries[entries.length - 1].contentRect;
      measure(box.width, box.height);
    });
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  // Camera policy, run during render so that the frame and the React layers agree.
  const hasGroups = groups.length > 0;
  const layout = layoutGroups(groups, options);
  const margins = multiViewMargins(options.dateAxis);
  const pxp = chartPxp(options);
  const memKey = cameraMemoryKey(camKey, datasetKey);
  const camRef = useRef<CameraState | null>(null);
  if (!camRef.current) {
    camRef.current = initialCameraState(
      cameraRegistry.get(memKey),
      anchorRegistry.get(memKey),
      datasetKey,
      props.camCmd,
    );
  }
  const cam = resolveCamera(camRef.current, {
    groups,
    layout,
    datasetKey,
    frameDay: props.frameDay,
    camCmd: props.camCmd,
    width: size.w,
    height: size.h,
    pxp,
    margins,
    priceAxisScale: options.priceAxisScale,
    autoCenter: props.autoCenter,
    autoCenterBias: props.autoCenterBias,
    autoCenterRightPct: props.autoCenterRightPct,
    currentPrice: props.currentPrice,
  });
  camRef.current = cam;
  const camera = hasGroups ? cam.camera : null;

  useLayoutEffect(() => {
    if (cam.camera) {
      cameraRegistry.set(memKey, cam.camera);
      rememberCameraOrigin(cam);
    }
    if (cam.anchor) anchorRegistry.set(memKey, cam.anchor);
  }, [cam, memKey]);

  // Zoom and pan repaint within the event that caused them, so the frame is
  // ready before the browser's next rendering step.
  const setUserCamera = useCallback((next: Camera) => {
    const st = camRef.current;
    if (!st || next === st.camera) return;
    camRef.current = withUserCamera(st, next);
    flushSync(bump);
  }, []);

  const refit = useCallback((all: boolean) => {
    if (!camRef.current) return;
    camRef.current = withRefit(camRef.current, all);
    bump();
  }, []);

  const { tick, precision } = firstProfileTicks(layout);
  const plot = useMemo(
    () => plotBox(layout, camera, size.w, size.h, margins, options.priceAxisScale),
    [layout, camera, size.w, size.h, margins, options.priceAxisScale],
  );
  const simple = useMemo(
    () =>
      hasGroups
        ? null
        : simpleViewGeometry(
            props.profiles,
            props.composite,
            size.w,
            size.h,
            options,
            props.viewMin,
            props.viewMax,
          ),
    [hasGroups, props.profiles, props.composite, size.w, size.h, options, props.viewMin, props.viewMax],
  );
  const geomRef = useRef<Geometry | null>(null);
  const geom: Geometry = useMemo(
    () => ({ hasGroups, layout, camera, plot, pxp, tick, precision, simple, width: size.w, height: size.h }),
    [hasGroups, layout, camera, plot, pxp, tick, precision, simple, size.w, size.h],
  );
  geomRef.current = geom;
  const axisWidth = simple ? size.w - simple.plot.right : plot.axisWidth;
  const onAxisWidth = props.onAxisWidth;
  useEffect(() => {
    if (onAxisWidth && Number.isFinite(axisWidth) && axisWidth > 0) onAxisWidth(axisWidth);
  }, [onAxisWidth, axisWidth]);

  const levelDrawings = props.levelDrawings ?? NO_DRAWINGS;
  const paintedDrawings = useMemo(() => {
    if (!preview) return levelDrawings;
    return levelDrawings.map((d) =>
      d.id === preview.id && d.points.length > 0
        ? { ...d, points: [{ ...d.points[0], price: preview.price }, ...d.points.slice(1)] }
        : d,
    );
  }, [levelDrawings, preview]);

  const balanceAreas = useMemo(
    () => balanceAreasOnLayout(props.balanceOverlay, layout),
    [props.balanceOverlay, layout],
  );

  // ---- hover layers ----
  const pointerRef = useRef<{ x: number; y: number } | null>(null);
  const dragRef = useRef<Drag | null>(null);
  const restRef = useRef<HoverRest | null>(null);
  const timerRef = useRef<{ key: string; id: ReturnType<typeof setTimeout> } | null>(null);
  const shownRef = useRef<ShownCard | null>(null);
  const lastHoverY = useRef<number | null | undefined>(undefined);

  const showCard = useCallback((next: ShownCard | null) => {
    const cur = shownRef.current;
    if (
      cur === next ||
      (cur &&
        next &&
        cur.card.title === next.card.title &&
        cur.card.key === next.card.key &&
        cur.y === next.y &&
        cur.x === next.x)
    )
      return;
    shownRef.current = next;
    setShown(next);
  }, []);

  const clearTimer = () => {
    if (timerRef.current) clearTimeout(timerRef.current.id);
    timerRef.current = null;
  };

  const hoverFrameRef = useRef<() => void>(NOOP);
  const hoverFrame = useCallback(() => {
    const canvas = hoverRef.current;
    const g = geomRef.current;
    const P = propsRef.current;
    if (!canvas || !g || !(g.width > 0 && g.height > 0)) return;
    const ctx = sizeCanvas(canvas, { w: g.width, h: g.height, dpr: size.dpr }, true);
    const pt = pointerRef.current;
    const drag = dragRef.current;
    const active = drag?.moved ?? false;
    const th = P.theme ?? CHART_THEMES.dark;
    let ghost = null;
    if (P.syncGhost && Number.isFinite(P.syncGhost.price)) {
      const gy = g.camera
        ? yOfPrice(P.syncGhost.price, g.camera, g.pxp)
        : g.simple
          ? simpleYOfPrice(g.simple, P.syncGhost.price)
          : NaN;
      if (Number.isFinite(gy)) ghost = { y: gy, label: P.syncGhost.label ?? '' };
    }
    const ghostPlot = g.simple
      ? { ...g.simple.plot, axisWidth: g.width - g.simple.plot.right, k: g.simple.k }
      : g.plot;
    let cross = null;
    let card: HoverCard | null = null;
    if (pt && g.hasGroups && g.camera && !active && pt.y >= g.plot.top && pt.y <= g.plot.bottom) {
      const price = priceAtY(pt.y, g.camera, g.pxp, g.tick);
      const placing = !!P.placeTool;
      let tag: string | null = null;
      if (!placing) {
        const cx = contentX(pt.x, g.camera);
        const col = columnAt(g.layout, cx);
        if (col && col.zevirov.levels.length > 0) tag = columnHoverText(col, price, cx, P.hoverTz);
      }
      cross = {
        x: pt.x,
        y: yOfPrice(price, g.camera, g.pxp),
        priceText: price.toFixed(Math.max(0, Math.min(20, g.precision))),
        color: placing ? (P.placeColor ?? th.text) : th.text,
        vertical: !!(P.options ?? DEFAULT_DISPLAY_OPTIONS).crosshairVertical,
        tag,
      };
      if (!placing && !P.measureMode && pt.x >= g.plot.left && pt.x <= g.plot.right) {
        card = hoverCardAt(
          {
            layout: g.layout,
            camera: g.camera,
            pxp: g.pxp,
            precision: g.precision,
            theme: th,
            hoverCardsOn: hoverCardsOnRef.current,
            references: P.references,
            virginRays: P.virginRays,
            weakRays: P.weakRays,
            vwapView: P.vwapView,
            ibCone: P.ibCone,
            balanceAreas: balanceAreasRef.current,
            balanceStyle: P.balanceStyle,
          },
          pt.x,
          pt.y,
        );
      }
    }
    if (ctx) paintHoverLayer(ctx, g.width, g.height, ghostPlot, th, cross, ghost);

    const now = Date.now();
    restRef.current = nextHoverRest(restRef.current, card, now);
    if (card && g.camera && hoverCardReady(card, restRef.current, now)) {
      clearTimer();
      showCard({ card, ...hoverCardPlacement(yOfPrice(card.price, g.camera, g.pxp), g.plot, g.width) });
    } else {
      showCard(null);
      const key = card?.key;
      if (!key) clearTimer();
      else if (timerRef.current?.key !== key) {
        clearTimer();
        const wait = Math.max(0, 600 - (now - restRef.current.since));
        timerRef.current = {
          key,
          id: setTimeout(() => {
            timerRef.current = null;
            hoverFrameRef.current();
          }, wait),
        };
      }
    }
  }, [size.dpr, showCard]);
  hoverFrameRef.current = hoverFrame;
  const hoverCardsOnRef = useRef(newHoverCards && hoverCardsOn);
  hoverCardsOnRef.current = newHoverCards && hoverCardsOn;
  const balanceAreasRef = useRef(balanceAreas);
  balanceAreasRef.current = balanceAreas;

  // ---- the frame ----
  const baseCache = useRef(frameBaseCache());
  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || !(size.w > 0 && size.h > 0)) return;
    const ctx = sizeCanvas(canvas, size, false);
    if (ctx) {
      if (hasGroups && camera) {
        paintZevirovChart(
          ctx,
          groups,
          options,
          size.w,
          size.h,
          theme,
          camera,
          pxp,
          clamp(Number.isFinite(options.vScale) ? options.vScale : 1, 0.25, 1),
          props.references,
          props.zones,
          showLegend,
          props.virginRays,
          paintedDrawings,
          props.weakRays,
          props.currentPrice ?? null,
          props.gaps,
          props.cumulative ?? null,
          props.cumulative2 ?? null,
          props.ibCone ?? null,
          props.liveTail ?? null,
          props.balanceOverlay,
          props.balanceStyle ?? null,
          props.vwapView ?? null,
          props.rollMarks,
          props.cvdView ?? null,
          baseCache.current,
        );
      } else {
        paintSimpleView(ctx, size.w, size.h, theme, options, simple, props.references, props.zones);
      }
    }
    hoverFrameRef.current();
  }, [
    size,
    hasGroups,
    camera,
    groups,
    options,
    theme,
    pxp,
    simple,
    showLegend,
    paintedDrawings,
    props.references,
    props.zones,
    props.virginRays,
    props.weakRays,
    props.currentPrice,
    props.gaps,
    props.cumulative,
    props.cumulative2,
    props.ibCone,
    props.liveTail,
    props.balanceOverlay,
    props.balanceStyle,
    props.vwapView,
    props.rollMarks,
    props.cvdView,
  ]);

  // Hover layers that follow inputs other than the frame's.
  useLayoutEffect(() => {
    hoverFrameRef.current();
  }, [props.syncGhost, props.placeTool, props.placeColor, props.measureMode, hoverCardsOn, newHoverCards]);

  useEffect(
    () => () => {
      clearTimer();
      propsRef.current.onHoverPrice?.(null);
    },
    [],
  );

  // ---- gestures ----
  const local = (e: { clientX: number; clientY: number }) => {
    const r = boxRef.current?.getBoundingClientRect();
    return { x: e.clientX - (r?.left ?? 0), y: e.clientY - (r?.top ?? 0) };
  };

  const priceUnder = (g: Geometry, y: number): number | null => {
    if (g.hasGroups && g.camera) {
      if (y < g.plot.top || y > g.plot.bottom) return null;
      return priceAtY(y, g.camera, g.pxp, g.tick);
    }
    if (g.simple) {
      if (y < g.simple.plot.top || y > g.simple.plot.bottom) return null;
      return simplePriceAtY(g.simple, y);
    }
    return null;
  };

  const canEditLines = (P: ZevirovChartProps, g: Geometry) =>
    !!P.onUpdateDrawing &&
    !!g.camera &&
    g.hasGroups &&
    !P.placeTool &&
    !P.measureMode &&
    (P.drawTool ?? 'cursor') === 'cursor';

  const cursorFor = (P: ZevirovChartProps, g: Geometry, overLine: boolean, isDragging: boolean) => {
    if (P.placeTool) return 'crosshair';
    if (overLine) return 'ns-resize';
    if (g.hasGroups || P.panEnabled) return isDragging ? 'grabbing' : 'grab';
    return 'default';
  };

  const setCursor = (c: string) => {
    const el = boxRef.current;
    if (el && el.style.cursor !== c) el.style.cursor = c;
  };

  const reportHoverPrice = (price: number | null) => {
    if (lastHoverY.current === price) return;
    lastHoverY.current = price;
    propsRef.current.onHoverPrice?.(price);
  };

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    const P = propsRef.current;
    const g = geomRef.current;
    if (!g) return;
    const p = local(e);
    if (P.placeTool && P.onPlaceLevel) {
      const price = priceUnder(g, p.y);
      if (price !== null) P.onPlaceLevel(price);
      return;
    }
    try {
      e.currentTarget.setPointerCapture?.(e.pointerId);
    } catch {
      // A synthetic or already released pointer cannot be captured; the drag still works inside the box.
    }
    const grab =
      canEditLines(P, g) && g.camera ? nearestHline(P.levelDrawings, p.y, g.camera, g.pxp, true) : null;
    dragRef.current = {
      pointerId: e.pointerId,
      x0: p.x,
      y0: p.y,
      x: p.x,
      y: p.y,
      moved: false,
      grab,
      price: null,
    };
  };

  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const P = propsRef.current;
    const g = geomRef.current;
    if (!g) return;
    const p = local(e);
    const drag = dragRef.current;
    if (!drag || drag.pointerId !== e.pointerId) {
      pointerRef.current = p;
      const overLine =
        canEditLines(P, g) && !!g.camera && !!nearestHline(P.levelDrawings, p.y, g.camera, g.pxp, true);
      setCursor(cursorFor(P, g, overLine, false));
      reportHoverPrice(g.hasGroups && g.camera ? priceAtY(p.y, g.camera, g.pxp, g.tick) : null);
      hoverFrame();
      return;
    }
    const dx = p.x - drag.x;
    const dy = p.y - drag.y;
    drag.x = p.x;
    drag.y = p.y;
    if (!drag.moved && isDrag(p.x - drag.x0, p.y - drag.y0)) {
      drag.moved = true;
      setDragging(true);
      setCursor(cursorFor(P, g, !!drag.grab, true));
      if (P.autoCenter && !drag.grab) P.onAutoCenterOff?.();
      hoverFrame();
    }
    if (drag.grab) {
      if (drag.moved && g.camera) {
        drag.price = priceAtY(p.y, g.camera, g.pxp, g.tick);
        setPreview({ id: drag.grab.id, price: drag.price });
      }
      return;
    }
    if (g.hasGroups && g.camera) {
      if (dx !== 0 || dy !== 0)
        setUserCamera({ scale: g.camera.scale, tx: g.camera.tx + dx, ty: g.camera.ty + dy });
    } else if (g.simple && P.panEnabled && typeof P.viewMin === 'number' && typeof P.viewMax === 'number') {
      if (dy !== 0) P.onPan?.(simplePanDelta(g.simple, dy));
    }
  };

  const endDrag = (e: ReactPointerEvent<HTMLDivElement>, cancelled: boolean) => {
    const drag = dragRef.current;
    if (!drag || drag.pointerId !== e.pointerId) return;
    dragRef.current = null;
    const P = propsRef.current;
    const g = geomRef.current;
    try {
      e.currentTarget.releasePointerCapture?.(e.pointerId);
    } catch {
      // Nothing to release.
    }
    if (drag.grab) {
      const first = drag.grab.points[0];
      const price = drag.price;
      if (!cancelled && drag.moved && price !== null && first && price !== first.price) {
        P.onUpdateDrawing?.(drag.grab.id, {
          points: [{ ...first, price }, ...drag.grab.points.slice(1)],
        });
      }
      setPreview(null);
    } else if (
      !cancelled &&
      !drag.moved &&
      g?.hasGroups &&
      g.camera &&
      P.onPickColumn &&
      (P.drawTool ?? 'cursor') === 'cursor' &&
      !P.placeTool &&
      !P.measureMode
    ) {
      const p = local(e);
      if (p.x >= g.plot.left && p.x <= g.plot.right) {
        const span = spanAt(g.layout, contentX(p.x, g.camera));
        if (span && !span.comp && span.date) P.onPickColumn(span.date);
      }
    }
    if (drag.moved) setDragging(false);
    if (g) setCursor(cursorFor(P, g, false, false));
    pointerRef.current = local(e);
    hoverFrame();
  };

  const onPointerLeave = () => {
    if (dragRef.current) return;
    pointerRef.current = null;
    reportHoverPrice(null);
    hoverFrame();
  };

  const onDoubleClick = (e: ReactMouseEvent<HTMLDivElement>) => {
    if (!geomRef.current?.hasGroups) return;
    e.preventDefault();
    e.stopPropagation();
    refit(e.shiftKey);
  };

  const onContextMenu = (e: ReactMouseEvent<HTMLDivElement>) => {
    e.preventDefault();
    const P = propsRef.current;
    const g = geomRef.current;
    if (!g) return;
    const p = local(e);
    const line = g.camera && g.hasGroups ? nearestHline(P.levelDrawings, p.y, g.camera, g.pxp, false) : null;
    if (line && P.onDrawingContext) {
      P.onDrawingContext(line.id, e.clientX, e.clientY);
      return;
    }
    const at: ContextAt = { x: e.clientX, y: e.clientY, price: priceUnder(g, p.y) };
    if (g.hasGroups && g.camera) {
      const col = columnAt(g.layout, contentX(p.x, g.camera));
      if (col && !col.composite && col.setId && col.date) {
        at.col = { setId: col.setId, date: col.date, expanded: !!col.style?.showExpanded };
      }
    }
    P.onContextAt?.(at);
  };

  useEffect(() => {
    const el = boxRef.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      const g = geomRef.current;
      if (!g?.hasGroups || !g.camera) return;
      e.preventDefault();
      e.stopPropagation();
      const r = el.getBoundingClientRect();
      const next = zoomCamera(
        g.camera,
        wheelFactor(e.deltaY, e.deltaMode),
        e.clientX - r.left,
        e.clientY - r.top,
      );
      setUserCamera(next);
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, [setUserCamera]);

  // ---- layers ----
  const grabbable = hasGroups || !!props.panEnabled;
  const boxStyle: CSSProperties = {
    position: 'relative',
    width: '100%',
    height: '100%',
    overflow: 'hidden',
    touchAction: grabbable && !props.placeTool ? 'none' : undefined,
    // The pointer handlers change the cursor as it moves (line under it, drag); this is its resting form.
    cursor: props.placeTool ? 'crosshair' : grabbable ? 'grab' : 'default',
  };
  const barX = camera ? expandBarX(layout, camera, plot, props.pendingExpand) : null;
  const stop = (e: { stopPropagation(): void }) => e.stopPropagation();
  const dayBounds = useMemo(() => layout.groupSpans.filter((s) => !s.comp), [layout]);
  const spansAttr = useMemo(
    () => JSON.stringify(dayBounds.map((d) => ({ date: d.date, x0: d.x0, x1: d.x1 }))),
    [dayBounds],
  );

  return (
    <div
      ref={boxRef}
      data-chart={camKey || undefined}
      // Where the view sits, for tests that point at a price: page y = box top + ty − price × pxp × scale.
      data-camera={camera ? JSON.stringify({ ...camera, pxp }) : undefined}
      data-day-spans={spansAttr}
      style={boxStyle}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={(e) => endDrag(e, false)}
      onPointerCancel={(e) => endDrag(e, true)}
      onPointerLeave={onPointerLeave}
      onDoubleClick={onDoubleClick}
      onContextMenu={onContextMenu}
    >
      <canvas
        ref={canvasRef}
        data-layer="frame"
        style={{ position: 'absolute', inset: 0, width: '100%', height: '100%' }}
      />
      <canvas
        ref={hoverRef}
        data-layer="hover"
        style={{ position: 'absolute', inset: 0, width: '100%', height: '100%', pointerEvents: 'none' }}
      />
      {hasGroups && camera && (
        <DrawingOverlay
          camera={camera}
          pxp={pxp}
          plot={plot}
          tickSize={layout.cols.length ? tick : 0.25}
          precision={layout.cols.length ? precision : 2}
          theme={theme}
          tool={drawTool}
          color={drawColor}
          drawings={props.cameraDrawings ?? []}
          selectedId={props.selectedDrawingId ?? null}
          layout={layout}
          dayBounds={dayBounds}
          labelSize={referenceTextSize(options, camera.scale)}
          measuring={!!props.measureMode}
          clearMeasure={props.clearMeasure}
          measureSide={options.measureSide}
          measurePlace={options.measurePlace}
          onCreate={props.onCreateCameraDrawing ?? NOOP}
          onUpdate={props.onUpdateDrawing ?? NOOP}
          onSelect={props.onSelectDrawing ?? NOOP}
          onDelete={props.onDeleteDrawing ?? NOOP}
          onToolDone={props.onDrawToolDone ?? NOOP}
          onContext={props.onDrawingContext ?? NOOP}
          onMeasureEnd={props.onMeasureEnd ?? NOOP}
        />
      )}
      {shown && !dragging && (
        <HoverCardView
          x={shown.x}
          y={shown.y}
          above={shown.above}
          title={shown.card.title}
          lines={shown.card.lines}
          accent={shown.card.accent}
        />
      )}
      {barX !== null && (
        <div
          data-role="expand-bar"
          className="absolute z-[10] flex -translate-x-1/2 gap-1 rounded-md border border-swell bg-deck px-1.5 py-1 text-[11px] shadow-lg"
          style={{ left: barX, top: plot.top + 8, cursor: 'default' }}
          onPointerDown={stop}
          onPointerUp={stop}
          onPointerMove={stop}
          onDoubleClick={stop}
          onContextMenu={stop}
        >
          <button
            type="button"
            title="Keep this profile as it is now"
            className="rounded px-2 py-0.5 font-semibold text-gold hover:bg-swell"
            onClick={props.onExpandKeep}
          >
            Keep
          </button>
          <button
            type="button"
            title="Put this profile back the way it was"
            className="rounded px-2 py-0.5 text-fog hover:bg-swell"
            onClick={props.onExpandUndo}
          >
            Undo
          </button>
        </div>
      )}
    </div>
  );
}
