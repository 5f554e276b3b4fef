import { describe, expect, it } from 'vitest';
import { browserSuite, openPage, screenshot } from './browser';

const suite = browserSuite();

const styleOf = (page: import('playwright-core').Page) =>
  page
    .locator('[data-style]')
    .evaluate((el) => JSON.parse(el.getAttribute('data-style') ?? '{}') as Record<string, unknown>);

describe('style panel page', () => {
  it('paints from the set colour and undoes it, and takes colour codes in the picker', async () => {
    const { page, log } = await openPage(suite.browser, `${suite.server.origin}/style.html`, {
      width: 1440,
      height: 1000,
    });
    await page.getByTestId('style-panel').waitFor({ timeout: 30_000 });
    await page.locator('canvas[data-layer="frame"]').waitFor();
    const before = await styleOf(page);

    await page.getByRole('button', { name: 'Paint from set color' }).click();
    await page.getByRole('button', { name: 'Undo paint' }).waitFor();
    expect(await styleOf(page)).toMatchObject({
      cVolMid: '#8db0ed',
      cVolLow: '#d1dff8',
      vaEdgeColor: '#2f6fdf',
    });
    await screenshot(page, 'style-painted');
    await page.getByRole('button', { name: 'Undo paint' }).click();
    await page.getByRole('button', { name: 'Paint from set color' }).waitFor();
    const after = await styleOf(page);
    for (const k of Object.keys(after)) if (after[k] === null) delete after[k];
    expect(after).toEqual(before);

    // The value-area outline colour through the code field.
    await page.getByRole('button', { name: 'Choose outline color' }).click();
    const dialog = page.getByRole('dialog', { name: 'Colors' });
    await dialog.waitFor();
    const code = dialog.getByRole('textbox', { name: 'Color code' });
    await code.fill('12345');
    await expect.poll(() => dialog.getByRole('alert').count()).toBe(0);
    await code.press('Enter');
    await expect.poll(() => dialog.getByRole('alert').textContent()).toMatch(/This one has 5\.$/);
    await code.fill('f03');
    await code.press('Enter');
    await expect.poll(async () => (await styleOf(page)).vaEdgeColor).toBe('#ff0033');
    await screenshot(page, 'style-picker');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    expect(await page.evaluate(() => localStorage.getItem('tp:recent-colors'))).toBe('["#ff0033"]');
    expect(log.errors).toEqual([]);
  });
});
