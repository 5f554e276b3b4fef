// Where the profile-chart drawings live over the canvas. The layer takes the
// chart's geometry and the drawing callbacks; until the drawing tools exist it
// draws nothing and lets every pointer event through to the chart.

import type { Camera } from '../camera';
import type { ChartLayout, GroupSpan } from '../layout';
import type { ChartTheme } from '../themes';

export interface DrawingOverlayProps {
  camera: Camera;
  pxp: number;
  plot: { left: number; right: number; top: number; bottom: number };
  tickSize: number;
  precision: number;
  theme: ChartTheme;
  tool: string;
  color: string;
  drawings: readonly unknown[];
  selectedId: string | null;
  layout: ChartLayout;
  /** Spans of the non-composite day groups. */
  dayBounds: readonly GroupSpan[];
  labelSize: number;
  measuring: boolean;
  clearMeasure?: unknown;
  measureSide?: string;
  measurePlace?: string;
  onCreate: (drawing: unknown) => void;
  onUpdate: (id: string, changes: Record<string, unknown>) => void;
  onSelect: (id: string | null) => void;
  onDelete: (id: string) => void;
  onToolDone: () => void;
  onContext: (id: string, x: number, y: number) => void;
  onMeasureEnd: () => void;
}

export function DrawingOverlay({ plot }: DrawingOverlayProps) {
  return (
    <svg
      data-layer="drawings"
      className="pointer-events-none absolute inset-0 h-full w-full"
      style={{
        clipPath: `inset(${plot.top}px calc(100% - ${plot.right}px) calc(100% - ${plot.bottom}px) ${plot.left}px)`,
      }}
    />
  );
}
