// The bar chart's drawings: validating 64 cells of 50 stored drawings in Node; in headless
// Chromium at 1480 × 920 over 5,000 one-minute bars, painting 200 mixed drawings (10 regression
// channels over every bar, 2,000-point brushes), a pointer move during an anchor drag, and one
// hit test against all 200.
import react from '@vitejs/plugin-react';
import { validateDrawings } from '../src/bar-chart/drawings/validate.ts';
import { mixedDrawings } from './barchartDrawingsFixture.ts';
import { bench, printReference, recordTimes } from './harness.ts';
import { withBenchPage } from './browserPage.ts';
import { weekdayBars } from './weekdayBars.ts';

const bars = weekdayBars(4, 1250, 3);
// Stored layouts come back as plain JSON.
const cells = Array.from({ length: 64 }, (_, k) =>
  JSON.parse(JSON.stringify(mixedDrawings(bars, 50, 1, 1, k + 1))),
);
bench('bar chart drawings: validateDrawings of 64 × 50 stored drawings', 10, () => {
  for (const c of cells) validateDrawings(c);
});

const WARMUP = 10;
const RUNS = 60;
type Api = Record<
  'paint' | 'paintMoved' | 'anchorMove' | 'hit',
  (w: number, r: number, raster: boolean) => number[]
>;
type Groups = { groups: (w: number, r: number) => [string, number, number[]][] };

await withBenchPage(
  { module: '/bench/barchartDrawingLayer.browser.tsx', plugins: [react()], production: true },
  async (page) => {
    const call = (k: keyof Api, raster: boolean) =>
      page.evaluate(
        ([k, w, r, raster]) =>
          (window as unknown as { barChartDrawings: Api }).barChartDrawings[k as keyof Api](w, r, raster),
        [k, WARMUP, RUNS, raster] as const,
      );
    console.log('  (each step ends with a one-pixel read of the drawing layer; calls alone beside)');
    recordTimes('bar chart drawings: 200 mixed drawings painted', 3, await call('paint', true));
    printReference('  calls only', await call('paint', false));
    // A pan or zoom paints through a new projection every frame, so nothing painted before is kept.
    printReference('  the view moved every step', await call('paintMoved', true));
    const groups = await page.evaluate(
      ([w, r]) => (window as unknown as { barChartDrawings: Groups }).barChartDrawings.groups(w, r),
      [WARMUP, RUNS] as const,
    );
    for (const [name, n, t] of groups) printReference(`  of which ${n} ${name}`, t);
    recordTimes('bar chart drawings: pointer move during an anchor drag', 2, await call('anchorMove', true));
    printReference('  calls only', await call('anchorMove', false));
    console.log('  (hit tests timed in batches of 10: one is shorter than the page clock step of 0.1 ms)');
    recordTimes('bar chart drawings: one hit test against all 200', 0.2, await call('hit', false));
  },
);
