// Frame time of the bar-chart painters in headless Chromium at 1480 × 920 over 100,000
// one-minute bars, beside uPlot and lightweight-charts drawing the same candles and volume.
import { recordFigure, recordTimes, printReference, quantile } from './harness.ts';
import { withBenchPage } from './browserPage.ts';

const WARMUP = 5;
const RUNS = 30;
// The peers take from a third of a second to seconds a frame with everything in view.
const PEER_RUNS = 8;

type Api = {
  ours(kind: 'full' | 'plain', count: number, w: number, r: number, raster: boolean): number[];
  crosshair(w: number, r: number, raster: boolean): number[];
  uplotFrames(count: number, w: number, r: number, raster: boolean): number[];
  lwcFrames(count: number, w: number, r: number, raster: boolean): number[];
};

const FRAMES: readonly (readonly [string, 'full' | 'plain', number, number])[] = [
  ['bar chart: 200 of 100k bars, full frame', 'full', 200, 4],
  ['bar chart: 2,000 of 100k bars, full frame', 'full', 2000, 6],
  ['bar chart: all 100k bars, candles + Volume', 'plain', 100_000, 4],
  ['bar chart: all 100k bars, full frame', 'full', 100_000, 8],
];

const median = (t: number[]) =>
  quantile(
    [...t].sort((a, b) => a - b),
    0.5,
  );

await withBenchPage({ module: '/bench/barchart.browser.ts', production: true }, async (page) => {
  const call = <K extends keyof Api>(k: K, ...args: Parameters<Api[K]>) =>
    page.evaluate(
      ([k, args]) => {
        const api = (window as unknown as { barchart: Record<string, (...a: unknown[]) => number[]> })
          .barchart;
        return api[k as string](...(args as unknown[]));
      },
      [k, args] as const,
    );
  console.log(
    '  (frames in batches of 10, each ending with a one-pixel read so that it is rasterised; calls alone beside)',
  );
  for (const [name, kind, count, budget] of FRAMES) {
    recordTimes(name, budget, await call('ours', kind, count, WARMUP, RUNS, true));
    printReference(`  calls only`, await call('ours', kind, count, WARMUP, RUNS, false));
  }
  recordTimes('bar chart: crosshair layer', 0.3, await call('crosshair', WARMUP, RUNS, true));
  printReference(`  calls only`, await call('crosshair', WARMUP, RUNS, false));

  console.log(
    '  peers: the same candles and Volume pane at the same size and range. uPlot: u.batch(() => u.redraw(true, true)),\n' +
      '  a synchronous commit; lightweight-charts: a visible-range nudge then takeScreenshot(), which paints the\n' +
      '  pending full invalidation synchronously (plus one copy of its panes). Each frame ends with a one-pixel read.',
  );
  for (const count of [200, 2000, 100_000]) {
    const o = median(await call('ours', 'plain', count, WARMUP, RUNS, true));
    const runs = count >= 100_000 ? 2 : PEER_RUNS;
    const u = median(await call('uplotFrames', count, 1, runs, true));
    const l = median(await call('lwcFrames', count, 1, runs, true));
    const label = count.toLocaleString('en-US');
    recordFigure(
      `ratio to uPlot, ${label} in view`,
      o / u,
      1,
      '×',
      `  (ours ${o.toFixed(2)} ms, uPlot ${u.toFixed(2)} ms)`,
    );
    recordFigure(
      `ratio to lightweight-charts, ${label} in view`,
      o / l,
      1,
      '×',
      `  (ours ${o.toFixed(2)} ms, lightweight-charts ${l.toFixed(2)} ms)`,
    );
  }
});
