import { useRef, type PointerEvent, type ReactNode } from 'react';
import { Icon, IconButton } from '../../shell/ui';
import { DRAWER_DEFAULT, drawerWidth } from './contextMenu';
import { kept } from '../keepRender';

export interface InsightsDrawerProps {
  width: number;
  onWidth: (w: number) => void;
  onHide: () => void;
  /** The drawer content. */
  children?: ReactNode;
}

function Head({ onHide }: { onHide: () => void }) {
  return (
    <div className="flex items-center gap-2 border-b border-swell px-3 py-2">
      <Icon name="crows-nest" size={16} />
      <span className="flex-1 text-[13px] font-semibold text-fog">Daro’d Ozev</span>
      <IconButton icon="x" label="Hide insights (])" onClick={onHide} size={12} />
    </div>
  );
}

/** The title row stays as it is while the drawer's content changes. */
const KeptHead = kept(Head);

export function InsightsDrawer({ width, onWidth, onHide, children }: InsightsDrawerProps) {
  const drag = useRef<{ id: number; x: number; w: number } | null>(null);

  const down = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { id: e.pointerId, x: e.clientX, w: width };
    // No text selection anywhere while the edge is dragged.
    document.body.style.userSelect = 'none';
  };
  const move = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.id !== e.pointerId) return;
    onWidth(drawerWidth(d.w, d.x, e.clientX));
  };
  const up = (e: PointerEvent<HTMLDivElement>) => {
    if (drag.current?.id !== e.pointerId) return;
    drag.current = null;
    document.body.style.userSelect = '';
  };

  return (
    <aside
      className="relative flex min-h-0 shrink-0 flex-col border-l border-swell bg-deck"
      style={{ width }}
      data-testid="insights-drawer"
    >
      <div
        role="separator"
        aria-orientation="vertical"
        title="Drag to resize the Daro'd Ozev. Double-click resets."
        className="absolute inset-y-0 z-10 cursor-col-resize hover:bg-gold/30"
        style={{ left: -4, width: 8 }}
        onPointerDown={down}
        onPointerMove={move}
        onPointerUp={up}
        onPointerCancel={up}
        onDoubleClick={() => onWidth(DRAWER_DEFAULT)}
      />
      {/* Zoomed inside the frame, so that the frame stays exactly `width` pixels wide and the
          handle follows the pointer one to one. */}
      <div className="crowsnest-zoom flex min-h-0 flex-1 flex-col">
        <KeptHead onHide={onHide} />
        <div className="min-h-0 flex-1 overflow-y-auto">{children}</div>
      </div>
    </aside>
  );
}
