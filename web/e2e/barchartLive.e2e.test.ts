import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { boxOf, browserSuite, openPage, screenshot } from './browser';

const suite = browserSuite();
const W = 1480;
const H = 920;
// Plot edges of a chart whose price axis is on the right.
const PLOT_LEFT = 6;
const PLOT_RIGHT = W - 56;
const T = { timeout: 30_000 };

interface View {
  first: number;
  count: number;
  vScale: number;
  total: number;
}

async function open(): Promise<{ page: Page; errors: string[] }> {
  const { page, log } = await openPage(suite.browser, `${suite.server.origin}/barchart-live.html`, {
    width: W,
    height: H,
  });
  await ready(page);
  return { page, errors: log.errors };
}

async function ready(page: Page): Promise<void> {
  await page.waitForFunction(() => document.querySelectorAll('.gl-pane-divider').length === 4, null, T);
}

const viewOf = (page: Page, cell = 'a'): Promise<View> =>
  page.evaluate(
    (c) =>
      JSON.parse(document.querySelector(`[data-cell="${c}"] .gl-chart-wrap`)!.getAttribute('data-view')!),
    cell,
  );

/** Waits until the chart's view differs from `before`, and answers it. */
async function changed(page: Page, before: View, cell = 'a'): Promise<View> {
  await page.waitForFunction(
    ({ c, b }) =>
      document.querySelector(`[data-cell="${c}"] .gl-chart-wrap`)!.getAttribute('data-view') !== b,
    { c: cell, b: JSON.stringify(before) },
    T,
  );
  return viewOf(page, cell);
}

/** Pixels of a layer of a chart close to a colour. */
function inked(page: Page, cell: string, layer: string, rgb: [number, number, number]): Promise<number> {
  return page.evaluate(
    ({ cell, layer, rgb }) => {
      const c = document.querySelector(
        `[data-cell="${cell}"] canvas[data-layer="${layer}"]`,
      ) as HTMLCanvasElement;
      const d = c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4)
        if (Math.abs(d[i] - rgb[0]) + Math.abs(d[i + 1] - rgb[1]) + Math.abs(d[i + 2] - rgb[2]) < 30) n++;
      return n;
    },
    { cell, layer, rgb },
  );
}

const slotAt = (v: View, x: number) => v.first + ((x - PLOT_LEFT) / (PLOT_RIGHT - PLOT_LEFT)) * v.count;

describe('interactive bar charts on the sample sessions', () => {
  it('opens on the default view and keeps the bar under the pointer while the wheel zooms', async () => {
    const { page, errors } = await open();
    await screenshot(page, 'barchart-live-open');
    const v0 = await viewOf(page);
    expect(v0.count).toBe(200);
    expect(v0.first).toBe(v0.total - 200);
    const x = 900;
    await page.mouse.move(x, 200);
    await page.mouse.wheel(0, -100);
    const v1 = await changed(page, v0);
    expect(v1.count).toBeCloseTo(200 / 1.15, 6);
    expect(slotAt(v1, x)).toBeCloseTo(slotAt(v0, x), 6);
    await page.mouse.wheel(0, 100);
    const v2 = await changed(page, v1);
    expect(v2.count).toBeCloseTo(200, 6);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('pans to older bars when dragged right, scales prices on the axis, and resets', async () => {
    const { page } = await open();
    const v0 = await viewOf(page);
    const slotW = (PLOT_RIGHT - PLOT_LEFT) / v0.count;
    await page.mouse.move(600, 200);
    await page.mouse.down();
    await page.mouse.move(700, 200, { steps: 5 });
    await page.mouse.up();
    const v1 = await page
      .waitForFunction(
        (want) =>
          Math.abs(
            JSON.parse(document.querySelector('[data-cell="a"] .gl-chart-wrap')!.getAttribute('data-view')!)
              .first - want,
          ) < 1e-6,
        v0.first - 100 / slotW,
        T,
      )
      .then(() => viewOf(page));
    expect(v1.count).toBe(v0.count);

    const axis = await boxOf(page, '[data-cell="a"] .gl-price-axis');
    const ax = (axis.left + axis.right) / 2;
    await page.mouse.move(ax, 150);
    await page.mouse.down();
    await page.mouse.move(ax, 240, { steps: 5 });
    await page.mouse.up();
    await page.waitForFunction(
      (want) =>
        Math.abs(
          JSON.parse(document.querySelector('[data-cell="a"] .gl-chart-wrap')!.getAttribute('data-view')!)
            .vScale - want,
        ) < 1e-6,
      Math.exp(90 / 180),
      T,
    );
    await screenshot(page, 'barchart-live-scaled');
    await page.mouse.dblclick(ax, 200);
    const v2 = await page
      .waitForFunction(
        () =>
          JSON.parse(document.querySelector('[data-cell="a"] .gl-chart-wrap')!.getAttribute('data-view')!)
            .vScale === 1,
        null,
        T,
      )
      .then(() => viewOf(page));
    expect(v2.first).toBeCloseTo(v1.first, 6);

    // Zoom buttons; Reset returns to the default view and is then disabled.
    const reset = page.locator('[data-cell="a"] button[title="Reset view (fit all bars, auto price scale)"]');
    await page.mouse.move(800, 200);
    expect(await reset.getAttribute('class')).toBe('gl-zoom-btn modified');
    await page.locator('[data-cell="a"] button[title="Zoom in"]').click();
    const v3 = await changed(page, v2);
    expect(v3.count).toBeCloseTo(v2.count / 1.15 ** 2, 6);
    await page.locator('[data-cell="a"] button[title="Zoom out"]').click();
    const v4 = await changed(page, v3);
    expect(v4.count).toBeCloseTo(v2.count, 6);
    await reset.click();
    const v5 = await changed(page, v4);
    expect(v5).toEqual({ ...v0 });
    expect(await reset.isDisabled()).toBe(true);
    await page.close();
  });

  it("shows one chart's crosshair on the other, and clears it when the pointer leaves", async () => {
    const { page } = await open();
    const gold: [number, number, number] = [0xe8, 0xb0, 0x4b];
    const before = await inked(page, 'b', 'crosshair', gold);
    await page.mouse.move(700, 180);
    await page.waitForFunction(
      ({ before }) => {
        const c = document.querySelector(
          '[data-cell="b"] canvas[data-layer="crosshair"]',
        ) as HTMLCanvasElement;
        const d = c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data;
        let n = 0;
        for (let i = 0; i < d.length; i += 4)
          if (Math.abs(d[i] - 0xe8) + Math.abs(d[i + 1] - 0xb0) + Math.abs(d[i + 2] - 0x4b) < 30) n++;
        return n > before + 200;
      },
      { before },
      T,
    );
    await screenshot(page, 'barchart-live-crosshair');
    await page.mouse.move(700, 8);
    await page.waitForFunction(
      ({ before }) => {
        const c = document.querySelector(
          '[data-cell="b"] canvas[data-layer="crosshair"]',
        ) as HTMLCanvasElement;
        const d = c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data;
        let n = 0;
        for (let i = 0; i < d.length; i += 4)
          if (Math.abs(d[i] - 0xe8) + Math.abs(d[i + 1] - 0xb0) + Math.abs(d[i + 2] - 0x4b) < 30) n++;
        return n <= before;
      },
      { before },
      T,
    );
    await page.close();
  });

  it('resizes panes by their dividers and repaints at a new size', async () => {
    const { page } = await open();
    const div = await boxOf(page, '[data-cell="a"] .gl-pane-divider');
    const y = (div.top + div.bottom) / 2;
    await page.mouse.move(600, y);
    await page.mouse.down();
    await page.mouse.move(600, y - 40, { steps: 4 });
    await page.mouse.up();
    const last = await page
      .waitForFunction(
        () => (window as unknown as { __barLive: { panes: unknown[] } }).__barLive.panes.length > 0,
        null,
        T,
      )
      .then(() =>
        page.evaluate(() =>
          (window as unknown as { __barLive: { panes: Record<string, number>[] } }).__barLive.panes.at(-1)!,
        ),
      );
    expect(Object.keys(last).sort()).toEqual(['rsi', 'volume']);
    expect(last.volume).toBeGreaterThan(0.2);

    await page.setViewportSize({ width: 900, height: 600 });
    await page.waitForFunction(
      () =>
        (document.querySelector('[data-cell="a"] canvas[data-layer="main"]') as HTMLCanvasElement).width ===
        900,
      null,
      T,
    );
    await screenshot(page, 'barchart-live-small');
    await page.close();
  });

  it('sends the view once, 400 ms after the last change, and reopens on it after a reload', async () => {
    const { page } = await open();
    await page.evaluate(() => {
      const el = document.querySelector('[data-cell="a"] .gl-chart-wrap')!;
      const w = window as unknown as { __lastChange: number };
      new MutationObserver(() => (w.__lastChange = performance.now())).observe(el, {
        attributes: true,
        attributeFilter: ['data-view'],
      });
    });
    await page.mouse.move(900, 200);
    for (let i = 0; i < 3; i++) await page.mouse.wheel(0, -100);
    const v = await page
      .waitForFunction(
        () =>
          JSON.parse(document.querySelector('[data-cell="a"] .gl-chart-wrap')!.getAttribute('data-view')!)
            .count < 140,
        null,
        T,
      )
      .then(() => viewOf(page));
    const sent = await page
      .waitForFunction(
        () => (window as unknown as { __barLive: { sent: unknown[] } }).__barLive.sent.length > 0,
        null,
        T,
      )
      .then(() =>
        page.evaluate(
          () => (window as unknown as { __barLive: { sent: { view: View; at: number }[] } }).__barLive.sent,
        ),
      );
    const lastStep = await page.evaluate(() => (window as unknown as { __lastChange: number }).__lastChange);
    expect(sent).toHaveLength(1);
    // The observer notes the change a little after the chart's own timer started (a loaded page
    // delays the observer's callback), so the wait is checked with a few milliseconds' leeway.
    expect(sent[0].at - lastStep).toBeGreaterThanOrEqual(380);
    expect(sent[0].view).toEqual({ first: v.first, count: v.count, vScale: 1 });

    await page.reload({ waitUntil: 'load' });
    await ready(page);
    expect(await viewOf(page)).toEqual(v);
    await page.close();
  });
});
