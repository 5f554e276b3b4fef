// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { APP_VERSION } from '../../config/appConfig';
import { AGREEMENT_TEXT, AGREEMENT_VERSION, parseAgreement } from './agreement';
import { AgreementViewer } from './AgreementViewer';
import { LATEST_VERSION, RELEASES, releasesSince, type Release } from './changelog';
import { updateDateText } from './UpdateDialog';
import { WhatsNewDialog } from './WhatsNewDialog';

afterEach(cleanup);

describe("What's New", () => {
  const list: Release[] = ['0.2.9', '0.2.8', '0.2.7', '0.2.6'].map((version) => ({
    version,
    date: 'October 2026',
    items: [`In ${version}.`],
  }));
  it.each<[string, string | null, string[]]>([
    ['no since-version: the newest only', null, ['0.2.9']],
    ['seen 0.2.7: the two releases after it', '0.2.7', ['0.2.9', '0.2.8']],
    ['seen the oldest: every newer one', '0.2.6', ['0.2.9', '0.2.8', '0.2.7']],
    ['a version the list does not hold: the newest only', '0.0.1', ['0.2.9']],
  ])('%s', (_name, since, shown) => {
    expect(releasesSince(since, list).map((r) => r.version)).toEqual(shown);
  });

  it('names the app version as the newest release', () => {
    expect(LATEST_VERSION).toBe(APP_VERSION);
    expect(RELEASES.at(-1)?.version).toBe('0.1.0 beta prep');
  });

  it('lists the releases since the version given, and closes on "Aye, got it"', () => {
    let closed = false;
    render(<WhatsNewDialog open sinceVersion="0.2.7" onClose={() => (closed = true)} />);
    expect(screen.getByRole('dialog', { name: "What's new" })).toBeTruthy();
    expect(screen.getByText('0.2.9')).toBeTruthy();
    expect(screen.getByText('0.2.8')).toBeTruthy();
    expect(screen.queryByText('0.2.7')).toBeNull();
    fireEvent.click(screen.getByText('Aye, got it'));
    expect(closed).toBe(true);
  });
});

describe('update date', () => {
  it.each<[string, string | null, string | null]>([
    ['a bare day is that calendar day', '2026-10-05', 'October 5, 2026'],
    ['a full timestamp shows its local day', '2026-10-05T12:00:00', 'October 5, 2026'],
    ['a day followed by other text', '2026-10-05 build 7', 'October 5, 2026'],
    ['no day at its start', 'soon', null],
    ['an impossible day', '2026-02-31', null],
    ['none', null, null],
  ])('%s', (_name, date, shown) => {
    expect(updateDateText(date, 'en-US')).toBe(shown);
  });
});

describe('agreement', () => {
  it('reads title, headings and paragraphs with bold spans, blank lines only separating', () => {
    expect(parseAgreement('# Terms\n\n  ## 1. Use  \nPlain **bold** end\n**all bold**\n\n')).toEqual([
      { kind: 'title', text: 'Terms' },
      { kind: 'heading', text: '1. Use' },
      {
        kind: 'paragraph',
        spans: [
          { text: 'Plain ', bold: false },
          { text: 'bold', bold: true },
          { text: ' end', bold: false },
        ],
      },
      { kind: 'paragraph', spans: [{ text: 'all bold', bold: true }] },
    ]);
  });

  it('the built-in text has one title, sections numbered from 1 and ends on its version', () => {
    const blocks = parseAgreement(AGREEMENT_TEXT);
    expect(blocks.filter((b) => b.kind === 'title')).toHaveLength(1);
    const headings = blocks.flatMap((b) => (b.kind === 'heading' ? [b.text] : []));
    expect(headings.map((h) => Number(h.split('.')[0]))).toEqual(headings.map((_, i) => i + 1));
    const last = blocks.at(-1);
    expect(last?.kind === 'paragraph' && last.spans.map((s) => s.text).join('')).toContain(AGREEMENT_VERSION);
  });

  it('swaps to the notices and back', async () => {
    render(<AgreementViewer text={'# Terms\nHello'} />);
    fireEvent.click(screen.getByText('Third-party notices'));
    expect(await screen.findByText(/This listing is generated when the app is built/)).toBeTruthy();
    fireEvent.click(screen.getByText('Back to the agreement'));
    expect(screen.getByText('Hello')).toBeTruthy();
  });
});
