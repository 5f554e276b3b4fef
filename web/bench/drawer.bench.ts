// The drawer's Read tab in headless Chromium: one re-render after a live bar, the day read
// included. The page is served from source by Vite.
import react from '@vitejs/plugin-react';
import { recordTimes } from './harness.ts';
import { withBenchPage } from './browserPage.ts';

await withBenchPage(
  { module: '/bench/drawer.browser.tsx', plugins: [react()], production: true },
  async (page) => {
    const times = await page.evaluate(() =>
      (
        window as unknown as { drawerBench: { rerenders(w: number, r: number): number[] } }
      ).drawerBench.rerenders(20, 200),
    );
    recordTimes('drawer: Read tab re-render after a live bar', 4, times);
  },
);
