import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { browserSuite, screenshot } from './browser';

const suite = browserSuite();

// Every tone the page plays lands in window.__tones: the page's audio context is replaced by a
// recorder before the page's own script runs.
function recordTones() {
  const w = window as unknown as { __tones: number[]; AudioContext: unknown };
  w.__tones = [];
  const param = (record: boolean) => ({
    setValueAtTime: (v: number) => record && w.__tones.push(v),
    exponentialRampToValueAtTime: () => {},
  });
  w.AudioContext = class {
    state = 'running';
    currentTime = 0;
    destination = {};
    resume() {
      return Promise.resolve();
    }
    createOscillator() {
      return { type: 'sine', frequency: param(true), connect() {}, start() {}, stop() {} };
    }
    createGain() {
      return { gain: param(false), connect() {} };
    }
  };
  localStorage.setItem('tp:toured', '1');
}

async function openChart(page: Page): Promise<void> {
  await page.goto(`${suite.server.origin}/index.html`, { waitUntil: 'load' });
  await page.getByTestId('drawer').waitFor({ timeout: 30_000 });
}

const toast = (page: Page, text: string | RegExp) =>
  page.getByText(text).first().waitFor({ timeout: 20_000 });

describe('the Daro’d Ozev drawer', () => {
  it('folds across a reload, searches Learn, jumps to a term and copies the read', async () => {
    const context = await suite.browser.newContext({ viewport: { width: 1440, height: 900 } });
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    const page = await context.newPage();
    await page.addInitScript(recordTones);
    await openChart(page);
    await page.getByTestId('read-tab').waitFor();
    await screenshot(page, 'drawer-read');

    await page.locator('[data-section="read.value"] button').first().click();
    await page.reload({ waitUntil: 'load' });
    await page.getByTestId('read-tab').waitFor({ timeout: 30_000 });
    expect(
      await page.locator('[data-section="read.value"] button').first().getAttribute('aria-expanded'),
    ).toBe('false');

    for (const tab of ['Stats', 'Levels', 'Plan', 'Notes']) {
      await page.getByRole('tab', { name: tab }).click();
      await page.locator('[role="tab"][aria-selected="true"]', { hasText: tab }).waitFor();
      if (tab === 'Stats' || tab === 'Levels') await screenshot(page, `drawer-${tab.toLowerCase()}`);
    }
    await screenshot(page, 'drawer-levels-notes');
    await page.getByRole('tab', { name: 'Learn' }).click();
    await page.getByPlaceholder('Search terms…').fill('tail');
    await page.locator('[data-entry="buying-tail"]').waitFor();
    expect(await page.locator('[data-entry="vah"]').count()).toBe(0);

    await page.getByRole('tab', { name: 'Read' }).click();
    const term = page.locator('[data-term]').first();
    const id = await term.getAttribute('data-term');
    await term.click();
    await page.waitForFunction(
      (entry) =>
        getComputedStyle(document.querySelector(`[data-entry="${entry}"]`)!).outlineStyle === 'solid',
      id,
    );
    await screenshot(page, 'drawer-learn-jump');

    await page.getByRole('tab', { name: 'Read' }).click();
    await page.getByRole('button', { name: 'Copy read' }).click();
    await toast(page, 'Read copied to clipboard');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    expect(copied).toMatch(/^.+: .+\nState: /);
    expect(copied).toContain('Levels: TPOC ');
    await context.close();
  });

  it.each([
    ['its default text size', null],
    ['the largest text size', '150%'],
  ])('fits its tabs and the notes row at its default width and %s', async (_name, size) => {
    const page = await suite.browser.newPage({ viewport: { width: 1480, height: 920 } });
    await page.addInitScript(recordTones);
    await openChart(page);
    if (size) {
      await page.getByRole('tab', { name: 'Style' }).click();
      await page
        .getByRole('group', { name: "Daro'd Ozev text size" })
        .getByRole('button', { name: size })
        .click();
      await page
        .getByRole('group', { name: "Daro'd Ozev text size" })
        .getByRole('button', { name: size, pressed: true })
        .waitFor();
    }
    const drawer = page.getByTestId('insights-drawer');
    for (const tab of ['Read', 'Stats', 'Levels', 'Plan', 'Notes', 'Learn']) {
      await page.getByRole('tab', { name: tab }).click();
      await page.locator('[role="tab"][aria-selected="true"]', { hasText: tab }).waitFor();
      // The drawer's body around the tabs never scrolls sideways, and no tab's label is cut short.
      const wide = await drawer.evaluate((el) => {
        const out: string[] = [];
        for (let e = el.querySelector('[role="tablist"]'); e && e !== el; e = e.parentElement)
          if (/auto|scroll/.test(getComputedStyle(e).overflowX) && e.scrollWidth > e.clientWidth)
            out.push(e.className);
        return out;
      });
      expect(wide).toEqual([]);
      const cut = await page
        .getByRole('tab')
        .evaluateAll((els) => els.filter((e) => e.scrollWidth > e.clientWidth).map((e) => e.textContent));
      expect(cut).toEqual([]);
    }
    await page.getByRole('tab', { name: 'Notes' }).click();
    // The day and the count each stay on one line.
    for (const text of ['Notes · ', /^\d+ entr(y|ies)$/]) {
      const lines = await page
        .getByTestId('notes-tab')
        .getByText(text)
        .first()
        .evaluate((el) => {
          const range = document.createRange();
          range.selectNodeContents(el);
          return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
        });
      expect(lines).toBe(1);
    }
    await screenshot(page, `drawer-notes-${size ? 'large' : 'default'}`);
    await page.close();
  });

  it('replays an analog day from the Stats tab', async () => {
    const page = await suite.browser.newPage({ viewport: { width: 1440, height: 900 } });
    await page.addInitScript(recordTones);
    await openChart(page);
    await page.getByRole('tab', { name: 'Stats' }).click();
    const analog = page.getByTitle('Replay this day on the chart from the 9:30 ET open').first();
    await analog.waitFor({ timeout: 20_000 });
    await analog.click();
    await page.getByTestId('replay-transport').waitFor({ timeout: 20_000 });
    expect(await page.getByText('Replay is not available in this build yet.').count()).toBe(0);
    await screenshot(page, 'drawer-analog-replay');
    await page.close();
  });

  it('runs the palette’s level and drawer commands', async () => {
    const page = await suite.browser.newPage({ viewport: { width: 1440, height: 900 } });
    await page.addInitScript(recordTones);
    await openChart(page);
    const run = async (name: string) => {
      await page.keyboard.press('Control+k');
      const field = page.getByPlaceholder('Search commands…');
      await field.waitFor({ timeout: 10_000 });
      await field.fill(name);
      await page.getByRole('option').filter({ hasText: name }).first().waitFor();
      await page.keyboard.press('Enter');
      await field.waitFor({ state: 'detached', timeout: 10_000 });
    };
    await run('Glossary (Learn tab)');
    await page
      .locator('[role="tab"][aria-selected="true"]', { hasText: 'Learn' })
      .waitFor({ timeout: 10_000 });
    await run('Compass');
    await page
      .locator('[role="tab"][aria-selected="true"]', { hasText: 'Read' })
      .waitFor({ timeout: 10_000 });
    await run('Reading options (font, zoom)');
    await page
      .locator('[data-testid="rail"] [role="tab"][aria-selected="true"]', { hasText: 'Style' })
      .waitFor({ timeout: 10_000 });
    await run('Add line at POC');
    await run('Add value-area zone');
    const stored = await page.waitForFunction(
      () => {
        const key = Object.keys(localStorage).find((k) => k.startsWith('refs:'));
        const text = key ? localStorage.getItem(key) : null;
        return text && text.includes('VA zone') && text.includes('"Line"') ? text : null;
      },
      null,
      { timeout: 10_000 },
    );
    expect(await stored.jsonValue()).toContain('"source":"manual"');
    expect(await page.getByText(/is not available in this build yet/).count()).toBe(0);
    await page.close();
  });

  it('sets an alert from the chart, tests the tone and carries levels through a file', async () => {
    const context = await suite.browser.newContext({
      viewport: { width: 1440, height: 900 },
      acceptDownloads: true,
    });
    const page = await context.newPage();
    await page.addInitScript(recordTones);
    await openChart(page);

    await page.mouse.click(500, 450, { button: 'right' });
    const alertItem = page.getByRole('menuitem', { name: /^Add alert at / });
    const price = ((await alertItem.textContent()) ?? '').replace('Add alert at ', '');
    await alertItem.click();
    await toast(page, `Alert set at ${price}`);
    await page.mouse.click(500, 450, { button: 'right' });
    await page.getByRole('menuitem', { name: /^Add line at / }).click();
    await toast(page, /^Line added at /);
    // The line is drawn where it was placed and answers a hover with its own card.
    await page.mouse.move(620, 450);
    await page.getByText('Your line, added today.').waitFor({ timeout: 20_000 });
    await screenshot(page, 'user-line-card');
    await page.mouse.move(300, 800);
    await page.getByText('Your line, added today.').waitFor({ state: 'hidden' });
    await screenshot(page, 'user-line');

    // The alerts and the user's levels live in the rail's Tools group.
    await page.getByRole('tab', { name: 'Tools' }).click();
    for (const title of ['Alerts', 'References']) {
      const header = page.locator(`[data-rail-section="${title}"] > button`);
      if ((await header.getAttribute('aria-expanded')) === 'false') await header.click();
    }
    const panel = page.getByTestId('alerts-section');
    await panel.waitFor();
    await page
      .locator(`[data-alert="${Number(price)}"]`)
      .getByText('armed')
      .waitFor();
    await panel.getByRole('button', { name: 'Test', exact: true }).click();
    await page.waitForFunction(
      () => (window as unknown as { __tones: number[] }).__tones.join() === '784,1047,1319',
    );
    await panel.locator('select').first().selectOption('none');
    expect(await panel.getByRole('button', { name: 'Test', exact: true }).isDisabled()).toBe(true);
    await screenshot(page, 'alerts-panel');

    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'Export levels…' }).click(),
    ]);
    expect(download.suggestedFilename()).toMatch(/^devuveruziz-levels-_ES_-\d{4}-\d{2}-\d{2}\.json$/);
    const path = await download.path();
    const { readFileSync } = await import('node:fs');
    const text = readFileSync(path, 'utf8');
    const file = JSON.parse(text);
    expect(file.format).toBe('devuveruziz-levels@1');
    expect(file.lines).toHaveLength(1);
    await toast(page, 'Saved 1 line to Downloads');

    // A fresh page of a fresh profile takes the file in, then finds nothing new in it.
    const other = await suite.browser.newContext({ viewport: { width: 1440, height: 900 } });
    const fresh = await other.newPage();
    await fresh.addInitScript(recordTones);
    await openChart(fresh);
    const input = fresh.locator('[data-file-input="levels"]');
    const upload = { name: 'levels.json', mimeType: 'application/json', buffer: Buffer.from(text) };
    await input.setInputFiles(upload);
    await toast(fresh, 'Imported 1 level');
    await input.setInputFiles([]);
    await input.setInputFiles(upload);
    await toast(fresh, 'Nothing new: every level in the file is already on the chart');
    await other.close();
    await context.close();
  });
});
