import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { browserSuite, openPage, screenshot, type PageLog, type ReceivedRequest } from './browser';

const posts: ReceivedRequest[] = [];
const suite = browserSuite({
  route: (req, res) => {
    if (!req.url.startsWith('/__feedback')) return false;
    posts.push(req);
    res.writeHead(200, { 'content-type': 'application/json' }).end('{}');
    return true;
  },
});

async function gallery(): Promise<{ page: Page; log: PageLog; urls: string[] }> {
  const urls: string[] = [];
  const { page, log } = await openPage(suite.browser, `${suite.server.origin}/kit.html`, {
    width: 1280,
    height: 1080,
  });
  page.on('request', (r) => urls.push(r.url()));
  await page.getByText('DevuverUziz UI kit').waitFor();
  await page.evaluate(() => document.fonts.ready);
  return { page, log, urls };
}

describe('UI kit in Chromium', () => {
  it('draws the tokens and the shipped fonts without the network', async () => {
    const { page, log, urls } = await gallery();
    const facts = await page.evaluate(async () => {
      const faces = [
        'Inter',
        'Atkinson Hyperlegible',
        'OpenDyslexic',
        'Roboto',
        'Open Sans',
        'Lato',
        'Nunito Sans',
      ];
      await Promise.all(faces.map((f) => document.fonts.load(`700 16px "${f}"`, 'Aa')));
      const loaded = new Set(
        [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family.replace(/"/g, '')),
      );
      const root = getComputedStyle(document.documentElement);
      return {
        dark: document.documentElement.classList.contains('dark'),
        gold: root.getPropertyValue('--color-gold').trim(),
        blood: root.getPropertyValue('--color-blood').trim(),
        body: getComputedStyle(document.body).backgroundColor,
        font: getComputedStyle(document.body).fontFamily,
        missing: faces.filter((f) => !loaded.has(f)),
      };
    });
    expect(facts).toEqual({
      dark: true,
      gold: '#e8b04b',
      blood: '#f0556f',
      body: 'rgb(10, 14, 23)',
      font: expect.stringMatching(/^Inter,/),
      missing: [],
    });
    for (const url of urls) expect(url.startsWith(suite.server.origin) || url.startsWith('data:')).toBe(true);
    await page.getByText('Send failed (network blocked').waitFor();
    await screenshot(page, 'ui-kit');
    expect(log.errors).toEqual([]);
    await page.close();
  });

  it('keeps Tab inside the modal, closes on Escape and gives the focus back', async () => {
    const { page } = await gallery();
    const opener = page.getByRole('button', { name: 'Open modal' });
    await opener.click();
    const dialog = page.getByRole('dialog', { name: 'A dialog' });
    await dialog.waitFor();
    const focused = () =>
      page.evaluate(
        () => document.activeElement?.getAttribute('aria-label') || document.activeElement?.textContent,
      );
    expect(await focused()).toBe('Close');
    await page.keyboard.press('Tab');
    expect(await focused()).toBe('Inside field');
    await page.keyboard.press('Tab');
    expect(await focused()).toBe('OK');
    await page.keyboard.press('Tab');
    expect(await focused()).toBe('Close');
    await page.keyboard.press('Shift+Tab');
    expect(await focused()).toBe('OK');
    await screenshot(page, 'ui-kit-modal');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    expect(await focused()).toBe('Open modal');

    await opener.click();
    await page.mouse.click(20, 880);
    await dialog.waitFor({ state: 'detached' });
    await page.close();
  });

  it('shows a help card after a rest and a tooltip at once', async () => {
    const { page } = await gallery();
    await page.getByTestId('help').hover();
    const card = page.getByRole('tooltip').filter({ hasText: 'command palette' });
    await card.waitFor({ timeout: 3000 });
    expect(await card.textContent()).toContain('Press Ctrl+K anywhere for the command palette.');
    await screenshot(page, 'ui-kit-helpcard');
    await page.getByTestId('tip').hover();
    expect(await page.getByRole('tooltip').textContent()).toBe('A short tip');
    await page.close();
  });

  it('checks the feedback form, then posts it as multipart with the access header', async () => {
    const { page } = await gallery();
    await page.getByRole('button', { name: 'Open feedback' }).click();
    await page.getByRole('dialog', { name: 'Send feedback' }).waitFor();
    await page.getByAltText('Chart snapshot preview').waitFor();
    await page.getByRole('button', { name: 'Send to Tovrin Traders' }).click();
    await page.getByText('Please describe the issue before sending.').waitFor();
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Note');
    await screenshot(page, 'ui-kit-feedback');

    await page.getByLabel('Note').fill('The <b>POC</b> line flickers & jumps');
    await page.getByLabel('Reply email').fill('trader@desk.io');
    await page.getByRole('button', { name: 'Send to Tovrin Traders' }).click();
    await page.getByText('Sent to Tovrin Traders. Thank you.').waitFor();
    expect(posts).toHaveLength(1);
    const [post] = posts;
    expect(post.method).toBe('POST');
    expect(post.headers['x-bx-beta']).toBe('kitkitkitkitkitkitkitkitkitkitki');
    const body = post.body.toString('utf8');
    const names = [...body.matchAll(/; name="([^"]+)"/g)].map((m) => m[1]);
    expect(names).toEqual(['category', 'note', 'context', 'file']);
    expect(body).toContain('Reply to: trader@desk.io\r\n\r\nThe <b>POC</b> line flickers & jumps');
    expect(body).toContain('filename="feedback.html"');
    expect(body).toContain('The &lt;b&gt;POC&lt;/b&gt; line flickers &amp; jumps');
    expect(body).toContain('<img src="data:image/png;base64,');
    await screenshot(page, 'ui-kit-feedback-sent');
    await page.close();
  });
});
