// The chart's view profiles in the built page: prior-day lines at their prices and colour, a
// weekly span column on each week's last session, and the composite view on the sample.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { browserSuite, screenshot } from './browser';
import { openWithPrefs } from './workstationPage';

const suite = browserSuite();

const RTH = {
  id: 'rth',
  name: 'RTH',
  enabled: true,
  color: '#ff0000',
  sessionStart: 570,
  sessionEnd: 960,
  periodMinutes: 30,
  ticksPerLevel: 1,
};
const WEEKLY = { ...RTH, id: 'wk', name: 'Weekly RTH', color: '#2f6fdf', span: 'week' };

/** Twelve weekdays from Monday 2026-04-06, one-minute RTH bars (13:30–20:00 UTC), epoch seconds. */
function csvFixture(): { text: string; keys: string[] } {
  const rows = ['time,open,high,low,close,volume'];
  const keys: string[] = [];
  for (let d = 0; keys.length < 12; d++) {
    const day = new Date(Date.UTC(2026, 3, 6 + d));
    if (day.getUTCDay() === 0 || day.getUTCDay() === 6) continue;
    keys.push(day.toISOString().slice(0, 10));
    const base = 6000 + keys.length * 6;
    for (let m = 0; m < 390; m++) {
      const t = Math.floor((day.getTime() + (13 * 60 + 30 + m) * 60_000) / 1000);
      const p = base + Math.round(Math.sin(m / 30) * 24) / 4;
      rows.push(`${t},${p},${p + 0.5},${p - 0.5},${p + 0.25},${20 + (m % 40)}`);
    }
  }
  return { text: rows.join('\n'), keys };
}

interface HandedGroup {
  label: string;
  date: string;
  sets: string[];
}

async function handed<T>(page: Page, attr: string): Promise<T> {
  return JSON.parse((await page.locator(`[${attr}]`).getAttribute(attr)) ?? 'null') as T;
}

/** Canvas rows (device pixels) where at least `share` of the row is close to `rgb`. */
async function linesOfColour(page: Page, rgb: [number, number, number], share: number): Promise<number[]> {
  return page.evaluate(
    ([r, g, b, s]) => {
      const c = document.querySelector('[data-layer="frame"]') as HTMLCanvasElement;
      const data = c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data;
      const rows: number[] = [];
      for (let y = 0; y < c.height; y++) {
        let n = 0;
        for (let x = 0; x < c.width; x++) {
          const i = (y * c.width + x) * 4;
          if (Math.abs(data[i] - r) < 24 && Math.abs(data[i + 1] - g) < 24 && Math.abs(data[i + 2] - b) < 24)
            n++;
        }
        if (n > c.width * s) rows.push(y);
      }
      // Neighbouring rows are one line.
      return rows.filter((y, i) => i === 0 || rows[i - 1] !== y - 1);
    },
    [...rgb, share] as [number, number, number, number],
  );
}

describe('view profiles on a CSV import', () => {
  it('draws the prior-day lines at their prices and the weekly column on each week’s last session', async () => {
    const page = await openWithPrefs(suite.browser, suite.server.origin, {
      zevirovSets: [RTH, WEEKLY],
      priorLevelsOn: true,
    });
    const { text, keys } = csvFixture();
    await page.locator('[data-file-input="csv"]').setInputFiles({
      name: 'es_apr.csv',
      mimeType: 'text/csv',
      buffer: Buffer.from(text),
    });
    await page.getByTestId('symbol-button').filter({ hasText: 'es_apr' }).waitFor({ timeout: 20_000 });
    // The chart has been handed the imported days (the sample has no April sessions).
    await expect
      .poll(async () => JSON.stringify(await handed(page, 'data-view-groups')), { timeout: 20_000 })
      .toContain('"label":"Apr 6"');
    await screenshot(page, 'view-profiles-csv');

    const groups = await handed<HandedGroup[]>(page, 'data-view-groups');
    const short = (k: string) => `${Number(k.slice(5, 7))}/${Number(k.slice(8, 10))}/${k.slice(2, 4)}`;
    expect(groups.map((g) => g.date)).toEqual(keys.map(short));
    const weekly = groups.filter((g) => g.sets.includes('wk')).map((g) => g.date);
    expect(weekly).toEqual(['4/10/26', '4/17/26', '4/21/26']);

    const lines = await handed<{ label: string; price: number; color: string }[]>(page, 'data-prior-lines');
    expect(lines.map((l) => l.label.split(' ')[0])).toEqual(['pdH', 'pdL', 'pdVAH', 'pdVAL', 'pdPOC']);
    expect(new Set(lines.map((l) => l.color))).toEqual(new Set(['#8fb3d9']));
    // Prior day is 4/20: its high and low come straight from the fixture.
    expect(lines[0].price).toBe(6000 + 11 * 6 + 6.5);
    expect(lines[1].price).toBe(6000 + 11 * 6 - 6.5);

    // The lines run across the plot in their colour (alpha 0.85 over black); the rows found
    // must sit where one price-to-row map puts every handed price.
    const rows = await linesOfColour(page, [122, 152, 184], 0.5);
    const prices = [...new Set(lines.map((l) => l.price))].sort((a, b) => b - a);
    expect(rows).toHaveLength(prices.length);
    const k = (rows[rows.length - 1] - rows[0]) / (prices[prices.length - 1] - prices[0]);
    prices.forEach((p, i) => expect(Math.abs(rows[0] + (p - prices[0]) * k - rows[i])).toBeLessThan(2.5));
    // The header reads the newest day, not the weekly column beside it: 4/21 spans 13 points.
    await expect.poll(() => page.locator('header').innerText()).toMatch(/RANGE\s+13\.00/i);
    await page.close();
  });
});

describe('the composite view on the sample', () => {
  it('paints a composite of the sample sessions, not the no-data text', async () => {
    const page = await openWithPrefs(suite.browser, suite.server.origin, { view: 'composite' });
    await expect
      .poll(async () => (await handed<HandedGroup[] | null>(page, 'data-view-groups'))?.[0]?.label ?? '', {
        timeout: 20_000,
      })
      .toMatch(/^Composite · \d+d$/);
    await screenshot(page, 'view-profiles-composite');
    const groups = await handed<HandedGroup[]>(page, 'data-view-groups');
    expect(groups).toHaveLength(1);
    expect(groups[0].label).toMatch(/^Composite · \d+d$/);
    expect(Number(groups[0].label.match(/(\d+)d$/)![1])).toBeGreaterThanOrEqual(20);
    expect(await page.getByText('No data in the selected date range / time window.').count()).toBe(0);
    await expect
      .poll(() => page.locator('header').getByText('Composite POC', { exact: true }).count())
      .toBe(1);
    await page.close();
  });
});
