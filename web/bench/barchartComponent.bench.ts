// The interactive bar chart in headless Chromium at 1480 × 920 on 124,200 one-minute bars with
// candles, VWAP and two σ bands, EMA 9 and 21, Volume and RSI: wheel and pan steps, a live bar,
// and a pointer move over nine charts of one crosshair group.
import react from '@vitejs/plugin-react';
import { printReference, recordTimes } from './harness.ts';
import { withBenchPage } from './browserPage.ts';

const WARMUP = 10;
const RUNS = 60;

type Api = {
  wheel(w: number, r: number, raster: boolean): number[];
  pan(w: number, r: number, raster: boolean): Promise<number[]>;
  groupMove(w: number, r: number, raster: boolean): number[];
  painters(w: number, r: number, raster: boolean): number[];
  live(
    w: number,
    r: number,
    raster: boolean,
  ): { derived: number[]; indicators: number[]; carried: number[]; update: number[] };
};

await withBenchPage(
  { module: '/bench/barchartComponent.browser.tsx', plugins: [react()], production: true },
  async (page) => {
    const call = <K extends keyof Api>(k: K, raster: boolean) =>
      page.evaluate(
        ([k, w, r, raster]) =>
          (
            window as unknown as { barChartComponent: Record<string, (...a: unknown[]) => unknown> }
          ).barChartComponent[k as string](w, r, raster),
        [k, WARMUP, RUNS, raster] as const,
      ) as Promise<Awaited<ReturnType<Api[K]>>>;
    console.log('  (each step ends with a one-pixel read of every layer it paints; calls alone beside)');
    printReference(
      "  for comparison, the painters alone: the big chart's scene, one frame and its read",
      await call('painters', true),
    );
    printReference('  calls only', await call('painters', false));
    recordTimes(
      'bar chart component: wheel step, event to both layers painted',
      4,
      await call('wheel', true),
    );
    printReference('  calls only', await call('wheel', false));
    recordTimes('bar chart component: pan move', 4, await call('pan', true));
    printReference('  calls only', await call('pan', false));
    recordTimes(
      'bar chart component: pointer move, nine crosshair layers of a group',
      1.5,
      await call('groupMove', true),
    );
    printReference('  calls only', await call('groupMove', false));
    const live = await call('live', true);
    recordTimes("bar chart component: live bar, the component's derived values", 1, live.derived);
    printReference('  indicator values, recomputed whole (not held to the budget)', live.indicators);
    printReference('  indicator values, carried on from the changed bar', live.carried);
    recordTimes('bar chart component: live bar, derived values and one main repaint', 4, live.update);
    printReference('  calls only', (await call('live', false)).update);
  },
);
