import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { boxOf, browserSuite, openPage, screenshot, type Box } from './browser';

const suite = browserSuite();

type Stored = Record<string, unknown>;

/** The data of an envelope record in web storage (null when absent). */
const stored = (page: Page, key: string) =>
  page.evaluate((k) => {
    const t = localStorage.getItem(k);
    if (t === null) return null;
    const v = JSON.parse(t) as { v?: number; data?: unknown };
    return v && typeof v === 'object' && 'data' in v ? v.data : v;
  }, key) as Promise<Stored | boolean | null>;

const text = (page: Page, key: string) => page.evaluate((k) => localStorage.getItem(k), key);

/** The chart canvas's top-left pixel: the chart background. */
const corner = (page: Page) =>
  page.evaluate(() => {
    const c = document.querySelector('[data-layer="frame"]') as HTMLCanvasElement | null;
    if (!c || c.width === 0) return null;
    return [...c.getContext('2d')!.getImageData(1, 1, 1, 1).data.slice(0, 3)].join(',');
  });

/** The sample chart, tour taken unless asked otherwise, once its canvas is drawn. */
async function openChart(size = { width: 1480, height: 900 }, toured = true): Promise<Page> {
  const { page } = await openPage(suite.browser, `${suite.server.origin}/index.html`, size);
  if (toured) {
    await page.evaluate(() => localStorage.setItem('tp:toured', '1'));
    await page.reload({ waitUntil: 'load' });
  }
  await page.waitForFunction(
    () => {
      const c = document.querySelector('[data-layer="frame"]') as HTMLCanvasElement | null;
      return !!c && c.width > 0;
    },
    null,
    { timeout: 30_000 },
  );
  return page;
}

async function openSettings(page: Page) {
  await page.getByRole('button', { name: 'Settings', exact: true }).first().click();
  const dialog = page.getByRole('dialog', { name: 'Settings' });
  await dialog.waitFor();
  return dialog;
}

const checked = async (page: Page, name: string) =>
  (await page.getByRole('switch', { name, exact: true }).getAttribute('aria-checked')) === 'true';

describe('the Settings dialog', () => {
  it('docks left at 480 px and writes each switch to its own place', async () => {
    const page = await openChart();
    const dialog = await openSettings(page);
    const box = (await dialog.boundingBox())!;
    expect(box.width).toBe(480);
    expect(box.x).toBeLessThan(20);
    await screenshot(page, 'settings-top');

    const heard = page.evaluate(
      () =>
        new Promise<string[]>((done) => {
          const got: string[] = [];
          for (const name of ['bx-feed-name', 'bx-hover-cards'])
            window.addEventListener(name, () => {
              got.push(name);
              if (got.length === 2) done(got);
            });
        }),
    );
    for (const name of [
      "Show the data feed's name beside the ticker",
      'Show hover cards for VWAP, IB zones and balance areas',
      'Remember chart settings per symbol',
      'Show help cards',
      'Send crash reports automatically',
    ]) {
      const before = await checked(page, name);
      await page.getByRole('switch', { name, exact: true }).click();
      await expect.poll(() => checked(page, name)).toBe(!before);
    }
    expect((await heard).sort()).toEqual(['bx-feed-name', 'bx-hover-cards']);
    expect(await text(page, 'tp:show-feed-name')).toBe('0');
    expect(await text(page, 'tp:hover-cards')).toBe('0');
    expect(await stored(page, 'tp:crashReports')).toBe(true);
    await expect
      .poll(async () => {
        const p = (await stored(page, 'tp:prefs')) as Stored;
        return [p.symbolMemoryOn, p.helpCards, p.crashReports];
      })
      .toEqual([false, false, true]);

    // The crash choice is read afresh at the next open.
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await page.evaluate(() => localStorage.setItem('tp:crashReports', JSON.stringify({ v: 1, data: false })));
    await openSettings(page);
    expect(await checked(page, 'Send crash reports automatically')).toBe(false);
    await page.close();
  });

  it('recolours the chart from a colour row and undoes it with "Reset to theme"', async () => {
    const page = await openChart();
    const dialog = await openSettings(page);
    const before = await corner(page);
    // The colour popover closes on a scroll of the dialog: scroll to the row first, then open it.
    const swatch = dialog.getByRole('button', { name: 'Choose background' });
    await swatch.scrollIntoViewIfNeeded();
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await swatch.click();
    const colors = page.getByRole('dialog', { name: 'Colors' });
    await colors.getByRole('textbox', { name: 'Color code' }).fill('#402040');
    await expect.poll(() => corner(page)).toBe('64,32,64');
    await page.keyboard.press('Escape');
    await colors.waitFor({ state: 'detached' });
    await dialog.getByRole('button', { name: 'Reset to theme' }).scrollIntoViewIfNeeded();
    await screenshot(page, 'settings-colors');
    // Prefs are written once changes pause.
    await expect
      .poll(async () => ((await stored(page, 'tp:prefs')) as Stored).styleOverrides)
      .toMatchObject({ bg: '#402040' });
    await dialog.getByRole('button', { name: 'Reset to theme' }).click();
    await expect.poll(() => corner(page)).toBe(before);
    await dialog.getByRole('button', { name: 'Reset to theme' }).waitFor({ state: 'detached' });
    await page.close();
  });

  it('closes itself for the dialog a button opens', async () => {
    const page = await openChart();
    for (const [button, next] of [
      ['Keyboard shortcuts', 'Keyboard shortcuts'],
      ["What's new", "What's new"],
      ['View terms', null],
    ] as const) {
      const dialog = await openSettings(page);
      await dialog.getByRole('button', { name: new RegExp(`^${button}`) }).click();
      await dialog.waitFor({ state: 'detached' });
      if (next) {
        await page.getByRole('dialog', { name: next }).waitFor();
      } else {
        await expect.poll(() => page.getByRole('dialog').count()).toBe(1);
      }
      await page.keyboard.press('Escape');
      await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
    }
    const dialog = await openSettings(page);
    await dialog.getByRole('button', { name: /^Command palette/ }).click();
    await dialog.waitFor({ state: 'detached' });
    await page
      .getByPlaceholder(/command/i)
      .first()
      .waitFor();
    await page.close();
  });

  it('resets to the defaults, keeping the four reading options, and reloads', async () => {
    const page = await openChart();
    await page.evaluate(() => {
      const p = JSON.parse(localStorage.getItem('tp:prefs')!) as { data: Record<string, unknown> };
      Object.assign(p.data, {
        readingFont: 'atkinson',
        readingZoom: 1.2,
        crowsNestZoom: 1.5,
        readingTracking: 0.02,
        themeName: 'calm',
        vaPercent: 80,
      });
      localStorage.setItem('tp:prefs', JSON.stringify(p));
      localStorage.setItem('tp:crashReports', JSON.stringify({ v: 1, data: true }));
    });
    await page.reload({ waitUntil: 'load' });
    // The palette's reset opens the settings on the confirmation, scrolled into view.
    await page.locator('[data-layer="frame"]').first().waitFor({ timeout: 30_000 });
    await page.keyboard.press('Control+k');
    await page.getByPlaceholder('Search commands…').fill('Reset to defaults');
    await page.keyboard.press('Enter');
    const asked = page
      .getByRole('dialog', { name: 'Settings' })
      .getByRole('button', { name: 'Confirm reset' });
    await asked.waitFor({ timeout: 10_000 });
    // Within the part of the dialog's scrolled body that shows, and inside the window at this
    // record's reading zoom of 1.2.
    const shown = (b: Element) => {
      const r = b.getBoundingClientRect();
      const body = b.closest('.overflow-y-auto')!.getBoundingClientRect();
      return r.top >= body.top - 1 && r.bottom <= body.bottom + 1 && body.bottom <= innerHeight;
    };
    await expect.poll(() => asked.evaluate(shown), { timeout: 10_000 }).toBe(true);
    await page.keyboard.press('Escape');
    await asked.waitFor({ state: 'detached', timeout: 10_000 });

    const dialog = await openSettings(page);
    expect(await dialog.getByRole('button', { name: 'Confirm reset' }).count()).toBe(0);
    await dialog.getByRole('button', { name: 'Reset to defaults' }).click();
    const confirm = dialog.getByRole('button', { name: 'Confirm reset' });
    expect(await confirm.evaluate((b) => getComputedStyle(b).backgroundColor)).toBe('rgb(222, 75, 83)');
    await screenshot(page, 'settings-reset-confirm');
    await Promise.all([page.waitForEvent('load'), confirm.click()]);
    const prefs = (await stored(page, 'tp:prefs')) as Stored;
    expect(prefs).toMatchObject({
      readingFont: 'atkinson',
      readingZoom: 1.2,
      crowsNestZoom: 1.5,
      readingTracking: 0.02,
      themeName: 'dark',
    });
    expect(prefs.vaPercent).not.toBe(80);
    expect(await text(page, 'tp:crashReports')).toBeNull();
    await page.close();
  });
});

/** A desktop shell that opens this page as window `label` with nothing stored for it. */
function scriptedShell(label: string) {
  const w = window as unknown as Record<string, unknown>;
  localStorage.setItem('tp:toured', '1');
  w.__bx = {
    label,
    invoke: async (cmd: string) => {
      if (cmd === 'plugin:window|get_all_windows') return ['main', label];
      if (cmd === 'ib_direct_status')
        return { connected: false, server_version: null, connection_time: null, feeds: [], tickers: [] };
      return null;
    },
  };
}

describe('the empty chart', () => {
  it.each([
    ['without a ticker', null, 'Type a ticker to start', 'Use the symbol button at the top.'],
    ['with a ticker', 'NQ', 'Read the auction at a glance', 'TPO profile + volume analytics for futures.'],
  ])('%s', async (name, ticker, heading, body) => {
    const page = await suite.browser.newPage({
      viewport: { width: 1280, height: 800 },
      deviceScaleFactor: 1,
    });
    await page.addInitScript(
      ([fn, t]) => {
        if (t)
          localStorage.setItem(
            'tp:prefs:chart-2',
            JSON.stringify({ v: 1, data: { feed: 'ib', ibContract: t } }),
          );
        new Function(`(${fn})('chart-2')`)();
      },
      [scriptedShell.toString(), ticker] as const,
    );
    await page.goto(`${suite.server.origin}/index.html`, { waitUntil: 'load' });
    const empty = page.getByTestId('empty-chart');
    await empty.waitFor({ timeout: 30_000 });
    expect(await empty.getByRole('heading').textContent()).toBe(heading);
    expect(await empty.textContent()).toContain(body);
    expect(
      await empty.getByText(/^Tip: press (⌘|Ctrl\+)K for the command palette, \? for shortcuts\.$/).count(),
    ).toBe(1);
    await empty.getByRole('button', { name: 'Load sample session' }).waitFor();
    expect(await empty.getByRole('button', { name: 'Import CSV' }).getAttribute('title')).toContain(
      'header row',
    );
    await screenshot(page, `empty-chart-${name.replace(/ /g, '-')}`);
    await empty.getByRole('button', { name: 'Load sample session' }).click();
    await empty.waitFor({ state: 'detached' });
    await page.close();
  });
});

const near = (a: number, b: number) => Math.abs(a - b) <= 1;

async function card(page: Page, title: string): Promise<Box> {
  const c = page.getByRole('dialog', { name: title });
  await c.waitFor();
  return boxOf(page, `[role="dialog"][aria-label="${title}"]`);
}

describe('the welcome tour', () => {
  it.each([
    ['wide', 1480, 900],
    ['narrow', 900, 700],
  ])('walks its steps at their anchors and stays inside the window (%s)', async (name, width, height) => {
    const page = await openChart({ width, height }, false);
    const centred = async (title: string, w = width, h = height) => {
      const b = await card(page, title);
      expect([near(b.left, w / 2 - 144), near(b.top, h / 2 - 80)]).toEqual([true, true]);
    };
    const next = () => page.getByRole('button', { name: 'Next', exact: true }).click();

    // Beside its anchor, kept inside the window.
    const beside = async (anchor: string, title: string) => {
      const a = await boxOf(page, `[data-tour="${anchor}"]`);
      const b = await card(page, title);
      expect([
        near(b.left, Math.max(12, Math.min(a.right + 12, width - 288 - 12))),
        near(b.top, Math.max(12, Math.min(a.top, height - 200))),
      ]).toEqual([true, true]);
    };

    await centred('Welcome to DevuverUziz');
    await next();
    await beside('rail', 'Controls, grouped');
    await next();
    const tools = await boxOf(page, '[data-tour="tools"]');
    const three = await card(page, 'Draw on the chart');
    expect([near(three.left, tools.right + 12), near(three.top, Math.max(12, tools.top))]).toEqual([
      true,
      true,
    ]);
    await next();
    const insights = await boxOf(page, '[data-tour="insights"]');
    const four = await card(page, 'The Daro’d Ozev reads the day');
    expect(near(four.left, Math.min(insights.left, width - 288 - 12))).toBe(true);
    expect(near(four.top, insights.bottom + 12)).toBe(true);
    await screenshot(page, `tour-${name}-insights`);
    await next();
    await centred('Debrief a session');
    expect(await page.getByRole('dialog', { name: 'Debrief a session' }).textContent()).toContain(
      'It runs on the sample day right now.',
    );
    const action = page.getByRole('button', { name: 'Try a debrief' });
    expect((await action.boundingBox())!.height).toBeLessThan(30);
    await screenshot(page, `tour-${name}-debrief`);
    await next();
    await beside('data', 'Connect your data');
    await next();
    const gear = await boxOf(page, '[data-tour="command"]');
    const last = await card(page, 'Move fast');
    expect(near(last.left, width - 288 - 12)).toBe(true);
    expect(gear.left).toBeGreaterThan(width - 288 - 12);
    expect(near(last.top, gear.bottom + 12)).toBe(true);
    await screenshot(page, `tour-${name}-last`);
    // A smaller window moves the card with it.
    await page.setViewportSize({ width: width - 200, height });
    await expect
      .poll(async () => (await card(page, 'Move fast')).left)
      .toBeCloseTo(width - 200 - 288 - 12, 0);
    await page.getByRole('button', { name: 'Got it' }).click();
    await page.getByTestId('welcome-tour').waitFor({ state: 'detached' });
    expect(await text(page, 'tp:toured')).toBe('1');

    // Taken once, it stays away at the next load but replays from Settings.
    await page.reload({ waitUntil: 'load' });
    await page.locator('[data-layer="frame"]').first().waitFor({ timeout: 30_000 });
    expect(await page.getByTestId('welcome-tour').count()).toBe(0);
    const dialog = await openSettings(page);
    await dialog.getByRole('button', { name: 'Replay the tour' }).click();
    await card(page, 'Welcome to DevuverUziz');
    for (let i = 0; i < 4; i++) await next();
    await page.getByRole('button', { name: 'Try a debrief' }).click();
    await page.getByTestId('welcome-tour').waitFor({ state: 'detached' });
    await page.close();
  });
});

describe('the References panel', () => {
  it('draws and removes the Naked VPOC rays with its switch, and keeps a fold across off and on', async () => {
    const page = await openChart();
    // The panel is the References section of the rail's Tools group.
    await page.getByRole('tab', { name: 'Tools' }).click();
    const header = page.locator('[data-rail-section="References"] > button');
    if ((await header.getAttribute('aria-expanded')) === 'false') await header.click();
    const panel = page.getByTestId('references-panel');
    await panel.waitFor();
    const rays = () =>
      page
        .locator('[data-levels]')
        .first()
        .evaluate((el) => {
          const l = JSON.parse(el.getAttribute('data-levels') ?? '{}') as {
            auto: unknown[];
            lines: unknown[];
          };
          return l.auto.length + l.lines.length;
        });
    // Off in the clean defaults: nothing drawn until it is switched on.
    await expect.poll(rays).toBe(0);
    const sw = panel.getByRole('switch', { name: 'Naked VPOC', exact: true });
    await sw.click();
    await expect.poll(rays).toBeGreaterThan(0);
    await screenshot(page, 'references-panel');
    await sw.click();
    await expect.poll(rays).toBe(0);
    await sw.click();
    await expect.poll(rays).toBeGreaterThan(0);

    // Label size into the display record; a fold survives the switch.
    await panel.getByRole('slider', { name: 'Reference label size' }).fill('20');
    await expect
      .poll(async () => (((await stored(page, 'tp:prefs')) as Stored).display as Stored).refTextSize)
      .toBe(20);
    const virgin = panel.locator('[data-ref-section="virgin"]');
    await virgin.getByRole('button', { name: 'Settings' }).click();
    await sw.click();
    await sw.click();
    expect(await virgin.getByRole('button', { name: 'Settings' }).textContent()).toBe('▸');
    expect(await virgin.getByRole('slider', { name: 'Naked VPOC line width' }).count()).toBe(0);

    // The number fields keep their bounds in the stored record.
    await panel.getByRole('switch', { name: 'Low Volume Nodes', exact: true }).click();
    await panel.getByRole('spinbutton', { name: 'Interior LVN threshold (contracts)' }).fill('0');
    const prior = panel.getByRole('switch', { name: 'Prior levels', exact: true });
    if ((await prior.getAttribute('aria-checked')) !== 'true') await prior.click();
    await panel.getByRole('spinbutton', { name: 'Prior level line width' }).fill('9');
    await expect
      .poll(async () => {
        const p = (await stored(page, 'tp:prefs')) as Stored;
        return [p.lvnInteriorMax, p.priorLineWidth];
      })
      .toEqual([1, 6]);
    await page.close();
  });
});
