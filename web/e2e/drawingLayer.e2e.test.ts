import { describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { browserSuite, screenshot } from './browser';

const suite = browserSuite();

// Every kind of drawing the layer paints, spread over the visible plot in world coordinates of
// the chart's camera on first load.
const TOOLS = [
  'trendline',
  'rect',
  'long',
  'pen',
  'note',
  'hray',
  'arrow',
  'arrowUp',
  'rotrect',
  'priceNote',
  'text',
  'comment',
  'highlighter',
  'short',
  'ray',
  'arrowDown',
  'hline',
];
const COUNT = TOOLS.length * 4;

function drawingsFor(cam: { scale: number; tx: number; ty: number; pxp: number }, plot: DOMRect) {
  const world = (x: number, y: number) => ({
    xf: (x - cam.tx) / cam.scale,
    price: -((y - cam.ty) / cam.scale) / cam.pxp,
  });
  const out: Record<string, unknown>[] = [];
  for (let i = 0; i < COUNT; i++) {
    const x = 40 + ((i * 97) % Math.max(1, plot.width - 200));
    const y = 60 + ((i * 53) % Math.max(1, plot.height - 160));
    const a = world(x, y);
    const b = world(x + 90, y - 40);
    const c = world(x + 90, y + 30);
    const tool = TOOLS[i % TOOLS.length];
    const base = { id: `cd:${i}:1`, tool, color: ['#e8b04b', '#5fb0e8', '#e86f5f'][i % 3] };
    const styled = i % 2 === 0 ? { dash: true, labelSide: 'right', text: `t${i}` } : { width: 2.5 };
    if (tool === 'pen' || tool === 'highlighter')
      out.push({
        ...base,
        points: Array.from({ length: 30 }, (_, k) => world(x + k * 3, y + Math.sin(k / 3) * 12)),
      });
    else if (['note', 'comment', 'text', 'priceNote'].includes(tool))
      out.push({ ...base, text: `${tool} ${i}`, fontSize: i % 3 ? 1 : 1.4, points: [a] });
    else if (['long', 'short', 'rotrect'].includes(tool)) out.push({ ...base, points: [a, b, c] });
    else if (['arrowUp', 'arrowDown', 'hline', 'hray'].includes(tool))
      out.push({ ...base, ...styled, points: [a] });
    else out.push({ ...base, ...styled, points: [a, b] });
  }
  return out;
}

async function chartWith(browser: Browser, url: string, drawings: unknown[] | null, inPage: boolean) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 }, deviceScaleFactor: 1 });
  if (inPage)
    await page.addInitScript(() => {
      // The page paints the layer itself when it cannot hand a canvas to a worker.
      delete (HTMLCanvasElement.prototype as Partial<HTMLCanvasElement>).transferControlToOffscreen;
    });
  await page.goto(url, { waitUntil: 'load' });
  await page.evaluate((list) => {
    localStorage.setItem('tp:toured', '1');
    if (list) localStorage.setItem('cdraw:@ES#', JSON.stringify(list));
  }, drawings);
  await page.reload({ waitUntil: 'load' });
  await page.locator('[data-layer="drawings"]').first().waitFor({ state: 'attached', timeout: 30_000 });
  return page;
}

/** A digest of the drawing layer's pixels and how many of them are painted. */
function layerPixels(page: Page) {
  return page.evaluate(() => {
    const layer = document.querySelector('canvas[data-layer="drawing-canvas"]') as HTMLCanvasElement;
    const copy = document.createElement('canvas');
    copy.width = layer.width;
    copy.height = layer.height;
    const ctx = copy.getContext('2d')!;
    ctx.drawImage(layer, 0, 0);
    const px = ctx.getImageData(0, 0, copy.width, copy.height).data;
    let hash = 2166136261;
    let painted = 0;
    for (let i = 0; i < px.length; i++) {
      hash = Math.imul(hash ^ px[i], 16777619) >>> 0;
      if ((i & 3) === 3 && px[i] > 0) painted++;
    }
    return { hash, painted, w: copy.width, h: copy.height };
  });
}

/** Turns the wheel over the plot and waits until the layer shows the new view. */
async function wheelStep(page: Page, deltaY: number) {
  const before = await page.locator('[data-camera]').first().getAttribute('data-camera');
  const r = await page.locator('[data-layer="drawings"]').first().boundingBox();
  await page.mouse.move(r!.x + r!.width * 0.55, r!.y + r!.height * 0.5);
  await page.mouse.wheel(0, deltaY);
  await page.waitForFunction(
    (was) => document.querySelector('[data-camera]')?.getAttribute('data-camera') !== was,
    before,
  );
  // A worker-painted layer carries the number of the last view handed over and of the last shown.
  await page.waitForFunction(() => {
    const w = document.querySelector('canvas[data-painter="worker"]');
    return (
      !w ||
      (w.getAttribute('data-layer') === 'drawing-canvas' &&
        w.getAttribute('data-shown') === w.getAttribute('data-frame'))
    );
  });
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

describe('the drawing layer of the profile chart', () => {
  it('shows the same pixels after wheel steps whether a worker or the page paints it', async () => {
    const url = `${suite.server.origin}/index.html`;
    const probe = await chartWith(suite.browser, url, null, false);
    const cam = JSON.parse((await probe.locator('[data-camera]').first().getAttribute('data-camera'))!);
    const plot = await probe
      .locator('[data-layer="drawings"]')
      .first()
      .evaluate((el) => el.getBoundingClientRect().toJSON());
    await probe.close();
    const drawings = drawingsFor(cam, plot);

    const worker = await chartWith(suite.browser, url, drawings, false);
    const inPage = await chartWith(suite.browser, url, drawings, true);
    await worker
      .locator(`canvas[data-painter="worker"][data-layer="drawing-canvas"][data-drawn="${COUNT}"]`)
      .waitFor({ state: 'attached', timeout: 15_000 });
    await inPage
      .locator(`canvas[data-layer="drawing-canvas"][data-drawn="${COUNT}"]`)
      .waitFor({ state: 'attached', timeout: 15_000 });
    expect(await inPage.locator('canvas[data-painter="worker"]').count()).toBe(0);

    for (const deltaY of [-100, -100, 100]) {
      await wheelStep(worker, deltaY);
      await wheelStep(inPage, deltaY);
      expect(await worker.locator('[data-camera]').first().getAttribute('data-camera')).toBe(
        await inPage.locator('[data-camera]').first().getAttribute('data-camera'),
      );
      const a = await layerPixels(worker);
      const b = await layerPixels(inPage);
      expect(a.painted).toBeGreaterThan(5000);
      expect(a).toEqual(b);
    }
    await screenshot(worker, 'drawing-layer-worker');
    await screenshot(inPage, 'drawing-layer-page');
    await worker.close();
    await inPage.close();
  });
});
