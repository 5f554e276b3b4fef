import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type DragEvent,
  type ReactNode,
  type RefObject,
} from 'react';
import { HELP_CARDS, HelpCard, IconButton } from '../../shell/ui';
import { LEGEND_INSET } from '../../zevirov-chart/painter';
import { EmptyChart } from './EmptyChart';
import { PLAIN_MARGINS } from './priceWindow';
import type { PriceWindowControl } from './usePriceWindow';

export type CameraDir = 'in' | 'out' | 'reset';

export interface ChartAreaProps {
  view: 'multi' | 'composite';
  sample: boolean;
  hasProfiles: boolean;
  hasTicker: boolean;
  /** Composite view with no composite groups. */
  compositeEmpty?: boolean;
  priceWindow: PriceWindowControl;
  /** Plot margins of the multi view (from the date-axis setting). */
  multiMargins: { top: number; bottom: number };
  /** The chart's price axis width in pixels (the zoom panel sits left of it); 60 when not known. */
  priceAxisWidth?: number;
  /** Width of the set legend the chart paints at the plot's top right; 0 when it shows none. */
  legendWidth?: number;
  onCamera: (dir: CameraDir) => void;
  /** Multi view only. */
  autoCenter?: { on: boolean; onToggle: () => void } | null;
  onDropCsv: (file: File) => void;
  onNewSample: () => void;
  onImportCsv: () => void;
  /** While the chart loads: the line shown instead of the empty state and its "New sample". */
  loading?: string | null;
  /** The empty state's own component, when there is one. */
  emptyState?: ReactNode;
  /** The product mark of the shell mode, on the empty state. */
  markSrc?: string;
  /** Drawing toolbar, replay transport, debrief panel. */
  overlays?: ReactNode;
  /** The profile chart. */
  children?: ReactNode;
}

const NO_TICKER = { heading: 'Type a ticker to start', body: 'Use the symbol button at the top.' };

// The zoom panel keeps this far left of the price axis, whose labels it would otherwise cover
// once the axis widens with the zoom.
const ZOOM_PANEL_AXIS_GAP = 24;
const BASE_AXIS_WIDTH = 60;
// The set legend sits in the same top-right corner of the plot: the panel keeps left of it.
const ZOOM_PANEL_LEGEND_GAP = 8;

export function ZoomPanel({
  manualSet,
  onCamera,
  autoCenter,
  axisWidth = BASE_AXIS_WIDTH,
  legendWidth = 0,
}: {
  manualSet: boolean;
  onCamera: (dir: CameraDir) => void;
  autoCenter?: { on: boolean; onToggle: () => void } | null;
  axisWidth?: number;
  legendWidth?: number;
}) {
  const clearOfLegend = legendWidth > 0 ? LEGEND_INSET + legendWidth + ZOOM_PANEL_LEGEND_GAP : 0;
  return (
    <div
      className="absolute top-9 z-20 flex items-center gap-1 rounded-md border border-swell bg-deck/90 p-1"
      style={{ right: axisWidth + Math.max(ZOOM_PANEL_AXIS_GAP, clearOfLegend) }}
    >
      <HelpCard card={HELP_CARDS.zoomCluster}>
        <div className="flex items-center gap-1">
          <IconButton icon="plus" label="Zoom in (+)" size={14} onClick={() => onCamera('in')} />
          <IconButton icon="minus" label="Zoom out (−)" size={14} onClick={() => onCamera('out')} />
          <IconButton
            icon="refresh"
            label="Fit recent days (0 / double-click). Shift+double-click fits all history."
            size={14}
            active={manualSet}
            onClick={() => onCamera('reset')}
          />
        </div>
      </HelpCard>
      {autoCenter && (
        <HelpCard card={HELP_CARDS.autoCenter}>
          <IconButton
            icon="anchor"
            label={
              autoCenter.on
                ? 'Auto center: on (drag the chart to release)'
                : 'Auto center: keep the current price parked vertically'
            }
            size={14}
            active={autoCenter.on}
            onClick={autoCenter.onToggle}
          />
        </HelpCard>
      )}
    </div>
  );
}

/** Room left of the window's right edge that the toasts keep clear of: the widest price axis. */
export const TOAST_AXIS_CLEAR_PX = 112;
const TOAST_EDGE_PX = 16;

// The toast stack sits at the window's bottom right, where the chart's lowest price labels are:
// it moves left of the price axis while this chart is on screen.
function useToastsClearOfAxis(box: RefObject<HTMLElement | null>, on: boolean): void {
  useLayoutEffect(() => {
    const el = box.current;
    const root = document.documentElement;
    if (!on || !el) return;
    const place = () => {
      const r = el.getBoundingClientRect();
      if (r.width === 0) return;
      const right = Math.max(TOAST_EDGE_PX, window.innerWidth - r.right + TOAST_AXIS_CLEAR_PX);
      root.style.setProperty('--toast-right', `${Math.round(right)}px`);
    };
    place();
    window.addEventListener('resize', place);
    const ro = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(place);
    ro?.observe(el);
    return () => {
      window.removeEventListener('resize', place);
      ro?.disconnect();
      root.style.removeProperty('--toast-right');
    };
  }, [box, on]);
}

export function ChartArea(p: ChartAreaProps) {
  const box = useRef<HTMLElement>(null);
  const [dropping, setDropping] = useState(false);
  const live = useRef(p);
  live.current = p;
  useToastsClearOfAxis(box, p.hasProfiles);

  // Native and non-passive: the page must not scroll while the window zooms. The chart's canvas
  // handles its own wheel and stops it, so only the rest of the area arrives here.
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      const q = live.current;
      if (!q.hasProfiles) return;
      e.preventDefault();
      const r = el.getBoundingClientRect();
      const margins = q.view === 'multi' ? q.multiMargins : PLAIN_MARGINS;
      q.priceWindow.wheel(e.clientY - r.top, r.height, margins, e.deltaY);
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, []);

  const hasFiles = (e: DragEvent) => Array.from(e.dataTransfer?.types ?? []).includes('Files');
  const onDragOver = (e: DragEvent) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    if (!dropping) setDropping(true);
  };
  const onDragLeave = (e: DragEvent) => {
    // Moving over a child fires a leave on the area too; only leaving the area counts.
    if (e.relatedTarget instanceof Node && e.currentTarget.contains(e.relatedTarget)) return;
    setDropping(false);
  };
  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    setDropping(false);
    const file = e.dataTransfer?.files?.[0];
    if (file) p.onDropCsv(file);
  };

  let body: ReactNode;
  if (!p.hasProfiles && p.loading) {
    body = (
      <div
        className="flex h-full items-center justify-center text-[13px] text-mist"
        data-testid="chart-loading"
      >
        {p.loading}
      </div>
    );
  } else if (!p.hasProfiles) {
    body = p.emptyState ?? (
      <EmptyChart
        onSample={p.onNewSample}
        onImport={p.onImportCsv}
        markSrc={p.markSrc ?? '/bx-logo-mark-white.png'}
        {...(p.hasTicker ? {} : NO_TICKER)}
      />
    );
  } else if (p.view === 'composite' && p.compositeEmpty) {
    body = (
      <div className="flex h-full items-center justify-center text-[13px] text-mist">
        No data in the selected date range / time window.
      </div>
    );
  } else {
    body = p.children;
  }

  return (
    <main
      ref={box}
      className="bx-noselect relative min-h-0 min-w-0 flex-1 overflow-hidden bg-abyss"
      onDoubleClick={() => p.priceWindow.clear()}
      onDragOver={onDragOver}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
      data-testid="chart-area"
    >
      {body}
      {p.hasProfiles && p.view === 'multi' && (
        // The date axis along the top of the plot: the fixed banners stay below it.
        <div
          className="pointer-events-none absolute inset-x-0 top-0"
          style={{ height: p.multiMargins.top }}
          data-header-band="date-axis"
          aria-hidden="true"
        />
      )}
      {p.sample && p.hasProfiles && !(p.view === 'composite' && p.compositeEmpty) && (
        <div
          className="pointer-events-none absolute inset-0 flex items-center justify-center"
          aria-hidden="true"
        >
          <span
            className="select-none whitespace-nowrap font-extrabold uppercase text-fog"
            style={{ fontSize: 64, letterSpacing: '0.2em', opacity: 0.08 }}
          >
            Sample data
          </span>
        </div>
      )}
      {p.hasProfiles && (
        <ZoomPanel
          manualSet={p.priceWindow.manual !== null}
          onCamera={p.onCamera}
          autoCenter={p.view === 'multi' ? p.autoCenter : null}
          axisWidth={p.priceAxisWidth}
          legendWidth={p.legendWidth}
        />
      )}
      {p.hasProfiles && p.overlays}
      {dropping && (
        <div className="pointer-events-none absolute inset-2 z-30 flex items-center justify-center rounded-lg border-2 border-dashed border-gold bg-abyss/70 text-[15px] font-semibold text-gold">
          Drop CSV to import
        </div>
      )}
    </main>
  );
}
