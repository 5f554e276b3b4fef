// Runs in Chromium: a 1480 × 920 bar chart over 5,000 one-minute bars holding 200 mixed
// drawings; answers per-step times of painting the drawing layer (the view unchanged, or moved
// every step), of a pointer move while an
// anchor is dragged, and of one hit test that misses all 200. With `raster` each step ends by
// reading one pixel of the drawing layer, which makes the browser rasterise it inside the timing.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { resolveAppearance } from '../src/bar-chart/appearance';
import { BarChart } from '../src/bar-chart/component/BarChart';
import type { BarDrawing } from '../src/bar-chart/drawings/contract';
import { hitDataOf, hitTopDown, plotBounds, projectionOf } from '../src/bar-chart/drawings/interaction';
import { paintDrawings } from '../src/bar-chart/drawings/paint';
import { barChartLayout } from '../src/bar-chart/layout';
import { visiblePriceRange, buildSeries, barsExtent } from '../src/bar-chart/transforms';
import { defaultViewport } from '../src/bar-chart/viewport';
import { mixedDrawings } from './barchartDrawingsFixture';
import { weekdayBars } from './weekdayBars';

const W = 1480;
const H = 920;
const TF = { id: '1m', label: '1m', kind: 'intraday', minutes: 1 };
const MIN = 60_000;
const bars = weekdayBars(4, 1250, 3);
let drawings: BarDrawing[] = mixedDrawings(bars, 200);
// A trendline on top whose second anchor the drag takes.
const last = bars[bars.length - 1];
const target: BarDrawing = {
  id: 'target',
  tool: 'trendline',
  points: [
    { time: bars[bars.length - 150].time, price: last.close - 4 },
    { time: bars[bars.length - 60].time, price: last.close + 4 },
  ],
  style: { color: '#3ecf8e', width: 2, dash: 'solid' },
};
drawings = [...drawings.slice(0, 199), target];

const look = resolveAppearance();
const { hi, lo } = barsExtent(bars);
const series = buildSeries('candles', bars, hi, lo);
const total = series.count + look.polish.futureBars;
const view = defaultViewport(total);
const range = visiblePriceRange(series, view, bars);
const layout = barChartLayout({
  width: W,
  height: H,
  view,
  lo: range.lo,
  hi: range.hi,
  scale: look.scale,
  polish: look.polish,
});
const proj = projectionOf(layout, bars, MIN);
const data = hitDataOf(bars, MIN);

const canvas = document.createElement('canvas');
const dpr = window.devicePixelRatio || 1;
canvas.width = W * dpr;
canvas.height = H * dpr;
document.body.appendChild(canvas);
const ctx = canvas.getContext('2d')!;
ctx.setTransform(dpr, 0, 0, dpr, 0, 0);

/** Per-step times; steps shorter than the page clock's 0.1 ms run `batch` at a time. */
function times(step: (i: number) => void, warmup: number, runs: number, batch = 1): number[] {
  for (let i = 0; i < warmup; i++) step(i);
  const out: number[] = [];
  for (let r = 0; r < runs; r++) {
    const t0 = performance.now();
    for (let k = 0; k < batch; k++) step(warmup + r);
    out.push((performance.now() - t0) / batch);
  }
  return out;
}

/** With `moved`, every step paints through a projection of its own, as a pan or zoom does: nothing painted before is kept. */
function paint(
  warmup: number,
  runs: number,
  raster: boolean,
  only?: (d: BarDrawing) => boolean,
  moved = false,
): number[] {
  const list = only ? drawings.filter(only) : drawings;
  return times(
    () => {
      ctx.clearRect(0, 0, W, H);
      paintDrawings(ctx, {
        proj: moved ? projectionOf(layout, bars, MIN) : proj,
        bounds: plotBounds(layout),
        bars,
        indexForTime: data.indexForTime,
        drawings: list,
        background: look.theme.bg,
        muted: look.theme.textMuted,
        getImage: () => undefined,
      });
      if (raster) ctx.getImageData(1, 1, 1, 1);
    },
    warmup,
    runs,
  );
}

function hit(warmup: number, runs: number): number[] {
  // A point above every drawing's reach misses all 200, so each is asked.
  const x = layout.plotLeft + 3;
  const y = layout.plotTop + 1;
  return times(() => void hitTopDown(drawings, x, y, proj, plotBounds(layout), data), warmup, runs, 10);
}

// The component with the same drawings, the target selected and its anchor held.
const host = document.createElement('div');
host.style.cssText = `position:absolute;left:0;top:${H + 10}px;width:${W}px;height:${H}px`;
document.body.appendChild(host);
const root = createRoot(host);
const render = () =>
  flushSync(() =>
    root.render(
      <BarChart
        bars={bars}
        cellId="bench"
        symbol="ES"
        syncGroup={0}
        kind="candles"
        tf={TF}
        drawings={drawings}
        onDrawingsChange={(l) => {
          drawings = l;
          render();
        }}
      />,
    ),
  );
render();

function anchorMove(warmup: number, runs: number, raster: boolean): number[] {
  const wrap = host.querySelector('.gl-chart-wrap') as HTMLElement;
  const layer = host.querySelector('canvas[data-layer="drawings"]') as HTMLCanvasElement;
  const lctx = layer.getContext('2d')!;
  const r = wrap.getBoundingClientRect();
  const ev = (type: string, x: number, y: number) =>
    new PointerEvent(type, {
      clientX: r.left + x,
      clientY: r.top + y,
      button: 0,
      bubbles: true,
      pointerId: 1,
    });
  const mid = { x: (proj.x(target.points[0].time) + proj.x(target.points[1].time)) / 2, y: 0 };
  mid.y = (proj.y(target.points[0].price) + proj.y(target.points[1].price)) / 2;
  // Select it, then take its second anchor.
  flushSync(() => wrap.dispatchEvent(ev('pointerdown', mid.x, mid.y)));
  flushSync(() => wrap.dispatchEvent(ev('pointerup', mid.x, mid.y)));
  const ax = proj.x(target.points[1].time);
  const ay = proj.y(target.points[1].price);
  flushSync(() => wrap.dispatchEvent(ev('pointerdown', ax, ay)));
  const out = times(
    (i) => {
      wrap.dispatchEvent(ev('pointermove', ax + ((i % 20) - 10) * 3, ay + ((i % 7) - 3) * 4));
      if (raster) lctx.getImageData(1, 1, 1, 1);
    },
    warmup,
    runs,
  );
  flushSync(() => wrap.dispatchEvent(ev('pointerup', ax, ay)));
  const moved = drawings.find((d) => d.id === 'target')!;
  if (moved.points[1].time === target.points[1].time && moved.points[1].price === target.points[1].price)
    throw new Error('the anchor drag moved nothing');
  drawings = drawings.map((d) => (d.id === 'target' ? target : d));
  render();
  return out;
}

/** The scene's drawings by kind of work, for the breakdown printed beside the figure. */
const GROUPS: [string, (d: BarDrawing) => boolean][] = [
  ['brush and highlighter strokes', (d) => d.tool === 'brush' || d.tool === 'highlighter'],
  ['regression channels', (d) => d.tool === 'regression'],
  ['Fibonacci tools', (d) => d.tool.startsWith('fib')],
  ['polylines and paths', (d) => d.tool === 'polyline' || d.tool === 'path'],
  [
    'the other dashed drawings',
    (d) => d.style.dash !== 'solid' && !/^(fib|regression|brush|highlighter|polyline|path)/.test(d.tool),
  ],
  [
    'the other solid drawings',
    (d) => d.style.dash === 'solid' && !/^(fib|regression|brush|highlighter|polyline|path)/.test(d.tool),
  ],
];

function groups(warmup: number, runs: number): [string, number, number[]][] {
  return GROUPS.map(([name, only]) => [name, drawings.filter(only).length, paint(warmup, runs, true, only)]);
}

(window as unknown as { barChartDrawings: unknown }).barChartDrawings = {
  paint: (w: number, r: number, raster: boolean) => paint(w, r, raster),
  paintMoved: (w: number, r: number, raster: boolean) => paint(w, r, raster, undefined, true),
  groups,
  anchorMove,
  hit: (w: number, r: number) => hit(w, r),
};
document.body.dataset.ready = '1';
