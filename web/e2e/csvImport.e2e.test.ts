import { describe, expect, it } from 'vitest';
import { browserSuite, openPage, screenshot } from './browser';

const suite = browserSuite();

/** About 24 MB of one-minute bars over several weeks, in New York wall time. */
function bigCsv(): string {
  const rows = ['Time,Open,High,Low,Close,Volume'];
  const pad = (n: number) => String(n).padStart(2, '0');
  let t = Date.UTC(2026, 10, 2, 14, 30);
  for (let i = 0; i < 500_000; i++) {
    const d = new Date(t);
    const stamp = `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())} ${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:00`;
    const p = 6000 + ((i * 7) % 40) / 4;
    rows.push(`${stamp},${p},${p + 0.5},${p - 0.25},${p + 0.25},${100 + (i % 900)}`);
    t += 60_000;
  }
  return rows.join('\n');
}

describe('importing a large CSV', () => {
  it('parses it in a worker, shows how far it got, and charts it', async () => {
    const { page, log } = await openPage(suite.browser, `${suite.server.origin}/index.html`);
    await page.evaluate(() => localStorage.setItem('tp:toured', '1'));
    await page.reload({ waitUntil: 'load' });
    await page.locator('[data-file-input="csv"]').waitFor({ state: 'attached', timeout: 30_000 });
    const progressSeen = page
      .getByRole('status', { name: 'CSV import progress' })
      .waitFor({ timeout: 30_000 })
      .then(() => screenshot(page, 'csv-import-progress'));
    await page.locator('[data-file-input="csv"]').setInputFiles({
      name: 'es-minutes.csv',
      mimeType: 'text/csv',
      buffer: Buffer.from(bigCsv()),
    });
    await progressSeen;
    await page
      .getByRole('status', { name: 'CSV import progress' })
      .waitFor({ state: 'detached', timeout: 60_000 });
    await page.getByText('es-minutes.csv').first().waitFor({ timeout: 30_000 });
    await screenshot(page, 'csv-import-done');
    expect(suite.server.requests.some((r) => /csvWorker-[\w-]+\.js/.test(r.url))).toBe(true);
    // The browser asks for a site icon by itself; the page has none to give.
    expect(log.errors.filter((e) => !e.startsWith('Failed to load resource'))).toEqual([]);
  });
});
