// The workstation page opened on a store of the test's own: preferences written before the app
// reads them, and the CSV days several tests import.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { openPage } from './browser';

/**
 * Clears the page's store, puts `prefs` in it (past the welcome tour, already in New York
 * minutes so no shift from older UTC minutes applies) and reloads until the chart frame is up.
 */
export async function loadWithPrefs(page: Page, prefs: Record<string, unknown>): Promise<Page> {
  await page.evaluate((p) => {
    localStorage.clear();
    localStorage.setItem('tp:toured', '1');
    localStorage.setItem('tp:prefs', p);
    localStorage.setItem('tp:szmig1:tp:prefs', '1');
  }, JSON.stringify(prefs));
  await page.reload({ waitUntil: 'load' });
  await page.locator('[data-layer="frame"]').first().waitFor({ timeout: 30_000 });
  return page;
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
  const url = `${origin}/index.html`;
  let page: Page;
  if (context) {
    page = await context.newPage();
    await page.goto(url, { waitUntil: 'load' });
  } else page = (await openPage(browser, url, { width: 1440, height: 900 })).page;
  return loadWithPrefs(page, prefs);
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
