// The profile chart component in headless Chromium at 1480 × 920 on 20 sample
// days: a hover move must redraw only the hover layers, a wheel step the whole
// frame. The page is served from source by Vite.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { createServer } from 'vite';
import react from '@vitejs/plugin-react';

const here = dirname(fileURLToPath(import.meta.url));
const HOVER_BUDGET_MS = 2;
const WHEEL_BUDGET_MS = 8;
const WARMUP = 30;
const RUNS = 200;

function quantile(sorted: number[], q: number): number {
  const pos = (sorted.length - 1) * q;
  const lo = Math.floor(pos);
  const hi = Math.ceil(pos);
  return sorted[lo] + (sorted[hi] - sorted[lo]) * (pos - lo);
}

const fmt = (ms: number) => (ms < 1 ? ms.toFixed(3) : ms < 100 ? ms.toFixed(2) : ms.toFixed(0));
let over = 0;

function report(name: string, times: number[], budget: number, note = ''): void {
  times.sort((a, b) => a - b);
  const median = quantile(times, 0.5);
  const ok = median <= budget;
  if (!ok) over++;
  console.log(
    `${name.padEnd(52)} median ${fmt(median)} ms  (p10 ${fmt(quantile(times, 0.1))} – p90 ${fmt(quantile(times, 0.9))}, worst ${fmt(times[times.length - 1])}, n=${times.length})  budget ≤ ${fmt(budget)} ms  ${ok ? 'ok' : 'OVER BUDGET'}${note}`,
  );
}

/** The same steps measured up to the next task, for reference (not held to the budget). */
function untilNextTask(times: number[]): void {
  times.sort((a, b) => a - b);
  console.log(
    `${'  the same up to the next task'.padEnd(52)} median ${fmt(quantile(times, 0.5))} ms  (p90 ${fmt(quantile(times, 0.9))})`,
  );
}

const server = await createServer({
  root: resolve(here, '..'),
  configFile: false,
  // React's production build: the development one checks and logs far more per render.
  mode: 'production',
  define: { 'process.env.NODE_ENV': '"production"' },
  plugins: [react()],
  logLevel: 'error',
  server: { host: '127.0.0.1', port: 0, hmr: false },
});
await server.listen();
const { port } = server.httpServer!.address() as { port: number };
const origin = `http://127.0.0.1:${port}`;
const profileDir = mkdtempSync(join(tmpdir(), 'chart-bench-'));
const context = await chromium.launchPersistentContext(profileDir, {
  executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
  headless: true,
  args: [
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
  viewport: { width: 1480, height: 920 },
});
try {
  const page = await context.newPage();
  await page.route(`${origin}/__chart-bench`, (route) =>
    route.fulfill({
      contentType: 'text/html',
      body: '<!doctype html><body><script type="module" src="/bench/chart.browser.tsx"></script></body>',
    }),
  );
  await page.goto(`${origin}/__chart-bench`);
  await page.waitForFunction(() => document.body.dataset.ready === '1', null, { timeout: 60_000 });
  type Api = {
    hoverMoves(w: number, r: number): Promise<{ times: number[]; withBrowser: number[]; frameFills: number }>;
    wheelSteps(w: number, r: number): Promise<{ times: number[]; withBrowser: number[] }>;
  };
  const hover = await page.evaluate(
    ([w, r]) => (window as unknown as { chartBench: Api }).chartBench.hoverMoves(w, r),
    [WARMUP, RUNS] as const,
  );
  if (hover.frameFills > 0) over++;
  report(
    'chart: pointer move over 20 days (hover layers)',
    hover.times,
    HOVER_BUDGET_MS,
    `  frame repaints ${hover.frameFills}`,
  );
  untilNextTask(hover.withBrowser);
  const wheel = await page.evaluate(
    ([w, r]) => (window as unknown as { chartBench: Api }).chartBench.wheelSteps(w, r),
    [WARMUP, RUNS] as const,
  );
  report('chart: wheel step over 20 days (whole frame)', wheel.times, WHEEL_BUDGET_MS);
  untilNextTask(wheel.withBrowser);
} finally {
  await context.close();
  await server.close();
  rmSync(profileDir, { recursive: true, force: true });
}
if (over > 0) process.exitCode = 1;
