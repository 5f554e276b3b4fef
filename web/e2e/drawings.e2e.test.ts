import { describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { boxOf, browserSuite, openPage, screenshot } from './browser';

const suite = browserSuite();

async function openChart(browser: Browser, url: string, context?: import('playwright-core').BrowserContext) {
  const page = context ? await context.newPage() : (await openPage(browser, url)).page;
  if (context) {
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.goto(url, { waitUntil: 'load' });
  }
  await page.evaluate(() => localStorage.setItem('tp:toured', '1'));
  await page.reload({ waitUntil: 'load' });
  await page.locator('[data-layer="drawings"]').first().waitFor({ state: 'attached', timeout: 30_000 });
  return page;
}

const cameraCount = (page: Page) =>
  page.evaluate(() => {
    const k = Object.keys(localStorage).find((x) => x.startsWith('cdraw:'));
    return k ? (JSON.parse(localStorage.getItem(k) ?? '[]') as unknown[]).length : 0;
  });

async function pickTool(page: Page, group: string, tool: string) {
  await page.getByRole('button', { name: group, exact: true }).click();
  await page.getByRole('menuitem', { name: tool, exact: true }).click();
}

async function drag(page: Page, from: [number, number], to: [number, number]) {
  await page.mouse.move(from[0], from[1]);
  await page.mouse.down();
  await page.mouse.move((from[0] + to[0]) / 2, (from[1] + to[1]) / 2, { steps: 4 });
  await page.mouse.move(to[0], to[1], { steps: 4 });
  await page.mouse.up();
}

describe('drawings on the profile chart', () => {
  it('draws with the tools, undoes, and shows the drawings in a second window of the same store', async () => {
    const context = await suite.browser.newContext({
      viewport: { width: 1280, height: 900 },
      deviceScaleFactor: 1,
    });
    const url = `${suite.server.origin}/index.html`;
    const a = await openChart(suite.browser, url, context);
    const b = await openChart(suite.browser, url, context);
    await a.bringToFront();
    const plot = await boxOf(a, '[data-layer="drawings"]');
    const cx = (plot.left + plot.right) / 2;
    const cy = (plot.top + plot.bottom) / 2;

    await pickTool(a, 'Lines', 'Trend line');
    await drag(a, [cx - 200, cy + 60], [cx - 40, cy - 60]);
    await a.waitForFunction(() => document.querySelectorAll('[data-layer="drawings"] line').length > 0);

    // A long position: the target by dragging, the stop by a third click.
    await pickTool(a, 'Positions', 'Long position');
    await drag(a, [cx + 40, cy], [cx + 160, cy - 80]);
    await a.mouse.move(cx + 160, cy + 50, { steps: 3 });
    await a.mouse.click(cx + 160, cy + 50);
    await a.getByText(/^LONG /).waitFor({ timeout: 10_000 });

    await pickTool(a, 'Notes', 'Note');
    await a.mouse.click(cx - 120, cy - 150);
    const editor = a.locator('[data-role="drawing-editor"]');
    await editor.waitFor();
    await editor.fill('Watch here');
    await editor.press('Enter');
    await a.getByText('Watch here').waitFor();
    await a.waitForFunction(() => {
      const k = Object.keys(localStorage).find((x) => x.startsWith('cdraw:'));
      return !!k && (JSON.parse(localStorage.getItem(k) ?? '[]') as unknown[]).length === 3;
    });

    // A horizontal line goes on the level list and the tool returns to the cursor.
    await pickTool(a, 'Lines', 'Horizontal line');
    await a.mouse.click(cx + 250, cy + 120);
    await a.waitForFunction(() => (localStorage.getItem('draw:@ES#') ?? '').includes('"tool":"hline"'));
    expect(await a.getByRole('button', { name: 'Select / move' }).getAttribute('aria-pressed')).toBe('true');

    // The other window of the same store shows them without writing them back.
    const drawnIn = (page: Page, n: number) =>
      page
        .locator(`[data-layer="drawing-canvas"][data-drawn="${n}"]`)
        .waitFor({ state: 'attached', timeout: 15_000 });
    await drawnIn(b, 3);
    expect(await b.evaluate(() => localStorage.getItem('cdraw:@ES#'))).toContain('Watch here');
    await screenshot(a, 'drawings-window-a');
    await screenshot(b, 'drawings-window-b');

    // Undo takes back the last change, in both windows. Changes within half a second of each other
    // count as one, so the level and the note go together only when the level came soon enough after
    // the note; on a loaded machine it takes a second undo to reach the note.
    await a.keyboard.press('Control+z');
    await a.waitForFunction(() => !(localStorage.getItem('draw:@ES#') ?? '').includes('"tool":"hline"'));
    const noNote = () => !localStorage.getItem('cdraw:@ES#')?.includes('Watch here');
    if (!(await a.evaluate(noNote))) await a.keyboard.press('Control+z');
    await a.waitForFunction(noNote);
    const left = await cameraCount(a);
    expect(left).toBeLessThan(3);
    await drawnIn(b, left);
    await a.keyboard.press('Control+Shift+z');
    await a.waitForFunction(() => !!localStorage.getItem('cdraw:@ES#')?.includes('Watch here'));
    await drawnIn(b, 3);
    await drawnIn(a, 3);

    // The drawing menu of the trend line: its rows, a dashed stroke, closed by Escape.
    await a.mouse.click(cx - 120, cy, { button: 'right' });
    const menu = a.getByRole('menu', { name: 'Trend line' });
    await menu.waitFor();
    for (const row of ['Color', 'Width', 'Dashed', 'Remove drawing', 'Remove all drawings']) {
      await menu.getByText(row, { exact: true }).waitFor();
    }
    await menu.getByText('Dashed', { exact: true }).click();
    await a.waitForFunction(() =>
      (JSON.parse(localStorage.getItem('cdraw:@ES#') ?? '[]') as { tool: string; dash?: boolean }[]).some(
        (d) => d.tool === 'trendline' && d.dash === true,
      ),
    );
    await screenshot(a, 'drawings-menu');
    await a.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });

    // Measure: a drag of several ticks shows its readout.
    await a.getByRole('button', { name: 'Measure (drag)' }).click();
    await drag(a, [cx, cy + 100], [cx, cy - 20]);
    await a.locator('[data-role="measure-text"]').waitFor();
    expect(await a.locator('[data-role="measure-text"]').textContent()).toMatch(
      /^\+[\d.]+ · \d+t · [\d.]+%$/,
    );
    await screenshot(a, 'drawings-measure');

    // Hide all drawings, then the PNG export.
    await a.getByRole('button', { name: 'Hide all drawings' }).click();
    await drawnIn(a, 0);
    const [download] = await Promise.all([
      a.waitForEvent('download', { timeout: 15_000 }),
      a.getByRole('button', { name: 'Export PNG' }).click(),
    ]);
    expect(download.suggestedFilename()).toBe('devuveruziz-ES-sample-multi.png');
    const path = await download.path();
    const bytes = (await import('node:fs')).readFileSync(path!);
    expect([...bytes.subarray(0, 8)]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    expect(bytes.length).toBeGreaterThan(10_000);
    await context.close();
  });
});
