// The chart grid in headless Chromium at 1480 × 920: a 3 × 3 grid of nine symbols, 90 weekdays of
// one-minute bars each at "5m" with candles, VWAP and Volume, all nine in one crosshair group;
// then live minutes of one symbol shown in three of the cells.
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { recordTimes } from './harness.ts';
import { withBenchPage } from './browserPage.ts';

await withBenchPage(
  { module: '/bench/gridBoard.browser.tsx', plugins: [react(), tailwindcss()], production: true },
  async (page) => {
    const call = (name: string, ...args: number[]) =>
      page.evaluate(
        ([name, args]) =>
          (
            window as unknown as {
              gridBoard: Record<string, (...a: number[]) => Promise<number[]> | number[]>;
            }
          ).gridBoard[name as string](...(args as number[])),
        [name, args] as const,
      ) as Promise<number[]>;
    recordTimes('grid: nine cells mounted and painted from loaded results', 120, await call('paintNine', 12));
    recordTimes('grid: gutter drag move, every cell resized and repainted', 16, await call('gutter', 5, 30));
    recordTimes('grid: pointer move, nine cells in one sync group', 2, await call('groupMove', 10, 60));
    recordTimes('grid: one live minute, IB hub to three cells painted', 8, await call('liveMinute', 5, 30));
  },
);
