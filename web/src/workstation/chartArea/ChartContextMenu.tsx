import { Fragment, useEffect } from 'react';
import { sayNotBuilt } from '../../shell/ui';
import {
  MENU_WIDTH,
  manualLineAt,
  menuItems,
  menuPosition,
  type ManualLine,
  type MenuTarget,
} from './contextMenu';

export interface ChartContextMenuProps {
  at: MenuTarget & { x: number; y: number };
  tick: number;
  decimals: number;
  /** Colour of a new manual line. */
  lineColor: string;
  onClose: () => void;
  // An item without its handler says that it is not in this build.
  onToggleColumn?: (col: { setId: string; date: string }) => void;
  /** A line at a finite price rounded to the tick; the caller adds it and says "Line added at <price>". */
  onAddLine?: (line: ManualLine) => void;
  onAddAlert?: (price: number) => void;
  onFit: (which: 'recent' | 'all') => void;
  onExportPng: () => void;
}

export function ChartContextMenu(p: ChartContextMenuProps) {
  const { onClose } = p;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  const pos = menuPosition(p.at.x, p.at.y, window.innerWidth, window.innerHeight);
  const items = menuItems(p.at, p.tick, p.decimals);
  const handled: Record<string, unknown> = {
    'toggle-col': p.onToggleColumn,
    'add-line': p.onAddLine,
    'add-alert': p.onAddAlert,
  };
  const run = (id: string, text: string) => {
    onClose();
    const price = p.at.price;
    if (id in handled && handled[id] === undefined) sayNotBuilt(text);
    else if (id === 'toggle-col' && p.at.col)
      p.onToggleColumn?.({ setId: p.at.col.setId, date: p.at.col.date });
    else if (id === 'add-line' && price !== null) {
      const line = manualLineAt(price, p.tick, p.lineColor);
      if (line) p.onAddLine?.(line);
    } else if (id === 'add-alert' && price !== null && Number.isFinite(price)) p.onAddAlert?.(price);
    else if (id === 'fit-recent') p.onFit('recent');
    else if (id === 'fit-all') p.onFit('all');
    else if (id === 'export-png') p.onExportPng();
  };

  return (
    <div
      className="fixed inset-0 z-[70]"
      data-testid="context-layer"
      onClick={onClose}
      onContextMenu={(e) => {
        e.preventDefault();
        onClose();
      }}
    >
      <div
        role="menu"
        className="reading-zoom absolute rounded-md border border-swell bg-deck py-1 shadow-2xl"
        style={{ left: pos.left, top: pos.top, width: MENU_WIDTH }}
        onClick={(e) => e.stopPropagation()}
        onContextMenu={(e) => e.stopPropagation()}
      >
        {items.map((item, i) =>
          item.kind === 'separator' ? (
            <div key={i} className="my-1 h-px bg-swell" />
          ) : (
            <Fragment key={item.id}>
              <button
                type="button"
                role="menuitem"
                className="block w-full px-3 py-1.5 text-left text-[12.5px] text-fog hover:bg-swell"
                onClick={() => run(item.id, item.text)}
              >
                {item.text}
              </button>
            </Fragment>
          ),
        )}
      </div>
    </div>
  );
}
