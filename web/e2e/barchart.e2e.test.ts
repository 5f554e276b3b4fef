import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { ChartTypeCatalog } from '../src/bar-chart/types';
import { browserSuite, openPage, screenshot } from './browser';

const suite = browserSuite();
const W = 1480;
const H = 920;

interface Painted {
  timeAligned: boolean;
  plotLeft: number;
  plotRight: number;
  plotTop: number;
  plotBottom: number;
  axisBottom: number;
  panes: { id: string; top: number; bottom: number }[];
}

async function chart(query: string, shot: string): Promise<{ page: Page; info: Painted; errors: string[] }> {
  const { page, log } = await openPage(suite.browser, `${suite.server.origin}/barchart.html?${query}`, {
    width: W,
    height: H,
  });
  await page.waitForFunction(() => document.body.dataset.painted, null, { timeout: 30_000 });
  await screenshot(page, `barchart-${shot}`);
  const info = await page.evaluate(() => (window as unknown as { __barchart: Painted }).__barchart);
  return { page, info, errors: log.errors };
}

/** Pixels of a box of the main canvas that differ from the background colour. */
async function inked(
  page: Page,
  box: { x: number; y: number; w: number; h: number },
  bg = [0, 0, 0],
): Promise<number> {
  return page.evaluate(
    ({ box, bg }) => {
      const canvas = document.getElementById('chart') as HTMLCanvasElement;
      const dpr = canvas.width / 1480;
      const d = canvas
        .getContext('2d')!
        .getImageData(box.x * dpr, box.y * dpr, Math.max(1, box.w * dpr), Math.max(1, box.h * dpr)).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4)
        if (Math.abs(d[i] - bg[0]) + Math.abs(d[i + 1] - bg[1]) + Math.abs(d[i + 2] - bg[2]) > 24) n++;
      return n;
    },
    { box, bg },
  );
}

const NOT_TIME_ALIGNED = new Set(['renko', 'lineBreak', 'range', 'pointFigure', 'kagi', 'tpo', 'volZevirov']);

describe('bar chart painters on the sample session', () => {
  it.each(ChartTypeCatalog.map((t) => t.id))('%s draws inside the plot', async (type) => {
    const { page, info, errors } = await chart(`type=${type}&tf=5m`, type);
    expect(errors).toEqual([]);
    expect(info.timeAligned).toBe(!NOT_TIME_ALIGNED.has(type));
    const plot = {
      x: info.plotLeft + 1,
      y: info.plotTop + 24,
      w: info.plotRight - info.plotLeft - 2,
      h: info.plotBottom - info.plotTop - 25,
    };
    expect(await inked(page, plot)).toBeGreaterThan(800);
    // The time axis band below the plot carries clock labels only for time-aligned series.
    const band = {
      x: info.plotLeft + 1,
      y: info.axisBottom + 1,
      w: info.plotRight - info.plotLeft - 2,
      h: 20,
    };
    const axis = await inked(page, band);
    if (info.timeAligned) expect(axis).toBeGreaterThan(30);
    else expect(axis).toBe(0);
    await page.close();
  });

  it('draws overlays, panes, levels and the crosshair read-out on a grey chart', async () => {
    const { page, info, errors } = await chart(
      'type=candles&tf=1m&count=200&ind=vwap,ema9,ema21&panes=volume,rsi&levels=1&cross=700,300&group=5300' +
        `&look=${encodeURIComponent(JSON.stringify({ mode: 'grey' }))}`,
      'grey-full',
    );
    expect(errors).toEqual([]);
    expect(info.panes.map((p) => p.id)).toEqual(['volume', 'rsi']);
    for (const p of info.panes)
      expect(
        await inked(page, { x: info.plotLeft + 1, y: p.top + 12, w: 900, h: p.bottom - p.top - 14 }),
      ).toBeGreaterThan(200);
    // Grey mode: no pixel of the main canvas carries colour.
    const coloured = await page.evaluate(() => {
      const c = document.getElementById('chart') as HTMLCanvasElement;
      const d = c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4)
        if (Math.max(d[i], d[i + 1], d[i + 2]) - Math.min(d[i], d[i + 1], d[i + 2]) > 12) n++;
      return n;
    });
    expect(coloured).toBe(0);
    await page.close();
  });

  it('a crosshair repainted in place leaves the same pixels as one painted on a cleared layer', async () => {
    const query = 'type=candles&tf=1m&count=200&ind=vwap&panes=volume,volumeDelta&levels=1';
    const moved = await chart(`${query}&cross=300,200&group=5300`, 'cross-moved');
    const fresh = await chart(query, 'cross-fresh');
    expect([...moved.errors, ...fresh.errors]).toEqual([]);
    type Step = [{ x: number; y: number } | null, number | undefined];
    // Paints a step on the crosshair layer (after clearing all of it first with `wipe`).
    const paintStep = (page: Page, step: Step, wipe: boolean) =>
      page.evaluate(
        ([[local, group], wipe]) => {
          const c = document.getElementById('cross') as HTMLCanvasElement;
          const ctx = c.getContext('2d')!;
          if (wipe) {
            ctx.save();
            ctx.setTransform(1, 0, 0, 1, 0, 0);
            ctx.clearRect(0, 0, c.width, c.height);
            ctx.restore();
          }
          const api = (
            window as unknown as {
              __barchart: { crossAt(l: { x: number; y: number } | null, g?: number): void };
            }
          ).__barchart;
          api.crossAt(local, group);
          // A digest of the layer: two hashes over its pixels and how many are painted.
          const px = new Uint32Array(ctx.getImageData(0, 0, c.width, c.height).data.buffer);
          let h1 = 0x811c9dc5;
          let h2 = 7;
          let inked = 0;
          for (let i = 0; i < px.length; i++) {
            const v = px[i];
            if (v !== 0) inked++;
            h1 = Math.imul(h1 ^ v, 16777619);
            h2 = (Math.imul(h2, 31) + v + i) | 0;
          }
          return { h1, h2, inked };
        },
        [step, wipe] as const,
      );
    const steps: Step[] = [
      [{ x: 900, y: 640 }, 5310],
      [{ x: 901, y: 641 }, undefined],
      [{ x: 120, y: 860 }, 5290],
      [null, undefined],
      [{ x: 700, y: 300 }, 5300],
      [{ x: 1300, y: 80 }, 5280],
    ];
    for (const step of steps) {
      const got = await paintStep(moved.page, step, false);
      const want = await paintStep(fresh.page, step, true);
      expect(got).toEqual(want);
      if (step[0]) expect(got.inked).toBeGreaterThan(1000);
    }
    await fresh.page.close();
    await moved.page.close();
  });

  it('renko shows the pane notice and no time axis; left axis and a gradient paint', async () => {
    const r = await chart('type=renko&panes=volume', 'renko-pane');
    expect(r.errors).toEqual([]);
    const pane = r.info.panes[0];
    expect(
      await inked(r.page, {
        x: r.info.plotLeft + 200,
        y: pane.top + 12,
        w: 900,
        h: pane.bottom - pane.top - 14,
      }),
    ).toBeGreaterThan(50);
    await r.page.close();
    const look = {
      axisSide: 'left',
      bgType: 'gradient',
      bgColor: '#101830',
      bgColor2: '#000000',
      watermark: true,
    };
    const l = await chart(
      `type=area&tf=15m&look=${encodeURIComponent(JSON.stringify(look))}`,
      'left-gradient',
    );
    expect(l.errors).toEqual([]);
    expect(l.info.plotLeft).toBe(56);
    await l.page.close();
  });
});

interface CellInfo extends Painted {
  type: string;
  log: boolean;
  precision: number;
  paints: number;
  state: {
    type: string;
    indicators: { id: string; type: string; length?: number; bands?: number[] }[];
    appearance: Record<string, unknown>;
  };
}

describe('the cell header over the chart', () => {
  it('adds indicators, edits them, switches the type and sets the appearance', async () => {
    const { page, log } = await openPage(
      suite.browser,
      `${suite.server.origin}/barchart.html?type=candles&tf=5m`,
      {
        width: W,
        height: H,
      },
    );
    await page.waitForFunction(() => document.body.dataset.painted, null, { timeout: 30_000 });
    const info = () => page.evaluate(() => (window as unknown as { __barchart: CellInfo }).__barchart);
    const repainted = (test: string) =>
      page.waitForFunction(
        (t) => new Function('b', `return ${t}`)((window as unknown as { __barchart: CellInfo }).__barchart),
        test,
        { timeout: 30_000 },
      );
    expect((await info()).panes).toEqual([]);

    // RSI: a pane appears below the plot.
    await page.click('button[aria-label="Indicators"]');
    await page.click('.gl-ind-add-row[data-type="rsi"]');
    await repainted('b.panes.some((p) => p.id === "rsi")');
    await page.click('.gl-ind-back');
    // Bollinger Bands open their settings at once; the length is edited there.
    await page.click('.gl-ind-add-row[data-type="bollinger"]');
    await page.waitForSelector('.gl-ind-settings-head:has-text("BB 20")');
    await page.fill('[data-field="length"] .gl-ind-len', '50');
    await repainted('b.state.indicators.some((i) => i.type === "bollinger" && i.length === 50)');
    await page.waitForSelector('.gl-ind-settings-head:has-text("BB 50")');
    await page.click('.gl-ind-back');
    // VWAP with a third σ band.
    await page.click('.gl-ind-add-row[data-type="vwap"]');
    await page.click('.gl-ind-band:has-text("3σ")');
    await repainted('b.state.indicators.some((i) => i.type === "vwap" && i.bands.join() === "1,2,3")');
    await screenshot(page, 'barchart-header-indicators');
    await page.click('.gl-ind-back');
    expect(await page.locator('.gl-ind-name').allTextContents()).toEqual(['RSI 14', 'BB 50', 'VWAP']);
    await page.keyboard.press('Escape');
    await page.waitForSelector('.gl-ind-mgr', { state: 'detached' });
    expect(await page.getAttribute('button[aria-label^="Indicators"]', 'aria-label')).toBe(
      'Indicators, 3 on',
    );

    // Renko from the type menu.
    await page.click('button[aria-label^="Chart type"]');
    await screenshot(page, 'barchart-header-types');
    await page.click('.gl-ctype-item:has-text("Renko")');
    await repainted('b.type === "renko"');
    await page.waitForSelector('.gl-ctype-panel', { state: 'detached' });

    // The settings panel: Log, Greyscale, Decimals Auto and the watermark.
    await page.click('button[aria-label="Chart settings"]');
    const panel = page.locator('[role="dialog"][aria-label="Chart settings: ES"]');
    await panel.waitFor();
    await panel.locator('.gl-seg-btn:has-text("Log")').click();
    await repainted('b.log === true');
    await panel.getByRole('checkbox', { name: 'Greyscale' }).click();
    await panel.locator('select[aria-label="Decimals"]').selectOption('auto');
    await panel.getByRole('checkbox', { name: 'Symbol watermark' }).click();
    await panel.locator('[title="Watermark opacity (%)"]').waitFor();
    await repainted('b.state.appearance.watermark === true');
    expect((await info()).state.appearance).toEqual({
      scaleLog: true,
      mode: 'grey',
      priceAuto: true,
      watermark: true,
    });
    await screenshot(page, 'barchart-header-settings');
    // Grey mode: no pixel of the chart carries colour.
    const coloured = await page.evaluate(() => {
      const c = document.getElementById('chart') as HTMLCanvasElement;
      const d = c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4)
        if (Math.max(d[i], d[i + 1], d[i + 2]) - Math.min(d[i], d[i + 1], d[i + 2]) > 12) n++;
      return n;
    });
    expect(coloured).toBe(0);
    // An outside press closes the panel.
    await page.mouse.click(200, 400);
    await panel.waitFor({ state: 'detached' });
    await screenshot(page, 'barchart-header-done');
    expect(log.errors).toEqual([]);
    await page.close();
  });
});

describe('one-pixel rectangles drawn as lines', () => {
  /** The main canvas's pixels; with `rects`, the painters see a scaled context and fill rectangles. */
  async function pixels(query: string, rects: boolean): Promise<string> {
    const page = await suite.browser.newPage({ viewport: { width: W, height: H }, deviceScaleFactor: 1 });
    if (rects)
      await page.addInitScript(() => {
        CanvasRenderingContext2D.prototype.getTransform = () => new DOMMatrix([2, 0, 0, 2, 0, 0]);
      });
    await page.goto(`${suite.server.origin}/barchart.html?${query}`, { waitUntil: 'load' });
    await page.waitForFunction(() => document.body.dataset.painted, null, { timeout: 30_000 });
    const data = await page.evaluate(() =>
      (document.getElementById('chart') as HTMLCanvasElement).toDataURL(),
    );
    await page.close();
    return data;
  }

  it.each([
    'type=candles&tf=1m&count=200&ind=vwap,ema9,ema21&panes=volume,rsi',
    'type=candles&tf=1m&ind=vwap,ema9&panes=volume,rsi',
    'type=bars&tf=1m&count=300&panes=volume',
    'type=hollow&tf=5m&count=120',
  ])('paint the same pixels as rectangles: %s', async (query) => {
    const lines = await pixels(query, false);
    expect(lines.length).toBeGreaterThan(1000);
    expect(lines === (await pixels(query, true))).toBe(true);
  });
});
