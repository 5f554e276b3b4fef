import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { browserSuite, openPage, screenshot } from './browser';

const suite = browserSuite();

interface Cam {
  scale: number;
  tx: number;
  ty: number;
}

interface Hooks {
  updates: { id: string; changes: { points: { price: number }[] } }[];
  picks: string[];
  kept: number;
  vwapPrice: number;
  linePrice: number;
}

const PXP = 40;
/** The demo's toolbar sits above the chart. */
let top = 0;

async function chart(query = ''): Promise<{ page: Page; errors: string[] }> {
  const { page, log } = await openPage(suite.browser, `${suite.server.origin}/chart.html${query}`, {
    width: 1400,
    height: 860,
  });
  await page.waitForFunction(
    () => (window as unknown as { chartDemo?: { camera(): unknown } }).chartDemo?.camera(),
    null,
    { timeout: 30_000 },
  );
  top = await page.evaluate(() => document.querySelector('[data-chart]')!.getBoundingClientRect().top);
  return { page, errors: log.errors };
}

const camera = (page: Page) =>
  page.evaluate(() => (window as unknown as { chartDemo: { camera(): Cam } }).chartDemo.camera());
const hooks = (page: Page) =>
  page.evaluate(() => {
    const h = (window as unknown as { chartDemo: Hooks }).chartDemo;
    return {
      updates: h.updates,
      picks: h.picks,
      kept: h.kept,
      vwapPrice: h.vwapPrice,
      linePrice: h.linePrice,
    };
  });
/** Page y of a price. */
const yOf = (c: Cam, price: number) => top + c.ty - price * PXP * c.scale;

describe('profile chart on the sample session', () => {
  it('zooms about the pointer with the wheel and keeps the point under it', async () => {
    const { page, errors } = await chart();
    await screenshot(page, 'chart-fit');
    const before = await camera(page);
    const at = { x: 700, y: 420 };
    await page.mouse.move(at.x, at.y);
    await page.mouse.wheel(0, -100);
    await page.waitForFunction(
      (s) => (window as unknown as { chartDemo: { camera(): Cam } }).chartDemo.camera().scale !== s,
      before.scale,
    );
    const after = await camera(page);
    expect(after.scale / before.scale).toBeCloseTo(Math.exp(0.15), 6);
    const contentX = (c: Cam) => (at.x - c.tx) / c.scale;
    expect(contentX(after)).toBeCloseTo(contentX(before), 6);
    await screenshot(page, 'chart-zoomed');
    expect(errors).toEqual([]);
  });

  it('pans by the dragged distance, picks nothing, and refits on double click', async () => {
    const { page, errors } = await chart();
    const fit = await camera(page);
    await page.mouse.move(600, 400);
    await page.mouse.down();
    await page.mouse.move(560, 420, { steps: 4 });
    await page.mouse.move(480, 460, { steps: 4 });
    await page.mouse.up();
    const panned = await camera(page);
    expect(panned.tx - fit.tx).toBeCloseTo(-120, 6);
    expect(panned.ty - fit.ty).toBeCloseTo(60, 6);
    expect((await hooks(page)).picks).toEqual([]);
    await screenshot(page, 'chart-panned');

    await page.mouse.dblclick(600, 400);
    await page.waitForFunction(
      (tx) => (window as unknown as { chartDemo: { camera(): Cam } }).chartDemo.camera().tx !== tx,
      panned.tx,
    );
    const refit = await camera(page);
    expect(refit.scale).toBeCloseTo(fit.scale, 9);
    expect(refit.tx).toBeCloseTo(fit.tx, 6);
    expect(refit.ty).toBeCloseTo(fit.ty, 6);
    expect(errors).toEqual([]);
  });

  it('a click that barely moves picks the day under it', async () => {
    const { page } = await chart();
    const c = await camera(page);
    // The last day's column ends at the plot's right edge; a little left of it lies inside it.
    await page.mouse.move(1320, 400);
    await page.mouse.down();
    await page.mouse.move(1322, 401);
    await page.mouse.up();
    const h = await hooks(page);
    expect(h.picks).toHaveLength(1);
    expect((await camera(page)).tx - c.tx).toBeCloseTo(2, 6);
  });

  it('shows a keyed hover card only after the pointer rests 600 ms on it', async () => {
    const { page, errors } = await chart();
    const c = await camera(page);
    const { vwapPrice } = await hooks(page);
    const card = page.getByText(/^VWAP · /);
    await page.mouse.move(300, yOf(c, vwapPrice) + 2);
    await page.waitForTimeout(250);
    expect(await card.count()).toBe(0);
    await card.first().waitFor({ state: 'visible', timeout: 2_000 });
    await expect(card.first().textContent()).resolves.toBe(`VWAP · ${vwapPrice.toFixed(2)}`);
    await screenshot(page, 'chart-hover-card');
    // Moving off the line hides it again.
    await page.mouse.move(300, yOf(c, vwapPrice) + 60);
    await card.first().waitFor({ state: 'detached', timeout: 2_000 });
    expect(errors).toEqual([]);
  });

  it('drags a horizontal line to a new tick-rounded price', async () => {
    const { page, errors } = await chart();
    const c = await camera(page);
    const { linePrice } = await hooks(page);
    const y = yOf(c, linePrice);
    await page.mouse.move(400, y + 2);
    await expect
      .poll(() => page.evaluate(() => (document.querySelector('[data-chart]') as HTMLElement).style.cursor))
      .toBe('ns-resize');
    await page.mouse.down();
    await page.mouse.move(400, y - 30, { steps: 6 });
    await page.mouse.move(400, y - 60, { steps: 6 });
    await screenshot(page, 'chart-line-drag');
    await page.mouse.up();
    const h = await hooks(page);
    expect(h.updates).toHaveLength(1);
    const price = h.updates[0].changes.points[0].price;
    const want = Math.round((linePrice + 60 / (PXP * c.scale)) * 4) / 4;
    expect(price).toBeCloseTo(want, 9);
    expect((await camera(page)).tx).toBe(c.tx);
    await screenshot(page, 'chart-line-dropped');
    expect(errors).toEqual([]);
  });

  it('runs zoom commands, frames a day and comes back to the exact camera', async () => {
    const { page } = await chart();
    await page.mouse.move(700, 300);
    const start = await camera(page);
    await page.mouse.wheel(0, 200);
    await expect.poll(async () => (await camera(page)).scale).not.toBe(start.scale);
    const user = await camera(page);
    await page.click('[data-cmd="in"]');
    await expect.poll(async () => (await camera(page)).scale / user.scale).toBeCloseTo(1.25, 9);
    const zoomed = await camera(page);
    await page.click('[data-cmd="frame"]');
    await expect.poll(async () => (await camera(page)).scale).not.toBe(zoomed.scale);
    await screenshot(page, 'chart-framed');
    await page.click('[data-cmd="frame"]');
    await expect.poll(() => camera(page)).toEqual(zoomed);
  });

  it('shows the Keep/Undo bar of a pending expand and hides it after Keep', async () => {
    const { page, errors } = await chart('?expand=1&ghost=1');
    const keep = page.getByRole('button', { name: 'Keep' });
    await expect(keep.getAttribute('title')).resolves.toBe('Keep this profile as it is now');
    await screenshot(page, 'chart-expand-ghost');
    await keep.click();
    await keep.waitFor({ state: 'detached' });
    expect((await hooks(page)).kept).toBe(1);
    expect(errors).toEqual([]);
  });

  it('without day groups shows the column view and pans its price window by a vertical drag', async () => {
    const { page, log } = await openPage(suite.browser, `${suite.server.origin}/chart.html?simple=1`, {
      width: 1400,
      height: 860,
    });
    const frame = page.locator('canvas[data-layer="frame"]');
    await frame.waitFor();
    const pixels = () =>
      page.evaluate(() =>
        (document.querySelector('canvas[data-layer="frame"]') as HTMLCanvasElement).toDataURL(),
      );
    const before = await pixels();
    await screenshot(page, 'chart-columns');
    await page.mouse.move(700, 300);
    await page.mouse.down();
    await page.mouse.move(700, 380, { steps: 5 });
    await page.mouse.up();
    await expect.poll(pixels).not.toBe(before);
    await screenshot(page, 'chart-columns-panned');
    expect(log.errors).toEqual([]);
  });

  it('keeps the canvas at the device pixel ratio and follows its container', async () => {
    const page = await suite.browser.newPage({
      viewport: { width: 1200, height: 800 },
      deviceScaleFactor: 2,
    });
    await page.goto(`${suite.server.origin}/chart.html`);
    const size = () =>
      page.evaluate(() => {
        const c = document.querySelector('canvas[data-layer="frame"]') as HTMLCanvasElement;
        const box = c.parentElement!.getBoundingClientRect();
        return { w: c.width, h: c.height, cssW: Math.round(box.width), cssH: Math.round(box.height) };
      });
    await expect.poll(async () => (await size()).w).toBe(2400);
    const s = await size();
    expect(s.h).toBe(2 * s.cssH);
    await page.setViewportSize({ width: 900, height: 600 });
    await expect.poll(async () => (await size()).w).toBe(1800);
    const t = await size();
    expect(t.h).toBe(2 * t.cssH);
    await page.close();
  });
});
