// A profile set's style panel in the workstation's narrow rail: every slider keeps its value
// readout in view.
import { describe, expect, it } from 'vitest';
import { browserSuite, openOnStore, openPage, screenshot } from './browser';

const suite = browserSuite();

describe('profile set style in the rail', () => {
  it('shows each slider value inside the panel at a narrow window', async () => {
    const { page, log } = await openPage(suite.browser, `${suite.server.origin}/index.html`, {
      width: 1100,
      height: 760,
    });
    await openOnStore(page, page.url(), { 'tp:toured': '1' });
    await page.locator('[data-layer="frame"]').first().waitFor({ timeout: 30_000 });
    // A fresh store opens the section.
    const sets = page.locator('[data-rail-section="Zevirov sets"] > button');
    expect(await sets.getAttribute('aria-expanded')).toBe('true');
    await page
      .getByText(/^Style:/)
      .first()
      .click();
    const panel = page.getByTestId('style-panel').first();
    await panel.getByRole('slider', { name: 'Letter size' }).waitFor({ timeout: 30_000 });
    await screenshot(page, 'profile-set-style-narrow');

    const clipped = await panel.evaluate((root) => {
      const box = root.getBoundingClientRect();
      const out: string[] = [];
      for (const input of root.querySelectorAll<HTMLInputElement>('input[type="range"]')) {
        const readout = input.nextElementSibling;
        if (!readout) continue;
        const r = readout.getBoundingClientRect();
        if (r.width <= 0 || r.right > box.right + 0.5) out.push(input.getAttribute('aria-label') ?? '?');
      }
      return out;
    });
    expect(clipped).toEqual([]);
    // The first page of a browser asks for /favicon.ico, which the page does not ship.
    expect(log.errors.filter((e) => !e.includes('404'))).toEqual([]);
    await page.close();
  });
});
