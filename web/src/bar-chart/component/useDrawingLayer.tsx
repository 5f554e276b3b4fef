// The drawing half of the bar chart: the drawing canvas, placing, selecting, dragging and erasing
// drawings, the text input, picture drops, the keys, the style bar and the object tree.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { DragEvent as ReactDragEvent, MouseEvent as ReactMouseEvent, ReactNode } from 'react';
import type { ResolvedAppearance } from '../appearance';
import type { BarDrawing, DrawingStyle } from '../drawings/contract';
import { decodePicture, fitImageForStorage, fitSize, PLACED_PICTURE_SIDE } from '../drawings/image';
import type { HitData } from '../drawings/contract';
import {
  anchorAt,
  hitTopDown,
  moveBody,
  movePlacing,
  plotBounds,
  pointerToPoint,
  pressPlacing,
  projectionOf,
  releasePlacing,
  setPoint,
  slotAt,
  startPlacing,
  type Magnet,
  type PlaceStep,
  type Placing,
  type PointEnv,
} from '../drawings/interaction';
import { DragLayerCache } from '../drawings/paint';
import { newDrawing, putDrawing, removeDrawing } from '../drawings/record';
import { anchorsOf } from '../drawings/registry';
import { applyTableEdit, newTable, tableButtonAt, tableCellAt, tableEditButtons } from '../drawings/tables';
import {
  cancelTextEdit,
  commitTextEdit,
  keepsFocus,
  openTextEdit,
  textInputBox,
  type TextEdit,
} from '../drawings/textEdit';
import { DrawingStyleBar } from '../drawings/ui/DrawingStyleBar';
import { DrawingTree } from '../drawings/ui/DrawingTree';
import { yToPrice, type BarChartLayout } from '../layout';
import { barCount, type BarsInput } from '../columns';
import { indexForTime, maxSlotIndex } from '../timeMap';
import { recordsOfInput } from './liveSeries';

/** The drawing inputs of the chart. */
export interface DrawingProps {
  tool?: string;
  magnet?: Magnet;
  drawings?: readonly BarDrawing[];
  onDrawingsChange?: (list: BarDrawing[]) => void;
  lockAll?: boolean;
  hideAll?: boolean;
  stayInMode?: boolean;
  onToolDone?: () => void;
}

export interface DrawingLayerInput {
  props: DrawingProps;
  layout: BarChartLayout | null;
  /** The bars; their records are asked for only by drawings that read bars and by gestures. */
  bars: BarsInput;
  /** Their time column. */
  times: Float64Array;
  interval: number;
  timeAligned: boolean;
  futureBars: number;
  look: ResolvedAppearance;
  /** False while the grid's tab is not the active one. */
  active: boolean;
  canvas: React.RefObject<HTMLCanvasElement | null>;
  sizeCanvas: (c: HTMLCanvasElement | null, w: number, h: number) => CanvasRenderingContext2D | null;
}

type Gesture =
  | { kind: 'place' }
  | { kind: 'point'; base: BarDrawing; index: number }
  | { kind: 'body'; base: BarDrawing; slot: number; price: number }
  | null;

const EMPTY: readonly BarDrawing[] = [];
const TEXT_INPUT_W = 90;

/** A selected table's four edit buttons, for the drawing layer to paint. */
function tableButtons(d: BarDrawing, proj: { x(t: number): number; y(p: number): number }) {
  if (d.tool !== 'table') return [];
  const at = { x: proj.x(d.points[0].time), y: proj.y(d.points[0].price) };
  return tableEditButtons(d.table ?? newTable(), at).map((b) => ({
    x: b.x,
    y: b.y,
    w: b.w,
    h: b.h,
    label: b.edit.startsWith('add') ? '+' : '−',
  }));
}

// The drawing layer the user last pressed in or selected a drawing of. Keys act on its selection
// alone: with several charts on screen, one Delete removes one drawing, not the drawing selected
// in every chart.
let keyOwner: object | null = null;

function typingIn(el: Element | null): boolean {
  if (!el) return false;
  const tag = el.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || (el as HTMLElement).isContentEditable;
}

export function useDrawingLayer(input: DrawingLayerInput) {
  const { props, layout, bars, times, interval, timeAligned, futureBars, look, active, canvas, sizeCanvas } =
    input;
  const {
    tool = 'cursor',
    magnet = 'off',
    drawings = EMPTY,
    onDrawingsChange,
    lockAll = false,
    hideAll = false,
    stayInMode = false,
    onToolDone,
  } = props;

  const count = barCount(bars);
  const canDraw = !!layout && timeAligned && count > 0 && !hideAll;
  const proj = useMemo(
    () => (layout ? projectionOf(layout, times, interval) : null),
    [layout, times, interval],
  );
  const data: HitData = useMemo(
    () => ({
      get bars() {
        return recordsOfInput(bars);
      },
      indexForTime: (t: number) => indexForTime(times, interval, t),
    }),
    [bars, times, interval],
  );
  const maxIndex = maxSlotIndex(count, futureBars);

  const [selectedId, setSelected] = useState<string | null>(null);
  const [owner] = useState(() => ({}));
  const setSelectedId = (id: string | null) => {
    if (id !== null) keyOwner = owner;
    setSelected(id);
  };
  useEffect(
    () => () => {
      if (keyOwner === owner) keyOwner = null;
    },
    [owner],
  );
  const [treeOpen, setTreeOpen] = useState(false);
  const [textEdit, setTextEdit] = useState<TextEdit | null>(null);
  const [imageTick, setImageTick] = useState(0);
  const working = useRef<BarDrawing | null>(null);
  const placing = useRef<Placing | null>(null);
  const gesture = useRef<Gesture>(null);
  const selected = drawings.find((d) => d.id === selectedId) ?? null;

  // Pictures decode once per source text.
  const images = useRef(new Map<string, HTMLImageElement>());
  const getImage = useCallback((src: string): CanvasImageSource | undefined => {
    let img = images.current.get(src);
    if (!img) {
      img = new Image();
      img.onload = () => setImageTick((n) => n + 1);
      img.src = src;
      images.current.set(src, img);
    }
    return img.complete && img.naturalWidth > 0 ? img : undefined;
  }, []);

  // The latest values, for the painter and the handlers that outlive a render.
  const latest = useRef({
    layout,
    proj,
    data,
    drawings,
    selectedId,
    lockAll,
    hideAll,
    timeAligned,
    look,
    imageTick,
  });
  latest.current = {
    layout,
    proj,
    data,
    drawings,
    selectedId,
    lockAll,
    hideAll,
    timeAligned,
    look,
    imageTick,
  };
  const cache = useRef(new DragLayerCache());

  // True while the layer stands cleared (as it starts): nothing to resize or repaint while it
  // has nothing to show.
  const blank = useRef(true);
  const paint = useCallback(() => {
    const s = latest.current;
    const L = s.layout;
    if (!L) return;
    const hidden = !s.timeAligned || s.hideAll || !s.proj;
    const empty = hidden || (s.drawings.length === 0 && !working.current);
    if (empty && blank.current) return;
    const ctx = sizeCanvas(canvas.current, L.width, L.height);
    if (!ctx) return;
    ctx.clearRect(0, 0, L.width, L.height);
    blank.current = empty;
    const el = canvas.current!;
    if (hidden || !s.proj) {
      delete el.dataset.handles;
      return;
    }
    // Where the selected drawing's handles are, for the page's own tests.
    const sel = s.drawings.find((d) => d.id === s.selectedId);
    const shown = sel && (working.current?.id === sel.id ? working.current : sel);
    if (shown) {
      const p = s.proj;
      el.dataset.handles = JSON.stringify(anchorsOf(shown).map((a) => [p.x(a.time), p.y(a.price)]));
    } else delete el.dataset.handles;
    cache.current.paint(
      ctx,
      {
        proj: s.proj,
        bounds: plotBounds(L),
        bars: s.data.bars,
        indexForTime: s.data.indexForTime,
        drawings: s.drawings,
        working: working.current,
        selectedId: s.selectedId,
        lockAll: s.lockAll,
        grey: s.look.grey,
        background: s.look.theme.bg,
        muted: s.look.theme.textMuted,
        getImage,
        editButtons: (d) => tableButtons(d, s.proj!),
      },
      { width: L.width, height: L.height, dpr: window.devicePixelRatio || 1, version: s.imageTick },
    );
  }, [canvas, sizeCanvas, getImage]);

  useLayoutEffect(() => {
    paint();
  }, [paint, layout, proj, drawings, selectedId, lockAll, hideAll, timeAligned, look, imageTick]);

  const env = (L: BarChartLayout, m: Magnet = magnet): PointEnv => ({
    layout: L,
    get bars() {
      return recordsOfInput(bars);
    },
    interval,
    maxIndex,
    magnet: m,
  });

  const send = (list: readonly BarDrawing[]) => {
    if (list !== drawings) onDrawingsChange?.(list as BarDrawing[]);
  };
  const toolDone = () => {
    if (!stayInMode) onToolDone?.();
  };
  // A new table opens the editor on its first cell.
  const openText = (d: BarDrawing, cell: number | null = d.tool === 'table' ? 0 : null) =>
    setTextEdit(openTextEdit(d, cell, performance.now()));

  const applyStep = (step: PlaceStep) => {
    placing.current = step.placing;
    working.current = step.placing?.draft ?? null;
    gesture.current =
      step.placing && (step.placing.kind === 'drag' || step.placing.kind === 'freehand')
        ? { kind: 'place' }
        : null;
    if (step.commit) {
      send([...drawings, step.commit]);
      setSelectedId(step.commit.id);
      if (step.editText) openText(step.commit);
    }
    if (step.done) toolDone();
    paint();
  };

  /** A left press inside the plot; true when the drawings took it (no pan). */
  const press = (x: number, y: number): boolean => {
    keyOwner = owner;
    const L = layout;
    if (!L || !proj) return false;
    if (tool === 'cursor') {
      if (!canDraw || lockAll) {
        setSelectedId(null);
        return false;
      }
      if (selected && !selected.hidden && !selected.locked && onDrawingsChange) {
        if (selected.tool === 'table') {
          const table = selected.table ?? newTable();
          const edit = tableButtonAt(
            table,
            { x: proj.x(selected.points[0].time), y: proj.y(selected.points[0].price) },
            x,
            y,
          );
          if (edit) {
            send(putDrawing(drawings, { ...selected, table: applyTableEdit(table, edit) }));
            return true;
          }
        }
        const index = anchorAt(selected, x, y, proj);
        if (index >= 0) {
          gesture.current = { kind: 'point', base: selected, index };
          working.current = selected;
          return true;
        }
      }
      const hit = hitTopDown(drawings, x, y, proj, plotBounds(L), data);
      if (!hit) {
        setSelectedId(null);
        return false;
      }
      setSelectedId(hit.id);
      if (onDrawingsChange) {
        gesture.current = { kind: 'body', base: hit, slot: slotAt(env(L), x), price: yToPrice(L, y) };
        working.current = hit;
      }
      return true;
    }
    if (tool === 'eraser') {
      if (!canDraw || lockAll) return false;
      const hit = hitTopDown(drawings, x, y, proj, plotBounds(L), data);
      if (hit) {
        if (hit.id === selectedId) setSelectedId(null);
        send(removeDrawing(drawings, hit.id));
      }
      return true;
    }
    if (!canDraw || lockAll || !onDrawingsChange) return false;
    const at = pointerToPoint(env(L), x, y);
    const now = performance.now();
    const step = placing.current
      ? pressPlacing(placing.current, at, { x, y }, now)
      : startPlacing(tool, at, { x, y }, now);
    if (step) applyStep(step);
    return true;
  };

  /** Pointer moves; true while a drawing gesture holds the pointer. */
  const move = (x: number, y: number): boolean => {
    const L = layout;
    if (!L) return false;
    const g = gesture.current;
    if (placing.current) {
      placing.current = movePlacing(placing.current, pointerToPoint(env(L), x, y), { x, y });
      working.current = placing.current.draft;
      paint();
      return g !== null;
    }
    if (!g || g.kind === 'place') return false;
    if (g.kind === 'point') working.current = setPoint(g.base, g.index, pointerToPoint(env(L), x, y));
    else {
      const dSlot = slotAt(env(L), x) - g.slot;
      const dPrice = yToPrice(L, y) - g.price;
      working.current = { ...g.base, points: moveBody(env(L), g.base.points, dSlot, dPrice) };
    }
    paint();
    return true;
  };

  /** Pointer released or cancelled; true when a drawing gesture ended. */
  const release = (): boolean => {
    const g = gesture.current;
    if (!g) return false;
    gesture.current = null;
    if (g.kind === 'place') {
      if (placing.current) applyStep(releasePlacing(placing.current));
      return true;
    }
    const w = working.current;
    working.current = null;
    if (w && w !== g.base) send(putDrawing(drawings, w));
    paint();
    return true;
  };

  // Picking another tool abandons a placement in progress.
  useEffect(() => {
    if (!placing.current) return;
    placing.current = null;
    working.current = null;
    gesture.current = null;
    paint();
  }, [tool, paint]);

  // Keys: only while the grid is active, a drawing is selected and no field has the focus.
  const keyState = useRef({ active, selected, lockAll, drawings, onDrawingsChange });
  keyState.current = { active, selected, lockAll, drawings, onDrawingsChange };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const k = keyState.current;
      if (!k.active || keyOwner !== owner || typingIn(document.activeElement)) return;
      if (e.key === 'Escape') {
        if (!placing.current && !k.selected) return;
        placing.current = null;
        working.current = null;
        gesture.current = null;
        setSelectedId(null);
        paint();
        return;
      }
      if ((e.key === 'Delete' || e.key === 'Backspace') && k.selected) {
        if (k.lockAll || k.selected.locked || !k.onDrawingsChange) return;
        e.preventDefault();
        setSelectedId(null);
        k.onDrawingsChange(removeDrawing(k.drawings, k.selected.id) as BarDrawing[]);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [paint, owner]);

  // The text input.
  const inputRef = useRef<HTMLInputElement>(null);
  const editing = textEdit ? drawings.find((d) => d.id === textEdit.id) : undefined;
  useEffect(() => {
    if (textEdit?.id) inputRef.current?.focus();
  }, [textEdit?.id]);
  const closeText = (commit: boolean) => {
    const t = textEdit;
    if (!t) return;
    setTextEdit(null);
    const next = commit ? commitTextEdit(drawings, t) : cancelTextEdit(drawings, t);
    if (!next.some((d) => d.id === t.id)) setSelectedId(null);
    send(next);
  };

  // A double click on a table opens the editor of the cell under the pointer.
  const onDoubleClick = (e: ReactMouseEvent<HTMLDivElement>) => {
    if (tool !== 'cursor' || lockAll || !canDraw || !proj || !layout || !onDrawingsChange) return;
    const r = e.currentTarget.getBoundingClientRect();
    const x = e.clientX - r.left;
    const y = e.clientY - r.top;
    const hit = hitTopDown(drawings, x, y, proj, plotBounds(layout), data);
    if (hit?.tool !== 'table') return;
    const cell = tableCellAt(
      hit.table ?? newTable(),
      { x: proj.x(hit.points[0].time), y: proj.y(hit.points[0].price) },
      x,
      y,
    );
    if (cell < 0) return;
    setSelectedId(hit.id);
    openText(hit, cell);
  };

  // Picture drops.
  const dropState = useRef({ layout, onDrawingsChange, drawings, tool, onToolDone });
  dropState.current = { layout, onDrawingsChange, drawings, tool, onToolDone };
  const onDragOver = (e: ReactDragEvent<HTMLDivElement>) => {
    if (layout && onDrawingsChange && [...e.dataTransfer.items].some((i) => i.type.startsWith('image/')))
      e.preventDefault();
  };
  const onDrop = (e: ReactDragEvent<HTMLDivElement>) => {
    const file = [...e.dataTransfer.files].find((f) => f.type.startsWith('image/'));
    if (!file || !layout || !onDrawingsChange) return;
    e.preventDefault();
    const r = e.currentTarget.getBoundingClientRect();
    const x = e.clientX - r.left;
    const y = e.clientY - r.top;
    void decodePicture(file).then((pic) => {
      const s = dropState.current;
      if (!pic || !s.layout || !s.onDrawingsChange) return;
      const stored = fitImageForStorage(pic);
      if (!stored) return;
      const E = env(s.layout, 'off');
      let d: BarDrawing;
      if (s.tool === 'stickerbmp') d = newDrawing('stickerbmp', [pointerToPoint(E, x, y)]);
      else {
        const box = fitSize(pic.width, pic.height, PLACED_PICTURE_SIDE);
        d = newDrawing('image', [
          pointerToPoint(E, x - box.w / 2, y - box.h / 2),
          pointerToPoint(E, x + box.w / 2, y + box.h / 2),
        ]);
      }
      d.src = stored.src;
      s.onDrawingsChange([...s.drawings, d]);
      setSelectedId(d.id);
      s.onToolDone?.();
    });
  };

  const onStyle = (change: Partial<DrawingStyle>) => {
    if (!selected) return;
    send(putDrawing(drawings, { ...selected, style: { ...selected.style, ...change } }));
  };

  let layers: ReactNode = null;
  let chrome: ReactNode = null;
  if (layout) {
    const L = layout;
    const clampX = (x: number) => Math.max(L.plotLeft + 4, Math.min(L.plotRight - 4, x));
    const clampY = (y: number) => Math.max(L.plotTop + 4, Math.min(L.plotBottom - 4, y));
    layers = (
      <>
        {drawings.length > 0 && (
          <button
            type="button"
            className={treeOpen ? 'gl-layers-btn open' : 'gl-layers-btn'}
            title="Drawings"
            aria-label="Drawings"
            style={{
              position: 'absolute',
              left: Math.max(0, L.plotRight - 28),
              top: L.plotTop + 6,
              width: 22,
              height: 20,
              padding: 0,
              border: `1px solid ${treeOpen ? '#e8b04b' : '#2a3342'}`,
              borderRadius: 3,
              background: 'rgba(10,14,23,0.85)',
              color: treeOpen ? '#e8b04b' : '#c8d0dc',
              font: '12px JetBrains Mono, ui-monospace, monospace',
              cursor: 'pointer',
              zIndex: 4,
            }}
            onPointerDown={(e) => e.stopPropagation()}
            onDoubleClick={(e) => e.stopPropagation()}
            onClick={() => setTreeOpen((o) => !o)}
          >
            ☰
          </button>
        )}
        {treeOpen && drawings.length > 0 && (
          <DrawingTree
            drawings={drawings}
            selectedId={selectedId}
            onSelect={setSelectedId}
            onChange={(list) => onDrawingsChange?.(list as BarDrawing[])}
            onClose={() => setTreeOpen(false)}
            left={Math.max(L.plotLeft + 2, L.plotRight - 240)}
            top={L.plotTop + 30}
          />
        )}
      </>
    );
    const showBar =
      selected &&
      proj &&
      !hideAll &&
      !lockAll &&
      !textEdit &&
      !selected.hidden &&
      !selected.locked &&
      onDrawingsChange;
    const first = selected ? (anchorsOf(selected)[0] ?? selected.points[0]) : undefined;
    const inputBox =
      textEdit && editing && proj ? textInputBox(editing, textEdit, proj, plotBounds(L)) : null;
    chrome = (
      <>
        {showBar && first && (
          <DrawingStyleBar
            drawing={selected}
            x={clampX(proj.x(first.time))}
            y={clampY(proj.y(first.price))}
            onStyle={onStyle}
            onDelete={() => {
              setSelectedId(null);
              send(removeDrawing(drawings, selected.id));
            }}
          />
        )}
        {textEdit && editing && proj && inputBox && (
          <input
            ref={inputRef}
            className="gl-text-edit"
            placeholder={textEdit.cell === null ? 'text…' : undefined}
            value={textEdit.text}
            style={{
              position: 'absolute',
              left: inputBox.left,
              top: inputBox.top,
              width: inputBox.width ?? TEXT_INPUT_W,
              height: inputBox.height ?? 20,
              boxSizing: 'border-box',
              padding: '0 4px',
              border: '1px solid #e8b04b',
              borderRadius: 3,
              background: 'rgba(10,14,23,0.95)',
              color: '#d6deea',
              font: '12px Inter, ui-sans-serif, sans-serif',
              zIndex: 7,
            }}
            onPointerDown={(e) => e.stopPropagation()}
            onDoubleClick={(e) => e.stopPropagation()}
            onChange={(e) => setTextEdit({ ...textEdit, text: e.target.value })}
            onKeyDown={(e) => {
              e.stopPropagation();
              if (e.key === 'Enter') closeText(true);
              else if (e.key === 'Escape') closeText(false);
            }}
            onBlur={(e) => {
              if (keepsFocus(textEdit, performance.now())) {
                const el = e.currentTarget;
                setTimeout(() => el.focus(), 0);
                return;
              }
              closeText(true);
            }}
          />
        )}
      </>
    );
  }

  return {
    canDraw,
    cursor: tool === 'cursor' ? 'default' : 'crosshair',
    press,
    move,
    release,
    onDragOver,
    onDrop,
    onDoubleClick,
    layers,
    chrome,
    /** For tests and benchmarks: the current selection. */
    selectedId,
  };
}
