import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { MemoryStorage } from '../../state/testStorage';
import { encodeStored } from '../../state';
import { firstFreeChartLabel, openChartWindow, startWindowCheck } from './windows';

// A shell with a set of open windows; creating one opens it.
function fakeShell(open: string[]) {
  const created: { label: string; url: string; width: number; height: number; title: string }[] = [];
  const writes: string[] = [];
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown>) => {
    if (cmd === 'plugin:window|get_all_windows') return ['main', ...open];
    if (cmd === 'plugin:webview|create_webview_window') {
      const o = args.options as (typeof created)[number];
      if (open.includes(o.label)) throw new Error(`a window labelled ${o.label} already exists`);
      created.push(o);
      open.push(o.label);
      return null;
    }
    throw new Error(`unexpected ${cmd}`);
  });
  vi.stubGlobal('window', { __bx: { label: 'main', invoke }, open: vi.fn() });
  const store = new MemoryStorage();
  const setItem = store.setItem.bind(store);
  store.setItem = (k, v) => {
    if (k === 'tp:open-windows') writes.push(v);
    setItem(k, v);
  };
  vi.stubGlobal('localStorage', store);
  return { created, writes, store, open };
}

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('chart window labels', () => {
  it.each([
    [[], 'chart-2'],
    [['chart-2', 'chart-4'], 'chart-3'],
    [['main', 'chart-3', 'chart-2'], 'chart-4'],
    [['chart-2', 'chart-3', 'chart-4', 'chart-5'], null],
  ])('with %j open the next is %s', (open, next) => {
    expect(firstFreeChartLabel(open)).toBe(next);
  });
});

describe('openChartWindow', () => {
  it('takes the first free label, leaves the hand-off and opens the page at 1280 × 820', async () => {
    const shell = fakeShell(['chart-2', 'chart-4']);
    vi.spyOn(Date, 'now').mockReturnValue(1_700_000_000_000);
    await expect(openChartWindow(undefined, { root: 'NQ', fillDays: 5, source: 'databento' })).resolves.toBe(
      'chart-3',
    );
    expect(shell.created).toEqual([
      { label: 'chart-3', url: 'index.html', title: 'DevuverUziz', width: 1280, height: 820 },
    ]);
    expect(JSON.parse(shell.store.getItem('tp:boot:chart-3')!)).toEqual({
      root: 'NQ',
      fillDays: 5,
      at: 1_700_000_000_000,
      source: 'databento',
    });
    await expect(openChartWindow(undefined, undefined, { grid: true })).resolves.toBe('chart-5');
    expect(shell.created[1].url).toBe('index.html?view=grid');
    await expect(openChartWindow()).resolves.toBeNull();
    expect(shell.created).toHaveLength(2);
  });

  it('answers an open label at once and still opens when storage refuses the hand-off', async () => {
    const shell = fakeShell(['chart-2']);
    await expect(openChartWindow('chart-2', { root: 'ES', fillDays: null })).resolves.toBe('chart-2');
    expect(shell.created).toEqual([]);
    shell.store.faults.failSet = true;
    await expect(openChartWindow('chart-5', { root: 'ES', fillDays: null })).resolves.toBe('chart-5');
    expect(shell.created.map((c) => c.label)).toEqual(['chart-5']);
  });

  it('writes a creation failure to the console', async () => {
    fakeShell([]);
    const invoke = (window as unknown as { __bx: { invoke: ReturnType<typeof vi.fn> } }).__bx.invoke;
    invoke.mockImplementation(async (cmd: string) => {
      if (cmd === 'plugin:window|get_all_windows') return ['main'];
      throw new Error('window address refused');
    });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(openChartWindow()).resolves.toBe('chart-2');
    expect(error).toHaveBeenCalledWith('Chart window error:', 'window address refused');
  });

  it('outside the shell opens the page in a new browser tab', async () => {
    const open = vi.fn();
    vi.stubGlobal('window', { open });
    vi.stubGlobal('location', { origin: 'http://localhost:5173', pathname: '/index.html' });
    await expect(openChartWindow(undefined, undefined, { grid: true })).resolves.toBe('tab');
    expect(open).toHaveBeenCalledWith('http://localhost:5173/index.html?view=grid', '_blank');
  });
});

describe('window check', () => {
  beforeEach(() => vi.useFakeTimers());

  it('reopens the listed windows that are not open, in order, as single charts', async () => {
    const shell = fakeShell(['chart-4']);
    shell.store.setItem('tp:open-windows', encodeStored(['chart-5', 'chart-4', 'bogus', 'chart-2']));
    shell.writes.length = 0;
    const stop = startWindowCheck();
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.created.map((c) => [c.label, c.url])).toEqual([
      ['chart-5', 'index.html'],
      ['chart-2', 'index.html'],
    ]);
    stop();
  });

  it('stores the open chart labels only when they change, and an empty list once the last closes', async () => {
    const shell = fakeShell([]);
    const stop = startWindowCheck();
    await vi.advanceTimersByTimeAsync(3000 * 2);
    expect(shell.writes).toEqual([]);
    shell.open.push('chart-3', 'chart-2');
    await vi.advanceTimersByTimeAsync(3000 * 3);
    expect(shell.writes).toEqual([encodeStored(['chart-2', 'chart-3'])]);
    shell.open.length = 0;
    await vi.advanceTimersByTimeAsync(3000);
    expect(shell.writes).toEqual([encodeStored(['chart-2', 'chart-3']), encodeStored([])]);
    stop();
    shell.open.push('chart-5');
    await vi.advanceTimersByTimeAsync(3000 * 2);
    expect(shell.writes).toHaveLength(2);
  });
});
