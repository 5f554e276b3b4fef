// The menu of one drawing, opened by a right-click on it: colour, text, label, lock, width,
// size, fill, dash and removal, as they apply to the drawing's tool.
import { useEffect, useRef, type ReactNode } from 'react';
import { ColorPicker } from '../../zevirov-chart/style/ColorPicker';
import {
  FREE_TOOLS,
  LINE_TOOLS,
  SHAPE_TOOLS,
  TEXT_TOOLS,
  toolLabel,
  type ZevirovDrawing,
} from '../../zevirov-chart/drawings/model';
import { labelPlace, labelSide } from '../../zevirov-chart/drawings/labels';

export interface DrawingMenuProps {
  drawing: ZevirovDrawing;
  x: number;
  y: number;
  onUpdate: (id: string, patch: Partial<ZevirovDrawing>) => void;
  onRemove: (id: string) => void;
  onRemoveAll: () => void;
  onClose: () => void;
}

const near = (a: number | undefined, b: number, first: boolean) =>
  a === undefined ? first : Math.abs(a - b) <= 0.01;

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-2 px-3 py-1">
      <span className="text-mist">{label}</span>
      <div className="flex items-center gap-1">{children}</div>
    </div>
  );
}

function Choice({ label, on, onClick }: { label: string; on: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      aria-pressed={on}
      onClick={onClick}
      className={`min-w-[22px] rounded px-1.5 py-0.5 ${on ? 'bg-gold/20 text-gold' : 'bg-swell/60 text-fog hover:bg-swell'}`}
    >
      {label}
    </button>
  );
}

function Flip({ label, on, onClick }: { label: string; on: boolean; onClick: () => void }) {
  return (
    <label className="flex cursor-pointer items-center justify-between px-3 py-1">
      <span className="text-mist">{label}</span>
      <input type="checkbox" checked={on} onChange={onClick} />
    </label>
  );
}

export function DrawingMenu({
  drawing: d,
  x,
  y,
  onUpdate,
  onRemove,
  onRemoveAll,
  onClose,
}: DrawingMenuProps) {
  const box = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close.current();
    };
    const onDown = (e: PointerEvent) => {
      const t = e.target as HTMLElement;
      if (box.current?.contains(t) || t.closest?.('[aria-label="Colors"]')) return;
      close.current();
    };
    const onCtx = (e: MouseEvent) => {
      if (!box.current?.contains(e.target as Node)) close.current();
    };
    window.addEventListener('keydown', onKey);
    document.addEventListener('pointerdown', onDown, true);
    document.addEventListener('contextmenu', onCtx, true);
    return () => {
      window.removeEventListener('keydown', onKey);
      document.removeEventListener('pointerdown', onDown, true);
      document.removeEventListener('contextmenu', onCtx, true);
    };
  }, []);

  const set = (patch: Partial<ZevirovDrawing>) => onUpdate(d.id, patch);
  const t = d.tool;
  const isText = TEXT_TOOLS.has(t);
  const lineLike = t === 'hline' || t === 'hray';
  const labelled = lineLike || t === 'rect';
  const widthRow =
    LINE_TOOLS.has(t) || SHAPE_TOOLS.has(t) || FREE_TOOLS.has(t) || t === 'note' || t === 'comment';
  const widths =
    t === 'highlighter' ? [6, 10, 16] : t === 'note' || t === 'comment' ? [1, 2, 3] : [1.5, 2.5, 4];
  const fillRow = t === 'rect' || t === 'rotrect' || t === 'note' || t === 'comment';
  const dashRow = LINE_TOOLS.has(t) || SHAPE_TOOLS.has(t);
  const left = Math.max(4, Math.min(x, window.innerWidth - 232));
  const top = Math.max(4, Math.min(y, window.innerHeight - 300));
  const item = 'block w-full px-3 py-1.5 text-left hover:bg-swell/60';

  return (
    <div
      ref={box}
      role="menu"
      aria-label={toolLabel(t)}
      data-role="drawing-menu"
      className="fixed z-[61] rounded-md border border-swell bg-deck py-1 text-[12px] text-fog shadow-xl"
      style={{ left, top, width: 224 }}
    >
      <div className="px-3 py-1 text-[10px] uppercase tracking-wide text-mist">{toolLabel(t)}</div>
      <Row label="Color">
        <ColorPicker value={d.color} onPick={(c) => set({ color: c })} label="Color" />
      </Row>
      {(isText || labelled) && (
        <Row label="Text">
          <input
            aria-label={t === 'rect' ? 'Box text' : lineLike ? 'Line text' : 'Text'}
            placeholder={isText ? toolLabel(t) : 'Label'}
            defaultValue={d.text ?? ''}
            onChange={(e) => set({ text: e.target.value })}
            className="w-28 rounded border border-swell bg-abyss px-1 py-0.5 text-fog outline-none"
          />
        </Row>
      )}
      {lineLike && (
        <Flip
          label="Show price"
          on={d.labelPrice !== false}
          onClick={() => set({ labelPrice: d.labelPrice === false })}
        />
      )}
      {lineLike && <Flip label="Lock" on={!!d.locked} onClick={() => set({ locked: !d.locked })} />}
      {labelled && (
        <Row label="Position">
          <span role="group" aria-label="Text side" className="flex gap-1">
            <Choice label="Left" on={labelSide(d) === 'left'} onClick={() => set({ labelSide: 'left' })} />
            <Choice label="Right" on={labelSide(d) === 'right'} onClick={() => set({ labelSide: 'right' })} />
          </span>
          <span
            role="group"
            aria-label={t === 'rect' ? 'Above or below the box' : 'Above or below the line'}
            className="flex gap-1"
          >
            <Choice
              label="Above"
              on={labelPlace(d) === 'above'}
              onClick={() => set({ labelPlace: 'above' })}
            />
            <Choice
              label="Below"
              on={labelPlace(d) === 'below'}
              onClick={() => set({ labelPlace: 'below' })}
            />
          </span>
        </Row>
      )}
      {t === 'rect' && (
        <Flip
          label="Show stats"
          on={d.labelStats !== false}
          onClick={() => set({ labelStats: d.labelStats === false })}
        />
      )}
      {widthRow && (
        <Row label={FREE_TOOLS.has(t) ? 'Thickness' : 'Width'}>
          {widths.map((w, i) => (
            <Choice
              key={w}
              label={String(i + 1)}
              on={near(d.width, w, i === 0)}
              onClick={() => set({ width: w })}
            />
          ))}
        </Row>
      )}
      {(t === 'arrowUp' || t === 'arrowDown') && (
        <Row label="Size">
          {(
            [
              ['S', 1],
              ['M', 1.6],
              ['L', 2.4],
            ] as const
          ).map(([l, v], i) => (
            <Choice key={l} label={l} on={near(d.width, v, i === 0)} onClick={() => set({ width: v })} />
          ))}
        </Row>
      )}
      {isText && (
        <Row label="Text size">
          {(
            [
              ['S', 1],
              ['M', 1.4],
              ['L', 1.9],
            ] as const
          ).map(([l, v], i) => (
            <Choice
              key={l}
              label={l}
              on={near(d.fontSize, v, i === 0)}
              onClick={() => set({ fontSize: v })}
            />
          ))}
        </Row>
      )}
      {fillRow && (
        <Row label="Fill">
          <ColorPicker value={d.fillColor ?? '#2f6fdf'} onPick={(c) => set({ fillColor: c })} label="Fill" />
          <input
            type="range"
            aria-label="Fill opacity"
            min={0}
            max={100}
            value={Math.round((d.fillOpacity ?? (t === 'note' || t === 'comment' ? 1 : 0.1)) * 100)}
            onChange={(e) => set({ fillOpacity: Number(e.target.value) / 100 })}
            className="w-20"
          />
        </Row>
      )}
      {dashRow && <Flip label="Dashed" on={!!d.dash} onClick={() => set({ dash: !d.dash })} />}
      <div className="my-1 border-t border-swell" />
      <button
        type="button"
        role="menuitem"
        className={item}
        onClick={() => {
          onRemove(d.id);
          onClose();
        }}
      >
        Remove drawing
      </button>
      <button
        type="button"
        role="menuitem"
        className={`${item} text-blood`}
        onClick={() => {
          onRemoveAll();
          onClose();
        }}
      >
        Remove all drawings
      </button>
    </div>
  );
}
