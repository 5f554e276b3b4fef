import { describe, expect, it } from 'vitest';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { boxOf, browserSuite, DIST, openPage, screenshot, type Box } from './browser';

const suite = browserSuite();

/** Share of the chart canvas that differs from its top-left (background) pixel. */
async function paintedShare(page: import('playwright-core').Page): Promise<number> {
  return page.evaluate(() => {
    const canvas = document.querySelector('[data-layer="frame"]') as HTMLCanvasElement | null;
    if (!canvas || canvas.width === 0) return 0;
    const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
    let differs = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i] !== data[0] || data[i + 1] !== data[1] || data[i + 2] !== data[2]) differs++;
    }
    return differs / (data.length / 4);
  });
}

/** A first load shows the welcome tour over the page; these tests start past it. */
async function skipTour(page: import('playwright-core').Page): Promise<void> {
  await page.evaluate(() => localStorage.setItem('tp:toured', '1'));
  await page.reload({ waitUntil: 'load' });
}

/** The element at the middle of `selector`'s box is inside it: nothing covers or clips it. */
async function onTop(page: import('playwright-core').Page, selector: string): Promise<boolean> {
  return page.evaluate((sel) => {
    const el = document.querySelector(sel);
    if (!el) return false;
    const r = el.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return !!hit && el.contains(hit);
  }, selector);
}

describe('workstation on the sample session', () => {
  it.each([
    ['wide', 1440, 900],
    ['narrow', 900, 700],
  ])('opens with profiles drawn (%s)', async (name, width, height) => {
    const { page, log } = await openPage(suite.browser, `${suite.server.origin}/index.html`, {
      width,
      height,
    });
    await page.locator('[data-layer="frame"]').first().waitFor({ timeout: 30_000 });
    await page.waitForFunction(
      () => {
        const c = document.querySelector('[data-layer="frame"]') as HTMLCanvasElement | null;
        return !!c && c.width > 0 && c.height > 0;
      },
      null,
      { timeout: 30_000 },
    );
    await page.waitForTimeout(300);
    await screenshot(page, `workstation-${name}`);
    expect(await paintedShare(page)).toBeGreaterThan(0.01);
    // The browser asks for a site icon by itself; the page has none to give.
    const missing = suite.server.requests
      .map((r) => decodeURIComponent(new URL(r.url, 'http://x').pathname))
      .filter((p) => p !== '/' && p !== '/favicon.ico' && !existsSync(join(DIST, p)));
    expect(missing).toEqual([]);
    expect(log.errors.filter((e) => !e.startsWith('Failed to load resource'))).toEqual([]);
  });

  it('opens the context menu inside the window near its corner and closes it with Escape', async () => {
    const { page, log } = await openPage(suite.browser, `${suite.server.origin}/index.html`, {
      width: 1280,
      height: 800,
    });
    await skipTour(page);
    await page.locator('[data-layer="frame"]').first().waitFor({ timeout: 30_000 });
    await page.mouse.click(800, 795, { button: 'right' });
    const menu = page.getByRole('menu');
    await menu.waitFor();
    const box = (await menu.boundingBox())!;
    expect([box.x, box.y, box.width]).toEqual([800, 800 - 190, 224]);
    await expect.poll(() => page.getByRole('menuitem').allTextContents()).toContain('Fit all days');
    await screenshot(page, 'workstation-menu');
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    expect(log.errors.filter((e) => !e.startsWith('Failed to load resource'))).toEqual([]);
  });

  it('opens the header feed list over the chart, and its Connections entry opens the dialog', async () => {
    const { page, log } = await openPage(suite.browser, `${suite.server.origin}/index.html`, {
      width: 1280,
      height: 800,
    });
    await page.getByRole('dialog', { name: 'Welcome to DevuverUziz' }).waitFor();
    await page.getByText('Skip').click();
    await page.getByTestId('welcome-tour').waitFor({ state: 'detached' });
    expect(await page.evaluate(() => localStorage.getItem('tp:toured'))).toBe('1');

    await page.getByRole('button', { name: /^Feed: IB Gateway/ }).click();
    await page.getByRole('menu', { name: 'Read ES (sample) from' }).waitFor();
    for (const feed of ['ib', 'databento']) expect(await onTop(page, `[data-feed="${feed}"]`)).toBe(true);
    await screenshot(page, 'workstation-feed-list');
    await page.getByRole('menuitem', { name: 'Connections...' }).click();
    await page.getByRole('dialog', { name: 'Connections' }).waitFor();
    await page.keyboard.press('Escape');

    await page.getByLabel('Show watchlist board').click();
    await page.getByTestId('symbol-button').click();
    await page.getByRole('dialog', { name: 'Symbol search' }).waitFor();
    expect(await onTop(page, '[aria-label="Symbol search"] input')).toBe(true);
    await screenshot(page, 'workstation-symbol-picker');
    expect(log.errors.filter((e) => !e.startsWith('Failed to load resource'))).toEqual([]);
  });
});

const overlaps = (a: Box, b: Box) =>
  a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/** The sample chart, past the tour, with its frame painted. */
async function openChart(width = 1280, height = 800): Promise<import('playwright-core').Page> {
  const { page } = await openPage(suite.browser, `${suite.server.origin}/index.html`, { width, height });
  await skipTour(page);
  await page.locator('[data-layer="frame"]').first().waitFor({ timeout: 30_000 });
  return page;
}

describe('nothing covers what the trader reads', () => {
  it.each([
    ['with the drawer', true],
    ['without the drawer', false],
  ])('a toast keeps clear of the price axis (%s)', async (name, drawer) => {
    const page = await openChart();
    if (!drawer) await page.getByLabel('Hide insights (])').click();
    // Adding the overnight profile answers with a toast.
    await page.keyboard.press('Control+k');
    await page.getByRole('textbox', { name: 'Command' }).fill('Add overnight profile');
    await page.keyboard.press('Enter');
    const toast = page.getByText(/^(The overnight profile is already on|Overnight profile turned on)/);
    await toast.waitFor();
    const area = await boxOf(page, '[data-testid="chart-area"]');
    // The price axis: the chart's rightmost 60 px (wider when zoomed in).
    const axis = { left: area.right - 60, top: area.top, right: area.right, bottom: area.bottom };
    const toastBox = () =>
      toast.evaluate((el) => {
        const r = el.closest('.pointer-events-auto')!.getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
      });
    // Once the toast has slid into place it stays clear of the axis.
    await expect.poll(async () => overlaps(await toastBox(), axis), { timeout: 5_000 }).toBe(false);
    await screenshot(page, `workstation-toast-${name.replace(/ /g, '-')}`);
    expect(overlaps(await toastBox(), axis)).toBe(false);
    await page.close();
  });

  it('the watch board shows its whole add-field placeholder', async () => {
    const page = await openChart();
    await page.getByLabel('Show watchlist board').click();
    await page.getByText('Add symbol').click();
    const field = page.getByLabel('Symbol to watch');
    await field.waitFor();
    await screenshot(page, 'workstation-watch-add');
    const room = await field.evaluate((el) => {
      const input = el as HTMLInputElement;
      const css = getComputedStyle(input);
      const ctx = document.createElement('canvas').getContext('2d')!;
      ctx.font = css.font;
      const inner = input.clientWidth - parseFloat(css.paddingLeft) - parseFloat(css.paddingRight);
      return inner - ctx.measureText(input.placeholder).width;
    });
    expect(room).toBeGreaterThanOrEqual(0);
    await page.close();
  });

  it('fit all keeps the date labels apart (looked at in the screenshot)', async () => {
    const page = await openChart(1440, 900);
    await page.mouse.click(600, 500, { button: 'right' });
    await page.getByRole('menuitem', { name: 'Fit all days' }).click();
    await page.waitForTimeout(400);
    await screenshot(page, 'workstation-fit-all');
    await page.close();
  });
});

describe('the header and the drawer', () => {
  it('read the same session: value and range agree', async () => {
    // The sample holds three sets a day: the header reads the same set and day as the drawer.
    const page = await openChart(1480, 920);
    const figure = (section: string, label: string) =>
      page
        .locator(`[data-section="${section}"] div.flex`)
        .filter({ has: page.getByText(label, { exact: true }) })
        .locator('span.tabular-nums')
        .first();
    const cell = (label: string) =>
      page
        .getByTestId('header-stats')
        .locator('div.flex-col')
        .filter({ has: page.getByText(label, { exact: true }) })
        .locator('span.font-mono')
        .first();
    await figure('read.value', 'VAH').waitFor({ timeout: 30_000 });
    const drawer = async () =>
      `${await figure('read.value', 'VAL').textContent()}–${await figure('read.value', 'VAH').textContent()} ${await figure('read.balance', 'Range').textContent()}pts`;
    const header = async () => `${await cell('Value').textContent()} ${await cell('Range').textContent()}`;
    await expect.poll(async () => (await header()) === (await drawer()), { timeout: 10_000 }).toBe(true);
    await page.close();
  });
});

describe('a CSV import', () => {
  it('keeps the header statistics when the file ends in the evening session', async () => {
    const page = await openChart(1440, 900);
    // Three days of one-minute bars, 13:00 to 23:00 UTC: the last rows fall after the 16:00 roll.
    const rows = ['time,open,high,low,close,volume'];
    for (const day of [15, 16, 17]) {
      for (let m = 0; m < 600; m++) {
        const t = new Date(Date.UTC(2026, 5, day, 13, 0) + m * 60_000).toISOString();
        const p = 6000 + Math.round(Math.sin((m + day * 7) / 25) * 40) / 4;
        rows.push(`${t},${p},${p + 0.5},${p - 0.5},${p + 0.25},${20 + (m % 50)}`);
      }
    }
    await page.locator('[data-file-input="csv"]').setInputFiles({
      name: 'es_june.csv',
      mimeType: 'text/csv',
      buffer: Buffer.from(rows.join('\n')),
    });
    await page.getByTestId('symbol-button').filter({ hasText: 'es_june' }).waitFor({ timeout: 20_000 });
    await page.waitForTimeout(300);
    await screenshot(page, 'workstation-csv-import');
    const header = page.locator('header');
    for (const label of ['Last', 'POC', 'Value', 'Range', 'Volume'])
      await expect.poll(() => header.getByText(label, { exact: true }).count()).toBeGreaterThan(0);
    await page.close();
  });
});
