// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { dispatch } from './bridge';
import { DOWNLOAD_EVENT, saveFile } from './download';

let clicked: { href: string; name: string }[] = [];
let answer: ((name: string) => unknown) | null = null;

beforeEach(() => {
  clicked = [];
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    clicked.push({ href: this.href, name: this.download });
    const reply = answer?.(this.download);
    if (reply) queueMicrotask(() => dispatch(DOWNLOAD_EVENT, reply));
  });
  URL.createObjectURL = () => 'blob:bx://app/1';
  URL.revokeObjectURL = () => {};
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  delete window.__bx;
  answer = null;
});

const inShell = () => (window.__bx = { label: 'main', invoke: async () => null });

describe('saveFile', () => {
  it('in the shell answers only once the shell says the file is written, or why not', async () => {
    inShell();
    answer = (name) =>
      name === 'a.json'
        ? { name, ok: true, path: '/home/u/Downloads/a (1).json', file: 'a (1).json' }
        : { name, ok: false, error: `Could not save ${name}: No space left on device` };
    const [a, b] = await Promise.all([
      saveFile('a.json', new Blob(['{}'])),
      saveFile('b.png', 'data:image/png;base64,AA'),
    ]);
    expect(a).toEqual({ ok: true, path: '/home/u/Downloads/a (1).json', file: 'a (1).json' });
    expect(b).toEqual({ ok: false, error: 'Could not save b.png: No space left on device' });
    expect(clicked.map((c) => c.name)).toEqual(['a.json', 'b.png']);
  });

  it('gives up with a failure when the shell never answers', async () => {
    inShell();
    vi.useFakeTimers();
    const saving = saveFile('c.html', new Blob(['x']), 1000);
    vi.advanceTimersByTime(1000);
    expect(await saving).toEqual({ ok: false, error: 'Could not save c.html: the app did not answer.' });
    // A late answer finds no save waiting and is dropped.
    dispatch(DOWNLOAD_EVENT, { name: 'c.html', ok: true });
  });

  it('in a browser leaves the file to the browser download', async () => {
    expect(await saveFile('d.json', new Blob(['{}']))).toEqual({ ok: true });
    expect(clicked).toEqual([{ href: 'blob:bx://app/1', name: 'd.json' }]);
  });
});
