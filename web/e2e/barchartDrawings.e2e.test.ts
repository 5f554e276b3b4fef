import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { boxOf, browserSuite, openPage, screenshot, type Box } from './browser';

const suite = browserSuite();
const W = 1480;
const H = 920;
const T = { timeout: 30_000 };
const SLOT_MS = 5 * 60_000;

interface Drawing {
  id: string;
  tool: string;
  points: { time: number; price: number }[];
  style: { color: string; width: number; dash: string };
  hidden?: true;
  src?: string;
}
type Bar = { time: number; open: number; high: number; low: number; close: number };

const drawings = (page: Page): Promise<Drawing[]> =>
  page.evaluate(() => (window as unknown as { __draw: { drawings: Drawing[] } }).__draw.drawings);
const count = (page: Page, n: number) =>
  page.waitForFunction(
    (n) => (window as unknown as { __draw: { drawings: unknown[] } }).__draw.drawings.length === n,
    n,
    T,
  );
const handles = async (page: Page, chart: Box): Promise<[number, number][]> => {
  await page.waitForFunction(
    () => document.querySelector<HTMLElement>('canvas[data-layer="drawings"]')?.dataset.handles,
    null,
    T,
  );
  const raw = await page.evaluate(
    () => document.querySelector<HTMLElement>('canvas[data-layer="drawings"]')!.dataset.handles!,
  );
  return (JSON.parse(raw) as [number, number][]).map(([x, y]) => [x + chart.left, y + chart.top]);
};

async function pick(page: Page, category: string, tool: string): Promise<void> {
  await page.click(`[data-category="${category}"]`);
  await page.click(`[role="menuitem"][data-tool="${tool}"]`);
  await page.waitForFunction((t) => document.querySelector('[data-tool-now]')?.textContent === t, tool, T);
}

async function tool(page: Page, id: string): Promise<void> {
  await page.click(`.gl-tool-picker > [data-tool="${id}"]`);
}

describe('drawing on the bar chart', () => {
  it('places, drags, erases, reorders, hides and restyles drawings', async () => {
    const { page, log } = await openPage(suite.browser, `${suite.server.origin}/barchart.html?draw&tf=5m`, {
      width: W,
      height: H,
    });
    await page.waitForSelector('.gl-chart-wrap canvas[data-layer="drawings"]', T);
    // The static chart's header is not there to change a chart that is not shown.
    expect(await page.locator('#head').evaluate((h) => h.childElementCount)).toBe(0);
    const c = await boxOf(page, '.gl-chart-wrap');
    const at = (x: number, y: number): [number, number] => [c.left + x, c.top + y];
    const mouse = page.mouse;

    // The menu: every tool is enabled; only the placeholders are disabled and tagged.
    await page.click('[data-category="text"]');
    expect(await page.isDisabled('[role="menuitem"][data-tool="note"]')).toBe(false);
    expect(await page.locator('[role="menuitem"]:disabled').count()).toBe(2);
    expect(await page.locator('[role="menu"]').textContent()).toContain('Social postsoon');
    await page.click('[data-category="text"]');

    // A trendline by dragging; the tool is done afterwards.
    await pick(page, 'lines', 'trendline');
    await mouse.move(...at(300, 300));
    await mouse.down();
    await mouse.move(...at(450, 300), { steps: 5 });
    await mouse.move(...at(600, 300), { steps: 5 });
    await mouse.up();
    await count(page, 1);
    await page.waitForFunction(
      () => document.querySelector('[data-tool-now]')?.textContent === 'cursor',
      null,
      T,
    );

    // A pitchfork by three presses.
    await pick(page, 'lines', 'pitchfork');
    await mouse.click(...at(700, 420));
    await mouse.move(...at(800, 320), { steps: 4 });
    await mouse.click(...at(800, 320));
    await mouse.move(...at(820, 520), { steps: 4 });
    await mouse.click(...at(820, 520));
    await count(page, 2);

    // A polyline ended by a double press on its third point.
    await pick(page, 'shapes', 'polyline');
    await mouse.click(...at(300, 560));
    await mouse.move(...at(400, 500), { steps: 3 });
    await mouse.click(...at(400, 500));
    await mouse.move(...at(520, 580), { steps: 3 });
    await mouse.dblclick(...at(520, 580));
    await count(page, 3);

    // A brush stroke.
    await pick(page, 'shapes', 'brush');
    await mouse.move(...at(300, 680));
    await mouse.down();
    for (let i = 1; i <= 30; i++) await mouse.move(...at(300 + i * 10, 680 + 30 * Math.sin(i / 4)));
    await mouse.up();
    await count(page, 4);
    let list = await drawings(page);
    expect(list.map((d) => [d.tool, d.points.length > 10 ? 'many' : d.points.length])).toEqual([
      ['trendline', 2],
      ['pitchfork', 3],
      ['polyline', 3],
      ['brush', 'many'],
    ]);
    expect(new Set(list[1].points.map((p) => p.time)).size).toBe(3);
    await screenshot(page, 'barchart-drawings-placed');

    // Select the trendline and drag its body: every point moves by the same whole slots.
    await mouse.click(...at(450, 300));
    await page.waitForSelector('.gl-stylebar', T);
    const before = list[0];
    await mouse.move(...at(450, 300));
    await mouse.down();
    await mouse.move(...at(490, 320), { steps: 4 });
    await mouse.move(...at(520, 330), { steps: 4 });
    await mouse.up();
    await page.waitForFunction(
      (t) =>
        (window as unknown as { __draw: { drawings: Drawing[] } }).__draw.drawings[0].points[0].time !== t,
      before.points[0].time,
      T,
    );
    list = await drawings(page);
    const shift = list[0].points[0].time - before.points[0].time;
    expect(shift % SLOT_MS).toBe(0);
    expect(shift).toBeGreaterThan(0);
    expect(list[0].points[1].time - before.points[1].time).toBe(shift);
    expect(list[0].points[0].price).toBeLessThan(before.points[0].price);

    // Drag its first anchor with the strong magnet: the point lands on a price of its bar.
    await page.selectOption('select[name="magnet"]', 'strong');
    const [first] = await handles(page, c);
    await mouse.move(...first);
    await mouse.down();
    await mouse.move(first[0] - 40, first[1] - 60, { steps: 6 });
    await mouse.up();
    await page.waitForFunction(
      (t) =>
        (window as unknown as { __draw: { drawings: Drawing[] } }).__draw.drawings[0].points[0].time !== t,
      list[0].points[0].time,
      T,
    );
    list = await drawings(page);
    const moved = list[0].points[0];
    const bars = await page.evaluate(() => (window as unknown as { __draw: { bars: Bar[] } }).__draw.bars);
    const bar = bars.find((b) => b.time === moved.time)!;
    expect([bar.open, bar.high, bar.low, bar.close]).toContain(moved.price);
    await page.selectOption('select[name="magnet"]', 'off');
    await screenshot(page, 'barchart-drawings-dragged');

    // The eraser takes the trendline off.
    const ends = await handles(page, c);
    await tool(page, 'eraser');
    await mouse.click((ends[0][0] + ends[1][0]) / 2, (ends[0][1] + ends[1][1]) / 2);
    await count(page, 3);
    expect((await drawings(page)).map((d) => d.tool)).toEqual(['pitchfork', 'polyline', 'brush']);
    await tool(page, 'cursor');

    // The tree: the bottom row (the pitchfork) dragged to the top goes to the front; then hide one.
    await page.click('.gl-layers-btn');
    await page.waitForSelector('.gl-obj-tree', T);
    const rows = page.locator('.gl-obj-row');
    expect(await rows.evaluateAll((r) => r.map((e) => e.querySelector('.gl-obj-pick')!.textContent))).toEqual(
      ['Brush', 'Polyline', 'Pitchfork'],
    );
    const grip = await boxOf(page, '.gl-obj-row:nth-child(3) .gl-obj-grip');
    const top = await boxOf(page, '.gl-obj-row:nth-child(1)');
    const gx = (grip.left + grip.right) / 2;
    await mouse.move(gx, (grip.top + grip.bottom) / 2);
    await mouse.down();
    await mouse.move(gx, top.top + 2, { steps: 6 });
    await mouse.up();
    await page.waitForFunction(
      () =>
        (window as unknown as { __draw: { drawings: Drawing[] } }).__draw.drawings[2]?.tool === 'pitchfork',
      null,
      T,
    );
    await page.click('.gl-obj-row:nth-child(2) [aria-label="Hide"]');
    await page.waitForFunction(
      () => (window as unknown as { __draw: { drawings: Drawing[] } }).__draw.drawings.some((d) => d.hidden),
      null,
      T,
    );
    list = await drawings(page);
    expect(list.map((d) => [d.tool, !!d.hidden])).toEqual([
      ['polyline', false],
      ['brush', true],
      ['pitchfork', false],
    ]);

    // Restyle the polyline from its style bar.
    await page.click('.gl-obj-row:nth-child(3) .gl-obj-pick');
    await page.waitForSelector('.gl-stylebar', T);
    await page.click('.gl-stylebar [title="#f0556f"]');
    await page.click('.gl-stylebar [title="Width 2.5"]');
    await page.click('.gl-stylebar [title="dashed"]');
    await page.waitForFunction(
      () =>
        (window as unknown as { __draw: { drawings: Drawing[] } }).__draw.drawings[0].style.dash === 'dashed',
      null,
      T,
    );
    expect((await drawings(page))[0].style).toEqual({ color: '#f0556f', width: 2.5, dash: 'dashed' });
    await screenshot(page, 'barchart-drawings-tree');
    expect(log.errors).toEqual([]);
    await page.close();
  });

  it.each([
    [1480, 920],
    [1100, 760],
  ])('keeps the style bar inside the chart for a drawing at either side (%i × %i)', async (w, h) => {
    const { page, log } = await openPage(suite.browser, `${suite.server.origin}/barchart.html?draw&tf=5m`, {
      width: w,
      height: h,
    });
    await page.waitForSelector('.gl-chart-wrap canvas[data-layer="drawings"]', T);
    const c = await boxOf(page, '.gl-chart-wrap');
    const plotRight = c.right - 70;
    // The first point of each trendline is its first anchor, where the bar is centred.
    for (const [x0, x1] of [
      [c.left + 12, c.left + 200],
      [plotRight, plotRight - 200],
    ]) {
      const n = (await drawings(page)).length;
      await pick(page, 'lines', 'trendline');
      await page.mouse.move(x0, c.top + 300);
      await page.mouse.down();
      await page.mouse.move(x1, c.top + 360, { steps: 6 });
      await page.mouse.up();
      await count(page, n + 1);
      await page.waitForSelector('.gl-stylebar', T);
      const bar = await boxOf(page, '.gl-stylebar');
      expect(bar.left).toBeGreaterThanOrEqual(c.left);
      expect(bar.right).toBeLessThanOrEqual(c.right);
      await page.keyboard.press('Escape');
      await page.waitForSelector('.gl-stylebar', { state: 'detached', ...T });
    }
    await screenshot(page, `barchart-drawings-stylebar-${w}`);
    expect(log.errors).toEqual([]);
    await page.close();
  });

  it('fits the tree and the style bar into a small chart', async () => {
    const { page, log } = await openPage(
      suite.browser,
      `${suite.server.origin}/barchart.html?draw&tf=5m&w=330&h=240`,
      { width: W, height: H },
    );
    await page.waitForSelector('.gl-chart-wrap canvas[data-layer="drawings"]', T);
    const c = await boxOf(page, '.gl-chart-wrap');
    await page.check('input[name="stayInMode"]');
    await pick(page, 'lines', 'hline');
    // Escape after each line takes its style bar away before the next press.
    for (let i = 0; i < 8; i++) {
      await page.mouse.click(c.left + 120, c.top + 18 + i * 16);
      await count(page, i + 1);
      await page.keyboard.press('Escape');
      await page.waitForSelector('.gl-stylebar', { state: 'detached', ...T });
    }
    await page.click('.gl-layers-btn');
    await page.waitForSelector('.gl-obj-tree', T);
    const tree = await boxOf(page, '.gl-obj-tree');
    expect(tree.bottom).toBeLessThanOrEqual(c.bottom);
    // Every row can be scrolled into the tree's list.
    await page.locator('.gl-obj-row').last().scrollIntoViewIfNeeded();
    const last = await boxOf(page, '.gl-obj-row:last-child');
    expect(last.bottom).toBeLessThanOrEqual(tree.bottom);
    await page.locator('.gl-obj-row:last-child .gl-obj-pick').click();
    await page.waitForSelector('.gl-stylebar', T);
    const bar = await boxOf(page, '.gl-stylebar');
    const del = await boxOf(page, '.gl-sb-del');
    expect(bar.left).toBeGreaterThanOrEqual(c.left);
    expect(del.right).toBeLessThanOrEqual(c.right);
    // The newest line's style bar comes down over the open tree; it lies on top, every button
    // of it can be pressed.
    await page.locator('.gl-obj-row').first().scrollIntoViewIfNeeded();
    await page.locator('.gl-obj-row:first-child .gl-obj-pick').click();
    await page.waitForFunction(() => {
      const b = document.querySelector('.gl-stylebar')?.getBoundingClientRect();
      const t = document.querySelector('.gl-obj-tree')?.getBoundingClientRect();
      return !!b && !!t && b.bottom > t.top && b.top < t.bottom;
    });
    const covered = await page.evaluate(
      () =>
        [...document.querySelectorAll('.gl-stylebar button')].filter((b) => {
          const r = b.getBoundingClientRect();
          const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return !hit || !b.contains(hit);
        }).length,
    );
    expect(covered).toBe(0);
    await screenshot(page, 'barchart-drawings-small');
    expect(log.errors).toEqual([]);
    await page.close();
  });

  it('keeps a large photograph as a JPEG of at most 512 px and 524,288 characters', async () => {
    const { page, log } = await openPage(suite.browser, `${suite.server.origin}/barchart.html?draw&tf=5m`, {
      width: W,
      height: H,
    });
    await page.waitForSelector('.gl-chart-wrap canvas[data-layer="drawings"]', T);
    const got = await page.evaluate(async () => {
      // A 4000 × 3000 "photograph": smooth light with grain, which no PNG of 512 px keeps small.
      const big = document.createElement('canvas');
      big.width = 4000;
      big.height = 3000;
      const g = big.getContext('2d')!;
      const grad = g.createLinearGradient(0, 0, 4000, 3000);
      grad.addColorStop(0, '#335577');
      grad.addColorStop(1, '#dd9955');
      g.fillStyle = grad;
      g.fillRect(0, 0, 4000, 3000);
      const img = g.getImageData(0, 0, 4000, 3000);
      let seed = 7;
      for (let i = 0; i < img.data.length; i += 4) {
        seed = (seed * 1103515245 + 12345) >>> 0;
        const n = (seed >>> 24) - 128;
        img.data[i] += n;
        img.data[i + 1] += n >> 1;
        img.data[i + 2] -= n;
      }
      g.putImageData(img, 0, 0);
      const w = window as unknown as {
        __draw: {
          fitImageForStorage: (p: { width: number; height: number; image: CanvasImageSource }) => {
            src: string;
          } | null;
        };
      };
      const fit = w.__draw.fitImageForStorage({ width: 4000, height: 3000, image: big })!;
      const back = new Image();
      back.src = fit.src;
      await back.decode();
      // Dropped on the chart, the same picture becomes an image drawing.
      const blob = await new Promise<Blob>((r) => big.toBlob((b) => r(b!), 'image/jpeg', 0.9));
      const dt = new DataTransfer();
      dt.items.add(new File([blob], 'photo.jpg', { type: 'image/jpeg' }));
      const wrap = document.querySelector('.gl-chart-wrap')!;
      const r = wrap.getBoundingClientRect();
      const opts = {
        dataTransfer: dt,
        clientX: r.left + 500,
        clientY: r.top + 300,
        bubbles: true,
        cancelable: true,
      };
      wrap.dispatchEvent(new DragEvent('dragover', opts));
      wrap.dispatchEvent(new DragEvent('drop', opts));
      return {
        head: fit.src.slice(0, 15),
        length: fit.src.length,
        w: back.naturalWidth,
        h: back.naturalHeight,
      };
    });
    expect(got.head).toBe('data:image/jpeg');
    expect(got.length).toBeLessThanOrEqual(524_288);
    expect(Math.max(got.w, got.h)).toBeLessThanOrEqual(512);
    await count(page, 1);
    const [d] = await drawings(page);
    expect(d.tool).toBe('image');
    expect(d.src!.length).toBeLessThanOrEqual(524_288);
    expect(log.errors).toEqual([]);
    await page.close();
  });

  it('copies a kept freehand stroke with the pixels painting it gives', async () => {
    const { page, log } = await openPage(suite.browser, `${suite.server.origin}/barchart.html?draw&tf=5m`, {
      width: W,
      height: H,
    });
    await page.waitForSelector('.gl-chart-wrap canvas[data-layer="drawings"]', T);
    type Check = {
      differing: number;
      max: number;
      kept: Record<string, number>;
      plain: Record<string, number>;
    };
    for (const scale of [1, 2, 1.5]) {
      const got = await page.evaluate(
        (s) =>
          (
            window as unknown as { __draw: { keptStrokePixels: (s: number) => Check } }
          ).__draw.keptStrokePixels(s),
        scale,
      );
      // The third paint copies all three strokes and strokes nothing; painted plainly it strokes them.
      expect(got.kept, `scale ${scale}`).toEqual({ drawImage: 3, stroke: 0 });
      expect(got.plain, `scale ${scale}`).toEqual({ drawImage: 0, stroke: 3 });
      // Only the last bit of a blend may differ, on under 1 % of the pixels.
      expect(got.max, `scale ${scale}`).toBeLessThanOrEqual(1);
      expect(got.differing, `scale ${scale}`).toBeLessThan(0.01 * 600 * 300 * scale * scale);
    }
    expect(log.errors).toEqual([]);
    await page.close();
  });

  it('strokes arcs, polylines and dashed closed outlines cut to the plot with the pixels of the whole ones', async () => {
    const { page, log } = await openPage(suite.browser, `${suite.server.origin}/barchart.html?draw&tf=5m`, {
      width: W,
      height: H,
    });
    await page.waitForSelector('.gl-chart-wrap canvas[data-layer="drawings"]', T);
    type Check = { differing: number; over16: number; max: number; painted: number };
    for (const scale of [1, 2, 1.5]) {
      const got = await page.evaluate(
        (s) =>
          (
            window as unknown as { __draw: { cutPolylinePixels: (s: number) => Check } }
          ).__draw.cutPolylinePixels(s),
        scale,
      );
      expect(got.painted, `scale ${scale}`).toBeGreaterThan(0.05 * 600 * 300 * scale * scale);
      // The cut pieces start where the line leaves or enters the grown plot, not at its far
      // points, so the rasteriser rounds their edges a little differently: a few edge pixels
      // in a hundred change, by a few levels, and some dash ends by up to a quarter.
      expect(got.differing, `scale ${scale}`).toBeLessThan(0.03 * got.painted);
      expect(got.over16, `scale ${scale}`).toBeLessThan(0.002 * got.painted);
      expect(got.max, `scale ${scale}`).toBeLessThanOrEqual(64);
    }
    expect(log.errors).toEqual([]);
    await page.close();
  });

  it('strokes only the parts of huge dashed ellipses and curves inside the plot, their dashes fixed to them', async () => {
    const { page, log } = await openPage(suite.browser, `${suite.server.origin}/barchart.html?draw&tf=5m`, {
      width: W,
      height: H,
    });
    await page.waitForSelector('.gl-chart-wrap canvas[data-layer="drawings"]', T);
    type Check = { wholeInk: number; cutInk: number; stray: number; differing: number; compared: number };
    for (const scale of [1, 2, 1.5]) {
      const got = await page.evaluate(
        (s) =>
          (window as unknown as { __draw: { cutCurvePixels: (s: number) => Check } }).__draw.cutCurvePixels(
            s,
          ),
        scale,
      );
      const at = `scale ${scale}`;
      expect(got.compared, at).toBeGreaterThan(800 * scale);
      // The same dashes over the same arcs: as much ink as the whole strokes, all of it on them.
      expect(got.cutInk / got.wholeInk, at).toBeGreaterThan(0.97);
      expect(got.cutInk / got.wholeInk, at).toBeLessThan(1.03);
      expect(got.stray, at).toBe(0);
      // Moving the view moves the dashes with the curve: where each arc starts changes, where its
      // dashes fall does not.
      expect(got.differing, at).toBeLessThan(0.05 * got.compared);
    }
    expect(log.errors).toEqual([]);
    await page.close();
  });
});
