import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { browserSuite, screenshot } from './browser';

const suite = browserSuite();

// Window "main" of a desktop shell with nothing stored: no IB, no Databento session, and a
// Databento that accepts one key and prices every day at $0.40.
function firstRunShell() {
  const w = window as unknown as Record<string, unknown>;
  const off = { connected: false, server_version: null, connection_time: null, feeds: [], tickers: [] };
  w.__bx = {
    label: 'main',
    invoke: async (cmd: string, args: Record<string, unknown>) => {
      switch (cmd) {
        case 'plugin:window|get_all_windows':
          return ['main'];
        case 'ib_direct_status':
          return off;
        case 'db_live_status':
        case 'rth_live_status':
          return { running: false, subs: [] };
        case 'databento_key_read':
          return localStorage.getItem('fake:key');
        case 'databento_key_save':
          localStorage.setItem('fake:key', String(args.key));
          return null;
        case 'databento_fetch': {
          if (args.key !== 'db-good') return { status: 401, body: '{"detail":"Authentication failed."}' };
          if (args.path === 'metadata.get_cost') return { status: 200, body: '0.2' };
          return { status: 200, body: '{"start":"2010-06-06","end":"2030-01-01"}' };
        }
        // An empty history database: every read finds nothing, every write is taken.
        case 'plugin:sql|load':
          return String(args.db);
        case 'plugin:sql|select':
          return [];
        case 'plugin:sql|select_columns':
          return { rows: 0, columns: { t: '', o: '', h: '', l: '', c: '', v: '' } };
        case 'plugin:sql|execute':
          return { rowsAffected: 0, lastInsertId: 0 };
        case 'plugin:sql|batch':
          return { rowsAffected: 0 };
        default:
          return null;
      }
    },
  };
}

async function open(page: Page) {
  await page.addInitScript(firstRunShell);
  await page.goto(`${suite.server.origin}/index.html`, { waitUntil: 'load' });
}

describe('the connect gate in window "main"', () => {
  it('a first run shows the feeds; Skip opens the sample for good', async () => {
    const context = await suite.browser.newContext({ viewport: { width: 1280, height: 860 } });
    const page = await context.newPage();
    await open(page);
    await page.getByText('Connect your market data').waitFor({ timeout: 20_000 });
    expect(await page.getByTestId('feed-row-ib').textContent()).toContain('IB Gateway');
    expect(await page.getByTestId('feed-row-databento').textContent()).toContain('Your Databento API key');
    await screenshot(page, 'connect-first-run');
    await page.getByText('Skip, look around with sample data').click();
    await page.locator('[data-chart-instance]').first().waitFor({ timeout: 20_000 });
    // Relaunched: onboarded, no feed to connect, so the returning screen; its link opens the charts.
    await page.reload({ waitUntil: 'load' });
    await page.getByText('Open my charts without connecting').waitFor({ timeout: 20_000 });
    await screenshot(page, 'connect-returning');
    await context.close();
  });

  it('a Databento key on the first run leads to the chart picker, its prices and the hand-off', async () => {
    const context = await suite.browser.newContext({ viewport: { width: 1280, height: 860 } });
    const page = await context.newPage();
    await open(page);
    const row = page.getByTestId('feed-row-databento');
    await row.getByPlaceholder('Paste your key').fill('db-good', { timeout: 20_000 });
    await row.getByRole('button', { name: 'Connect', exact: true }).click();
    await row.getByText('Connected', { exact: true }).waitFor();
    // A first run carries the empty legacy tick setting over as "do not connect at launch".
    await row.getByLabel('Connect when DevuverUziz opens').waitFor();
    await screenshot(page, 'connect-databento-on');
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.getByText('Choose your first chart').waitFor();
    await page.getByRole('button', { name: 'ES', exact: true }).click();
    await screenshot(page, 'connect-picker');
    await page.getByRole('button', { name: 'Open chart' }).click();
    await page.getByText('Add history for ES?').waitFor();
    // Five days at $0.20 for trades and for bars each.
    await page.getByText('$0.40').first().waitFor();
    await screenshot(page, 'connect-history');
    await page.getByLabel(/1 week/).check();
    await page.getByRole('button', { name: 'Load history' }).click();
    await page.locator('[data-chart-instance]').first().waitFor({ timeout: 20_000 });
    const handoff = await page.evaluate(() => localStorage.getItem('tp:boot:main'));
    // The chart read the hand-off at once (and removed it), or it is still there to read.
    if (handoff) expect(JSON.parse(handoff)).toMatchObject({ root: 'ES', fillDays: 5, source: 'databento' });
    const feeds = await page.evaluate(() => JSON.parse(localStorage.getItem('tp:feeds') ?? '{}'));
    expect(feeds.data.onboarded).toBe(true);

    // The chart's feed tag, and the picker it opens for a new chart window.
    const tag = page.getByRole('button', { name: /^Feed: Databento, / });
    await tag.waitFor({ timeout: 20_000 });
    const tour = page.getByTestId('welcome-tour');
    await tour.getByRole('button', { name: 'Skip' }).click();
    await tour.waitFor({ state: 'detached' });
    await tag.click();
    await page.getByRole('menu', { name: 'Read ES from' }).waitFor();
    await screenshot(page, 'connect-feed-tag');
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'New chart window' }).click();
    const dialog = page.getByRole('dialog', { name: 'Choose your chart' });
    await dialog.getByRole('button', { name: 'Open chart' }).waitFor();
    await screenshot(page, 'connect-picker-dialog');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await context.close();
  });
});
