import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { browserSuite, openOnStore, screenshot } from './browser';

const suite = browserSuite();

/** Two weekdays of one-minute bars, as a CSV a trader would export. */
function csvText(): string {
  const lines = ['time,open,high,low,close,volume'];
  let p = 5000;
  for (const day of ['2026-03-02', '2026-03-03']) {
    for (let m = 0; m < 390; m++) {
      const t = new Date(`${day}T14:30:00Z`).getTime() + m * 60_000;
      const o = p;
      p += Math.sin(m / 17) * 1.5 + (m % 7 === 0 ? -0.75 : 0.25);
      const hi = Math.max(o, p) + 0.5;
      const lo = Math.min(o, p) - 0.5;
      lines.push(
        `${new Date(t).toISOString()},${o.toFixed(2)},${hi.toFixed(2)},${lo.toFixed(2)},${p.toFixed(2)},${100 + (m % 13) * 10}`,
      );
    }
  }
  return lines.join('\n');
}

async function openGrid(
  seed: Record<string, string> = {},
  size = { width: 1480, height: 920 },
): Promise<Page> {
  const page = await suite.browser.newPage({ viewport: size, deviceScaleFactor: 1 });
  await openOnStore(page, `${suite.server.origin}/index.html?view=grid`, {
    'tp:toured': '1',
    'tp:feeds': JSON.stringify({ v: 1, data: { auto: {}, order: [], onboarded: true } }),
    ...seed,
  });
  await page.locator('[data-testid="chart-grid"]:visible').first().waitFor({ timeout: 30_000 });
  return page;
}

const symbols = (page: Page) =>
  page
    .locator('[data-testid="grid-cell"]')
    .evaluateAll((els) => els.map((e) => e.getAttribute('data-symbol')));

async function dropCsv(page: Page, index: number, name: string): Promise<void> {
  const dt = await page.evaluateHandle(
    ({ text, name }) => {
      const d = new DataTransfer();
      d.items.add(new File([text], name, { type: 'text/csv' }));
      return d;
    },
    { text: csvText(), name },
  );
  const cell = page.locator('[data-testid="grid-cell"]').nth(index);
  await cell.dispatchEvent('dragover', { dataTransfer: dt });
  await cell.dispatchEvent('drop', { dataTransfer: dt });
}

/** The stored layout of the grid, once the write after the last change has happened. */
async function storedLayout(
  page: Page,
  key = 'tp:grid:main',
  until: (l: { cells: { symbol: string }[]; colFr: number[] }) => boolean = () => true,
) {
  const handle = await page.waitForFunction(
    ({ key, src }) => {
      const text = localStorage.getItem(key);
      if (!text) return null;
      const l = JSON.parse(text);
      return new Function('l', `return (${src})(l)`)(l) ? l : null;
    },
    { key, src: until.toString() },
    { timeout: 15_000 },
  );
  return handle.jsonValue();
}

describe('chart grid', () => {
  it('opens on a 2 × 2 grid waiting for a feed, and a dropped CSV charts in its cell', async () => {
    const page = await openGrid();
    expect(await symbols(page)).toEqual(['ES', 'NQ', 'YM', 'RTY']);
    const texts = await page.locator('[data-testid="cell-text"]').allInnerTexts();
    expect(texts.every((t) => t.includes('Waiting for a data feed: connect one in Connections'))).toBe(true);
    await screenshot(page, 'grid-waiting');

    await dropCsv(page, 1, 'es-march.csv');
    const cell = page.locator('[data-testid="grid-cell"]').nth(1);
    await cell.locator('canvas[data-layer="main"]').waitFor({ timeout: 15_000 });
    await page.waitForFunction(() => {
      const c = document
        .querySelectorAll('[data-testid="grid-cell"]')[1]
        ?.querySelector('canvas[data-layer="main"]') as HTMLCanvasElement | null;
      return !!c && c.width > 100;
    });
    expect(await symbols(page)).toEqual(['ES', 'es-march.csv', 'YM', 'RTY']);
    await screenshot(page, 'grid-csv');
    const stored = await storedLayout(page, 'tp:grid:main', (l) => l.cells[1]?.symbol === 'es-march.csv');
    expect(stored.cells[1]).toMatchObject({ feedId: 'csv', symbol: 'es-march.csv' });

    // A trendline from the rail's Lines flyout, drawn on the CSV chart; the tool returns to the cursor.
    await page.locator('[data-testid="rail-cat-lines"]').click();
    await page.getByRole('menuitem', { name: 'Trendline' }).click();
    const plot = (await cell.locator('canvas[data-layer="main"]').boundingBox())!;
    await page.mouse.move(plot.x + plot.width * 0.3, plot.y + plot.height * 0.6);
    await page.mouse.down();
    await page.mouse.move(plot.x + plot.width * 0.5, plot.y + plot.height * 0.4, { steps: 8 });
    await page.mouse.move(plot.x + plot.width * 0.6, plot.y + plot.height * 0.3, { steps: 8 });
    await page.mouse.up();
    const drawn = await storedLayout(
      page,
      'tp:grid:main',
      (l) => (l.cells[1] as { drawings?: unknown[] }).drawings?.length === 1,
    );
    expect((drawn.cells[1] as unknown as { drawings: { tool: string }[] }).drawings[0].tool).toBe(
      'trendline',
    );
    await screenshot(page, 'grid-drawing');
    // Another cell's timeframe changes after the drawing; undo takes the drawing back and nothing else.
    await page.locator('[data-testid="cell-timeframe"]').first().selectOption('15m');
    await page.locator('[data-testid="grid-rail"]').click({ position: { x: 10, y: 400 } });
    await page.keyboard.press('Control+z');
    const undone = await storedLayout(
      page,
      'tp:grid:main',
      (l) => !(l.cells[1] as { drawings?: unknown[] }).drawings?.length,
    );
    expect((undone.cells[0] as unknown as { timeframe: string }).timeframe).toBe('15m');
    await page.keyboard.press('Control+Shift+z');
    await storedLayout(
      page,
      'tp:grid:main',
      (l) => (l.cells[1] as { drawings?: unknown[] }).drawings?.length === 1,
    );

    // After a reload the file is gone from page memory: the cell says so and asks for it again.
    await page.reload({ waitUntil: 'load' });
    await page.getByText('Drop the CSV for "es-march.csv" here').waitFor({ timeout: 15_000 });
    await page.getByText('es-march.csv (not loaded)').waitFor();
    await page.close();
  });

  it('presets refill positions, a gutter stops at 0.2, match all and saved layouts', async () => {
    const page = await openGrid();
    await page.locator('[data-testid="preset-3x3"]').click();
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="grid-cell"]').length === 9);
    await page.locator('[data-testid="preset-1x2"]').click();
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="grid-cell"]').length === 2);
    await page.locator('[data-testid="preset-3x3"]').click();
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="grid-cell"]').length === 9);
    expect(await symbols(page)).toEqual(['ES', 'NQ', 'YM', 'RTY', 'CL', 'GC', 'SI', 'ZB', 'ZN']);

    await page.locator('[data-testid="preset-1x2"]').click();
    const gutter = page.locator('[data-testid="gutter-col-0"]');
    const box = (await gutter.boundingBox())!;
    await page.mouse.move(box.x + 3, box.y + 200);
    await page.mouse.down();
    for (let x = box.x; x < 1470; x += 60) await page.mouse.move(x, box.y + 200);
    await page.mouse.move(1479, box.y + 200);
    await page.mouse.up();
    const dragged = await storedLayout(
      page,
      'tp:grid:main',
      (l) => l.colFr.length === 2 && l.colFr[1] < 0.21,
    );
    expect(dragged.colFr[0]).toBeCloseTo(1.8, 5);
    expect(dragged.colFr[1]).toBeCloseTo(0.2, 5);

    await page.locator('[data-testid="cell-timeframe"]').first().selectOption('1h');
    await page.getByRole('button', { name: 'Match all charts to this one' }).first().click();
    await page.waitForFunction(() =>
      [...document.querySelectorAll<HTMLSelectElement>('[data-testid="cell-timeframe"]')].every(
        (s) => s.value === '1h',
      ),
    );

    // Maximize and Restore are named buttons, not only their glyphs.
    await page.getByRole('button', { name: 'Maximize', exact: true }).first().click();
    await page.getByRole('button', { name: 'Restore', exact: true }).click();
    await page.getByRole('button', { name: 'Maximize', exact: true }).nth(1).waitFor();

    await page.locator('[data-testid="grid-saved"]').click();
    await page.getByPlaceholder('name this layout').fill('wide left');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.locator('[data-testid="grid-saved-layouts"]').getByText('1×2').waitFor();
    await screenshot(page, 'grid-saved-layouts');
    await page.keyboard.press('Escape');
    await page.locator('[data-testid="preset-2x2"]').click();
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="grid-cell"]').length === 4);
    await page.locator('[data-testid="grid-saved"]').click();
    await page.getByTitle('Load "wide left"').click();
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="grid-cell"]').length === 2);
    expect(
      await page
        .locator('[data-testid="cell-timeframe"]')
        .evaluateAll((s) => s.map((e) => (e as HTMLSelectElement).value)),
    ).toEqual(['1h', '1h']);
    await page.close();
  });

  it('a narrow 3 × 3 grid keeps each cell header on one line, a long file name cut short', async () => {
    const page = await openGrid({}, { width: 1100, height: 760 });
    await page.locator('[data-testid="preset-3x3"]').click();
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="grid-cell"]').length === 9);
    await dropCsv(page, 0, 'es-march-2026-export.csv');
    await page.locator('[data-testid="grid-cell"]').first().locator('canvas[data-layer="main"]').waitFor();
    await screenshot(page, 'grid-narrow');
    const heads = await page.locator('[data-testid="cell-symbol"]').evaluateAll((els) =>
      els.map((el) => {
        const b = el.getBoundingClientRect();
        const head = el.parentElement!.getBoundingClientRect();
        const meta = el.parentElement!.querySelector('[data-testid="cell-meta"]')!.getBoundingClientRect();
        return {
          text: el.textContent,
          oneLine: el.scrollHeight <= el.clientHeight + 1 && b.height <= 22,
          inside: b.top >= head.top && b.bottom <= head.bottom && b.right <= meta.left + 1,
        };
      }),
    );
    expect(heads[0].text).toBe('es-march-2026-export.csv');
    for (const h of heads) expect(h).toMatchObject({ oneLine: true, inside: true });
    // The timeframe's text keeps clear of the list's chevron, drawn at its right edge.
    const timeframes = await page.locator('[data-testid="cell-timeframe"]').evaluateAll((els) =>
      els.map((el) => {
        const s = getComputedStyle(el);
        // "right 8px" reads back as "calc(100% - 8px)".
        const inset = parseFloat(/(\d+(?:\.\d+)?)px\)?$/.exec(s.backgroundPositionX)?.[1] ?? 'NaN');
        const chevron = inset + parseFloat(s.backgroundSize);
        return s.backgroundImage === 'none' || parseFloat(s.paddingRight) >= chevron;
      }),
    );
    expect(timeframes.every(Boolean)).toBe(true);
    await page.close();
  });

  it('a chart resized frame after frame shows what a fresh paint of its size shows, and settles on an exact store', async () => {
    const page = await openGrid();
    await dropCsv(page, 0, 'es-march.csv');
    await page.waitForFunction(() => {
      const c = document.querySelector<HTMLCanvasElement>('canvas[data-layer="main"]');
      return !!c && c.width > 100;
    });
    const seen = await page.evaluate(async () => {
      const c = document.querySelector<HTMLCanvasElement>('canvas[data-layer="main"]')!;
      const g = document.querySelector<HTMLElement>('[data-testid="gutter-col-0"]')!;
      const box = g.getBoundingClientRect();
      const ev = (type: string, x: number) =>
        new PointerEvent(type, { clientX: x, clientY: box.top + 100, bubbles: true, pointerId: 7 });
      const frame = () => new Promise<void>((r) => requestAnimationFrame(() => r()));
      /** The pixels of the shown part, summed by position. */
      const shownSum = () => {
        const w = parseInt(c.style.width, 10);
        const h = parseInt(c.style.height, 10);
        const d = c.getContext('2d')!.getImageData(0, 0, w, h).data;
        let sum = 0;
        for (let i = 0; i < d.length; i++) sum = (sum * 31 + d[i]) | 0;
        return { w, h, sum };
      };
      g.setPointerCapture = () => {};
      g.releasePointerCapture = () => {};
      g.dispatchEvent(ev('pointerdown', box.left + 3));
      let roomy = false;
      for (let i = 1; i <= 6; i++) {
        const before = c.style.width;
        g.dispatchEvent(ev('pointermove', box.left + 3 - 25 * i));
        for (let f = 0; f < 10 && c.style.width === before; f++) await frame();
        roomy ||= c.width !== parseInt(c.style.width, 10);
      }
      g.dispatchEvent(ev('pointerup', box.left + 3 - 150));
      await frame();
      const during = shownSum();
      for (let f = 0; f < 200 && c.width !== during.w; f++) await frame();
      return {
        roomy,
        fit: getComputedStyle(c).objectFit,
        during,
        after: shownSum(),
        store: [c.width, c.height],
        box: [c.getBoundingClientRect().width, c.getBoundingClientRect().height],
      };
    });
    expect(seen.roomy).toBe(true);
    expect(seen.after).toEqual(seen.during);
    expect(seen.store).toEqual(seen.box);
    expect(seen.fit).toBe('fill');
    await page.close();
  });

  it('after a gutter drag, both charts beside it show what charts mounted at their new sizes show', async () => {
    /** Per charted cell: its main layer's shown pixels, summed by position, and its store. */
    const shown = (page: Page) =>
      page.evaluate(() =>
        [...document.querySelectorAll<HTMLCanvasElement>('canvas[data-layer="main"]')].map((c) => {
          const w = parseInt(c.style.width, 10);
          const h = parseInt(c.style.height, 10);
          const d = c.getContext('2d')!.getImageData(0, 0, w, h).data;
          let sum = 0;
          for (let i = 0; i < d.length; i++) sum = (sum * 31 + d[i]) | 0;
          return { w, h, sum, roomy: c.width !== w };
        }),
      );
    const charted = (page: Page) =>
      page.waitForFunction(() => {
        const mains = [...document.querySelectorAll<HTMLCanvasElement>('canvas[data-layer="main"]')];
        return mains.length === 2 && mains.every((c) => c.width > 100);
      });

    const page = await openGrid();
    for (const i of [0, 1]) await dropCsv(page, i, 'es-march.csv');
    await charted(page);
    await page.evaluate(async () => {
      const mains = [...document.querySelectorAll<HTMLCanvasElement>('canvas[data-layer="main"]')];
      const g = document.querySelector<HTMLElement>('[data-testid="gutter-col-0"]')!;
      const box = g.getBoundingClientRect();
      const ev = (type: string, x: number) =>
        new PointerEvent(type, { clientX: x, clientY: box.top + 100, bubbles: true, pointerId: 7 });
      const frame = () => new Promise<void>((r) => requestAnimationFrame(() => r()));
      g.setPointerCapture = () => {};
      g.releasePointerCapture = () => {};
      g.dispatchEvent(ev('pointerdown', box.left + 3));
      for (let i = 1; i <= 6; i++) {
        const before = mains.map((c) => c.style.width).join();
        g.dispatchEvent(ev('pointermove', box.left + 3 + 33 * i));
        for (let f = 0; f < 10 && mains.map((c) => c.style.width).join() === before; f++) await frame();
      }
      g.dispatchEvent(ev('pointerup', box.left + 3 + 198));
      await frame();
    });
    const dragged = await shown(page);
    expect(dragged.some((c) => c.roomy)).toBe(true);
    const layout = await storedLayout(page, 'tp:grid:main', (l) => l.colFr[0] > l.colFr[1]);
    await page.close();

    const fresh = await openGrid({ 'tp:grid:main': JSON.stringify(layout) });
    for (const i of [0, 1]) await dropCsv(fresh, i, 'es-march.csv');
    await charted(fresh);
    const mounted = await shown(fresh);
    expect(mounted.map(({ w, h, sum }) => ({ w, h, sum }))).toEqual(
      dragged.map(({ w, h, sum }) => ({ w, h, sum })),
    );
    await fresh.close();
  });

  it('a pointer over one chart shows the crosshair on the other charts of its sync group only', async () => {
    const page = await openGrid();
    for (let i = 0; i < 4; i++) await dropCsv(page, i, 'es-march.csv');
    await page.waitForFunction(() => {
      const mains = [...document.querySelectorAll<HTMLCanvasElement>('canvas[data-layer="main"]')];
      return mains.length === 4 && mains.every((c) => c.width > 100);
    });
    // Cells 1 and 2 in group 1, cell 3 in group 2, cell 4 unlinked.
    const sync = page.locator('[data-testid="cell-sync"]');
    for (const [i, clicks] of [
      [0, 1],
      [1, 1],
      [2, 2],
    ])
      for (let k = 0; k < clicks; k++) await sync.nth(i).click();
    expect(await sync.allInnerTexts()).toEqual(['1', '1', '2', '']);

    /** Per cell: rows of its crosshair layer holding a run of the group-1 gold, and its inked pixels. */
    const crosshairs = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('[data-testid="grid-cell"]')].map((cell) => {
          const c = cell.querySelector<HTMLCanvasElement>('canvas[data-layer="crosshair"]')!;
          const top = c.getBoundingClientRect().top;
          const d = c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data;
          const rows: number[] = [];
          let inked = 0;
          for (let y = 0; y < c.height; y++) {
            let gold = 0;
            for (let x = 0; x < c.width; x++) {
              const i = (y * c.width + x) * 4;
              if (d[i + 3] > 0) inked++;
              if (Math.abs(d[i] - 0xe8) + Math.abs(d[i + 1] - 0xb0) + Math.abs(d[i + 2] - 0x4b) < 30) gold++;
            }
            if (gold > c.width / 3) rows.push(top + y / (c.height / c.getBoundingClientRect().height));
          }
          return { rows, inked };
        }),
      );

    const plot = (await page.locator('.gl-chart-wrap').first().boundingBox())!;
    const at = { x: plot.x + plot.width * 0.4, y: plot.y + plot.height * 0.35 };
    await page.mouse.move(at.x - 30, at.y - 30);
    await page.mouse.move(at.x, at.y, { steps: 4 });
    await page.waitForFunction(() => {
      const c = document
        .querySelectorAll('[data-testid="grid-cell"]')[1]
        .querySelector<HTMLCanvasElement>('canvas[data-layer="crosshair"]')!;
      return c.width > 100;
    });
    const shown = await crosshairs();
    await screenshot(page, 'grid-crosshair');
    // The same file in cells of one size: the line in cell 2 sits at the pointer's height in cell 1.
    const otherTop = (await page.locator('.gl-chart-wrap').nth(1).boundingBox())!.y;
    expect(shown[1].rows.length).toBeGreaterThan(0);
    const lineY = shown[1].rows[0] - otherTop;
    expect(Math.abs(lineY - (at.y - plot.y))).toBeLessThanOrEqual(2);
    expect(shown[2].inked).toBe(0);
    expect(shown[3].inked).toBe(0);

    // Leaving the chart clears the group's crosshair.
    await page.mouse.move(5, 5);
    await page.waitForFunction(() => {
      const c = document
        .querySelectorAll('[data-testid="grid-cell"]')[1]
        .querySelector<HTMLCanvasElement>('canvas[data-layer="crosshair"]')!;
      return c
        .getContext('2d')!
        .getImageData(0, 0, c.width, c.height)
        .data.every((v) => v === 0);
    });
    await page.close();
  });

  it('tabs: restored, renamed by double-click, closed with their stored state', async () => {
    const tabs = {
      v: 1,
      data: {
        tabs: [
          { id: 'main', label: 'Grid 1', kind: 'grid' },
          { id: 'tab-4', label: 'Grid 4', kind: 'grid' },
        ],
        active: 'tab-4',
        next: 2,
      },
    };
    const page = await openGrid({ 'tp:tabs': JSON.stringify(tabs), 'tp:grid-feed:tab-4': 'ib' });
    await page.locator('[data-testid="tab-strip"]').waitFor();
    expect(
      await page
        .locator('[data-testid="tab"]')
        .evaluateAll((t) => t.map((e) => [e.getAttribute('data-tab-id'), e.getAttribute('aria-selected')])),
    ).toEqual([
      ['main', 'false'],
      ['tab-4', 'true'],
    ]);
    await screenshot(page, 'grid-tabs');
    await page.locator('[data-tab-id="tab-4"]').dblclick();
    const field = page.getByLabel('Rename tab');
    await field.fill('Metals and energy');
    await field.press('Enter');
    await page.waitForFunction(() => {
      const t = JSON.parse(localStorage.getItem('tp:tabs') ?? 'null');
      return t?.data?.tabs?.[1]?.label === 'Metals and energy' && t.data.tabs[1].custom === true;
    });
    // The tab widens to its label, which then shows whole.
    await page.waitForFunction(() => {
      const tab = document.querySelector<HTMLElement>('[data-tab-id="tab-4"]')!;
      const label = tab.querySelector('span')!;
      return tab.offsetWidth > 108 && label.scrollWidth <= label.clientWidth;
    });
    // A change just before the close is not written back after the tab's state is gone.
    await page.locator('[data-tab="tab-4"] [data-testid="cell-timeframe"]').first().selectOption('15m');
    await page.getByLabel('Close Metals and energy').click();
    await page.waitForFunction(() => !document.querySelector('[data-testid="tab-strip"]'));
    const left = await page.evaluate(async () => {
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return {
        tabs: JSON.parse(localStorage.getItem('tp:tabs')!).data,
        feed: localStorage.getItem('tp:grid-feed:tab-4'),
        layout: localStorage.getItem('tp:grid:tab-4'),
      };
    });
    expect(left.tabs).toEqual({
      tabs: [{ id: 'main', label: 'Grid 1', kind: 'grid' }],
      active: 'main',
      next: 5,
    });
    expect(left.feed).toBeNull();
    expect(left.layout).toBeNull();
    await page.close();
  });
});
