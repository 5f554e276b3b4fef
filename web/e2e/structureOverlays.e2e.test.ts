// The balance map and the IB extension cone in the built page, on CSV imports whose sessions were
// chosen by hand: the strip's text, the balance area the chart draws and its card, the cone's
// zones on the newest session and its card, and no cone on too short a history.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { browserSuite, screenshot } from './browser';
import { openWithPrefs } from './workstationPage';

const suite = browserSuite();

const RTH = {
  id: 'rth',
  name: 'RTH',
  enabled: true,
  color: '#ff0000',
  sessionStart: 570,
  sessionEnd: 960,
  periodMinutes: 30,
  ticksPerLevel: 1,
};

interface Bar {
  minute: number;
  open: number;
  high: number;
  low: number;
  close: number;
}

/** Weekdays from Monday 2026-04-06, one-minute RTH bars (13:30–20:00 UTC), epoch seconds. */
function csv(days: ((minute: number) => Omit<Bar, 'minute'>)[]): string {
  const rows = ['time,open,high,low,close,volume'];
  let made = 0;
  for (let d = 0; made < days.length; d++) {
    const day = new Date(Date.UTC(2026, 3, 6 + d));
    if (day.getUTCDay() === 0 || day.getUTCDay() === 6) continue;
    const barAt = days[made++];
    for (let m = 0; m < 390; m++) {
      const t = Math.floor((day.getTime() + (13 * 60 + 30 + m) * 60_000) / 1000);
      const b = barAt(m);
      rows.push(`${t},${b.open},${b.high},${b.low},${b.close},100`);
    }
  }
  return rows.join('\n');
}

async function importCsv(page: Page, name: string, text: string, firstLabel: string): Promise<void> {
  await page.locator('[data-file-input="csv"]').setInputFiles({
    name,
    mimeType: 'text/csv',
    buffer: Buffer.from(text),
  });
  await page
    .getByTestId('symbol-button')
    .filter({ hasText: name.replace(/\.csv$/, '') })
    .waitFor({ timeout: 20_000 });
  await expect
    .poll(async () => (await page.locator('[data-view-groups]').getAttribute('data-view-groups')) ?? '', {
      timeout: 20_000,
    })
    .toContain(`"label":"${firstLabel}"`);
}

async function handed<T>(page: Page, attr: string): Promise<T> {
  return JSON.parse((await page.locator(`[${attr}]`).first().getAttribute(attr)) ?? 'null') as T;
}

/** Page position of a price on the day group dated `date`, `share` of the way across it. */
async function pointAt(
  page: Page,
  date: string,
  price: number,
  share: number,
): Promise<{ x: number; y: number }> {
  const box = (await page.locator('[data-chart]').first().boundingBox())!;
  const cam = await handed<{ scale: number; tx: number; ty: number; pxp: number }>(page, 'data-camera');
  const spans = await handed<{ date: string; x0: number; x1: number }[]>(page, 'data-day-spans');
  const span = spans.find((s) => s.date === date)!;
  return {
    x: box.x + cam.tx + (span.x0 + (span.x1 - span.x0) * share) * cam.scale,
    y: box.y + cam.ty - price * cam.pxp * cam.scale,
  };
}

/** Rests the pointer at `at` and waits for the hover card titled `title`. */
async function cardAt(page: Page, at: { x: number; y: number }, title: string): Promise<string> {
  await page.mouse.move(at.x - 20, at.y + 30);
  await page.mouse.move(at.x, at.y, { steps: 4 });
  const card = page.getByText(title, { exact: true });
  await card.first().waitFor({ state: 'visible', timeout: 10_000 });
  return (await card.first().locator('xpath=..').innerText()).trim();
}

// Each session trades one three-row block all day: its value area and range are the block.
const block = (x: number) => () => ({ open: x, high: x + 0.25, low: x - 0.25, close: x });

describe('balance map', () => {
  it('reads one active balance area over four sessions, one of them a failed look above', async () => {
    const page = await openWithPrefs(suite.browser, suite.server.origin, {
      zevirovSets: [RTH],
      balanceStripOn: true,
      balanceOverlayOn: true,
      priorLevelsOn: false,
    });
    // A 4999.75–5000.25; B 5000.00–5000.50 joins (half its value overlaps); C 5000.50–5001.00
    // touches the area's top only, a partial fail; D 4999.75–5000.25 joins, so C was a look
    // above that failed and widens only the price range; D's low tests the bottom.
    await importCsv(
      page,
      'es_bal.csv',
      csv([block(5000), block(5000.25), block(5000.75), block(5000)]),
      'Apr 6',
    );
    const strip = page.getByText('Balance map', { exact: true });
    await strip.waitFor({ timeout: 20_000 });
    // Close 5000.00 sits in the lower third of 4999.75–5000.50.
    const text =
      'Balance area · day 4 · 4999.75-5000.50 · lower third · tests: 1 top, 1 bottom · looked below 4/9/26 and failed';
    await expect.poll(() => strip.locator('xpath=..').innerText()).toContain(text);

    const areas = await handed<Record<string, unknown>[]>(page, 'data-balance-areas');
    expect(areas).toEqual([
      {
        id: '4/6/26',
        dates: ['4/6/26', '4/7/26', '4/8/26', '4/9/26'],
        valueLow: 4999.75,
        valueHigh: 5000.5,
        priceLow: 4999.75,
        priceHigh: 5001,
        active: true,
        topTestDates: ['4/8/26'],
        bottomTestDates: ['4/9/26'],
      },
    ]);
    await screenshot(page, 'balance-map');

    // The box's card, on its top edge over the second session.
    const card = await cardAt(
      page,
      await pointAt(page, '4/7/26', 5000.5, 0.5),
      'Balance area · 4999.75 to 5000.50',
    );
    expect(card).toContain('The current balance area.');
    await screenshot(page, 'balance-card');
    await page.close();
  });
});

/** A session whose IB (the first hour) spans 5000–5010 and later trades `up` and `down` IB widths beyond it. */
function ibDay(up: number, down: number) {
  return (m: number) => {
    if (m === 0) return { open: 5005, high: 5010, low: 5000, close: 5005 };
    if (m === 90) return { open: 5005, high: 5010 + up * 10, low: 5005, close: 5005 };
    if (m === 120) return { open: 5005, high: 5005, low: 5000 - down * 10, close: 5005 };
    return { open: 5005, high: 5006, low: 5004, close: 5005 };
  };
}

// Eight sample sessions travel 0, 0.25, 0.5, 0.5, 1, 1, 1.5 and 2 IB widths up and half a width
// down: median 0.75 and 80th percentile 1.3 up, 0.5 down. The ninth keeps inside its IB.
const SAMPLE = [0, 0.25, 0.5, 0.5, 1, 1, 1.5, 2].map((up) => ibDay(up, 0.5));

describe('IB extension cone', () => {
  it('draws the zones on the newest session at the quantiles of the eight before it', async () => {
    const page = await openWithPrefs(suite.browser, suite.server.origin, {
      zevirovSets: [RTH],
      ibConeOn: true,
    });
    await importCsv(page, 'es_cone.csv', csv([...SAMPLE, ibDay(0, 0)]), 'Apr 6');
    await expect.poll(() => handed(page, 'data-ib-cone'), { timeout: 20_000 }).not.toBeNull();
    // IB 5000–5010, width 10: up mid 5010 + 7.5, stretch 5010 + 13; down 5000 − 5.
    expect(await handed(page, 'data-ib-cone')).toEqual({
      up: { mid: 5017.5, stretch: 5023 },
      down: { mid: 4995, stretch: 4995 },
      label: 'IB ext · 8d',
    });
    await screenshot(page, 'ib-cone');
    const card = await cardAt(
      page,
      await pointAt(page, '4/16/26', 5017.5, 0.5),
      'IB extension above · 5017.50 to 5023.00',
    );
    expect(card).toContain('History, not a target.');
    await screenshot(page, 'ib-cone-card');
    await page.close();
  });

  it('draws no cone with only seven sessions before the newest', async () => {
    const page = await openWithPrefs(suite.browser, suite.server.origin, {
      zevirovSets: [RTH],
      ibConeOn: true,
    });
    await importCsv(page, 'es_cone7.csv', csv([...SAMPLE.slice(1), ibDay(0, 0)]), 'Apr 6');
    // The groups were handed with the import; the cone stays empty on them.
    expect(await handed(page, 'data-ib-cone')).toBeNull();
    await page.close();
  });
});
