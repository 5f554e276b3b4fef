// Opens a benchmark page in headless Chromium: the page's module is served from source by Vite
// and the page sets `document.body.dataset.ready = '1'` once it can be measured.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Page } from 'playwright-core';
import { createServer, type PluginOption } from 'vite';

const here = dirname(fileURLToPath(import.meta.url));

export interface BenchPageOptions {
  /** Path of the page's module under web/, e.g. "/bench/painter.browser.ts". */
  module: string;
  plugins?: PluginOption[];
  /** Serve production builds of dependencies (React's development build checks far more per render). */
  production?: boolean;
}

/** Runs `body` against the ready page and tears the browser and server down afterwards. */
export async function withBenchPage<T>(opts: BenchPageOptions, body: (page: Page) => Promise<T>): Promise<T> {
  // Vite and the React plugin pick development or production builds from NODE_ENV while the
  // server is set up; `mode` alone still serves React's development build, whose per-render
  // checks would be timed too.
  const env = process.env.NODE_ENV;
  if (opts.production) process.env.NODE_ENV = 'production';
  const server = await createServer({
    root: resolve(here, '..'),
    configFile: false,
    logLevel: 'error',
    plugins: opts.plugins ?? [],
    ...(opts.production
      ? {
          mode: 'production',
          define: { 'process.env.NODE_ENV': '"production"' },
          cacheDir: resolve(here, '../node_modules/.vite-bench-production'),
        }
      : {}),
    server: { host: '127.0.0.1', port: 0, hmr: false },
  });
  await server.listen();
  const { port } = server.httpServer!.address() as { port: number };
  const origin = `http://127.0.0.1:${port}`;
  const profileDir = mkdtempSync(join(tmpdir(), 'bench-page-'));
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
    await page.route(`${origin}/__bench`, (route) =>
      route.fulfill({
        contentType: 'text/html',
        body: `<!doctype html><body><script type="module" src="${opts.module}"></script></body>`,
      }),
    );
    await page.goto(`${origin}/__bench`);
    await page.waitForFunction(() => document.body.dataset.ready === '1', null, { timeout: 60_000 });
    return await body(page);
  } finally {
    if (env === undefined) delete process.env.NODE_ENV;
    else process.env.NODE_ENV = env;
    await context.close();
    await server.close();
    rmSync(profileDir, { recursive: true, force: true });
  }
}
