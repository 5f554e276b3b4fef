import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { boxOf, browserSuite, openPage, screenshot } from './browser';

const suite = browserSuite();

const RAIL = '[data-testid="rail"]';

async function openRail(page: Page): Promise<void> {
  await page.evaluate(() => localStorage.setItem('tp:toured', '1'));
  await page.reload({ waitUntil: 'load' });
  await page.locator(RAIL).waitFor({ timeout: 30_000 });
  await page.locator('[data-layer="frame"]').first().waitFor({ timeout: 30_000 });
}

/** The stored prefs record of the main window, or the record under another key. */
async function storedPrefs(page: Page, key = 'tp:prefs'): Promise<Record<string, unknown>> {
  return page.evaluate((k) => {
    const raw = JSON.parse(localStorage.getItem(k) ?? 'null');
    return raw && 'data' in raw ? raw.data : raw;
  }, key);
}

/** Waits until the stored prefs record passes `check`; a record that never does is printed. */
async function waitForPrefs(page: Page, check: (p: Record<string, unknown>) => boolean): Promise<void> {
  let last: Record<string, unknown> = {};
  await expect
    .poll(
      async () => {
        last = await storedPrefs(page);
        return check(last);
      },
      { timeout: 20_000, message: 'the stored prefs never matched' },
    )
    .toBe(true)
    .catch((e: unknown) => {
      throw new Error(`${String(e)}: ${JSON.stringify(last).slice(0, 400)}`);
    });
}

const openSections = (page: Page) =>
  page.$$eval(`${RAIL} [data-rail-section]`, (els) =>
    els
      .filter((e) => e.querySelector('button[aria-expanded="true"]'))
      .map((e) => e.getAttribute('data-rail-section')),
  );

/** Texts in the rail cut short with an ellipsis. */
const cutShort = (page: Page) =>
  page.$$eval(`${RAIL} *`, (els) =>
    els
      .filter((e) => getComputedStyle(e).textOverflow === 'ellipsis' && e.scrollWidth > e.clientWidth)
      .map((e) => e.textContent),
  );

/** Opens every closed section of the shown group. */
async function openAll(page: Page): Promise<void> {
  for (let i = 0; i < 30; i++) {
    const closed = page.locator(`${RAIL} [data-rail-section] > button[aria-expanded="false"]`);
    if ((await closed.count()) === 0) return;
    await closed.first().click();
  }
}

/** The rail section of that name in the shown group, opened. */
async function openSection(page: Page, name: string) {
  const section = page.locator(`${RAIL} [data-rail-section="${name}"]`);
  if ((await section.locator('> button').getAttribute('aria-expanded')) === 'false')
    await section.locator('> button').click();
  return section;
}

/** Pixels of the chart canvas in the profile sets' full red (volume tier) and blue (value area). */
const strongColours = (page: Page) =>
  page.evaluate(() => {
    const c = document.querySelector('[data-layer="frame"]') as HTMLCanvasElement;
    const d = c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data;
    let red = 0;
    let blue = 0;
    for (let i = 0; i < d.length; i += 4) {
      if (d[i] > 200 && d[i + 1] < 60 && d[i + 2] < 80) red++;
      if (d[i + 2] > 150 && d[i] < 80 && d[i + 1] < 120) blue++;
    }
    return { red, blue };
  });

describe('the control rail', () => {
  it.each([
    ['wide', 1480],
    ['narrow', 1000],
  ])('shows each group beside the chart (%s)', async (name, width) => {
    const { page, log } = await openPage(suite.browser, `${suite.server.origin}/index.html`, {
      width,
      height: 1000,
    });
    await openRail(page);
    const rail = await boxOf(page, RAIL);
    const chart = await boxOf(page, '[data-layer="frame"]');
    expect(rail.right - rail.left).toBe(256);
    expect(chart.left).toBeGreaterThanOrEqual(rail.right);
    for (const group of ['Chart', 'Style', 'Tools', 'Data']) {
      await page.getByRole('tab', { name: group }).click();
      await openAll(page);
      expect(await cutShort(page)).toEqual([]);
      await page.locator(`${RAIL} [data-rail-group]`).evaluate((el) => (el.scrollTop = 0));
      await screenshot(page, `rail-${group.toLowerCase()}-${name}`);
    }
    // The page is not inside the shell: no Rithmic block, no IB back-fill, no tick history.
    expect(await page.locator('[data-testid="rithmic-block"]').count()).toBe(0);
    expect(await page.locator(`${RAIL} [data-rail-section="Tick history"]`).count()).toBe(0);
    expect(log.errors.filter((e) => !e.startsWith('Failed to load resource'))).toEqual([]);
  });

  it('keeps the group and the open sections across a reload; "[" and the header hide it', async () => {
    const { page } = await openPage(suite.browser, `${suite.server.origin}/index.html`);
    await openRail(page);
    await page.getByRole('tab', { name: 'Tools' }).click();
    const before = await openSections(page);
    await page.locator(`${RAIL} [data-rail-section="VWAP"] > button`).click();
    const after = await openSections(page);
    expect(after.includes('VWAP')).toBe(!before.includes('VWAP'));
    await waitForPrefs(page, (p) => p.railGroup === 'levels');
    await page.reload({ waitUntil: 'load' });
    await page.locator(RAIL).waitFor({ timeout: 30_000 });
    expect(await page.getByRole('tab', { name: 'Tools' }).getAttribute('aria-selected')).toBe('true');
    expect(await openSections(page)).toEqual(after);

    await page.locator('body').press('[');
    await page.locator(RAIL).waitFor({ state: 'detached', timeout: 10_000 });
    await page.getByRole('button', { name: 'Show controls ([)' }).click();
    await page.locator(RAIL).waitFor({ timeout: 10_000 });
  });

  it('"Connect your data" opens the Data group; the tour rings the rail and the Data tab', async () => {
    const { page } = await openPage(suite.browser, `${suite.server.origin}/index.html`);
    await openRail(page);
    await page.getByRole('button', { name: 'Connect your data' }).click();
    expect(await page.getByRole('tab', { name: 'Data' }).getAttribute('aria-selected')).toBe('true');
    expect(await page.locator('[data-tour="rail"]').count()).toBe(1);
    expect(await page.locator('[data-tour="data"]').count()).toBe(1);
  });

  it('controls write the stored prefs and reach the chart', async () => {
    const { page } = await openPage(suite.browser, `${suite.server.origin}/index.html`);
    await openRail(page);
    await page.getByRole('tab', { name: 'Chart' }).click();
    const section = page.locator(`${RAIL} [data-rail-section="Compression"]`);
    if ((await section.locator('> button').getAttribute('aria-expanded')) === 'false')
      await section.locator('> button').click();
    await section.getByRole('slider', { name: 'Vertical squeeze' }).fill('35');
    await waitForPrefs(page, (p) => (p.display as { vScale?: number }).vScale === 0.65);
    await section.getByRole('button', { name: '×4' }).click();
    await waitForPrefs(page, (p) => (p.display as { tickMult?: number }).tickMult === 4);

    // A new set reaches the chart's columns.
    const sets = page.locator(`${RAIL} [data-rail-section="Zevirov sets"]`);
    if ((await sets.locator('> button').getAttribute('aria-expanded')) === 'false')
      await sets.locator('> button').click();
    const groupsBefore = await page.locator('[data-view-groups]').getAttribute('data-view-groups');
    await sets.getByRole('button', { name: /^\+ Add set/ }).click();
    await sets.getByRole('button', { name: /^Add .* set$/ }).click();
    await page.waitForFunction(
      (before) => document.querySelector('[data-view-groups]')?.getAttribute('data-view-groups') !== before,
      groupsBefore,
      { timeout: 15_000 },
    );
    const setCount = (await storedPrefs(page)).zevirovSets as unknown[];
    await waitForPrefs(page, (p) => (p.zevirovSets as unknown[]).length === setCount.length);
    const ids = JSON.parse((await page.locator('[data-view-groups]').getAttribute('data-view-groups'))!) as {
      sets: string[];
    }[];
    const newest = (setCount.at(-1) as { id: string }).id;
    expect(ids.some((g) => g.sets.includes(newest))).toBe(true);

    // Grey chart mode greys the sets' own style colours too, not only their set colours.
    const dark = await strongColours(page);
    expect(dark.red).toBeGreaterThan(0);
    expect(dark.blue).toBeGreaterThan(0);
    await page.getByRole('tab', { name: 'Style' }).click();
    const theme = await openSection(page, 'Theme');
    await theme.getByRole('group', { name: 'Chart mode' }).getByRole('button', { name: 'Grey' }).click();
    await waitForPrefs(page, (p) => p.chartMode === 'grey');
    await expect.poll(() => strongColours(page), { timeout: 15_000 }).toEqual({ red: 0, blue: 0 });
  });

  it('loads a saved workspace over a changed layout and keeps it after the reload', async () => {
    const { page } = await openPage(suite.browser, `${suite.server.origin}/index.html`);
    await openRail(page);
    await page.getByRole('tab', { name: 'Chart' }).click();
    const shape = (p: Record<string, unknown>) => ({
      tickMult: (p.display as { tickMult?: number }).tickMult,
      sets: (p.zevirovSets as { name: string }[]).map((s) => s.name),
    });
    const saved = shape(await storedPrefs(page));
    const ws = await openSection(page, 'Workspace');
    await ws.getByRole('textbox', { name: 'Workspace name' }).fill('Mine');
    await ws.getByRole('button', { name: 'Save' }).click();
    // The changed layout is written, and with it the symbol's own memory.
    await (await openSection(page, 'Compression')).getByRole('button', { name: '×8' }).click();
    await (
      await openSection(page, 'Zevirov sets')
    )
      .locator('[data-set]')
      .last()
      .getByRole('button', { name: 'Remove set' })
      .click();
    await waitForPrefs(
      page,
      (p) => shape(p).tickMult === 8 && shape(p).sets.length === saved.sets.length - 1,
    );
    const memoryKey = await page.evaluate(() =>
      Object.keys(localStorage).find((k) => k.startsWith('symprefs:')),
    );
    expect(memoryKey).toBeDefined();
    const memory = () => storedPrefs(page, memoryKey!);
    await expect.poll(async () => shape(await memory()).tickMult, { timeout: 20_000 }).toBe(8);
    const reloaded = page.waitForEvent('load', { timeout: 30_000 });
    await ws.getByRole('button', { name: 'Mine', exact: true }).click();
    await reloaded;
    await page.getByText('Workspace “Mine” loaded').first().waitFor({ timeout: 30_000 });
    await page.locator('[data-layer="frame"]').first().waitFor({ timeout: 30_000 });
    // The reloaded page lays the symbol's memory over its prefs first: it must hold the workspace too.
    expect(shape(await memory())).toEqual(saved);
    await waitForPrefs(page, (p) => JSON.stringify(shape(p)) === JSON.stringify(saved));
    await (
      await openSection(page, 'Zevirov sets')
    )
      .locator('[data-set]')
      .nth(saved.sets.length - 1)
      .waitFor();
    expect(await page.locator(`${RAIL} [data-set]`).count()).toBe(saved.sets.length);
  });
});

/** A CL RTH day in Chicago wall time (08:30–15:00 CT), one bar a minute, no zone in the stamps. */
function chicagoCl(): string {
  const rows = ['Time,Open,High,Low,Close,Volume'];
  const pad = (n: number) => String(n).padStart(2, '0');
  for (let m = 8 * 60 + 30; m < 15 * 60; m++) {
    const p = 71 + ((m * 7) % 50) / 100;
    rows.push(
      `2026-03-03 ${pad(Math.floor(m / 60))}:${pad(m % 60)}:00,${p.toFixed(2)},${(p + 0.03).toFixed(2)},${(p - 0.02).toFixed(2)},${(p + 0.01).toFixed(2)},${100 + (m % 40)}`,
    );
  }
  return rows.join('\n');
}

describe('a CSV imported from the Data rail', () => {
  it.each([
    // Read as Chicago time the bars are the New York 09:30–16:00 session: no overnight column.
    ['local', false],
    // Read as New York time the first hour falls before the open: an overnight column appears.
    ['exchange', true],
    // Read as UTC the day starts in the New York night.
    ['utc', true],
  ])('lands a Chicago-time CL file on its sessions with zone %s', async (zone, overnight) => {
    const context = await suite.browser.newContext({
      timezoneId: 'America/Chicago',
      viewport: { width: 1480, height: 1000 },
    });
    const page = await context.newPage();
    await page.goto(`${suite.server.origin}/index.html`, { waitUntil: 'load' });
    await openRail(page);
    await page.getByRole('tab', { name: 'Data' }).click();
    const data = page.locator(`${RAIL} [data-rail-section="Data"]`);
    if ((await data.locator('> button').getAttribute('aria-expanded')) === 'false')
      await data.locator('> button').click();
    await data.getByLabel('Import instrument').selectOption('CL');
    await data.getByLabel('CSV timestamp zone').selectOption(zone);
    await page.locator('[data-file-input="csv"]').setInputFiles({
      name: `cl-chicago-${zone}.csv`,
      mimeType: 'text/csv',
      buffer: Buffer.from(chicagoCl()),
    });
    await page.getByText(`cl-chicago-${zone}.csv`).first().waitFor({ timeout: 30_000 });
    const groups = JSON.parse(
      (await page.locator('[data-view-groups]').getAttribute('data-view-groups'))!,
    ) as {
      date: string;
      sets: string[];
    }[];
    const prefs = await page.evaluate(() => JSON.parse(localStorage.getItem('tp:prefs')!).data);
    const onSet = (prefs.zevirovSets as { id: string; name: string }[]).find((s) => s.name === 'ON')?.id;
    expect(groups.map((g) => g.date)).toEqual(['3/3/26']);
    expect(groups[0].sets.includes(onSet!)).toBe(overnight);
    // Priced at CL's tick: two decimals in the header.
    expect(await page.locator('header, [role="banner"]').first().innerText()).toMatch(/71\.\d\d/);
    await screenshot(page, `rail-csv-cl-${zone}`);
    await context.close();
  });
});
