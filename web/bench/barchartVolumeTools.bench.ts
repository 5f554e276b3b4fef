// The volume drawing tools computed from the bars' columns: a range profile over 100,000 one-minute bars
// and an anchored VWAP over 1,000,000; then the drawing layer holding them in Chromium.
import { bench, printReference, recordTimes } from './harness.ts';
import { walkBars } from './walkBars.ts';
import { withBenchPage } from './browserPage.ts';
import { rangeProfile } from '../src/bar-chart/drawings/rangeProfile.ts';
import { anchoredVwap } from '../src/bar-chart/drawings/avwap.ts';
import { columnsOf } from '../src/bar-chart/columns.ts';

const N = 1_000_000;
const bars = walkBars(N, 23);

// The chart keeps its bars as columns (made once per series); the tools read those.
const cols = columnsOf(bars);
let k = 0;
bench('range profile, 100,000 bars', 3, () => rangeProfile(cols, 1000 + (k++ % 7), 101_000), {
  runs: 30,
  warmup: 3,
});
bench('anchored VWAP, 1,000,000 bars', 10, () => anchoredVwap(cols, k++ % 7), { runs: 20, warmup: 3 });

const N_BROWSER = 124_200;

// Headless Chromium at 1480 × 920: the drawing layer with the volume tools over 124,200 bars.
type Api = {
  frames(count: number, w: number, r: number, raster: boolean): number[];
  hits(count: number, w: number, r: number): number[];
};

await withBenchPage({ module: '/bench/barchartVolumeTools.browser.ts', production: true }, async (page) => {
  const call = <K extends keyof Api>(k: K, ...args: Parameters<Api[K]>) =>
    page.evaluate(
      ([k, args]) => {
        const api = (window as unknown as { drawings: Record<string, (...a: unknown[]) => number[]> })
          .drawings;
        return api[k as string](...(args as unknown[]));
      },
      [k, args] as const,
    );
  console.log(
    '  (10 range profiles over 20,000 bars, 10 VWAPs from 100,000 bars back, 5 stamps of 5,000 bars)',
  );
  for (const [label, count] of [
    ['all 124,200 bars in view', N_BROWSER],
    ['the default 200 bars in view', 200],
  ] as const) {
    recordTimes(`drawing layer, ${label}`, 3, await call('frames', count, 5, 30, true));
    printReference('  calls only', await call('frames', count, 5, 30, false));
    recordTimes(`hit test against all, ${label}`, 0.3, await call('hits', count, 3, 20));
  }
});
