// The profile chart of the workstation drawn straight with the painter, fitted on each camera
// request: the recent days, or every day.
import { useEffect, useRef, useState } from 'react';
import { fitAll, fitRecent } from '../zevirov-chart/camera';
import type { DisplayOptions } from '../zevirov-chart/display';
import { layoutGroups, multiViewMargins, type DayGroup } from '../zevirov-chart/layout';
import { paintZevirovChart } from '../zevirov-chart/painter';
import type { ChartTheme } from '../zevirov-chart/themes';
import type { CamCmd } from './menu';

const PXP = 40;

export interface ChartCanvasProps {
  groups: readonly DayGroup[];
  options: DisplayOptions;
  theme: ChartTheme;
  camCmd: CamCmd | null;
  showLegend: boolean;
  canvasRef?: (el: HTMLCanvasElement | null) => void;
}

export function ChartCanvas({ groups, options, theme, camCmd, showLegend, canvasRef }: ChartCanvasProps) {
  const box = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const [size, setSize] = useState({ w: 0, h: 0 });

  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setSize({ w: el.clientWidth, h: el.clientHeight });
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  useEffect(() => {
    const el = canvas.current;
    const { w, h } = size;
    if (!el || w <= 0 || h <= 0) return;
    const dpr = typeof devicePixelRatio === 'number' && devicePixelRatio > 0 ? devicePixelRatio : 1;
    el.width = Math.round(w * dpr);
    el.height = Math.round(h * dpr);
    let ctx: CanvasRenderingContext2D | null;
    try {
      ctx = el.getContext('2d');
    } catch {
      // A page without canvas support (a test DOM) has nothing to draw on.
      ctx = null;
    }
    if (!ctx) return;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    if (groups.length === 0) {
      ctx.fillStyle = theme.bg;
      ctx.fillRect(0, 0, w, h);
      return;
    }
    const margins = multiViewMargins(typeof options.dateAxis === 'string' ? options.dateAxis : undefined);
    const layout = layoutGroups(groups, options);
    const camera =
      camCmd?.dir === 'reset-all'
        ? fitAll(layout, w, h, PXP, margins)
        : fitRecent(layout, w, h, PXP, margins);
    paintZevirovChart(
      ctx,
      groups,
      options,
      w,
      h,
      theme,
      camera,
      PXP,
      options.vScale,
      undefined,
      undefined,
      showLegend,
    );
  }, [groups, options, theme, camCmd, showLegend, size]);

  return (
    <div ref={box} className="relative min-h-0 flex-1">
      <canvas
        ref={(el) => {
          canvas.current = el;
          canvasRef?.(el);
        }}
        className="absolute inset-0 h-full w-full"
      />
    </div>
  );
}
