// The profile chart component in headless Chromium at 1480 × 920 on 20 sample
// days: a hover move must redraw only the hover layers, a wheel step the whole
// frame. The page is served from source by Vite.
import react from '@vitejs/plugin-react';
import { printReference, recordTimes } from './harness.ts';
import { withBenchPage } from './browserPage.ts';

const HOVER_BUDGET_MS = 2;
const WHEEL_BUDGET_MS = 8;
const WARMUP = 30;
const RUNS = 200;

await withBenchPage(
  { module: '/bench/chart.browser.tsx', plugins: [react()], production: true },
  async (page) => {
    type Api = {
      hoverMoves(
        w: number,
        r: number,
      ): Promise<{ times: number[]; withBrowser: number[]; frameFills: number }>;
      wheelSteps(w: number, r: number): Promise<{ times: number[]; withBrowser: number[] }>;
    };
    const hover = await page.evaluate(
      ([w, r]) => (window as unknown as { chartBench: Api }).chartBench.hoverMoves(w, r),
      [WARMUP, RUNS] as const,
    );
    // A pointer move must not repaint the frame at all: any repaint fails the figure.
    const moves = recordTimes(
      'chart: pointer move over 20 days (hover layers)',
      HOVER_BUDGET_MS,
      hover.times,
      `  frame repaints ${hover.frameFills}`,
    );
    if (hover.frameFills > 0) moves.ok = false;
    printReference('  the same up to the next task', hover.withBrowser);
    const wheel = await page.evaluate(
      ([w, r]) => (window as unknown as { chartBench: Api }).chartBench.wheelSteps(w, r),
      [WARMUP, RUNS] as const,
    );
    recordTimes('chart: wheel step over 20 days (whole frame)', WHEEL_BUDGET_MS, wheel.times);
    printReference('  the same up to the next task', wheel.withBrowser);
  },
);
