// Frame time of the profile painter in headless Chromium at 1480 × 920: the
// page is served from source by Vite and painted in the browser, where the
// canvas is real.
import { printReference, recordTimes } from './harness.ts';
import { withBenchPage } from './browserPage.ts';

const BUDGET_MS = 6;
const WARMUP = 20;
const RUNS = 120;

// The last figure of each pair forces the frame's rasterisation inside the timing: the cost of
// a whole frame on a canvas without a GPU, not only of the calls the painter makes.
const CASES: readonly (readonly [string, string, boolean])[] = [
  ['painter: 20 day columns with letters', 'days20', false],
  ['painter: 60 day columns in compact blocks', 'blocks60', false],
  ['painter: 20 columns with 5-minute footprint', 'footprint20', false],
  ['painter + raster: 20 day columns with letters', 'days20', true],
  ['painter + raster: 60 day columns in compact blocks', 'blocks60', true],
  ['painter + raster: 20 columns with 5-minute footprint', 'footprint20', true],
];

await withBenchPage({ module: '/bench/painter.browser.ts' }, async (page) => {
  for (const [name, scene, raster] of CASES) {
    const times = await page.evaluate(
      ([s, r, w, n]) =>
        (
          window as unknown as { painterFrames(n: string, w: number, r: number, raster: boolean): number[] }
        ).painterFrames(s, w, n, r),
      [scene, raster, WARMUP, RUNS] as const,
    );
    // The budget holds the painter's own frame; rasterising it is the browser's work, shown beside it.
    if (raster) printReference(`  ${name}`, times);
    else recordTimes(name, BUDGET_MS, times);
  }
});
