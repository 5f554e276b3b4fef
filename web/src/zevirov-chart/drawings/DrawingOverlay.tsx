// The drawing layer over the profile chart's canvas: creates, draws, selects, moves and edits
// the drawings, and shows the price measure. Drawings are kept in world coordinates with their
// points pinned to the day (and profile-set column) under them.
import {
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
} from 'react';
import type { Camera } from '../camera';
import type { ChartLayout, GroupSpan } from '../layout';
import type { ChartTheme } from '../themes';
import { atLeastOneTick, measureReadout, toScreen, toWorld, type Pt } from './geometry';
import { DrawingShape, MONO, type ShapeEnv } from './DrawingShape';
import { drawingAt } from './hit';
import { paintLayer, sizeLayer, type LayerFrame } from './layer';
import type { LayerMessage, LayerReply } from './layerWorker';
import {
  FREE_TOOLS,
  newDrawingId,
  TEXT_TOOLS,
  toolColor,
  toolMode,
  type DrawingPoint,
  type ZevirovDrawing,
} from './model';
import { pinned, placePinned } from './pins';

export interface DrawingOverlayProps {
  camera: Camera;
  pxp: number;
  plot: { left: number; right: number; top: number; bottom: number };
  tickSize: number;
  precision: number;
  theme: ChartTheme;
  tool: string;
  color: string;
  drawings: readonly ZevirovDrawing[];
  selectedId: string | null;
  layout: ChartLayout;
  /** Spans of the non-composite day groups. */
  dayBounds: readonly GroupSpan[];
  labelSize: number;
  measuring: boolean;
  /** A new value clears the measurement. */
  clearMeasure?: unknown;
  measureSide?: string;
  measurePlace?: string;
  onCreate: (drawing: ZevirovDrawing) => void;
  onUpdate: (id: string, changes: Partial<ZevirovDrawing>) => void;
  onSelect: (id: string | null) => void;
  onDelete: (id: string) => void;
  onToolDone: () => void;
  onContext: (id: string, x: number, y: number) => void;
  onMeasureEnd: () => void;
}

interface Draft {
  tool: string;
  points: { xf: number; price: number }[];
  /** Three-point tools: drawing the base, or waiting for the third click. */
  step: 'base' | 'height' | null;
}

interface Move {
  id: string;
  /** A handle index, or -1 for the whole drawing. */
  handle: number;
  x: number;
  y: number;
  orig: DrawingPoint[];
  travel: number;
  text: boolean;
}

interface Editor {
  id: string;
  text: string;
  wasEmpty: boolean;
  focused: boolean;
}

const DRAFT_ID = 'draft';

function release(e: ReactPointerEvent<Element>) {
  try {
    (e.currentTarget as Element).releasePointerCapture(e.pointerId);
  } catch {
    // the capture may already be gone
  }
}

function capture(e: ReactPointerEvent<Element>) {
  try {
    (e.currentTarget as Element).setPointerCapture(e.pointerId);
  } catch {
    // synthetic events carry no live pointer
  }
}

/** Whether the page can hand a canvas to a worker to paint. */
function layerWorkerSupported(): boolean {
  return (
    typeof Worker === 'function' &&
    typeof HTMLCanvasElement !== 'undefined' &&
    typeof HTMLCanvasElement.prototype.transferControlToOffscreen === 'function'
  );
}

function startLayerWorker(): Worker {
  return new Worker(new URL('./layerWorker.ts', import.meta.url), { type: 'module', name: 'drawing-layer' });
}

function editableFocus(): boolean {
  const el = document.activeElement as HTMLElement | null;
  if (!el) return false;
  return el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.isContentEditable;
}

function defaultText(tool: string, price: number, precision: number): string {
  if (tool === 'priceNote') return price.toFixed(precision);
  return tool === 'note' ? 'Note' : tool === 'comment' ? 'Comment' : 'Text';
}

export function DrawingOverlay(p: DrawingOverlayProps) {
  const { camera: cam, pxp, plot, tickSize: tick, layout, theme } = p;
  const svgRef = useRef<SVGSVGElement>(null);
  const [draft, setDraft] = useState<Draft | null>(null);
  const [editor, setEditor] = useState<Editor | null>(null);
  const [measure, setMeasure] = useState<{ a: number; b: number; live: boolean } | null>(null);
  const move = useRef<Move | null>(null);
  const latest = useRef(p);
  latest.current = p;

  const placed = useMemo(() => placePinned(p.drawings, layout), [p.drawings, layout]);
  const env: ShapeEnv = useMemo(
    () => ({
      cam,
      pxp,
      plot,
      tick,
      precision: p.precision,
      theme,
      dayBounds: p.dayBounds,
      labelSize: p.labelSize,
    }),
    [cam, pxp, plot, tick, p.precision, theme, p.dayBounds, p.labelSize],
  );

  // A change of tool drops any draft; the measurement goes with it.
  useEffect(() => {
    setDraft(null);
    setMeasure(null);
  }, [p.tool]);
  useEffect(() => {
    setMeasure(null);
  }, [p.clearMeasure]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Backspace' && e.key !== 'Delete') return;
      const { selectedId, drawings, onDelete } = latest.current;
      if (!selectedId || editableFocus()) return;
      if (!drawings.some((d) => d.id === selectedId)) return;
      e.preventDefault();
      onDelete(selectedId);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const local = (e: { clientX: number; clientY: number }): Pt => {
    const r = svgRef.current?.getBoundingClientRect();
    return { x: e.clientX - (r?.left ?? 0), y: e.clientY - (r?.top ?? 0) };
  };
  const world = (e: { clientX: number; clientY: number }, raw = false) => {
    const s = local(e);
    return toWorld(s.x, s.y, cam, pxp, tick, raw);
  };
  const pin = (pt: { xf: number; price: number }) => pinned(pt, layout);
  const screenDist = (a: { xf: number; price: number }, b: { xf: number; price: number }) => {
    const sa = toScreen(a, cam, pxp);
    const sb = toScreen(b, cam, pxp);
    return Math.hypot(sa.x - sb.x, sa.y - sb.y);
  };

  const create = (
    tool: string,
    points: { xf: number; price: number }[],
    extra: Partial<ZevirovDrawing> = {},
  ) => {
    const d: ZevirovDrawing = {
      id: newDrawingId('cd'),
      tool: tool as ZevirovDrawing['tool'],
      points: points.map(pin),
      color: toolColor(tool, p.color),
      ...extra,
    };
    if (tool === 'hray') Object.assign(d, { labelSide: 'right', labelPlace: 'above' });
    if (tool === 'rect') Object.assign(d, { labelSide: 'left', labelPlace: 'above' });
    p.onCreate(d);
    return d;
  };

  // ---- creation ----
  const mode = toolMode(p.tool);
  const creating =
    p.tool !== 'cursor' && p.tool !== 'hline' && mode !== null && mode !== 'measure' && !editor;

  const onCreateDown = (e: ReactPointerEvent<SVGRectElement>) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    const w = world(e);
    if (draft?.step === 'height') {
      create(draft.tool, [draft.points[0], draft.points[1], w]);
      setDraft(null);
      p.onToolDone();
      return;
    }
    if (mode === 'point') {
      create(p.tool, [w]);
      p.onToolDone();
      return;
    }
    if (mode === 'text') {
      const text = defaultText(p.tool, w.price, p.precision);
      const d = create(p.tool, [w], { text });
      setEditor({ id: d.id, text, wasEmpty: false, focused: false });
      return;
    }
    capture(e);
    setDraft({
      tool: p.tool,
      points: FREE_TOOLS.has(p.tool) ? [w] : [w, w],
      step: mode === 'three' ? 'base' : null,
    });
  };

  const onCreateMove = (e: ReactPointerEvent<SVGRectElement>) => {
    if (!draft) return;
    e.stopPropagation();
    const w = world(e);
    if (FREE_TOOLS.has(draft.tool)) setDraft({ ...draft, points: [...draft.points, w] });
    else if (draft.step === 'height') setDraft({ ...draft, points: [draft.points[0], draft.points[1], w] });
    else setDraft({ ...draft, points: [draft.points[0], w] });
  };

  const onCreateUp = (e: ReactPointerEvent<SVGRectElement>) => {
    if (!draft || draft.step === 'height') return;
    e.stopPropagation();
    release(e);
    if (draft.step === 'base') {
      if (screenDist(draft.points[0], draft.points[1]) < 4) {
        setDraft(null);
        p.onToolDone();
      } else {
        // The third click sets the height (or the stop); the tool stays until then.
        setDraft({ ...draft, step: 'height', points: [draft.points[0], draft.points[1], draft.points[1]] });
      }
      return;
    }
    const free = FREE_TOOLS.has(draft.tool);
    const keep = free ? draft.points.length >= 2 : screenDist(draft.points[0], draft.points[1]) >= 4;
    if (keep) create(draft.tool, draft.points);
    setDraft(null);
    p.onToolDone();
  };

  // ---- selection, move and handles ----
  type PointerLike = { clientX: number; clientY: number; button: number; stopPropagation(): void };
  const beginMove = (e: PointerLike, d: ZevirovDrawing, handle: number): boolean => {
    e.stopPropagation();
    if (e.button === 2) {
      p.onSelect(d.id);
      return false;
    }
    if (e.button !== 0 || d.locked) return false;
    p.onSelect(d.id);
    move.current = {
      id: d.id,
      handle,
      x: e.clientX,
      y: e.clientY,
      orig: d.points,
      travel: 0,
      text: TEXT_TOOLS.has(d.tool),
    };
    return true;
  };
  const startMove = (e: ReactPointerEvent<SVGElement>, d: ZevirovDrawing, handle: number) => {
    if (beginMove(e, d, handle)) capture(e);
  };

  const onMoveMove = (e: { clientX: number; clientY: number; stopPropagation(): void }) => {
    const m = move.current;
    if (!m) return;
    e.stopPropagation();
    const dx = e.clientX - m.x;
    const dy = e.clientY - m.y;
    m.travel = Math.max(m.travel, Math.hypot(dx, dy));
    if (m.handle >= 0) {
      const w = world(e);
      const points = m.orig.map((q, i) => (i === m.handle ? pin(w) : q.pin ? q : pin(q)));
      p.onUpdate(m.id, { points });
      return;
    }
    const ddx = dx / cam.scale;
    const dp = -dy / cam.scale / pxp;
    p.onUpdate(m.id, { points: m.orig.map((q) => pin({ xf: q.xf + ddx, price: q.price + dp })) });
  };

  const finishMove = () => {
    const m = move.current;
    if (!m) return;
    move.current = null;
    if (m.handle < 0 && m.text && m.travel < 4) {
      if (m.travel > 0) p.onUpdate(m.id, { points: m.orig });
      const d = latest.current.drawings.find((x) => x.id === m.id);
      if (d) setEditor({ id: d.id, text: d.text ?? '', wasEmpty: !(d.text ?? '').trim(), focused: false });
    }
  };
  const onMoveUp = (e: ReactPointerEvent<SVGElement>) => {
    if (!move.current) return;
    e.stopPropagation();
    release(e);
    finishMove();
  };

  // ---- inline editor ----
  const editorRef = useRef<HTMLInputElement>(null);
  const editorOpen = editor?.id;
  useEffect(() => {
    if (!editorOpen) return;
    const raf = requestAnimationFrame(() => {
      editorRef.current?.focus();
      editorRef.current?.select();
      setEditor((ed) => (ed ? { ...ed, focused: true } : ed));
    });
    return () => cancelAnimationFrame(raf);
  }, [editorOpen]);

  const closeEditor = (save: boolean) => {
    if (!editor) return;
    // As placed on the current layout: the stored points may still sit where an earlier layout
    // put them, and pinning those again would move the drawing to another day.
    const d = placePinned(latest.current.drawings, latest.current.layout).find((x) => x.id === editor.id);
    const text = editor.text.trim();
    if (d) {
      if (save) {
        if (text) p.onUpdate(d.id, { text, points: d.points.map(pin) });
        else p.onDelete(d.id);
      } else if (editor.wasEmpty) p.onDelete(d.id);
    }
    setEditor(null);
    p.onToolDone();
  };

  // ---- measure ----
  const onMeasureDown = (e: ReactPointerEvent<SVGRectElement>) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    capture(e);
    const w = world(e);
    setMeasure({ a: w.price, b: w.price, live: true });
  };
  const onMeasureMove = (e: ReactPointerEvent<SVGRectElement>) => {
    if (!measure?.live) return;
    e.stopPropagation();
    setMeasure({ ...measure, b: world(e).price });
  };
  const onMeasureUp = (e: ReactPointerEvent<SVGRectElement>) => {
    if (!measure?.live) return;
    e.stopPropagation();
    release(e);
    setMeasure(atLeastOneTick(measure.a, measure.b, tick) ? { ...measure, live: false } : null);
    p.onMeasureEnd();
  };

  const selected = placed.find((d) => d.id === p.selectedId) ?? null;
  const draftDrawing: ZevirovDrawing | null = draft
    ? {
        id: DRAFT_ID,
        tool: draft.tool as ZevirovDrawing['tool'],
        points: draft.points,
        color: toolColor(draft.tool, p.color),
      }
    : null;
  const cursor = p.tool === 'cursor' && !p.measuring;
  const plotW = plot.right - plot.left;
  const plotH = plot.bottom - plot.top;
  const editorAt = editor ? placed.find((d) => d.id === editor.id) : null;
  const editorPt = editorAt ? toScreen(editorAt.points[0], cam, pxp) : null;

  // Every drawing but the selected one is painted on the canvas; the pointer finds them by geometry.
  const canvasRef = useRef<HTMLCanvasElement>(null);
  // While one drawing moves the others are the same objects: the canvas keeps its picture.
  const lastPainted = useRef<readonly ZevirovDrawing[]>([]);
  const painted = useMemo(() => {
    const next = placed.filter((d) => !d.hidden && d.id !== p.selectedId);
    const prev = lastPainted.current;
    if (next.length === prev.length && next.every((d, i) => d === prev[i])) return prev;
    lastPainted.current = next;
    return next;
  }, [placed, p.selectedId]);
  // The box's size is read once and then kept by a resize observer: reading it on every repaint
  // would force a layout right after each commit.
  const [boxSize, setBoxSize] = useState<{ w: number; h: number } | null>(null);
  useLayoutEffect(() => {
    const box = canvasRef.current?.parentElement;
    if (!box || typeof ResizeObserver === 'undefined') return;
    const read = () =>
      setBoxSize((was) => {
        const w = box.clientWidth;
        const h = box.clientHeight;
        return was && was.w === w && was.h === h ? was : { w, h };
      });
    read();
    const ro = new ResizeObserver(read);
    ro.observe(box);
    return () => ro.disconnect();
  }, []);

  // Where the page can, a worker paints the layer on a canvas handed over to it, so that the
  // raster of many drawings runs beside the chart's own frame. The page paints its own canvas
  // until the worker's first picture is in, and for good when the worker cannot start.
  const [layerMode, setLayerMode] = useState<'page' | 'starting' | 'worker'>(() =>
    layerWorkerSupported() ? 'starting' : 'page',
  );
  const workerCanvasRef = useRef<HTMLCanvasElement>(null);
  const workerRef = useRef<Worker | null>(null);
  const sentDrawings = useRef<readonly ZevirovDrawing[] | null>(null);
  const frameSeq = useRef(0);
  useLayoutEffect(() => {
    const el = workerCanvasRef.current;
    if (!el) return;
    let worker: Worker | null = null;
    const fail = () => {
      worker?.terminate();
      workerRef.current = null;
      setLayerMode('page');
    };
    try {
      const off = el.transferControlToOffscreen();
      worker = startLayerWorker();
      worker.postMessage({ kind: 'canvas', canvas: off } satisfies LayerMessage, [off]);
    } catch {
      fail();
      return;
    }
    let live = false;
    worker.onmessage = (e: MessageEvent<LayerReply>) => {
      if (e.data.kind === 'failed') return fail();
      el.dataset.shown = String(e.data.seq);
      if (live) return;
      live = true;
      setLayerMode((m) => (m === 'starting' ? 'worker' : m));
    };
    worker.onerror = fail;
    workerRef.current = worker;
    return () => {
      worker?.terminate();
      workerRef.current = null;
      sentDrawings.current = null;
    };
  }, []);

  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    const box = (canvas ?? workerCanvasRef.current)?.parentElement;
    if (!box) return;
    const frame: LayerFrame = {
      env,
      w: boxSize ? boxSize.w : box.clientWidth,
      h: boxSize ? boxSize.h : box.clientHeight,
      dpr: window.devicePixelRatio || 1,
    };
    const worker = workerRef.current;
    if (worker) {
      if (sentDrawings.current !== painted) {
        worker.postMessage({ kind: 'drawings', drawings: painted } satisfies LayerMessage);
        sentDrawings.current = painted;
      }
      const seq = ++frameSeq.current;
      worker.postMessage({ kind: 'frame', frame, seq } satisfies LayerMessage);
      workerCanvasRef.current?.setAttribute('data-frame', String(seq));
    }
    if (!canvas || layerMode === 'worker') return;
    sizeLayer(canvas, frame);
    let ctx: CanvasRenderingContext2D | null;
    try {
      ctx = canvas.getContext('2d');
    } catch {
      // a canvas without a 2-D context (tests) paints nothing
      ctx = null;
    }
    if (ctx) paintLayer(ctx, painted, frame);
  }, [painted, env, boxSize, layerMode]);

  const route = useRef({
    placed,
    cursor: false,
    local,
    beginMove,
    onMoveMove,
    finishMove,
    plot,
    p,
    setEditor,
  });
  route.current = {
    placed,
    cursor: p.tool === 'cursor' && !p.measuring,
    local,
    beginMove,
    onMoveMove,
    finishMove,
    plot,
    p,
    setEditor,
  };
  useEffect(() => {
    const box = svgRef.current?.parentElement;
    if (!box) return;
    const at = (e: MouseEvent) => {
      const r = route.current;
      if (!r.cursor) return null;
      const t = e.target as Element | null;
      if (t?.closest?.('[data-role="selection"], [data-role="drawing-editor"], [data-role="measure"]'))
        return null;
      const s = r.local(e);
      if (s.x < r.plot.left || s.x > r.plot.right) return null;
      return drawingAt(r.placed, s.x, s.y, { cam: r.p.camera, pxp: r.p.pxp, plot: r.plot });
    };
    const onMove = (e: PointerEvent) => route.current.onMoveMove(e);
    const onUp = () => {
      window.removeEventListener('pointermove', onMove, true);
      window.removeEventListener('pointerup', onUp, true);
      window.removeEventListener('pointercancel', onUp, true);
      route.current.finishMove();
    };
    const onDown = (e: PointerEvent) => {
      const d = at(e);
      if (!d) return;
      if (route.current.beginMove(e, d, -1)) {
        window.addEventListener('pointermove', onMove, true);
        window.addEventListener('pointerup', onUp, true);
        window.addEventListener('pointercancel', onUp, true);
      }
    };
    const onContext = (e: MouseEvent) => {
      const d = at(e);
      if (!d) return;
      e.preventDefault();
      e.stopPropagation();
      route.current.p.onSelect(d.id);
      route.current.p.onContext(d.id, e.clientX, e.clientY);
    };
    const onDouble = (e: MouseEvent) => {
      const d = at(e);
      if (!d) return;
      e.stopPropagation();
      if (TEXT_TOOLS.has(d.tool))
        route.current.setEditor({
          id: d.id,
          text: d.text ?? '',
          wasEmpty: !(d.text ?? '').trim(),
          focused: false,
        });
    };
    box.addEventListener('pointerdown', onDown, true);
    box.addEventListener('contextmenu', onContext, true);
    box.addEventListener('dblclick', onDouble, true);
    return () => {
      box.removeEventListener('pointerdown', onDown, true);
      box.removeEventListener('contextmenu', onContext, true);
      box.removeEventListener('dblclick', onDouble, true);
      onUp();
    };
  }, []);

  return (
    <>
      {layerMode !== 'page' && (
        <canvas
          ref={workerCanvasRef}
          data-layer={layerMode === 'worker' ? 'drawing-canvas' : undefined}
          data-drawn={layerMode === 'worker' ? painted.length : undefined}
          data-painter="worker"
          className="pointer-events-none absolute inset-0 h-full w-full"
        />
      )}
      {layerMode !== 'worker' && (
        <canvas
          ref={canvasRef}
          data-layer="drawing-canvas"
          data-drawn={painted.length}
          className="pointer-events-none absolute inset-0 h-full w-full"
        />
      )}
      <svg
        ref={svgRef}
        data-layer="drawings"
        className="pointer-events-none absolute inset-0 h-full w-full"
        style={{
          clipPath: `inset(${plot.top}px calc(100% - ${plot.right}px) calc(100% - ${plot.bottom}px) ${plot.left}px)`,
        }}
      >
        {selected && !selected.hidden && <DrawingShape d={selected} env={env} />}
        {draftDrawing && <DrawingShape d={draftDrawing} env={env} />}
        {cursor && selected && !selected.hidden && (
          <g data-role="selection">
            {!FREE_TOOLS.has(selected.tool) &&
              selected.points.map((q, i) => {
                const s = toScreen(q, cam, pxp);
                return (
                  <circle
                    key={i}
                    data-handle={i}
                    cx={s.x}
                    cy={s.y}
                    r={4}
                    fill={theme.bg}
                    stroke={selected.color}
                    strokeWidth={1.5}
                    style={{ pointerEvents: 'all', cursor: 'grab' }}
                    onPointerDown={(e) => startMove(e, selected, i)}
                    onPointerMove={onMoveMove}
                    onPointerUp={onMoveUp}
                    onPointerCancel={onMoveUp}
                  />
                );
              })}
            {(() => {
              const s = toScreen(selected.points[0], cam, pxp);
              const cy = s.y - 16;
              return (
                <g
                  data-role="delete-drawing"
                  style={{ pointerEvents: 'all', cursor: 'pointer' }}
                  onPointerDown={(e) => {
                    e.stopPropagation();
                    p.onDelete(selected.id);
                  }}
                >
                  <circle cx={s.x} cy={cy} r={7} fill={theme.bg} stroke={theme.down} strokeWidth={1} />
                  <path
                    d={`M ${s.x - 3} ${cy - 3} L ${s.x + 3} ${cy + 3} M ${s.x + 3} ${cy - 3} L ${s.x - 3} ${cy + 3}`}
                    stroke={theme.down}
                    strokeWidth={1.5}
                  />
                </g>
              );
            })()}
          </g>
        )}
        {creating && (
          <rect
            data-role="draw-surface"
            x={plot.left}
            y={plot.top}
            width={Math.max(0, plotW)}
            height={Math.max(0, plotH)}
            fill="transparent"
            style={{ pointerEvents: 'all', cursor: 'crosshair' }}
            onPointerDown={onCreateDown}
            onPointerMove={onCreateMove}
            onPointerUp={onCreateUp}
            onPointerCancel={() => setDraft(null)}
          />
        )}
        {p.measuring && (
          <rect
            data-role="measure-surface"
            x={plot.left}
            y={plot.top}
            width={Math.max(0, plotW)}
            height={Math.max(0, plotH)}
            fill="transparent"
            style={{ pointerEvents: 'all', cursor: 'ns-resize' }}
            onPointerDown={onMeasureDown}
            onPointerMove={onMeasureMove}
            onPointerUp={onMeasureUp}
          />
        )}
        {measure && <MeasureView m={measure} p={p} onClose={() => setMeasure(null)} />}
      </svg>
      {editor && editorPt && (
        <input
          ref={editorRef}
          data-role="drawing-editor"
          value={editor.text}
          placeholder="Type, Enter to save…"
          className="absolute z-[12] rounded border border-gold bg-deck px-1 text-[12px] text-fog outline-none"
          style={{ left: editorPt.x, top: editorPt.y - 10 - 22, fontFamily: MONO, width: 180 }}
          onChange={(e) => setEditor({ ...editor, text: e.target.value })}
          onPointerDown={(e) => e.stopPropagation()}
          onKeyDown={(e) => {
            e.stopPropagation();
            if (e.key === 'Enter') closeEditor(true);
            else if (e.key === 'Escape') closeEditor(false);
          }}
          onBlur={() => {
            if (editor.focused) closeEditor(true);
            else editorRef.current?.focus();
          }}
        />
      )}
    </>
  );
}

function MeasureView({
  m,
  p,
  onClose,
}: {
  m: { a: number; b: number };
  p: DrawingOverlayProps;
  onClose: () => void;
}) {
  const { camera: cam, pxp, plot, theme } = p;
  const ya = -m.a * pxp * cam.scale + cam.ty;
  const yb = -m.b * pxp * cam.scale + cam.ty;
  const r = measureReadout(
    m.a,
    m.b,
    p.tickSize,
    p.precision,
    ya,
    yb,
    plot,
    p.labelSize,
    p.measureSide,
    p.measurePlace,
  );
  const band = r.up ? theme.up : theme.down;
  const { x, y, w, h, k } = r.box;
  return (
    <g data-role="measure" fontFamily={MONO}>
      <rect
        x={plot.left}
        y={Math.min(ya, yb)}
        width={plot.right - plot.left}
        height={Math.abs(yb - ya)}
        fill={band}
        fillOpacity={0.1}
      />
      <line x1={plot.left} x2={plot.right} y1={ya} y2={ya} stroke={band} strokeDasharray="4 3" />
      <line x1={plot.left} x2={plot.right} y1={yb} y2={yb} stroke={band} />
      <rect
        x={x}
        y={y}
        width={w}
        height={h}
        rx={3}
        fill={theme.bg}
        fillOpacity={0.82}
        stroke={band}
        strokeWidth={0.5}
      />
      <text x={x + 8 * k} y={y + 16 * k} fontSize={11 * k} fill={theme.text}>
        {r.lines[0]}
      </text>
      <text data-role="measure-text" x={x + 8 * k} y={y + 31 * k} fontSize={11 * k} fill={band}>
        {r.lines[1]}
      </text>
      <text
        data-role="measure-close"
        x={x + w - 10 * k}
        y={y + 12 * k}
        fontSize={11 * k}
        fill={theme.textMuted}
        style={{ pointerEvents: 'all', cursor: 'pointer' }}
        onPointerDown={(e) => {
          e.stopPropagation();
          onClose();
        }}
      >
        ×
      </text>
    </g>
  );
}
