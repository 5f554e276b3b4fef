// Frame time of the profile painter in headless Chromium at 1480 × 920: the
// page is served from source by Vite and painted in the browser, where the
// canvas is real.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { createServer } from 'vite';

const here = dirname(fileURLToPath(import.meta.url));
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

function quantile(sorted: number[], q: number): number {
  const pos = (sorted.length - 1) * q;
  const lo = Math.floor(pos);
  const hi = Math.ceil(pos);
  return sorted[lo] + (sorted[hi] - sorted[lo]) * (pos - lo);
}

const fmt = (ms: number) => (ms < 1 ? ms.toFixed(3) : ms < 100 ? ms.toFixed(2) : ms.toFixed(0));

const server = await createServer({
  root: resolve(here, '..'),
  configFile: false,
  logLevel: 'error',
  server: { host: '127.0.0.1', port: 0, hmr: false },
});
await server.listen();
const { port } = server.httpServer!.address() as { port: number };
const origin = `http://127.0.0.1:${port}`;
const profileDir = mkdtempSync(join(tmpdir(), 'painter-bench-'));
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
let over = 0;
try {
  const page = await context.newPage();
  await page.route(`${origin}/__painter-bench`, (route) =>
    route.fulfill({
      contentType: 'text/html',
      body: '<!doctype html><body><script type="module" src="/bench/painter.browser.ts"></script></body>',
    }),
  );
  await page.goto(`${origin}/__painter-bench`);
  await page.waitForFunction(() => document.body.dataset.ready === '1', null, { timeout: 60_000 });
  for (const [name, scene] of CASES) {
    const times = await page.evaluate(
      ([s, w, r]) =>
        (window as unknown as { painterFrames(n: string, w: number, r: number): number[] }).painterFrames(
          s,
          w,
          r,
        ),
      [scene, WARMUP, RUNS] as const,
    );
    times.sort((a, b) => a - b);
    const median = quantile(times, 0.5);
    const ok = median <= BUDGET_MS;
    if (!ok) over++;
    console.log(
      `${name.padEnd(52)} median ${fmt(median)} ms  (p10 ${fmt(quantile(times, 0.1))} – p90 ${fmt(quantile(times, 0.9))}, worst ${fmt(times[times.length - 1])}, n=${RUNS})  budget ≤ ${fmt(BUDGET_MS)} ms  ${ok ? 'ok' : 'OVER BUDGET'}`,
    );
  }
} finally {
  await context.close();
  await server.close();
  rmSync(profileDir, { recursive: true, force: true });
}
if (over > 0) process.exitCode = 1;
