// The Session Debrief and the Notes tab in the built page, on a CSV of two hand-worked days: a
// prior day with a poor high at 5020, then a day whose open resolves, whose initial balance breaks
// up and which repairs that poor high.
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { ET, sessionBars } from '../src/workstation/debrief/fixture';
import { browserSuite, openOnStore, screenshot } from './browser';
import { loadWithPrefs } from './workstationPage';

const suite = browserSuite();
const DAY_MS = 86_400_000;

const PREFS = {
  zevirovSets: [
    {
      id: 'rth',
      name: 'RTH',
      enabled: true,
      color: '#3a86ff',
      sessionStart: 570,
      sessionEnd: 960,
      periodMinutes: 30,
      ticksPerLevel: 1,
    },
  ],
  timezone: 'America/New_York',
  insightsOpen: true,
  openFramework: 'tovrin',
  replayFast: true,
  replaySmooth: true,
  replaySpeed2: 5,
};

function csvFixture(): string {
  const prior = sessionBars(ET(9, 30) - DAY_MS, [
    [0, 5000],
    [60, 5020],
    [120, 5005],
    [180, 5020],
    [240, 4990],
    [300, 4980],
    [389, 5000],
  ]);
  const rows = ['time,open,high,low,close,volume'];
  for (const b of [...prior, ...sessionBars()])
    rows.push(`${b.time / 1000},${b.open},${b.high},${b.low},${b.close},${b.volume}`);
  return rows.join('\n');
}

async function newContext(browser: Browser): Promise<BrowserContext> {
  return browser.newContext({
    viewport: { width: 1440, height: 900 },
    deviceScaleFactor: 1,
    timezoneId: 'America/New_York',
    acceptDownloads: true,
  });
}

async function openPage(context: BrowserContext, fresh: boolean): Promise<Page> {
  const page = await context.newPage();
  await page.goto(`${suite.server.origin}/index.html`, { waitUntil: 'load' });
  if (fresh) await loadWithPrefs(page, PREFS);
  else await page.locator('[data-layer="frame"]').first().waitFor({ timeout: 30_000 });
  await page.locator('[data-file-input="csv"]').setInputFiles({
    name: 'es_debrief.csv',
    mimeType: 'text/csv',
    buffer: Buffer.from(csvFixture()),
  });
  await page.getByTestId('symbol-button').filter({ hasText: 'es_debrief' }).waitFor({ timeout: 20_000 });
  return page;
}

const panel = (page: Page) => page.getByTestId('debrief-panel');
const playing = (page: Page) => page.locator('[data-levels]').getAttribute('data-replay-playing');

async function ask(page: Page, step: string, title: string): Promise<void> {
  await expect
    .poll(() => panel(page).getByTestId('debrief-step').textContent(), { timeout: 15_000 })
    .toBe(step);
  expect(await panel(page).getByTestId('debrief-title').textContent()).toBe(title);
  // Locked: dimmed, and the play key does nothing.
  await expect
    .poll(() => page.getByTestId('replay-transport').getAttribute('aria-disabled'), { timeout: 10_000 })
    .toBe('true');
  await page.keyboard.press('p');
  expect(await playing(page)).toBe('false');
}

async function openNotes(page: Page): Promise<void> {
  await page.getByRole('tab', { name: 'Notes' }).click();
  await page.getByTestId('notes-tab').waitFor({ timeout: 10_000 });
}

describe('the debrief and the notes', () => {
  it('asks at each moment with the transport locked, grades the reads and adds the summary to Notes', async () => {
    const context = await newContext(suite.browser);
    const page = await openPage(context, true);
    await page.keyboard.press('Control+k');
    await page.getByPlaceholder('Search commands…').fill('Session Debrief');
    await page.getByRole('option', { name: /Session Debrief/ }).click();
    await panel(page).waitFor({ timeout: 15_000 });

    await ask(page, 'moment 1/3', 'Open resolved: Inside open (chop zone)');
    expect(await panel(page).textContent()).toContain('10:30 · last 5005.50');
    expect(await panel(page).getByTestId('debrief-known').textContent()).toContain('IB 4996.00 to 5005.50');
    await screenshot(page, 'debrief-ask');
    await panel(page).getByRole('button', { name: 'Higher: the opening direction holds' }).click();
    await expect.poll(() => playing(page), { timeout: 10_000 }).toBe('true');
    const reveal = panel(page).getByTestId('debrief-reveal');
    expect(await reveal.textContent()).toContain('The market: higher from here.');
    expect(await reveal.locator('[data-score]').textContent()).toBe('Your read matched.');
    await screenshot(page, 'debrief-reveal');

    await panel(page).getByRole('button', { name: 'Next moment' }).click();
    await ask(page, 'moment 2/3', 'Initial balance broke up at 5005.50');
    await panel(page).getByRole('button', { name: 'Failed break: back inside the balance' }).click();
    expect(await reveal.textContent()).toContain(
      'Initial balance 9.50 points wide; the break traveled 22.00 beyond the edge.',
    );
    expect(await reveal.locator('[data-score]').textContent()).toBe(
      'The market went the other way this time.',
    );

    await panel(page).getByRole('button', { name: 'Next moment' }).click();
    await ask(page, 'moment 3/3', 'Repaired the prior poor high 5020.00');
    await panel(page).getByRole('button', { name: 'No opinion' }).click();
    expect(await reveal.locator('[data-score]').textContent()).toBe('No call on this one.');
    await panel(page).getByRole('button', { name: 'Finish' }).click();
    const draft = panel(page).getByLabel('Drafted journal entry');
    const text = await draft.inputValue();
    expect(text.split('\n')).toEqual(
      expect.arrayContaining([
        expect.stringMatching(/^Session Debrief, /),
        '10:30 Open resolved: Inside open (chop zone). My read: higher; the market: higher.',
        '11:23 Initial balance broke up at 5005.50. My read: lower; the market: higher.',
        '12:12 Repaired the prior poor high 5020.00. No call from me; the market: higher.',
        'Reads: 1 of 2 matched, 1 passed.',
      ]),
    );
    const sym = (await page.locator('[data-store-symbol]').first().getAttribute('data-store-symbol'))!;
    const stored = await page.evaluate((k) => localStorage.getItem(k), `debrief:${sym}`);
    expect(JSON.parse(stored!).data.days['2027-01-12'].moments).toHaveLength(3);
    await panel(page).getByRole('button', { name: 'Add to Notes' }).click();
    await panel(page).getByRole('button', { name: 'Added to Notes' }).waitFor({ timeout: 5_000 });
    await screenshot(page, 'debrief-summary');
    await panel(page).getByRole('button', { name: 'Close debrief' }).click();
    await panel(page).waitFor({ state: 'detached', timeout: 10_000 });

    await openNotes(page);
    const notes = page.getByTestId('notes-tab');
    expect(await notes.getByTestId('notes-day').textContent()).toMatch(/^Notes · /);
    expect(await notes.textContent()).toContain('Reads: 1 of 2 matched, 1 passed.');
    await context.close();
  });

  it('starts from the tour on the sample day, and from Notes, with a panel dragged inside the chart', async () => {
    const context = await newContext(suite.browser);
    const page = await context.newPage();
    await openOnStore(page, `${suite.server.origin}/index.html`, {});
    await page.locator('[data-layer="frame"]').first().waitFor({ timeout: 30_000 });
    const tour = page.getByRole('button', { name: 'Try a debrief' });
    for (let i = 0; i < 8 && !(await tour.isVisible()); i++)
      await page.getByRole('button', { name: 'Next', exact: true }).click();
    await tour.click();
    await panel(page).waitFor({ timeout: 15_000 });
    await expect
      .poll(() => panel(page).getByTestId('debrief-step').textContent(), { timeout: 15_000 })
      .toMatch(/^moment 1\/[1-3]$/);
    await expect
      .poll(() => page.getByTestId('replay-transport').getAttribute('aria-disabled'), { timeout: 10_000 })
      .toBe('true');
    // The sample's day set, not its overnight one: the moment lies in the day, and the replay has
    // moved to it on the day's 390 bars.
    const [, hh, mm] = /(\d\d):(\d\d) · last/.exec((await panel(page).textContent()) ?? '')!;
    const minute = Number(hh) * 60 + Number(mm);
    expect(minute).toBeGreaterThanOrEqual(9 * 60 + 30);
    expect(minute).toBeLessThanOrEqual(16 * 60);
    expect(await page.getByLabel('Replay position').getAttribute('max')).toBe('390');
    await expect
      .poll(() => page.getByTitle(/^Period letter and replay time/).textContent(), { timeout: 10_000 })
      .toMatch(new RegExp(`^[A-M] ${Number(hh)}:${mm}$`));
    await screenshot(page, 'debrief-tour-sample');
    // Every read, then the summary goes to the Notes of the day the debrief read.
    const step = panel(page).getByTestId('debrief-step');
    for (let i = 0; i < 3 && (await step.textContent()) !== 'summary'; i++) {
      const before = await step.textContent();
      await panel(page).locator('[data-answer="up"]').click();
      await panel(page).locator('[data-score]').waitFor({ timeout: 10_000 });
      await panel(page)
        .getByRole('button', { name: /Next moment|Finish/ })
        .click();
      await expect.poll(() => step.textContent(), { timeout: 15_000 }).not.toBe(before);
    }
    expect(await step.textContent()).toBe('summary');
    const heading = (await panel(page).getByLabel('Drafted journal entry').inputValue()).split('\n')[0];
    await panel(page).getByRole('button', { name: 'Add to Notes' }).click();
    await panel(page).getByRole('button', { name: 'Added to Notes' }).waitFor({ timeout: 5_000 });
    await panel(page).getByRole('button', { name: 'Close debrief' }).click();
    await panel(page).waitFor({ state: 'detached', timeout: 10_000 });
    await openNotes(page);
    const sampleNotes = page.getByTestId('notes-tab');
    await expect.poll(() => sampleNotes.textContent(), { timeout: 10_000 }).toContain(heading);
    expect(await sampleNotes.getByTestId('notes-day').textContent()).toBe(
      `Notes · ${heading.replace('Session Debrief, ', '')}`,
    );
    await page.close();

    const csv = await openPage(context, true);
    await openNotes(csv);
    await csv.getByTestId('notes-tab').getByRole('button', { name: 'Debrief' }).click();
    await panel(csv).waitFor({ timeout: 15_000 });
    const grip = panel(csv).getByTestId('debrief-grip');
    const area = (await csv.locator('[data-levels]').boundingBox())!;
    const start = (await grip.boundingBox())!;
    await csv.mouse.move(start.x + 40, start.y + start.height / 2);
    await csv.mouse.down();
    await csv.mouse.move(start.x - 300, start.y + 200, { steps: 5 });
    await csv.mouse.move(area.x - 500, area.y + area.height + 500, { steps: 5 });
    await csv.mouse.up();
    const moved = (await panel(csv).boundingBox())!;
    expect(moved.x).toBeLessThan(start.x - 100);
    expect(moved.y + moved.height).toBeLessThanOrEqual(area.y + area.height + 1);
    expect(moved.x).toBeGreaterThanOrEqual(area.x - 1);
    await screenshot(csv, 'debrief-dragged');
    await context.close();
  });

  it('keeps notes across a reload and in a second page, and saves the day as a PDF', async () => {
    const context = await newContext(suite.browser);
    const page = await openPage(context, true);
    const sym = (await page.locator('[data-store-symbol]').first().getAttribute('data-store-symbol'))!;
    // An alert that fired that day.
    await page.evaluate(
      ([key, at]) => {
        const entry = { id: `j:${at}:1`, at, kind: 'alert', text: 'Price crossed 5010.00', price: 5010 };
        localStorage.setItem(key, JSON.stringify({ v: 1, data: { days: { '2027-01-12': [entry] } } }));
      },
      [`journal:${sym}`, ET(10, 40)] as const,
    );
    await page.reload({ waitUntil: 'load' });
    await page.close();
    const first = await openPage(context, false);
    await openNotes(first);
    const notes = first.getByTestId('notes-tab');
    await expect.poll(() => notes.textContent(), { timeout: 10_000 }).toContain('Price crossed 5010.00');
    const second = await openPage(context, false);
    await openNotes(second);

    const add = async (text: string, pin: boolean) => {
      await notes.getByPlaceholder('What did you see?').fill(text);
      const pinBox = notes.getByRole('checkbox', { name: /^Pin at/ });
      if (pin !== (await pinBox.isChecked())) await pinBox.click();
      await notes.getByRole('button', { name: 'Add', exact: true }).click();
    };
    await notes.getByRole('checkbox', { name: 'Snapshot chart' }).check();
    await add('ES → 5000 ≥', true);
    await add('Η αγορά κράτησε πάνω από την αξία', false);
    await add('The picture of this one goes', false);
    await expect.poll(() => notes.locator('[data-shot]').count(), { timeout: 15_000 }).toBe(3);
    expect(await notes.textContent()).toMatch(/@ 50\d\d\.\d\d/);
    expect(await notes.textContent()).toContain('4 entries');
    // The second page follows the first page's writes.
    await expect
      .poll(() => second.getByTestId('notes-tab').textContent(), { timeout: 10_000 })
      .toContain('ES → 5000 ≥');
    await screenshot(first, 'notes-tab');
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: suite.server.origin });
    await notes.getByRole('button', { name: 'Copy day' }).click();
    await first.getByText('Notes copied').waitFor({ timeout: 10_000 });
    const copied = await first.evaluate(() => navigator.clipboard.readText());
    expect(copied.split('\n')[0]).toBe(`NOTES · ${sym} · Jan 12`);
    expect(copied).toMatch(/\n10:40 @ 5010\.00 · Price crossed 5010\.00\n/);
    expect(copied.endsWith('\n\nDevuverUziz · Tovrin Traders')).toBe(true);

    // One picture goes missing from the store.
    const gone = (await notes
      .locator('[data-entry]')
      .first()
      .locator('[data-shot]')
      .getAttribute('data-shot'))!;
    await first.evaluate(
      (key) =>
        new Promise<void>((done, fail) => {
          const req = indexedDB.open('bx-note-shots');
          req.onsuccess = () => {
            const tx = req.result.transaction('shots', 'readwrite');
            tx.objectStore('shots').delete(key);
            tx.oncomplete = () => {
              req.result.close();
              done();
            };
            tx.onerror = () => fail(new Error('delete failed'));
          };
        }),
      gone,
    );
    const [download] = await Promise.all([
      first.waitForEvent('download', { timeout: 30_000 }),
      notes.getByRole('button', { name: 'Download PDF' }).click(),
    ]);
    expect(download.suggestedFilename()).toMatch(/^Notes \S+ .+\.pdf$/);
    const file = join(mkdtempSync(join(tmpdir(), 'notes-pdf-')), 'notes.pdf');
    await download.saveAs(file);
    const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
    expect(text).toContain('AUTO');
    expect(text).toContain('ES → 5000 ≥');
    expect(text).toContain('Η αγορά κράτησε πάνω από την αξία');
    expect(text).toMatch(/Compass: Long \w+ \| Short \w+/);
    expect(text).toContain('(snapshot not available: snapshots are kept for 30 days)');
    expect(text).toMatch(/Page (\d) of \1/);
    const images = execFileSync('pdfimages', ['-list', file], { encoding: 'utf8' })
      .split('\n')
      .slice(2)
      .filter((l) => l.trim() !== '');
    expect(images).toHaveLength(2);
    await first.getByText('Notes saved to Downloads').waitFor({ timeout: 10_000 });

    // Removing an entry deletes its picture too.
    const pinned = notes.locator('[data-entry]').filter({ hasText: 'ES → 5000 ≥' });
    const key = (await pinned.locator('[data-shot]').getAttribute('data-shot'))!;
    const stored = (k: string) =>
      first.evaluate(
        (k) =>
          new Promise<boolean>((done) => {
            const req = indexedDB.open('bx-note-shots');
            req.onsuccess = () => {
              const get = req.result.transaction('shots').objectStore('shots').getKey(k);
              get.onsuccess = () => {
                req.result.close();
                done(get.result !== undefined);
              };
            };
          }),
        k,
      );
    expect(await stored(key)).toBe(true);
    await pinned.hover();
    await pinned.getByRole('button', { name: 'Delete entry' }).click();
    await expect.poll(() => notes.textContent(), { timeout: 10_000 }).toContain('3 entries');
    await expect.poll(() => stored(key), { timeout: 10_000 }).toBe(false);
    await context.close();
  });
});
