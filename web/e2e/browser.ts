// Shared pieces of the browser tests: a loopback server for the built page, Debian's Chromium
// driven by playwright-core (no browser download), and screenshots to look at.
import { mkdirSync, readFileSync, statSync } from 'node:fs';
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';

const here = dirname(fileURLToPath(import.meta.url));
// E2E_DIST points the tests at a page built elsewhere (a build of one's own while others share dist).
export const DIST = process.env.E2E_DIST ? resolve(process.env.E2E_DIST) : resolve(here, '../dist');
export const SHOTS = resolve(here, 'shots');
export const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
};

export interface ReceivedRequest {
  method: string;
  url: string;
  headers: IncomingMessage['headers'];
  body: Buffer;
}

/** Answers a request itself (return true) or leaves it to the file server. */
export type Route = (req: ReceivedRequest, res: ServerResponse) => boolean;

export interface PageServer {
  origin: string;
  /** Every request that reached the server, in order. */
  requests: ReceivedRequest[];
  close(): Promise<void>;
}

/** A page of the server's origin that runs no app, answered by the server and not recorded. */
const STORE_PAGE = '/__store-setup';

/**
 * Opens `url` on a store holding only `records`. The store is written from a page of the same
 * origin that runs no app: an app page would write its settings back as it leaves, over the new
 * store, so a reload after clearing it could start from neither the old nor the new store.
 */
export async function openOnStore(page: Page, url: string, records: Record<string, string>): Promise<void> {
  await page.goto(new URL(STORE_PAGE, url).href, { waitUntil: 'load' });
  await page.evaluate((r) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(r)) localStorage.setItem(k, v);
  }, records);
  await page.goto(url, { waitUntil: 'load' });
}

/** Serves `root` (the built page by default) on 127.0.0.1 at a free port. */
export async function servePage(options: { root?: string; route?: Route } = {}): Promise<PageServer> {
  const root = options.root ?? DIST;
  if (!statSync(join(root, 'index.html'), { throwIfNoEntry: false })) {
    throw new Error(`${root} holds no built page; run "npm run build" first`);
  }
  const requests: ReceivedRequest[] = [];
  const server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      const got: ReceivedRequest = {
        method: req.method ?? 'GET',
        url: req.url ?? '/',
        headers: req.headers,
        body: Buffer.concat(chunks),
      };
      if (got.url === STORE_PAGE) {
        res.writeHead(200, { 'content-type': 'text/html' }).end('<!doctype html><title>store</title>');
        return;
      }
      requests.push(got);
      if (options.route?.(got, res)) return;
      const path = decodeURIComponent(new URL(got.url, 'http://x').pathname);
      const file = normalize(join(root, path === '/' ? 'index.html' : path));
      // Only files under the root are served, whatever the path says.
      if (file !== root && !file.startsWith(root + sep)) {
        res.writeHead(403).end();
        return;
      }
      try {
        const body = readFileSync(file);
        res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
        res.end(body);
      } catch {
        res.writeHead(404).end();
      }
    });
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}

/** Run in every page before its own scripts: the agreement accepted, as a returning user's is. */
const ACCEPT_AGREEMENT = `try {
  if (localStorage.getItem('tp:eula2') === null)
    localStorage.setItem('tp:eula2', JSON.stringify({ v: 1, data: { v: '1.0', at: 0 } }));
} catch {}`;

/** The browser; with `agreed` (the default) every page starts with the agreement accepted. */
export async function launchBrowser(options: { agreed?: boolean } = {}): Promise<Browser> {
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    // Root on a build machine: Chromium refuses to start its sandbox there.
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--force-color-profile=srgb'],
  });
  if (options.agreed === false) return browser;
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (...args) => {
    const context = await newContext(...args);
    await context.addInitScript(ACCEPT_AGREEMENT);
    return context;
  };
  const newPage = browser.newPage.bind(browser);
  browser.newPage = async (...args) => {
    const page = await newPage(...args);
    await page.addInitScript(ACCEPT_AGREEMENT);
    return page;
  };
  return browser;
}

export interface PageLog {
  errors: string[];
}

/** A page of the given size that records console errors and uncaught exceptions. */
export async function openPage(
  browser: Browser,
  url: string,
  size = { width: 1280, height: 900 },
): Promise<{ page: Page; log: PageLog }> {
  const page = await browser.newPage({ viewport: size, deviceScaleFactor: 1 });
  const log: PageLog = { errors: [] };
  page.on('console', (m) => {
    if (m.type() === 'error') log.errors.push(m.text());
  });
  page.on('pageerror', (e) => log.errors.push(String(e)));
  await page.goto(url, { waitUntil: 'load' });
  return { page, log };
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** The screen box of the first match of `selector`. */
export async function boxOf(page: Page, selector: string): Promise<Box> {
  return page
    .locator(selector)
    .first()
    .evaluate((el) => {
      const r = el.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    });
}

/** Saves a full-page screenshot as e2e/shots/<name>.png and answers its path. */
export async function screenshot(page: Page, name: string): Promise<string> {
  mkdirSync(SHOTS, { recursive: true });
  const path = join(SHOTS, `${name}.png`);
  await page.screenshot({ path, fullPage: true });
  return path;
}

/**
 * One page server and one browser for a test file: started before its tests, closed after them.
 * Read `server` and `browser` inside the tests (they are set once the file's set-up has run).
 */
export function browserSuite(
  options: Parameters<typeof servePage>[0] = {},
  browserOptions: Parameters<typeof launchBrowser>[0] = {},
): {
  readonly server: PageServer;
  readonly browser: Browser;
} {
  let server: PageServer | undefined;
  let browser: Browser | undefined;
  beforeAll(async () => {
    server = await servePage(options);
    browser = await launchBrowser(browserOptions);
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  return {
    get server() {
      if (!server) throw new Error('the page server is not started yet');
      return server;
    },
    get browser() {
      if (!browser) throw new Error('the browser is not started yet');
      return browser;
    },
  };
}
