// The Morning Brief and the battle plan in the built page, on a three-day CSV import: the brief's
// texts, its copy text and its PDF, and a game-plan row handed to the Plan tab and armed; and two
// scenarios tracked on live IB bars, which the page polls from the engine this test stands in for.
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import type { ServerResponse } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { browserSuite, openOnStore, screenshot, type ReceivedRequest } from './browser';
import { loadWithPrefs, threeAprilDaysCsv } from './workstationPage';

const MIN = 60_000;
/** The engine's ES feed: three days of history, then one new minute a poll, a point higher each
 *  time, while not held. */
const feed = { last: 0, low: 6000, held: false, polls: 0 };
const feedBar = (time: number, low: number) => ({
  time,
  open: low,
  high: low + 1,
  low,
  close: low + 0.5,
  volume: 40,
});
function engine(req: ReceivedRequest, res: ServerResponse): boolean {
  const url = new URL(req.url, 'http://x');
  if (url.pathname !== '/engine/api/chart/bars') return false;
  feed.polls++;
  const since = Number(url.searchParams.get('since') ?? 0);
  const bars = [];
  if (since === 0) {
    for (let d = 0; d < 3; d++) {
      const open = Date.UTC(2026, 11, 22 + d, 14, 30);
      for (let m = 0; m < 390; m++)
        bars.push(feedBar(open + m * MIN, 6000 + Math.round(Math.sin(m / 30) * 20)));
    }
    feed.last = bars[bars.length - 1].time;
    feed.low = 6000;
  } else if (!feed.held) {
    feed.last = Math.max(feed.last, since) + MIN;
    feed.low += 1;
    bars.push(feedBar(feed.last, feed.low));
  }
  res.writeHead(200, { 'content-type': 'application/json' });
  res.end(JSON.stringify({ status: 'live', bars }));
  return true;
}

const suite = browserSuite({ route: engine });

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

async function openImported(): Promise<Page> {
  const context = await suite.browser.newContext({
    viewport: { width: 1440, height: 900 },
    acceptDownloads: true,
  });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: suite.server.origin });
  const page = await context.newPage();
  await page.goto(`${suite.server.origin}/index.html`, { waitUntil: 'load' });
  await loadWithPrefs(page, { zevirovSets: [RTH] });
  await page.locator('[data-file-input="csv"]').setInputFiles({
    name: 'es_plan.csv',
    mimeType: 'text/csv',
    buffer: Buffer.from(threeAprilDaysCsv()),
  });
  await page.getByTestId('symbol-button').filter({ hasText: 'es_plan' }).waitFor({ timeout: 20_000 });
  return page;
}

describe('Morning Brief and battle plan', () => {
  it('reads the last day as yesterday, copies its text and saves its PDF', async () => {
    const page = await openImported();
    await page.getByRole('button', { name: 'Morning Brief' }).first().click();
    const dialog = page.getByRole('dialog').filter({ hasText: 'Morning Brief' });
    await dialog.locator('[data-section="yesterday"]').waitFor({ timeout: 20_000 });
    expect(await dialog.locator('[data-section="overnight"]').count()).toBe(0);
    await expect.poll(() => dialog.locator('[data-section]').count(), { timeout: 10_000 }).toBeGreaterThan(1);
    expect(await dialog.textContent()).toContain('Descriptive statistics about market structure.');
    await screenshot(page, 'brief-dialog');

    await dialog.getByRole('button', { name: 'Copy brief' }).click();
    await dialog.getByRole('button', { name: 'Copied' }).waitFor({ timeout: 10_000 });
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    expect(copied).toMatch(/^MORNING BRIEF · /);
    expect(copied).toContain("YESTERDAY'S AUCTION");
    expect(copied.trim().endsWith('Charted with DevuverUziz · Tovrin Traders')).toBe(true);

    const download = page.waitForEvent('download', { timeout: 30_000 });
    await dialog.getByRole('button', { name: 'Save PDF' }).click();
    const file = await download;
    expect(file.suggestedFilename()).toMatch(/^Morning Brief .+\.pdf$/);
    const path = join(mkdtempSync(join(tmpdir(), 'brief-e2e-')), 'brief.pdf');
    await file.saveAs(path);
    await dialog.getByRole('button', { name: 'Saved' }).waitFor({ timeout: 10_000 });
    const text = execFileSync('pdftotext', [path, '-'], { encoding: 'utf8' });
    expect(text).toContain('Morning Brief');
    expect(text).toContain("Yesterday's auction");
    expect(text).toContain('Charted with DevuverUziz | Tovrin Traders');
    await page.context().close();
  });

  it('hands a game-plan row to the Plan tab, prefilled, and arms it', async () => {
    const page = await openImported();
    await page.getByRole('button', { name: 'Morning Brief' }).first().click();
    const dialog = page.getByRole('dialog').filter({ hasText: 'Morning Brief' });
    const plan = dialog.locator('[data-section="gameplan"]');
    await plan.waitFor({ timeout: 20_000 });
    const row = plan.locator('div', { has: page.getByRole('button', { name: 'Arm' }) }).last();
    const rowText = (await row.textContent()) ?? '';
    await row.getByRole('button', { name: 'Arm' }).click();
    await dialog.waitFor({ state: 'detached', timeout: 10_000 });
    const editor = page.locator('[data-plan-editor]');
    await editor.waitFor({ timeout: 10_000 });
    const title = await editor.getByPlaceholder('Scenario title').inputValue();
    expect(rowText.startsWith(title)).toBe(true);
    await screenshot(page, 'plan-editor-prefilled');
    await editor.getByRole('button', { name: 'Arm (Enter)' }).click();
    const card = page.locator('[data-plan-tab] [data-scenario]').first();
    await expect.poll(() => card.textContent(), { timeout: 10_000 }).toContain('Armed');
    expect(await page.locator('[data-plan-editor]').count()).toBe(0);
    // The armed scenario's frozen levels are drawn as plan lines.
    const autoIds = async () =>
      (
        JSON.parse((await page.locator('[data-levels]').getAttribute('data-levels')) ?? '{"auto":[]}') as {
          auto: { id: string; label: string }[];
        }
      ).auto.filter((l) => l.id.startsWith('plan:'));
    await expect
      .poll(async () => (await autoIds()).map((l) => l.label.split(' ').pop()), { timeout: 10_000 })
      .toEqual(['trigger', 'target']);
    await screenshot(page, 'plan-armed');
    await page.context().close();
  });

  it('tracks two scenarios on live bars: trigger met, then target traded, kept across a reload', async () => {
    const context = await suite.browser.newContext({ viewport: { width: 1440, height: 900 } });
    const page = await context.newPage();
    await openOnStore(page, `${suite.server.origin}/index.html`, { 'tp:toured': '1' });
    // The user charts ES from IB; the page polls the engine for its bars.
    const chartEs = async () => {
      await page.locator('[data-layer="frame"]').first().waitFor({ timeout: 30_000 });
      await page.getByTestId('symbol-button').click();
      await page.getByRole('textbox', { name: 'Symbol' }).fill('ES');
      await page.getByRole('textbox', { name: 'Symbol' }).press('Enter');
    };
    await chartEs();
    const polled = feed.polls;
    await expect.poll(() => feed.polls, { timeout: 30_000 }).toBeGreaterThan(polled + 1);

    await page.locator('[data-tab="plan"]').click();
    const tab = page.locator('[data-plan-tab]');
    await tab.getByRole('checkbox').check();
    await tab.getByText('Resolved plans ask one question').waitFor();
    // The feed holds still while the user arms: both scenarios cross above the last bar's high.
    feed.held = true;
    const polledHeld = feed.polls;
    await expect.poll(() => feed.polls, { timeout: 30_000 }).toBeGreaterThan(polledHeld);
    const above = feed.low + 1.5;
    const fmt = (v: number) => v.toFixed(2);
    const arm = async (title: string, target?: number) => {
      await tab.getByRole('button', { name: 'New scenario' }).click();
      const editor = page.locator('[data-plan-editor]');
      await editor.getByPlaceholder('Scenario title').fill(title);
      await editor.getByLabel('Level').first().selectOption('price');
      await editor.getByLabel('Price').first().fill(String(above));
      if (target !== undefined) {
        await editor.getByRole('button', { name: '+ target' }).click();
        await editor.getByLabel('Level').nth(1).selectOption('price');
        await editor.getByLabel('Price').nth(1).fill(String(target));
      }
      await editor.getByRole('button', { name: 'Arm (Enter)' }).click();
      await page.getByText(`Armed: ${title}`).first().waitFor({ timeout: 10_000 });
    };
    await arm('Break out');
    await arm('Break and run', above + 1);
    const card = (title: string) => tab.locator('[data-scenario]', { hasText: title });
    expect(await card('Break out').textContent()).toContain(
      `If price crosses above ${fmt(above)} (${fmt(above)})`,
    );
    expect(await card('Break and run').textContent()).toContain(
      `Targets: ${fmt(above + 1)} (${fmt(above + 1)})`,
    );
    for (const t of ['Break out', 'Break and run']) expect(await card(t).textContent()).toContain('Armed');
    await screenshot(page, 'plan-live-armed');

    // The next bar reaches the trigger, the one after the target.
    feed.held = false;
    await page.getByText('Plan: Break out, trigger met').first().waitFor({ timeout: 30_000 });
    await page.getByText('Plan: Break and run, trigger met').first().waitFor({ timeout: 10_000 });
    await page.getByText('Plan: Break and run, target traded').first().waitFor({ timeout: 30_000 });
    await expect.poll(() => card('Break out').textContent(), { timeout: 10_000 }).toContain('Trigger met');
    await expect
      .poll(() => card('Break and run').textContent(), { timeout: 10_000 })
      .toContain('Target traded');
    expect(await page.getByRole('button', { name: /^\d+ alerts?$/ }).textContent()).toBe('3 alerts');
    const calls = await card('Break and run').getByRole('button').allTextContents();
    expect(calls.filter((c) => ['Took it', 'Skipped', 'Faded it'].includes(c))).toEqual([
      'Took it',
      'Skipped',
      'Faded it',
    ]);
    expect(await card('Break out').getByRole('button', { name: 'Took it' }).count()).toBe(0);
    await screenshot(page, 'plan-live-fired');

    // Reopened on ES, the day's plan shows both states as they were left.
    await page.reload({ waitUntil: 'load' });
    await chartEs();
    await page.locator('[data-tab="plan"]').click();
    await expect.poll(() => card('Break out').textContent(), { timeout: 20_000 }).toContain('Trigger met');
    expect(await card('Break and run').textContent()).toContain('Target traded');
    await context.close();
  }, 150_000);
});
