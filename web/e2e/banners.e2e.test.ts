import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { boxOf, browserSuite, screenshot } from './browser';

const suite = browserSuite();

// A desktop shell whose IB Gateway refuses every connection: the page stays on the sample with
// its banner and shows the IB notice once the connection has failed.
function fakeShellRefusingIb() {
  const w = window as unknown as Record<string, unknown>;
  localStorage.setItem('tp:toured', '1');
  localStorage.setItem('tp:feeds', JSON.stringify({ v: 1, data: { auto: { ib: true }, onboarded: true } }));
  const refused = 'Could not connect to 127.0.0.1:4002: Connection refused';
  w.__bx = {
    label: 'main',
    invoke: async (cmd: string) => {
      switch (cmd) {
        case 'plugin:window|get_all_windows':
          return ['main'];
        case 'ib_direct_status':
          return { connected: false, server_version: null, connection_time: null, feeds: [], tickers: [] };
        case 'ib_direct_connect':
        case 'ib_doctor_check':
          throw new Error(refused);
        case 'ib_bars':
          return { status: 'error', error: refused, bars: [], count: 0 };
        default:
          return null;
      }
    },
  };
}

/** The element at the middle of each of the selector's matches is that element or inside it. */
async function allOnTop(page: Page, selector: string): Promise<boolean> {
  return page.evaluate((sel) => {
    const els = [...document.querySelectorAll(sel)];
    return (
      els.length > 0 &&
      els.every((el) => {
        const r = el.getBoundingClientRect();
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return !!hit && el.contains(hit);
      })
    );
  }, selector);
}

/** The page in the refusing shell, once the IB notice shows. */
async function openWithNotice(width: number, height: number): Promise<Page> {
  const page = await suite.browser.newPage({ viewport: { width, height }, deviceScaleFactor: 1 });
  await page.addInitScript(fakeShellRefusingIb);
  await page.goto(`${suite.server.origin}/index.html`, { waitUntil: 'load' });
  await page.getByText('IB Gateway is not reachable.').waitFor({ timeout: 40_000 });
  await page.waitForTimeout(300);
  return page;
}

describe('banners under the header', () => {
  it.each([
    ['wide', 1480, 920],
    ['narrow', 1000, 920],
  ])('the IB notice sits below the sample banner, both readable (%s)', async (name, width, height) => {
    const page = await openWithNotice(width, height);
    await screenshot(page, `banners-${name}`);

    const sample = await boxOf(page, '[data-header-band="sample"]');
    const banners = await boxOf(page, '[data-testid="status-banners"]');
    expect(banners.top).toBeGreaterThanOrEqual(sample.bottom);
    // Nor does the notice cover the date axis along the top of the chart.
    const dateAxis = await boxOf(page, '[data-header-band="date-axis"]');
    expect(dateAxis.bottom - dateAxis.top).toBeGreaterThan(0);
    expect(banners.top).toBeGreaterThanOrEqual(dateAxis.bottom);
    // Every text and button of both banners is uncovered.
    const sampleParts = '[data-header-band="sample"] span, [data-header-band="sample"] button';
    expect(await allOnTop(page, sampleParts)).toBe(true);
    expect(await allOnTop(page, '[data-testid="status-banners"] button')).toBe(true);
    await page.close();
  });

  it('without the sample banner the notice stays just under the date axis', async () => {
    const page = await openWithNotice(1480, 920);
    await page.getByRole('button', { name: 'Dismiss' }).click();
    await page.locator('[data-header-band="sample"]').waitFor({ state: 'detached' });
    const header = await boxOf(page, 'header');
    const dateAxis = await boxOf(page, '[data-header-band="date-axis"]');
    expect(dateAxis.top).toBeGreaterThanOrEqual(header.bottom);
    // The banners are placed again once the bands above them have moved.
    const gap = async () => (await boxOf(page, '[data-testid="status-banners"]')).top - dateAxis.bottom;
    await expect.poll(gap, { timeout: 5_000 }).toBeGreaterThanOrEqual(0);
    await expect.poll(gap, { timeout: 5_000 }).toBeLessThanOrEqual(16);
    await page.close();
  });
});
