// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastStack } from '../ui/toast';
import { FeedbackDialog, resetFeedbackForm, sentFollowUp } from './FeedbackDialog';
import type { Category } from './report';

const context = { view: 'multi', symbol: 'ESH7', feedStatus: 'sample' };
const channel = { url: 'https://feedback.test/report', token: '' };

beforeEach(() => resetFeedbackForm());
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function open(onClose = () => {}, capturePng?: () => string | null) {
  return render(
    <ToastStack>
      <FeedbackDialog open onClose={onClose} context={context} channel={channel} capturePng={capturePng} />
    </ToastStack>,
  );
}

function fill(category: Category, note: string, email: string) {
  fireEvent.click(screen.getByRole('button', { name: category }));
  fireEvent.change(screen.getByLabelText('Note'), { target: { value: note } });
  fireEvent.change(screen.getByLabelText('Reply email'), { target: { value: email } });
}

const sendButton = () => screen.getByRole('button', { name: 'Send to Tovrin Traders' });

describe('FeedbackDialog send checks', () => {
  it.each<[Category, string, string, string, 'Note' | 'Reply email', string]>([
    [
      'Bug',
      '',
      'bad',
      'Please describe the issue before sending.',
      'Note',
      'Add a short description so we can act on it.',
    ],
    [
      'Question',
      'How?',
      '',
      'Add a reply email so we can answer your question.',
      'Reply email',
      'Add your email so we can reply to your question.',
    ],
    [
      'Idea',
      'More',
      'me@host',
      'That email does not look right. Fix it or clear it.',
      'Reply email',
      'That email does not look right. Fix it or clear it.',
    ],
  ])('%s with note %j and email %j', async (category, note, email, toast, target, hint) => {
    const fetchSpy = vi.fn();
    vi.stubGlobal('fetch', fetchSpy);
    open();
    fill(category, note, email);
    fireEvent.click(sendButton());
    const field = screen.getByLabelText(target);
    expect(document.activeElement).toBe(field);
    expect(field.classList.contains('border-gold')).toBe(true);
    expect(screen.getAllByText(hint).length).toBeGreaterThan(0);
    expect(screen.getByRole('status').textContent).toContain(toast);
    expect(fetchSpy).not.toHaveBeenCalled();

    // Choosing a category clears both marks.
    fireEvent.click(screen.getByRole('button', { name: 'Praise' }));
    expect(screen.getByLabelText(target).classList.contains('border-gold')).toBe(false);
  });

  it('sends an empty Praise, then shows the sent view and clears note and e-mail', async () => {
    const fetchSpy = vi.fn(async () => new Response('{}', { status: 200 }));
    vi.stubGlobal('fetch', fetchSpy);
    const onClose = vi.fn();
    open(onClose);
    fill('Praise', '', ' fan@club.io ');
    fireEvent.click(sendButton());
    await screen.findByText('Sent to Tovrin Traders. Thank you.');
    expect(fetchSpy).toHaveBeenCalledTimes(1);
    expect(screen.getByText(/If this needs a follow-up, we will reply to fan@club\.io\./)).toBeTruthy();
    expect(screen.getByRole('dialog', { name: 'Feedback sent' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(onClose).toHaveBeenCalled();
    cleanup();
    open();
    expect((screen.getByLabelText('Note') as HTMLTextAreaElement).value).toBe('');
    expect((screen.getByLabelText('Reply email') as HTMLInputElement).value).toBe('');
    expect(screen.getByRole('button', { name: 'Praise' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('keeps the form after a failed send and names the reason', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('', { status: 403 })),
    );
    open();
    fill('Bug', 'Chart froze', '');
    fireEvent.click(sendButton());
    await waitFor(() =>
      expect(screen.getByRole('status').textContent).toContain(
        'Send failed (the sender could not be verified). Use Download and attach the file instead.',
      ),
    );
    expect((screen.getByLabelText('Note') as HTMLTextAreaElement).value).toBe('Chart froze');
    expect(sendButton().hasAttribute('disabled')).toBe(false);
  });

  it('shows the snapshot preview and names what the report holds', async () => {
    open(undefined, () => 'data:image/png;base64,QQ==');
    await screen.findByAltText('Chart snapshot preview');
    fireEvent.change(screen.getByLabelText('Reply email'), { target: { value: 'a@b.c' } });
    expect(screen.getByText(/^The report is one HTML file/).textContent).toBe(
      'The report is one HTML file: your note, your email, diagnostics, and the chart image. Nothing is sent anywhere until you choose to send it.',
    );
    fireEvent.click(screen.getByLabelText('Chart snapshot'));
    expect(screen.queryByAltText('Chart snapshot preview')).toBeNull();
  });

  it('downloads the whole report without checking the form, then closes', async () => {
    const blobs: Blob[] = [];
    const { createObjectURL, revokeObjectURL } = URL;
    URL.createObjectURL = (b: Blob) => (blobs.push(b), 'blob:report');
    URL.revokeObjectURL = () => {};
    let saved = '';
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      saved = this.download;
    });
    const onClose = vi.fn();
    open(onClose);
    fill('Question', 'x'.repeat(2000) + ' <i>', '');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Download report' })));
    expect(saved).toMatch(/^devuveruziz-feedback-\d{4}-\d\d-\d\d-\d\d-\d\d\.html$/);
    const html = await blobs[0].text();
    expect(html).toContain('x'.repeat(2000) + ' &lt;i&gt;');
    expect(html).toContain('<h2>Diagnostics</h2>');
    expect(screen.getByRole('status').textContent).toContain(
      'Feedback report downloaded. Send the file to Tovrin Traders.',
    );
    expect(onClose).toHaveBeenCalled();
    click.mockRestore();
    Object.assign(URL, { createObjectURL, revokeObjectURL });
  });

  it('copies the details, or says the clipboard refused', async () => {
    const writeText = vi.fn(async () => {});
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    open();
    fill('Idea', 'Dark mode', '');
    fireEvent.click(screen.getByLabelText('Diagnostics'));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy details' })));
    expect(writeText).toHaveBeenCalledWith('[Idea] Dark mode');
    expect(screen.getByRole('status').textContent).toContain('Copied. Paste it anywhere.');
    writeText.mockRejectedValueOnce(new Error('denied'));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy details' })));
    expect(screen.getByRole('status').textContent).toContain('Clipboard unavailable. Use Download instead.');
  });
});

describe('sentFollowUp', () => {
  it.each([
    [
      'me@x.io',
      'help@tovrin.test',
      'If this needs a follow-up, we will reply to me@x.io. Anything urgent: help@tovrin.test.',
    ],
    [null, 'help@tovrin.test', 'Anything urgent, or if you want a reply, email help@tovrin.test.'],
    ['me@x.io', '', 'If this needs a follow-up, we will reply to me@x.io.'],
    [null, '', ''],
  ])('reply %j, support %j', (reply, support, text) => {
    expect(sentFollowUp(reply, support)).toBe(text);
  });
});
