// Profile-chart drawings: re-placing 500 pinned drawings after a layout change (Node), and in
// headless Chromium on 20 sample days with those drawings: a wheel step's overlay work, a
// cursor move (which must leave the overlay alone), a drag step with its save, and a style
// panel slider step.
import react from '@vitejs/plugin-react';
import type { ChartLayout } from '../src/zevirov-chart/layout.ts';
import { placePinned } from '../src/zevirov-chart/drawings/pins.ts';
import { bench, printReference, recordFigure, recordTimes } from './harness.ts';
import { withBenchPage } from './browserPage.ts';
import { benchDrawings } from './drawingsFixture.ts';

function dayLayout(days: number, shift: number, width: number): ChartLayout {
  const groupSpans = [];
  const cols = [];
  for (let d = 0; d < days; d++) {
    const x0 = shift + d * (width + 20);
    const date = `6/${d + 1}/26`;
    groupSpans.push({ label: date, date, x0, x1: x0 + width, comp: false });
    cols.push({ date, setId: 'rth', x: x0, w: width * 0.6, composite: false });
    cols.push({ date, setId: 'on', x: x0 + width * 0.65, w: width * 0.35, composite: false });
  }
  return {
    groupSpans,
    cols,
    totalW: shift + days * (width + 20),
    priceMin: 0,
    priceMax: 0,
  } as unknown as ChartLayout;
}

const before = dayLayout(20, 0, 300);
const drawings = benchDrawings(before, 500, 5200, 5300);
let after = dayLayout(22, 0, 320);
bench('drawings: placePinned of 500 after a layout change', 0.5, () => placePinned(drawings, after), {
  runs: 200,
  warmup: 20,
  setup: () => (after = dayLayout(22, 0, 320)),
});

const WARMUP = 20;
const RUNS = 120;
type Times = { times: number[]; withBrowser: number[] };
type Api = {
  wheel(on: boolean, w: number, r: number): Promise<Times>;
  shown(w: number, r: number): Promise<{ times: number[] }>;
  hover(w: number, r: number): Promise<Times & { overlayChanges: number }>;
  drag(w: number, r: number): Promise<Times>;
  slider(w: number, r: number): Promise<Times>;
};

await withBenchPage(
  { module: '/bench/drawings.browser.tsx', plugins: [react()], production: true },
  async (page) => {
    const call = <K extends keyof Api>(k: K, ...args: Parameters<Api[K]>) =>
      page.evaluate(
        ([key, a]) =>
          (
            window as unknown as { drawingsBench: Record<string, (...x: unknown[]) => unknown> }
          ).drawingsBench[key](...a),
        [k, args] as const,
      ) as ReturnType<Api[K]>;
    const withOut = await call('wheel', false, WARMUP, RUNS);
    const withIn = await call('wheel', true, WARMUP, RUNS);
    const med = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    recordFigure(
      'drawings: wheel step overlay work (500 drawings, 20 days)',
      Math.max(0, med(withIn.withBrowser) - med(withOut.withBrowser)),
      4,
      'ms',
      `  (median step to the next task: ${med(withIn.withBrowser).toFixed(2)} ms with, ${med(withOut.withBrowser).toFixed(2)} ms without; in the event ${med(withIn.times).toFixed(2)} ms)`,
    );
    printReference('  whole wheel step with the drawings', withIn.withBrowser);
    // The raster runs in a worker beside the page's thread: when the layer shows the step.
    const shown = await call('shown', WARMUP, RUNS);
    if (shown.times.length)
      printReference('  drawing layer shown after the wheel step (worker)', shown.times);
    else console.log('  (the page paints the drawing layer itself: no worker)');
    const hover = await call('hover', WARMUP, RUNS);
    const moves = recordTimes(
      'drawings: cursor pointer move (500 drawings)',
      2,
      hover.times,
      `  overlay changes ${hover.overlayChanges}`,
    );
    if (hover.overlayChanges > 0) moves.ok = false;
    const drag = await call('drag', WARMUP, RUNS);
    recordTimes(
      'drawings: drag step with its save (500 drawings)',
      4,
      drag.withBrowser,
      '  (the lists are written at most every 150 ms)',
    );
    const slider = await call('slider', WARMUP, RUNS);
    recordTimes('style panel: slider step', 4, slider.withBrowser);
  },
);
