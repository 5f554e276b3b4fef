import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { browserSuite, screenshot } from './browser';

const suite = browserSuite();

// A desktop shell whose keyring is shared by every page of the test (kept in web storage under
// "fake:" keys the page never reads) and whose Databento takes one key only.
function fakeShell(label: string) {
  const w = window as unknown as Record<string, unknown>;
  localStorage.setItem('tp:toured', '1');
  if (!localStorage.getItem('tp:feeds'))
    localStorage.setItem('tp:feeds', JSON.stringify({ v: 1, data: { onboarded: true } }));
  const off = { connected: false, server_version: null, connection_time: null, feeds: [], tickers: [] };
  w.__fetches = 0;
  w.__bx = {
    label,
    invoke: async (cmd: string, args: Record<string, unknown>) => {
      switch (cmd) {
        case 'plugin:window|get_all_windows':
          return ['main', 'chart-2'];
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
        case 'databento_key_remove':
          localStorage.removeItem('fake:key');
          return null;
        case 'databento_fetch':
          (w.__fetches as number)++;
          return args.key === 'db-good'
            ? { status: 200, body: '{"start":"2010-06-06","end":"2026-12-24"}' }
            : { status: 401, body: '{"detail":"Authentication failed."}' };
        default:
          if (cmd.startsWith('plugin:sql')) throw new Error('no database in this shell');
          return null;
      }
    },
  };
}

async function openConnections(page: Page) {
  await page.evaluate(() => window.dispatchEvent(new Event('bx-open-connections')));
  await page.getByText('Connections', { exact: true }).first().waitFor();
}

const row = (page: Page) => page.getByTestId('feed-row-databento');

describe('the Databento key across two windows', () => {
  it('checks a key, saves the one that passes, readies the other window and stops both', async () => {
    const context = await suite.browser.newContext({ viewport: { width: 1280, height: 860 } });
    const main = await context.newPage();
    await main.addInitScript(fakeShell, 'main');
    await main.goto(`${suite.server.origin}/index.html`, { waitUntil: 'load' });
    // A returning user with no feed set to connect meets the connect screen first.
    await main.getByText('Open my charts without connecting').click({ timeout: 20_000 });
    await main.locator('[data-chart-instance]').first().waitFor({ timeout: 20_000 });
    const second = await context.newPage();
    await second.addInitScript(fakeShell, 'chart-2');
    await second.goto(`${suite.server.origin}/index.html`, { waitUntil: 'load' });
    await second.locator('#root *').first().waitFor({ timeout: 20_000 });

    await openConnections(main);
    await row(main).getByRole('button', { name: 'Connect' }).click();
    await row(main).getByText('Paste your Databento key first.').waitFor();

    await row(main).getByPlaceholder('Paste your key').fill('db-wrong');
    await row(main).getByRole('button', { name: 'Connect' }).click();
    await row(main)
      .getByText(
        'Databento did not accept that API key. Check the key in your Databento account and paste it again.',
      )
      .waitFor();
    expect(await main.evaluate(() => localStorage.getItem('fake:key'))).toBeNull();

    await row(main).getByPlaceholder('Paste your key').fill('db-good');
    await row(main).getByPlaceholder('Paste your key').press('Enter');
    await row(main).getByText('Connected', { exact: true }).waitFor();
    await row(main)
      .getByText(/Key saved on this computer/)
      .waitFor();
    expect(await main.evaluate(() => localStorage.getItem('fake:key'))).toBe('db-good');
    await screenshot(main, 'feeds-databento-connected');

    // The other window heard "up", checked the saved key itself and is on too.
    await openConnections(second);
    await row(second).getByText('Connected', { exact: true }).waitFor({ timeout: 10_000 });
    expect(await second.evaluate(() => (window as unknown as { __fetches: number }).__fetches)).toBe(1);

    // Disconnect in the first window turns the second one off as well.
    await row(main).getByRole('button', { name: 'Disconnect' }).click();
    await row(second).getByRole('button', { name: 'Connect' }).waitFor({ timeout: 10_000 });
    expect(await row(second).getByText('Connected', { exact: true }).count()).toBe(0);

    // Removing the key leaves nothing saved.
    await row(main).getByRole('button', { name: 'Remove key' }).click();
    await row(main).getByPlaceholder('Paste your key').waitFor();
    expect(await main.evaluate(() => localStorage.getItem('fake:key'))).toBeNull();
    await screenshot(second, 'feeds-databento-second-window-off');
    await context.close();
  }, 60_000);
});
