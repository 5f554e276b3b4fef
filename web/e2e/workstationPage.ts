// The workstation page opened on a store of the test's own: preferences written before the app
// reads them, and the CSV days several tests import.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { openOnStore } from './browser';

/**
 * Opens the page again on a store holding only `prefs` (past the welcome tour, already in New York
 * minutes so no shift from older UTC minutes applies) and waits for the chart frame.
 */
export async function loadWithPrefs(page: Page, prefs: Record<string, unknown>): Promise<Page> {
  return openAt(page, page.url(), prefs);
}

/**
 * The page at 1440 × 900 holding `prefs`; given a context, a page of it (pages of one context
 * share their broadcast channels).
 */
export async function openWithPrefs(
  browser: Browser,
  origin: string,
  prefs: Record<string, unknown>,
  context?: BrowserContext,
): Promise<Page> {
  const page = context
    ? await context.newPage()
    : await browser.newPage({ viewport: { width: 1440, height: 900 }, deviceScaleFactor: 1 });
  return openAt(page, `${origin}/index.html`, prefs);
}

async function openAt(page: Page, url: string, prefs: Record<string, unknown>): Promise<Page> {
  await openOnStore(page, url, {
    'tp:toured': '1',
    'tp:prefs': JSON.stringify(prefs),
    'tp:szmig1:tp:prefs': '1',
  });
  await page.locator('[data-layer="frame"]').first().waitFor({ timeout: 30_000 });
  return page;
}

/**
 * Three April days of one-minute RTH bars: a day with a flat top at 6010 (a poor high), a day
 * that gaps down below it, and an inside day after that.
 */
export function threeAprilDaysCsv(): string {
  const rows = ['time,open,high,low,close,volume'];
  const days: [number, number][] = [
    [6000, 6010],
    [5980, 5990],
    [5983, 5989],
  ];
  days.forEach(([low, high], d) => {
    const day = Date.UTC(2026, 3, 7 + d);
    for (let m = 0; m < 390; m++) {
      const t = Math.floor((day + (13 * 60 + 30 + m) * 60_000) / 1000);
      const mid = (low + high) / 2 + Math.round(Math.sin(m / 20) * 8) / 4;
      const o = m === 0 ? low + 1 : mid;
      rows.push(`${t},${o},${high},${low},${mid},${30 + (m % 17)}`);
    }
  });
  return rows.join('\n');
}
