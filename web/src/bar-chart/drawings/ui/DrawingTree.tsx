// The object tree of a chart: its drawings top of the z-order first, each with a grip to drag it
// to another place, a pick button, and move, hide, lock and delete buttons.

import {
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type PointerEvent as ReactPointerEvent,
} from 'react';
import type { BarDrawing } from '../contract';
import { drawingTitle, moveDrawing, moveDrawingTo, removeDrawing, setDrawingFlag } from '../record';

export interface DrawingTreeProps {
  drawings: readonly BarDrawing[];
  selectedId: string | null;
  onSelect: (id: string | null) => void;
  /** Sent only when the list changes. */
  onChange: (list: readonly BarDrawing[]) => void;
  onClose: () => void;
  left: number;
  top: number;
}

const EDGE = 16;
const MAX_HEIGHT = 260;
/** The head and one row: never squeezed below this. */
const MIN_HEIGHT = 48;
const INSET = 4;
const SCROLL_STEP = 6;

const BOX: CSSProperties = {
  position: 'absolute',
  width: 240,
  maxHeight: MAX_HEIGHT,
  display: 'flex',
  flexDirection: 'column',
  background: 'rgba(10,14,23,0.96)',
  border: '1px solid #2a3342',
  borderRadius: 4,
  color: '#d6deea',
  font: '11px Inter, ui-sans-serif, sans-serif',
  zIndex: 5,
};
const ICON: CSSProperties = {
  width: 18,
  height: 18,
  padding: 0,
  border: '1px solid transparent',
  borderRadius: 3,
  background: 'transparent',
  color: '#8a97ab',
  cursor: 'pointer',
  font: '11px JetBrains Mono, ui-monospace, monospace',
  lineHeight: '16px',
  flex: 'none',
  display: 'inline-flex',
  alignItems: 'center',
  justifyContent: 'center',
};
const ON: CSSProperties = { color: '#e8b04b', borderColor: '#e8b04b' };

/**
 * The tree's height limit in a chart `room` px high with the tree's top at `top`: short cells
 * get a shorter tree whose list scrolls, rather than rows cut off below the chart.
 */
export function treeMaxHeight(top: number, room: number): number {
  return Math.max(MIN_HEIGHT, Math.min(MAX_HEIGHT, room - top - INSET));
}

/** Where a dragged row lands: rows whose middle lies above the pointer. */
export function dropPosition(middles: readonly number[], y: number): number {
  let n = 0;
  for (const m of middles) if (m < y) n++;
  return n;
}

/** The list after dropping the row shown at `from` at drop position `drop`. */
export function dropRow(list: readonly BarDrawing[], from: number, drop: number): readonly BarDrawing[] {
  const n = list.length;
  const shown = n - 1 - from;
  if (shown < 0 || shown >= n) return list;
  let pos = drop > from ? drop - 1 : drop;
  pos = Math.max(0, Math.min(n - 1, pos));
  return moveDrawingTo(list, list[shown].id, n - 1 - pos);
}

const stop = (e: { stopPropagation(): void }) => e.stopPropagation();

const EYE = (
  <svg width="12" height="10" viewBox="0 0 12 10" aria-hidden="true">
    <path d="M1 5 Q6 -1 11 5 Q6 11 1 5 Z" fill="none" stroke="currentColor" strokeWidth="1.2" />
    <circle cx="6" cy="5" r="1.6" fill="currentColor" />
  </svg>
);
const PADLOCK = (
  <svg width="10" height="12" viewBox="0 0 10 12" aria-hidden="true">
    <path d="M2.5 5.5 V3.5 a2.5 2.5 0 0 1 5 0 V5.5" fill="none" stroke="currentColor" strokeWidth="1.2" />
    <rect x="1" y="5.5" width="8" height="5.5" rx="1" fill="currentColor" />
  </svg>
);

export function DrawingTree({
  drawings,
  selectedId,
  onSelect,
  onChange,
  onClose,
  left,
  top,
}: DrawingTreeProps) {
  const rows = [...drawings].reverse();
  const listRef = useRef<HTMLDivElement>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = boxRef.current;
    const room = el?.offsetParent?.clientHeight;
    if (el && room) el.style.maxHeight = `${treeMaxHeight(top, room)}px`;
  });
  const [drag, setDrag] = useState<{ from: number; drop: number } | null>(null);
  const change = (next: readonly BarDrawing[]) => {
    if (next !== drawings) onChange(next);
  };

  const middles = () =>
    Array.from(listRef.current?.querySelectorAll<HTMLElement>('.gl-obj-row') ?? [], (el) => {
      const r = el.getBoundingClientRect();
      return r.top + r.height / 2;
    });
  const startDrag = (from: number, e: ReactPointerEvent<HTMLElement>) => {
    e.stopPropagation();
    if (e.button !== 0) return;
    try {
      e.currentTarget.setPointerCapture(e.pointerId);
    } catch {
      /* capture is a nicety */
    }
    setDrag({ from, drop: from });
  };
  const moveDrag = (e: ReactPointerEvent<HTMLElement>) => {
    if (!drag) return;
    const list = listRef.current;
    if (list) {
      const r = list.getBoundingClientRect();
      if (e.clientY < r.top + EDGE) list.scrollTop -= SCROLL_STEP;
      else if (e.clientY > r.bottom - EDGE) list.scrollTop += SCROLL_STEP;
    }
    const drop = dropPosition(middles(), e.clientY);
    if (drop !== drag.drop) setDrag({ ...drag, drop });
  };
  const endDrag = (e: ReactPointerEvent<HTMLElement>) => {
    if (!drag) return;
    try {
      e.currentTarget.releasePointerCapture(e.pointerId);
    } catch {
      /* already released */
    }
    const d = drag;
    setDrag(null);
    change(dropRow(drawings, d.from, d.drop));
  };

  return (
    <div
      ref={boxRef}
      className="gl-obj-tree"
      style={{ ...BOX, left, top }}
      onPointerDown={stop}
      onDoubleClick={stop}
      onWheel={stop}
    >
      <div
        style={{
          display: 'flex',
          alignItems: 'center',
          gap: 6,
          padding: '5px 8px',
          borderBottom: '1px solid #2a3342',
        }}
      >
        <span style={{ fontWeight: 600 }}>Drawings</span>
        <span className="gl-obj-count" style={{ color: '#8a97ab' }}>
          {drawings.length}
        </span>
        <span style={{ flex: 1 }} />
        <button type="button" title="Close" aria-label="Close" style={ICON} onClick={onClose}>
          ✕
        </button>
      </div>
      <div ref={listRef} style={{ overflowY: 'auto', padding: '2px 0' }}>
        {rows.map((d, i) => {
          const title = drawingTitle(d);
          const cls = ['gl-obj-row'];
          if (d.id === selectedId) cls.push('active');
          if (drag?.from === i) cls.push('dragging');
          if (drag && drag.drop === i) cls.push('drop-before');
          if (drag && drag.drop >= rows.length && i === rows.length - 1) cls.push('drop-after');
          return (
            <div
              key={d.id}
              className={cls.join(' ')}
              data-id={d.id}
              style={{
                display: 'flex',
                alignItems: 'center',
                gap: 2,
                padding: '1px 4px',
                background: d.id === selectedId ? 'rgba(232,176,75,0.12)' : undefined,
                opacity: drag?.from === i ? 0.5 : 1,
                borderTop: cls.includes('drop-before') ? '1px solid #e8b04b' : '1px solid transparent',
                borderBottom: cls.includes('drop-after') ? '1px solid #e8b04b' : '1px solid transparent',
              }}
            >
              <span
                className="gl-obj-grip"
                role="button"
                title="Drag to reorder"
                aria-label="Drag to reorder"
                style={{ ...ICON, cursor: 'grab', textAlign: 'center', touchAction: 'none' }}
                onPointerDown={(e) => startDrag(i, e)}
                onPointerMove={moveDrag}
                onPointerUp={endDrag}
                onPointerCancel={endDrag}
              >
                ⋮⋮
              </span>
              <button
                type="button"
                className="gl-obj-pick"
                title={title}
                style={{
                  flex: 1,
                  minWidth: 0,
                  display: 'flex',
                  alignItems: 'center',
                  gap: 6,
                  padding: '2px 4px',
                  border: 'none',
                  background: 'transparent',
                  color: 'inherit',
                  font: 'inherit',
                  cursor: 'pointer',
                  textAlign: 'left',
                }}
                onClick={() => onSelect(d.id === selectedId ? null : d.id)}
              >
                <span
                  style={{ width: 10, height: 10, borderRadius: 2, background: d.style.color, flex: 'none' }}
                />
                <span
                  style={{
                    overflow: 'hidden',
                    textOverflow: 'ellipsis',
                    whiteSpace: 'nowrap',
                    opacity: d.hidden ? 0.45 : 1,
                  }}
                >
                  {title}
                </span>
              </button>
              <button
                type="button"
                title="Move up (toward front)"
                aria-label="Move up"
                style={ICON}
                disabled={i === 0}
                onClick={() => change(moveDrawing(drawings, d.id, 'forward'))}
              >
                ↑
              </button>
              <button
                type="button"
                title="Move down (toward back)"
                aria-label="Move down"
                style={ICON}
                disabled={i === rows.length - 1}
                onClick={() => change(moveDrawing(drawings, d.id, 'backward'))}
              >
                ↓
              </button>
              <button
                type="button"
                title={d.hidden ? 'Show' : 'Hide'}
                aria-label={d.hidden ? 'Show' : 'Hide'}
                style={{ ...ICON, ...(d.hidden ? ON : null) }}
                onClick={() => change(setDrawingFlag(drawings, d.id, 'hidden', !d.hidden))}
              >
                {EYE}
              </button>
              <button
                type="button"
                title={d.locked ? 'Unlock' : 'Lock'}
                aria-label={d.locked ? 'Unlock' : 'Lock'}
                style={{ ...ICON, ...(d.locked ? ON : null) }}
                onClick={() => change(setDrawingFlag(drawings, d.id, 'locked', !d.locked))}
              >
                {PADLOCK}
              </button>
              <button
                type="button"
                title="Delete"
                aria-label="Delete"
                style={ICON}
                onClick={() => {
                  if (d.id === selectedId) onSelect(null);
                  change(removeDrawing(drawings, d.id));
                }}
              >
                ✕
              </button>
            </div>
          );
        })}
      </div>
    </div>
  );
}
