// The style bar over a selected drawing: colour swatches, a colour field, widths, dashes, delete.

import { useLayoutEffect, useRef, type CSSProperties } from 'react';
import type { BarDrawing, DrawingDash, DrawingStyle } from '../contract';

export const STYLE_PALETTE = ['#e8b04b', '#35c5d8', '#c77dff', '#3ecf8e', '#f0556f', '#d6deea', '#8a97ab'];
export const STYLE_WIDTHS = [1, 1.5, 2.5];
export const STYLE_DASHES: readonly DrawingDash[] = ['solid', 'dashed', 'dotted'];

export interface DrawingStyleBarProps {
  drawing: BarDrawing;
  /** The drawing's first anchor, in the chart's pixels. */
  x: number;
  y: number;
  onStyle: (change: Partial<DrawingStyle>) => void;
  onDelete: () => void;
}

const BAR: CSSProperties = {
  position: 'absolute',
  transform: 'translateX(-50%)',
  display: 'flex',
  alignItems: 'center',
  gap: 4,
  padding: '4px 6px',
  background: 'rgba(10,14,23,0.94)',
  border: '1px solid #2a3342',
  borderRadius: 4,
  // Over the object tree, under the text input.
  zIndex: 6,
  flexWrap: 'wrap',
  whiteSpace: 'nowrap',
};
const BTN: CSSProperties = {
  width: 22,
  height: 18,
  padding: 0,
  border: '1px solid transparent',
  borderRadius: 3,
  background: 'transparent',
  display: 'inline-flex',
  alignItems: 'center',
  justifyContent: 'center',
  cursor: 'pointer',
};
const ACTIVE: CSSProperties = { borderColor: '#e8b04b', background: 'rgba(232,176,75,0.12)' };
const DIV: CSSProperties = { width: 1, height: 16, background: '#2a3342', margin: '0 2px' };
const DASH_PATTERN: Record<DrawingDash, string | undefined> = {
  solid: undefined,
  dashed: '5,3',
  dotted: '1,3',
};

const stop = (e: { stopPropagation(): void }) => e.stopPropagation();

/** Space kept between the bar and the chart's sides. */
const INSET = 4;

/**
 * The bar's left edge: centred on x, but moved inside a chart `room` px wide so that an anchor
 * near a side does not push swatches or the delete button out of sight.
 */
export function styleBarLeft(x: number, barWidth: number, room: number): number {
  const centred = x - barWidth / 2;
  return Math.max(INSET, Math.min(centred, room - barWidth - INSET));
}

export function DrawingStyleBar({ drawing, x, y, onStyle, onDelete }: DrawingStyleBarProps) {
  const { color, width, dash } = drawing.style;
  const lower = color.toLowerCase();
  const ref = useRef<HTMLDivElement>(null);
  // Centred by a transform until its width is known; then placed by its measured width.
  useLayoutEffect(() => {
    const el = ref.current;
    const room = el?.offsetParent?.clientWidth;
    if (!el || !room) return;
    el.style.transform = 'none';
    // A chart narrower than the bar wraps it onto a second row instead of cutting it off.
    el.style.maxWidth = `${room - 2 * INSET}px`;
    el.style.left = `${styleBarLeft(x, el.offsetWidth, room)}px`;
  });
  return (
    <div
      ref={ref}
      className="gl-stylebar"
      style={{ ...BAR, left: x, top: Math.max(4, y - 44) }}
      onPointerDown={stop}
      onDoubleClick={stop}
    >
      {STYLE_PALETTE.map((c) => (
        <button
          key={c}
          type="button"
          className={c === lower ? 'gl-sb-sw active' : 'gl-sb-sw'}
          title={c}
          aria-label={c}
          style={{
            width: 14,
            height: 14,
            padding: 0,
            borderRadius: 2,
            background: c,
            border: c === lower ? '2px solid #ffffff' : '1px solid rgba(0,0,0,0.4)',
            cursor: 'pointer',
          }}
          onClick={() => onStyle({ color: c })}
        />
      ))}
      <input
        type="color"
        className="gl-sb-color"
        title="Custom color"
        aria-label="Custom color"
        value={/^#[0-9a-f]{6}$/i.test(color) ? lower : '#e8b04b'}
        style={{
          width: 18,
          height: 16,
          padding: 0,
          border: 'none',
          background: 'transparent',
          cursor: 'pointer',
        }}
        onChange={(e) => onStyle({ color: e.target.value })}
      />
      <span className="gl-sb-div" style={DIV} />
      {STYLE_WIDTHS.map((w, i) => {
        const on = Math.abs(width - w) <= 0.01;
        return (
          <button
            key={w}
            type="button"
            className={on ? 'gl-sb-w active' : 'gl-sb-w'}
            title={`Width ${w}`}
            aria-label={`Width ${w}`}
            style={{ ...BTN, ...(on ? ACTIVE : null) }}
            onClick={() => onStyle({ width: w })}
          >
            <span style={{ display: 'block', width: 14, height: i + 1, background: '#d6deea' }} />
          </button>
        );
      })}
      <span className="gl-sb-div" style={DIV} />
      {STYLE_DASHES.map((d) => (
        <button
          key={d}
          type="button"
          className={d === dash ? 'gl-sb-d active' : 'gl-sb-d'}
          title={d}
          aria-label={d}
          style={{ ...BTN, ...(d === dash ? ACTIVE : null) }}
          onClick={() => onStyle({ dash: d })}
        >
          <svg width="16" height="4" aria-hidden="true">
            <line
              x1="0"
              y1="2"
              x2="16"
              y2="2"
              stroke="#d6deea"
              strokeWidth="1.5"
              strokeDasharray={DASH_PATTERN[d]}
            />
          </svg>
        </button>
      ))}
      <span className="gl-sb-div" style={DIV} />
      <button
        type="button"
        className="gl-sb-del"
        title="Delete (Del)"
        aria-label="Delete drawing"
        style={{ ...BTN, color: '#f0556f', font: '12px JetBrains Mono, ui-monospace, monospace' }}
        onClick={onDelete}
      >
        ✕
      </button>
    </div>
  );
}
