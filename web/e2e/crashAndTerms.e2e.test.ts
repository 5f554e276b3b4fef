// The agreement gate, the crash screen from a real failure to draw, its copy and send, the
// settings import and the third-party notices, in the built page.
import { writeFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { browserSuite, openOnStore, screenshot } from './browser';

// This suite meets the page as a first start does: no agreement accepted beforehand.
const suite = browserSuite({}, { agreed: false });

const ACCEPTED = JSON.stringify({ v: 1, data: { v: '1.0', at: 1 } });

// Number formatting throws once a chart has mounted: the next draw of the page fails the way a
// broken record would make it fail. Armed by "e2e:break" so that a reload can run clean.
const BREAK_DRAWING = `(() => {
  const toFixed = Number.prototype.toFixed;
  Number.prototype.toFixed = function (digits) {
    if (localStorage.getItem('e2e:break') === '1' && document.querySelector('[data-chart-instance]'))
      throw new RangeError('price label could not be formatted');
    return toFixed.call(this, digits);
  };
})();`;

async function open(records: Record<string, string>, initScript?: string): Promise<Page> {
  const context = await suite.browser.newContext({ viewport: { width: 1280, height: 860 } });
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  await openOnStore(page, `${suite.server.origin}/index.html`, records);
  return page;
}

describe('agreement gate', () => {
  it('stands before the page until the box is ticked and "I agree" pressed', async () => {
    const page = await open({ 'tp:toured': '1', 'tp:eula': '1' });
    const gate = page.getByTestId('agreement-gate');
    await gate.getByText('Welcome aboard DevuverUziz').waitFor({ timeout: 30_000 });
    expect(await page.locator('[data-chart-instance]').count()).toBe(0);
    // Marked disabled for assistive technology, yet pressable: the press explains itself.
    await gate.getByRole('button', { name: 'I agree' }).click({ force: true });
    await gate.getByText('Tick the box above first.').waitFor();
    await screenshot(page, 'agreement-gate');
    await gate.getByRole('button', { name: 'Decline' }).click();
    await gate.getByText('No problem. DevuverUziz needs your agreement to run.').waitFor();
    expect(await gate.getByRole('button', { name: 'Quit DevuverUziz' }).count()).toBe(0); // a browser has no app to quit
    await gate.getByRole('button', { name: 'Back to the terms' }).click();
    await gate.getByRole('checkbox', { name: 'I have read and agree to these terms' }).check();
    await gate.getByRole('button', { name: 'I agree' }).click();
    await page.locator('[data-chart-instance]').first().waitFor({ timeout: 30_000 });
    const stored = await page.evaluate(() => [
      localStorage.getItem('tp:eula2'),
      localStorage.getItem('tp:eula'),
    ]);
    expect(JSON.parse(stored[0] ?? '').data.v).toBe('1.0');
    expect(stored[1]).toBeNull();
    await page.context().close();
  });

  it('lists the notices generated with the build, each page package with its licence text', async () => {
    const page = await open({ 'tp:toured': '1' });
    const gate = page.getByTestId('agreement-gate');
    await gate.getByRole('button', { name: 'Third-party notices' }).click();
    await gate.getByText(/This listing was generated on \d{4}-\d{2}-\d{2}\./).waitFor({ timeout: 30_000 });
    for (const name of ['react', 'jspdf', '@fontsource/inter']) {
      const entry = gate.locator(`[data-notice="${name}"]`);
      expect(await entry.innerText()).toMatch(/License: \S+[\s\S]*(Permission|Copyright|SIL OPEN FONT)/i);
    }
    await screenshot(page, 'agreement-notices');
    await gate.getByRole('button', { name: 'Back to the agreement' }).click();
    await gate.getByText('Agreement version 1.0').waitFor();
    await page.context().close();
  });
});

describe('crash screen', () => {
  it('replaces a page that failed to draw, copies its diagnostics and sends nowhere without an address', async () => {
    const page = await open({ 'tp:toured': '1', 'tp:eula2': ACCEPTED, 'e2e:break': '1' }, BREAK_DRAWING);
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    const crash = page.getByTestId('crash-screen');
    await crash.getByText('Something broke on this screen.').waitFor({ timeout: 30_000 });
    await crash.getByText('RangeError: price label could not be formatted').waitFor();
    const colours = await crash.evaluate((el) => [
      getComputedStyle(el).backgroundColor,
      getComputedStyle(el).color,
    ]);
    expect(colours).toEqual(['rgb(10, 14, 23)', 'rgb(214, 222, 234)']);
    await screenshot(page, 'crash-screen');

    await crash.getByRole('button', { name: 'Copy diagnostics' }).click();
    await crash.getByRole('button', { name: 'Copied' }).waitFor();
    const [copied, kept] = await page.evaluate(async () => [
      await navigator.clipboard.readText(),
      localStorage.getItem('tp:lastCrash'),
    ]);
    expect(copied).toBe(kept);
    expect(copied).toMatch(/^DevuverUziz diagnostics\ntime: .*\nkind: render crash \(crash screen shown\)\n/);
    expect(copied).toContain('error: RangeError: price label could not be formatted');
    expect(copied).toContain('desktop app: no');

    const before = suite.server.requests.length;
    await crash.getByRole('button', { name: 'Send to Tovrin Traders' }).click();
    await crash.getByRole('button', { name: 'Retry send' }).waitFor();
    await crash.getByText('Send failed (offline?). Copy diagnostics still works.').waitFor();
    expect(suite.server.requests.slice(before).filter((r) => r.method === 'POST')).toEqual([]);

    // One crash is no streak; the second in a row offers the reset.
    expect(await crash.getByText('This keeps happening. Your settings may be the cause.').count()).toBe(0);
    await page.reload({ waitUntil: 'load' });
    await crash
      .getByText('This keeps happening. Your settings may be the cause.')
      .waitFor({ timeout: 30_000 });
    expect(await crash.getByRole('button', { name: 'Restore last backup' }).count()).toBe(0); // no backups in a browser
    // The reset reaches every window's record and every symbol's, not only this window's.
    await page.evaluate(() => {
      localStorage.removeItem('e2e:break');
      localStorage.setItem('tp:prefs:chart-2', '{broken');
      localStorage.setItem('symprefs:ES', '{"v":1,"data":{"vaPercent":55}}');
    });
    await crash.getByRole('button', { name: 'Reset settings' }).click();
    await crash.getByRole('button', { name: 'Confirm reset' }).click();
    await page.locator('[data-chart-instance]').first().waitFor({ timeout: 30_000 });
    const after = await page.evaluate(() => [
      localStorage.getItem('tp:prefs:chart-2'),
      localStorage.getItem('symprefs:ES'),
    ]);
    expect(JSON.parse(after[0] ?? 'null')?.data?.view).toBe('multi');
    // ES's memory was dropped; the chart that opened on ES wrote its fresh one.
    expect(JSON.parse(after[1] ?? 'null')?.data?.vaPercent).not.toBe(55);
    await page.context().close();
  });
});

describe('settings file', () => {
  it('imports a settings file through the chooser and refuses a workspace file', async () => {
    const page = await open({ 'tp:toured': '1', 'tp:eula2': ACCEPTED });
    await page.locator('[data-chart-instance]').first().waitFor({ timeout: 30_000 });
    const dir = mkdtempSync(join(tmpdir(), 'bx-settings-'));
    const workspace = join(dir, 'workspace.json');
    writeFileSync(workspace, JSON.stringify({ kind: 'workspace', name: 'Morning', state: {} }));
    const settings = join(dir, 'devuveruziz-settings-2026-12-27.json');
    writeFileSync(
      settings,
      JSON.stringify({ 'tp:hover-cards': '0', 'tp:recentSymbols': '["NQ"]', n: 3 }, null, 2),
    );

    await page.keyboard.press('Control+k');
    await page.getByText('Open settings').click();
    const section = page.getByTestId('backup-section');
    await section.waitFor();
    expect(await section.getByText('Automatic backups').count()).toBe(0); // shell only
    const importFile = async (path: string) => {
      const chooser = page.waitForEvent('filechooser');
      await section.getByRole('button', { name: 'Import settings' }).click();
      await (await chooser).setFiles(path);
    };
    await importFile(workspace);
    await section.getByText('That file is not a DevuverUziz settings backup.').waitFor();
    expect(await page.evaluate(() => localStorage.getItem('kind'))).toBeNull();
    await screenshot(page, 'settings-import-refused');
    await importFile(settings);
    await section.getByText('Imported 2 settings. Reloading...').waitFor();
    await page.waitForEvent('load', { timeout: 30_000 });
    expect(
      await page.evaluate(() => [localStorage.getItem('tp:hover-cards'), localStorage.getItem('n')]),
    ).toEqual(['0', null]);
    await page.context().close();
  });
});
