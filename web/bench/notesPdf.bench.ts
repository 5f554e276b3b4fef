// The notes PDF in headless Chromium: 50 entries and 5 distinct 1,600 px snapshots, the writer
// loaded. The page is served from source by Vite.
import { readFileSync } from 'node:fs';
import { recordTimes } from './harness.ts';
import { withBenchPage } from './browserPage.ts';

await withBenchPage({ module: '/bench/notesPdf.browser.ts', production: true }, async (page) => {
  // The page's build serves the system's DejaVu faces; the bench server is told here.
  await page.route('**/fonts/*.ttf', (route) =>
    route.fulfill({
      contentType: 'font/ttf',
      body: readFileSync(
        `/usr/share/fonts/truetype/dejavu/${new URL(route.request().url()).pathname.split('/').pop()}`,
      ),
    }),
  );
  const times = await page.evaluate(() =>
    (window as unknown as { notesPdfBench(r: number, w: number): Promise<number[]> }).notesPdfBench(20, 3),
  );
  recordTimes('notes PDF: 50 entries, 5 distinct 1,600 px snapshots', 150, times);
});
