// The Morning Brief and the battle plan in the built page, on a three-day CSV import: the brief's
// texts, its copy text and its PDF, and a game-plan row handed to the Plan tab and armed.
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { browserSuite, screenshot } from './browser';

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

/** Three April days of one-minute RTH bars: a balanced day, a gap down below it, an inside day. */
function csvFixture(): string {
  const rows = ['time,open,high,low,close,volume'];
  const days: [number, number][] = [
    [6000, 6010],
    [5980, 5990],
    [5983, 5989],
  ];
  days.forEach(([low, high], d) => {
    const day = Date.UTC(2026, 3, 7 + d);
    for (let m = 0; m < 390; m++) {
      const t = Math.floor((day + (13 * 60 + 30 + m) * 60_000) / 1000);
      const mid = (low + high) / 2 + Math.round(Math.sin(m / 20) * 8) / 4;
      const o = m === 0 ? low + 1 : mid;
      rows.push(`${t},${o},${high},${low},${mid},${30 + (m % 17)}`);
    }
  });
  return rows.join('\n');
}

async function openImported(): Promise<Page> {
  const context = await suite.browser.newContext({
    viewport: { width: 1440, height: 900 },
    acceptDownloads: true,
  });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: suite.server.origin });
  const page = await context.newPage();
  await page.goto(`${suite.server.origin}/index.html`, { waitUntil: 'load' });
  await page.evaluate(
    (p) => {
      localStorage.clear();
      localStorage.setItem('tp:toured', '1');
      localStorage.setItem('tp:prefs', p);
      localStorage.setItem('tp:szmig1:tp:prefs', '1');
    },
    JSON.stringify({ zevirovSets: [RTH] }),
  );
  await page.reload({ waitUntil: 'load' });
  await page.locator('[data-layer="frame"]').first().waitFor({ timeout: 30_000 });
  await page.locator('[data-file-input="csv"]').setInputFiles({
    name: 'es_plan.csv',
    mimeType: 'text/csv',
    buffer: Buffer.from(csvFixture()),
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
});
