import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { browserSuite, openPage, screenshot } from './browser';

const suite = browserSuite();

async function scene(name: string): Promise<{ page: Page; errors: string[] }> {
  const { page, log } = await openPage(suite.browser, `${suite.server.origin}/painter.html?scene=${name}`, {
    width: 1480,
    height: 920,
  });
  await page.waitForFunction(() => document.body.dataset.painted, null, { timeout: 30_000 });
  await screenshot(page, `painter-${name}`);
  return { page, errors: log.errors };
}

/** Pixels of the chart canvas within a small distance of each colour, in the given screen box. */
async function countColours(
  page: Page,
  colours: Record<string, string>,
  box = { x: 0, y: 0, w: 1480, h: 920 },
): Promise<Record<string, number>> {
  return page.evaluate(
    ({ colours, box }) => {
      const canvas = document.getElementById('chart') as HTMLCanvasElement;
      const dpr = canvas.width / 1480;
      const data = canvas
        .getContext('2d')!
        .getImageData(box.x * dpr, box.y * dpr, box.w * dpr, box.h * dpr).data;
      const out: Record<string, number> = {};
      for (const [name, hex] of Object.entries(colours)) {
        const r = parseInt(hex.slice(1, 3), 16);
        const g = parseInt(hex.slice(3, 5), 16);
        const b = parseInt(hex.slice(5, 7), 16);
        let n = 0;
        for (let i = 0; i < data.length; i += 4) {
          if (Math.abs(data[i] - r) + Math.abs(data[i + 1] - g) + Math.abs(data[i + 2] - b) < 30) n++;
        }
        out[name] = n;
      }
      return out;
    },
    { colours, box },
  );
}

describe('profile painter on the sample session', () => {
  it('paints letters, volume columns, value area, POC, IB and the price axis', async () => {
    const { page, errors } = await scene('letters');
    expect(errors).toEqual([]);
    const n = await countColours(page, {
      letters: '#ffffff',
      outside: '#7a7a7a',
      tpoc: '#00ff36',
      ib: '#00c853',
      vaEdge: '#2f6fdf',
      volume: '#5a5a5a',
      priceBox: '#e8b04b',
    });
    for (const [name, count] of Object.entries(n)) expect(count, name).toBeGreaterThan(40);
  });

  it('zoomed out, draws blocks in place of letters', async () => {
    const { page, errors } = await scene('blocks60');
    expect(errors).toEqual([]);
    const n = await countColours(
      page,
      { blocksIn: '#d1d1d1', tpoc: '#00f233' },
      { x: 8, y: 30, w: 1400, h: 870 },
    );
    expect(n.blocksIn).toBeGreaterThan(400);
    expect(n.tpoc).toBeGreaterThan(40);
  });

  it('draws footprint cells with buyer and seller bars, numbers and the footer', async () => {
    const { page, errors } = await scene('footprint20');
    expect(errors).toEqual([]);
    // The sample's footprint bars are the buyer and seller colours at 0.55 over black.
    const bars = await countColours(page, { buy: '#006e2e', sell: '#8c0d25' });
    expect(bars.buy).toBeGreaterThan(500);
    expect(bars.sell).toBeGreaterThan(500);
    const footer = await countColours(page, { text: '#8a8a8a' }, { x: 8, y: 820, w: 1400, h: 80 });
    expect(footer.text).toBeGreaterThan(100);
  });
});
