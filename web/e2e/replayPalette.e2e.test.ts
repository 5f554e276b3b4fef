// Level overlays, the replay, the command palette, the keys and the shared crosshair in the built
// page, on a three-day CSV import.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { browserSuite, screenshot } from './browser';
import { openWithPrefs, threeAprilDaysCsv } from './workstationPage';

const suite = browserSuite();

const RTH = {
  id: 'rth',
  name: 'RTH',
  enabled: true,
  color: '#3a86ff',
  sessionStart: 570,
  sessionEnd: 960,
  periodMinutes: 30,
  ticksPerLevel: 1,
};

const PREFS = {
  zevirovSets: [RTH],
  autoRefsOn: true,
  poorRefsOn: true,
  poorGenSets: ['rth'],
  gapsOn: true,
  showVwap: true,
  // A quick period pace: 13 periods in about two seconds.
  replayFast: true,
  replaySmooth: true,
  replaySpeed2: 5,
};

async function importFixture(page: Page): Promise<void> {
  await page.locator('[data-file-input="csv"]').setInputFiles({
    name: 'es_levels.csv',
    mimeType: 'text/csv',
    buffer: Buffer.from(threeAprilDaysCsv()),
  });
  await page.getByTestId('symbol-button').filter({ hasText: 'es_levels' }).waitFor({ timeout: 20_000 });
}

interface Levels {
  auto: { id: string; label: string; price: number }[];
  lines: { label: string; cardLines: string[] }[];
  gaps: { dir: string; top: number; bottom: number; label: string }[];
  vwap: number;
}

async function levels(page: Page): Promise<Levels> {
  return JSON.parse((await page.locator('[data-levels]').getAttribute('data-levels')) ?? 'null') as Levels;
}

const stepOf = async (page: Page) =>
  Number(await page.locator('[data-levels]').getAttribute('data-replay-step'));

describe('levels, replay and palette on a CSV import', () => {
  it('draws the naked POC, the poor high with its card, the gap zone and the VWAP', async () => {
    const page = await openWithPrefs(suite.browser, suite.server.origin, PREFS);
    await importFixture(page);
    await expect.poll(async () => (await levels(page)).gaps.length, { timeout: 20_000 }).toBe(1);
    const l = await levels(page);
    expect(l.gaps[0]).toMatchObject({ dir: 'down', top: 6000, bottom: 5990 });
    expect(l.gaps[0].label).toMatch(/^4\/8\/26 RTH Gap Down 6000\.00$/);
    expect(l.auto.some((a) => a.id.startsWith('auto:nakedPoc') && a.label.startsWith('nPOC'))).toBe(true);
    expect(l.auto.find((a) => a.id === 'auto:vwap')?.label).toBe('VWAP');
    const poor = l.lines.find((x) => x.label.includes('Poor High'));
    expect(poor?.label).toBe('4/7/26 RTH Poor High 6010.00');
    expect(poor?.cardLines).toEqual(['Session high revisited by a later period.', 'No clean tail.']);
    expect(l.vwap).toBe(3);
    await screenshot(page, 'levels-csv');
    await page.close();
  });

  it('opens the palette with Ctrl+K, filters it, leaves typed keys alone, and takes the page keys', async () => {
    const page = await openWithPrefs(suite.browser, suite.server.origin, PREFS);
    await importFixture(page);
    await page.keyboard.press('Control+k');
    const field = page.getByPlaceholder('Search commands…');
    await field.waitFor({ timeout: 10_000 });
    const commands = page.getByRole('listbox', { name: 'Commands' });
    expect(await commands.getByRole('option').count()).toBe(36);
    // "k" typed into the search field is text; Ctrl+K there still closes the palette.
    await field.type('ib con');
    await expect
      .poll(async () => commands.getByRole('option').allTextContents(), { timeout: 10_000 })
      .toEqual([expect.stringContaining('Connections...'), expect.stringContaining('Connect IB feed')]);
    await screenshot(page, 'palette-ib-con');
    await page.keyboard.press('Control+k');
    await field.waitFor({ state: 'detached', timeout: 10_000 });
    // "v" takes the VWAP off: no staircase, no line.
    await page.keyboard.press('v');
    await expect.poll(async () => (await levels(page)).vwap, { timeout: 10_000 }).toBe(0);
    expect((await levels(page)).auto.some((l) => l.id === 'auto:vwap')).toBe(false);
    await page.keyboard.press('?');
    await page.getByRole('dialog').filter({ hasText: 'Command palette' }).waitFor({ timeout: 10_000 });
    await page.keyboard.press('Escape');
    await page.close();
  });

  it('replays the day from the open with "r", steps with the arrows and plays to the end with "p"', async () => {
    const page = await openWithPrefs(suite.browser, suite.server.origin, PREFS);
    await importFixture(page);
    await expect.poll(async () => (await levels(page)).gaps.length, { timeout: 20_000 }).toBe(1);
    await page.keyboard.press('r');
    const transport = page.getByTestId('replay-transport');
    await transport.waitFor({ timeout: 10_000 });
    await expect.poll(() => stepOf(page), { timeout: 10_000 }).toBe(1);
    await page.keyboard.press('ArrowRight');
    await expect.poll(() => stepOf(page), { timeout: 10_000 }).toBe(30);
    await page.keyboard.press('Shift+ArrowLeft');
    await expect.poll(() => stepOf(page), { timeout: 10_000 }).toBe(29);
    await screenshot(page, 'replay-stepped');
    await page.keyboard.press('p');
    await expect
      .poll(async () => page.locator('[data-levels]').getAttribute('data-replay-playing'), {
        timeout: 10_000,
      })
      .toBe('true');
    await expect.poll(() => stepOf(page), { timeout: 30_000 }).toBe(390);
    await expect
      .poll(async () => page.locator('[data-levels]').getAttribute('data-replay-playing'), {
        timeout: 10_000,
      })
      .toBe('false');
    expect(await page.getByLabel('Replay position').inputValue()).toBe('390');
    await screenshot(page, 'replay-end');
    // Back to where "r" started: the day's bars before the open (none here), at least one.
    await transport.getByTitle('Reset to open').click();
    await expect.poll(() => stepOf(page), { timeout: 10_000 }).toBe(1);
    await page.keyboard.press('r');
    await transport.waitFor({ state: 'detached', timeout: 10_000 });
    await page.close();
  });

  it('shows one window’s crosshair as a ghost in another on the same symbol', async () => {
    const context = await suite.browser.newContext({
      viewport: { width: 1200, height: 800 },
      deviceScaleFactor: 1,
    });
    const a = await openWithPrefs(
      suite.browser,
      suite.server.origin,
      { ...PREFS, syncCrosshair: true },
      context,
    );
    const b = await openWithPrefs(
      suite.browser,
      suite.server.origin,
      { ...PREFS, syncCrosshair: true },
      context,
    );
    await importFixture(a);
    await importFixture(b);
    const frame = a.locator('[data-layer="frame"]').first();
    const box = (await frame.boundingBox())!;
    await a.mouse.move(box.x + box.width * 0.6, box.y + box.height * 0.5);
    await a.mouse.move(box.x + box.width * 0.6 + 3, box.y + box.height * 0.5 + 3);
    await expect
      .poll(async () => b.locator('[data-levels]').getAttribute('data-sync-ghost'), { timeout: 15_000 })
      .toMatch(/^\S+ \d+\.\d{2}$/);
    await screenshot(b, 'crosshair-ghost');
    await context.close();
  });
});
