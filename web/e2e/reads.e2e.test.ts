import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { STEP_UP } from '../src/structure/testFixtures';
import { browserSuite, openPage, screenshot } from './browser';

const suite = browserSuite();

// Monday and Tuesday 2026-03-02/03 from 9:30 New York (14:30 UTC), one-minute bars: Monday
// trades 4990–5004, Tuesday steps up from its IB in overlapping half hours (no single prints).
function csv(skip: (minute: number) => boolean = () => false): string {
  const rows = ['time,open,high,low,close,volume'];
  const day = (date: number, ranges: readonly [number, number][]) => {
    ranges.forEach(([low, high], i) => {
      for (let k = 0; k < 30; k++) {
        const m = i * 30 + k;
        if (date === 3 && skip(m)) continue;
        const t = new Date(Date.UTC(2026, 2, date, 14, 30) + m * 60_000).toISOString();
        const close = (low + high) / 2;
        rows.push(`${t},${close},${high},${low},${close},${20 + (m % 7)}`);
      }
    });
  };
  day(2, [
    [4990, 5004],
    [4992, 5002],
    [4990, 5004],
  ]);
  day(3, STEP_UP);
  return rows.join('\n');
}

async function importCsv(page: Page, name: string, text: string): Promise<void> {
  await page
    .locator('[data-file-input="csv"]')
    .setInputFiles({ name, mimeType: 'text/csv', buffer: Buffer.from(text) });
  await page
    .getByTestId('symbol-button')
    .filter({ hasText: name.replace(/\.csv$/, '') })
    .waitFor({ timeout: 20_000 });
}

/** The longest horizontal run of pixels in the cessation colour (#a855f7) on the frame. */
async function purpleRun(page: Page): Promise<number> {
  return page.evaluate(() => {
    const c = document.querySelector('[data-layer="frame"]') as HTMLCanvasElement | null;
    if (!c || c.width === 0) return 0;
    const d = c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data;
    let best = 0;
    for (let y = 0; y < c.height; y++) {
      let run = 0;
      for (let x = 0; x < c.width; x++) {
        const i = (y * c.width + x) * 4;
        // Drawn at 0.8 alpha over the dark background: violet, blue well above red, little green.
        const near = d[i + 2] > 60 && d[i] > 35 && d[i] < d[i + 2] * 0.85 && d[i + 1] < d[i] * 0.7;
        run = near ? run + 1 : 0;
        if (run > best) best = run;
      }
    }
    return best;
  });
}

async function openChart(): Promise<Page> {
  const { page } = await openPage(suite.browser, `${suite.server.origin}/index.html`, {
    width: 1440,
    height: 900,
  });
  // The first run stores its look (and ES's memory of it, which the import below takes up) once
  // its changes pause; then past the tour, with the cessation line switched on (a fresh install
  // starts with it off).
  await page.waitForFunction(() => localStorage.getItem('symprefs:ES') !== null, null, { timeout: 30_000 });
  await page.evaluate(() => {
    localStorage.setItem('tp:toured', '1');
    localStorage.setItem('tp:prefs', JSON.stringify({ v: 1, data: { cessationOn: true } }));
    localStorage.setItem('tp:szmig1:tp:prefs', '1');
  });
  await page.reload({ waitUntil: 'load' });
  await page.locator('[data-layer="frame"]').first().waitFor({ timeout: 30_000 });

  return page;
}

describe('structure reads on an imported day', () => {
  it('shows one-timeframing, the cessation line and the own row; a hole adds the data-gap chip', async () => {
    const page = await openChart();
    await importCsv(page, 'es_step.csv', csv());
    const header = page.locator('header');
    const otf = header.getByText(/^One-timeframing up · \d+ periods$/);
    await otf.waitFor({ timeout: 20_000 });
    expect(await otf.textContent()).toBe('One-timeframing up · 3 periods');
    expect(await otf.getAttribute('class')).toContain('text-kelp');
    await otf.hover();
    await page
      .getByText(/^A period printing a higher high/)
      .first()
      .waitFor({ timeout: 10_000 });
    await screenshot(page, 'reads-otf-tip');

    const line = await page.locator('[data-cessation]').getAttribute('data-cessation');
    // Two rows under the next-to-last period's low (5009.00), in the rows the chart shows: one
    // tick a row gives 5008.50, the view's two-tick rows give 5008.00.
    expect([
      'Cessation of the Trend Up is currently 5008.50',
      'Cessation of the Trend Up is currently 5008.00',
    ]).toContain(line);
    // The line itself: a run of the cessation colour across the columns on the frame.
    await expect.poll(() => purpleRun(page), { timeout: 10_000 }).toBeGreaterThan(120);

    await page.getByLabel('Show watchlist board').click();
    const own = page.getByTestId('watch-board-row');
    await own.getByText('Range-Ext up').waitFor({ timeout: 10_000 });
    await own.getByText('Above yday range').waitFor();
    await screenshot(page, 'reads-own-row');

    // A five-minute hole inside the fourth half hour.
    await importCsv(
      page,
      'es_hole.csv',
      csv((m) => m >= 100 && m < 105),
    );
    const gap = header.getByText('Data gap: 5 min missing');
    await gap.waitFor({ timeout: 20_000 });
    expect(await gap.getAttribute('class')).toContain('text-gold');
    // The gap chip leads the row.
    const texts = await header.locator('span.rounded.border').allTextContents();
    expect(texts.slice(0, 2)).toEqual(['Data gap: 5 min missing', 'One-timeframing up · 3 periods']);
    await screenshot(page, 'reads-data-gap');
    await page.close();
  });
});
