import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { boxOf, browserSuite, openPage, screenshot } from './browser';

const suite = browserSuite();
const W = 1480;
const H = 920;
const T = { timeout: 30_000 };

interface Drawing {
  id: string;
  tool: string;
  points: { time: number; price: number }[];
  text?: string;
  src?: string;
  table?: { rows: number; cols: number; cells: string[] };
}

const drawings = (page: Page): Promise<Drawing[]> =>
  page.evaluate(() => (window as unknown as { __draw: { drawings: Drawing[] } }).__draw.drawings);
const count = (page: Page, n: number) =>
  page.waitForFunction(
    (n) => (window as unknown as { __draw: { drawings: unknown[] } }).__draw.drawings.length === n,
    n,
    T,
  );
const cursorAgain = (page: Page) =>
  page.waitForFunction(() => document.querySelector('[data-tool-now]')?.textContent === 'cursor', null, T);

async function pick(page: Page, category: string, tool: string): Promise<void> {
  await page.click(`[data-category="${category}"]`);
  await page.click(`[role="menuitem"][data-tool="${tool}"]`);
  await page.waitForFunction((t) => document.querySelector('[data-tool-now]')?.textContent === t, tool, T);
}

/** The colour of the drawing layer at a point of the chart (CSS pixels). */
const layerPixel = (page: Page, x: number, y: number) =>
  page.evaluate(
    ([x, y]) => {
      const c = document.querySelector<HTMLCanvasElement>('canvas[data-layer="drawings"]')!;
      const k = c.width / c.getBoundingClientRect().width;
      return [...c.getContext('2d')!.getImageData(Math.round(x * k), Math.round(y * k), 1, 1).data];
    },
    [x, y],
  );

/** Drops a generated photograph (a 2400 × 1600 JPEG with grain) on the chart at (x, y). */
const dropPhoto = (page: Page, x: number, y: number) =>
  page.evaluate(
    async ([x, y]) => {
      const big = document.createElement('canvas');
      big.width = 2400;
      big.height = 1600;
      const g = big.getContext('2d')!;
      const grad = g.createLinearGradient(0, 0, 2400, 1600);
      grad.addColorStop(0, '#2f6f9f');
      grad.addColorStop(0.5, '#e0c070');
      grad.addColorStop(1, '#7a3f2a');
      g.fillStyle = grad;
      g.fillRect(0, 0, 2400, 1600);
      const img = g.getImageData(0, 0, 2400, 1600);
      let seed = 11;
      for (let i = 0; i < img.data.length; i += 4) {
        seed = (seed * 1103515245 + 12345) >>> 0;
        const n = ((seed >>> 24) - 128) >> 2;
        img.data[i] += n;
        img.data[i + 1] += n;
        img.data[i + 2] += n;
      }
      g.putImageData(img, 0, 0);
      const blob = await new Promise<Blob>((r) => big.toBlob((b) => r(b!), 'image/jpeg', 0.92));
      const dt = new DataTransfer();
      dt.items.add(new File([blob], 'photo.jpg', { type: 'image/jpeg' }));
      const wrap = document.querySelector('.gl-chart-wrap')!;
      const r = wrap.getBoundingClientRect();
      const opts = {
        dataTransfer: dt,
        clientX: r.left + x,
        clientY: r.top + y,
        bubbles: true,
        cancelable: true,
      };
      wrap.dispatchEvent(new DragEvent('dragover', opts));
      wrap.dispatchEvent(new DragEvent('drop', opts));
    },
    [x, y],
  );

describe('forecast, pattern and text tools on the bar chart', () => {
  it('places positions, ranges, volume tools, patterns, cycles, text, a table and pictures', async () => {
    const { page, log } = await openPage(suite.browser, `${suite.server.origin}/barchart.html?draw&tf=5m`, {
      width: W,
      height: H,
    });
    await page.waitForSelector('.gl-chart-wrap canvas[data-layer="drawings"]', T);
    const c = await boxOf(page, '.gl-chart-wrap');
    const at = (x: number, y: number): [number, number] => [c.left + x, c.top + y];
    const mouse = page.mouse;
    const press = async (x: number, y: number) => {
      await mouse.move(...at(x, y), { steps: 3 });
      await mouse.down();
      await mouse.up();
    };
    const drag = async (x0: number, y0: number, x1: number, y1: number) => {
      await mouse.move(...at(x0, y0));
      await mouse.down();
      await mouse.move(...at((x0 + x1) / 2, (y0 + y1) / 2), { steps: 4 });
      await mouse.move(...at(x1, y1), { steps: 4 });
      await mouse.up();
    };
    let n = 0;
    const placed = async () => {
      await count(page, ++n);
      await cursorAgain(page);
    };

    // Long: entry, stop below, target above. Short: stop above, target below.
    await pick(page, 'forecast', 'longpos');
    await press(90, 330);
    await press(170, 380);
    await press(90, 230);
    await placed();
    // The long's style bar, kept inside the chart, lies over where the short goes.
    await page.keyboard.press('Escape');
    await page.waitForSelector('.gl-stylebar', { state: 'detached', ...T });
    await pick(page, 'forecast', 'shortpos');
    await press(240, 330);
    await press(320, 290);
    await press(240, 430);
    await placed();

    // A date & price range dragged downward.
    await pick(page, 'forecast', 'measure');
    await drag(400, 160, 540, 260);
    await placed();
    await pick(page, 'forecast', 'frvp');
    await drag(600, 120, 820, 120);
    await placed();
    await pick(page, 'forecast', 'avwap');
    await press(500, 420);
    await placed();

    await pick(page, 'patterns', 'xabcd');
    for (const [x, y] of [
      [880, 460],
      [930, 300],
      [980, 400],
      [1030, 250],
      [1090, 430],
    ])
      await press(x, y);
    await placed();
    await pick(page, 'patterns', 'headShoulders');
    for (const [x, y] of [
      [560, 700],
      [620, 620],
      [680, 560],
      [740, 620],
      [800, 700],
    ])
      await press(x, y);
    await placed();
    await pick(page, 'patterns', 'timecycles');
    await drag(860, 650, 930, 650);
    await placed();

    // A typed text.
    await pick(page, 'text', 'text');
    await press(1120, 120);
    await placed();
    await page.waitForSelector('.gl-text-edit', T);
    await page.keyboard.type('Fed minutes 14:00');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.querySelector('.gl-text-edit'), null, T);

    // A table: the editor opens on cell 0; a column added by its button; a cell by double-click.
    await pick(page, 'text', 'table');
    await press(120, 560);
    await placed();
    const cell0 = await boxOf(page, '.gl-text-edit');
    const x0 = cell0.left - c.left - 1.5;
    const y0 = cell0.top - c.top - 2.5;
    await page.keyboard.type('Level');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.querySelector('.gl-text-edit'), null, T);
    await press(x0 + 3 * 96 + 5 + 7, y0 + 36 - 9);
    await page.waitForFunction(
      () =>
        (window as unknown as { __draw: { drawings: Drawing[] } }).__draw.drawings.find(
          (d) => d.tool === 'table',
        )?.table?.cols === 4,
      null,
      T,
    );
    await mouse.dblclick(...at(x0 + 96 + 40, y0 + 24 + 12));
    await page.waitForSelector('.gl-text-edit', T);
    await page.keyboard.type('4512.25');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.querySelector('.gl-text-edit'), null, T);
    // Still selected: its handle and its four edit buttons are painted beside it.
    await screenshot(page, 'barchart-tools-table');

    // A photograph dropped as an image, then with the sticker tool as a sticker.
    await dropPhoto(page, 1200, 560);
    await placed();
    await pick(page, 'stickers', 'stickerbmp');
    await dropPhoto(page, 1000, 760);
    await placed();
    // Deselect so the screenshot shows the drawings alone.
    await press(1300, 820);

    const list = await drawings(page);
    const by = (tool: string) => list.find((d) => d.tool === tool)!;
    expect(list.map((d) => d.tool)).toEqual([
      'longpos',
      'shortpos',
      'measure',
      'frvp',
      'avwap',
      'xabcd',
      'headShoulders',
      'timecycles',
      'text',
      'table',
      'image',
      'stickerbmp',
    ]);
    const m = by('measure');
    expect(m.points[1].price).toBeLessThan(m.points[0].price);
    expect(by('text').text).toBe('Fed minutes 14:00');
    const table = by('table').table!;
    expect([table.rows, table.cols]).toEqual([3, 4]);
    expect(table.cells[0]).toBe('Level');
    expect(table.cells[5]).toBe('4512.25');
    for (const pic of [by('image'), by('stickerbmp')]) {
      expect(pic.src!.startsWith('data:image/')).toBe(true);
      expect(pic.src!.length).toBeLessThanOrEqual(524_288);
    }

    // The measured range turned red; the long's reward zone is green; the pictures are drawn,
    // not their placeholders, once loaded.
    const [r, g] = await layerPixel(page, 470, 240);
    expect(r).toBeGreaterThan(g);
    const long = await layerPixel(page, 130, 260);
    expect(long[1]).toBeGreaterThan(long[0]);
    await page.waitForFunction(
      ([x, y]) => {
        const cv = document.querySelector<HTMLCanvasElement>('canvas[data-layer="drawings"]')!;
        const k = cv.width / cv.getBoundingClientRect().width;
        const d = cv.getContext('2d')!.getImageData(Math.round(x * k), Math.round(y * k), 1, 1).data;
        return d[3] === 255;
      },
      [1200, 560],
      T,
    );

    await screenshot(page, 'barchart-tools');
    expect(log.errors).toEqual([]);
    await page.close();
  });

  it('draws every other tool of these menus where it was placed', async () => {
    const { page, log } = await openPage(suite.browser, `${suite.server.origin}/barchart.html?draw&tf=5m`, {
      width: W,
      height: H,
    });
    await page.waitForSelector('.gl-chart-wrap canvas[data-layer="drawings"]', T);
    const c = await boxOf(page, '.gl-chart-wrap');
    const at = (x: number, y: number): [number, number] => [c.left + x, c.top + y];
    const mouse = page.mouse;
    let n = 0;
    // [menu, tool, presses (one press, or a drag for two-point tools), text to type]
    const PLAN: [string, string, [number, number][], string?][] = [
      [
        'forecast',
        'priceRange',
        [
          [60, 120],
          [120, 220],
        ],
      ],
      [
        'forecast',
        'dateRange',
        [
          [160, 140],
          [300, 190],
        ],
      ],
      [
        'forecast',
        'positionForecast',
        [
          [340, 300],
          [440, 200],
        ],
      ],
      [
        'forecast',
        'sector',
        [
          [560, 300],
          [660, 300],
          [600, 220],
        ],
      ],
      [
        'forecast',
        'phantombars',
        [
          [700, 300],
          [800, 230],
        ],
      ],
      [
        'forecast',
        'barpattern',
        [
          [60, 500],
          [200, 500],
          [860, 420],
        ],
      ],
      ['forecast', 'avp', [[250, 650]]],
      [
        'patterns',
        'elliottImpulse',
        [
          [1040, 300],
          [1070, 220],
          [1100, 260],
          [1150, 140],
          [1180, 190],
          [1230, 100],
        ],
      ],
      [
        'patterns',
        'abcd',
        [
          [1040, 500],
          [1090, 400],
          [1130, 460],
          [1190, 360],
        ],
      ],
      [
        'patterns',
        'cyclic',
        [
          [60, 760],
          [140, 760],
        ],
      ],
      [
        'patterns',
        'sine',
        [
          [400, 560],
          [480, 520],
        ],
      ],
      ['text', 'note', [[90, 60]], 'Note: test'],
      ['text', 'pricelabel', [[330, 60]]],
      ['text', 'pricenote', [[450, 60]], 'entry'],
      ['text', 'comment', [[620, 90]], 'why here?'],
      ['text', 'callout', [[780, 90]], 'breakout'],
      ['text', 'signpost', [[920, 110]], 'CPI'],
      ['text', 'pin', [[700, 780]]],
      ['text', 'flagmark', [[760, 780]]],
      ['stickers', 'emoji', [[820, 780]], '🚀'],
      ['stickers', 'icon', [[880, 780]], '★'],
    ];
    for (const [menu, tool, pts, text] of PLAN) {
      await page.click(`[data-category="${menu}"]`);
      await page.click(`[role="menuitem"][data-tool="${tool}"]`);
      if (pts.length === 2) {
        await mouse.move(...at(...pts[0]));
        await mouse.down();
        await mouse.move(...at(...pts[1]), { steps: 6 });
        await mouse.up();
      } else
        for (const p of pts) {
          await mouse.move(...at(...p), { steps: 2 });
          await mouse.down();
          await mouse.up();
        }
      await count(page, ++n).catch(async (e) => {
        await screenshot(page, 'barchart-tools-rest-failed');
        throw new Error(`${tool} was not placed: ${String(e)}`);
      });
      await cursorAgain(page);
      if (text !== undefined) {
        await page.waitForSelector('.gl-text-edit', T);
        await page.keyboard.type(text);
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => !document.querySelector('.gl-text-edit'), null, T);
      }
    }
    await mouse.move(...at(1300, 840));
    await mouse.down();
    await mouse.up();
    const list = await drawings(page);
    expect(list.map((d) => d.tool)).toEqual(PLAN.map((p) => p[1]));
    expect(list.find((d) => d.tool === 'emoji')?.text).toBe('🚀');
    // Each drawing inked the layer somewhere near its first point.
    for (const [, tool, pts] of PLAN) {
      const [x, y] = pts[0];
      const inked = await page.evaluate(
        ([x, y]) => {
          const cv = document.querySelector<HTMLCanvasElement>('canvas[data-layer="drawings"]')!;
          const k = cv.width / cv.getBoundingClientRect().width;
          const d = cv
            .getContext('2d')!
            .getImageData(
              Math.round((x - 30) * k),
              Math.round((y - 60) * k),
              Math.round(90 * k),
              Math.round(90 * k),
            ).data;
          let n = 0;
          for (let i = 3; i < d.length; i += 4) if (d[i] > 0) n++;
          return n;
        },
        [x, y],
      );
      expect(inked, tool).toBeGreaterThan(20);
    }
    await screenshot(page, 'barchart-tools-rest');
    expect(log.errors).toEqual([]);
    await page.close();
  });
});
