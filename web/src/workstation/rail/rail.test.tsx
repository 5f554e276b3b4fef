// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createClearHistoryFlow } from '../../data/history/clearOlder';
import type { HistoryCache, PurgeScope } from '../../data/history/historyCache';
import { RAIL_COLLAPSE_MARKER } from '../../state/keys';
import { encodeStored } from '../../state/storage';
import type { ZevirovChartProps } from '../../zevirov-chart/component/ZevirovChart';
import { ClearControl } from './DataGroup';
import { RithmicBlock } from './WorkstationRail';

const flags = vi.hoisted(() => ({ rithmicUi: false }));
vi.mock('../legacy', async (load) => {
  const real = await load<typeof import('../legacy')>();
  return {
    ...real,
    get RITHMIC_UI() {
      return flags.rithmicUi;
    },
  };
});
// The history cache the page opens: stored tick days only, kept in memory; every other read
// answers empty.
const stored = vi.hoisted(() => ({ cache: null as HistoryCache | null }));
vi.mock('../../data/history/historyCache', async (load) => {
  const real = await load<typeof import('../../data/history/historyCache')>();
  return { ...real, openHistoryCache: async () => stored.cache };
});
vi.mock('../../zevirov-chart/component/ZevirovChart', () => ({
  ZevirovChart: (_p: ZevirovChartProps) => <canvas />,
}));
import { Workstation } from '../Workstation';

beforeEach(() => {
  localStorage.clear();
  flags.rithmicUi = false;
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const openTitles = () =>
  [...document.querySelectorAll('[data-rail-section]')]
    .filter((s) => s.querySelector('button[aria-expanded="true"]'))
    .map((s) => s.getAttribute('data-rail-section'));

describe('the rail in the workstation', () => {
  it.each([
    ['with the marker, the stored sections hold', true, ['Composite', 'Compression']],
    ['before the marker, every section starts at its default', false, ['View', 'Composite', 'Compression']],
  ])('%s', async (_name, marked, open) => {
    if (marked) localStorage.setItem(RAIL_COLLAPSE_MARKER, '1');
    localStorage.setItem('tp:prefs', encodeStored({ view: 'composite', openSections: { View: false } }));
    localStorage.setItem('tp:toured', '1');
    render(<Workstation />);
    await screen.findByText('ES (sample)');
    expect(openTitles()).toEqual(open);
  });

  it('switches groups, keeps the group and a toggled section across a reload, and hides with the toggle', async () => {
    const first = render(<Workstation />);
    await screen.findByText('ES (sample)');
    let rail = screen.getByTestId('rail');
    expect(within(rail).getByRole('tab', { name: /Chart/ }).getAttribute('aria-selected')).toBe('true');
    fireEvent.click(within(rail).getByRole('tab', { name: /Data/ }));
    const wasOpen = openTitles().includes('Data');
    fireEvent.click(within(rail).getByRole('button', { name: 'Data' }));
    expect(openTitles().includes('Data')).toBe(!wasOpen);
    // No Rithmic block while the Rithmic choices are off.
    expect(screen.queryByTestId('rithmic-block')).toBeNull();
    first.unmount();

    render(<Workstation />);
    await screen.findByText('ES (sample)');
    rail = screen.getByTestId('rail');
    expect(within(rail).getByRole('tab', { name: /Data/ }).getAttribute('aria-selected')).toBe('true');
    expect(openTitles().includes('Data')).toBe(!wasOpen);
    fireEvent.click(screen.getByRole('button', { name: 'Hide controls ([)' }));
    expect(screen.queryByTestId('rail')).toBeNull();
  });

  it('with the Rithmic choices on, a connect leaves the typed password in no stored value', async () => {
    flags.rithmicUi = true;
    localStorage.setItem('tp:prefs', encodeStored({ railGroup: 'data' }));
    render(<Workstation />);
    await screen.findByText('ES (sample)');
    const block = await screen.findByTestId('rithmic-block');
    const password = within(block).getByLabelText('Password') as HTMLInputElement;
    expect(password.type).toBe('password');
    expect(password.autocomplete).toBe('off');
    fireEvent.change(within(block).getByLabelText('User'), { target: { value: 'trader' } });
    fireEvent.change(password, { target: { value: 'hunter2-secret' } });
    await act(async () => {
      fireEvent.click(within(block).getByRole('button', { name: 'Connect' }));
    });
    await waitFor(() => expect(password.value).toBe(''));
    // Let the debounced prefs write happen, then look everywhere the page keeps things.
    await new Promise((r) => setTimeout(r, 400));
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i)!;
      expect(localStorage.getItem(key) ?? '').not.toContain('hunter2-secret');
    }
    expect(within(block).getByLabelText('User')).toHaveProperty('value', 'trader');
  });

  it("a set's style panel shows the letter and POC colours the chart draws in the chosen theme", async () => {
    localStorage.setItem('tp:prefs', encodeStored({ themeName: 'calm' }));
    localStorage.setItem('tp:toured', '1');
    render(<Workstation />);
    await screen.findByText('ES (sample)');
    const head = document.querySelector('[data-rail-section="Zevirov sets"] button[aria-expanded]')!;
    if (head.getAttribute('aria-expanded') !== 'true') fireEvent.click(head);
    const sets = document.querySelector('[data-set]') as HTMLElement;
    fireEvent.click(within(sets).getByRole('button', { name: /^Style:/ }));
    const panel = within(sets).getByTestId('style-panel');
    fireEvent.click(within(panel).getByLabelText('Volume-POC line'));
    const swatch = (name: string) => (within(panel).getByLabelText(name) as HTMLElement).style.background;
    // The calm theme's in-value-area letters, time-POC and its trail, and the volume POC.
    expect(swatch('Choose letters')).toBe('rgb(203, 213, 232)');
    expect(swatch('Choose current color')).toBe('rgb(232, 176, 75)');
    expect(swatch('Choose trail color')).toBe('rgb(255, 210, 122)');
    expect(swatch('Choose line color')).toBe('rgb(53, 197, 216)');
  });
});

describe('the Rithmic block', () => {
  const fields = {
    user: 'u',
    password: '',
    systemName: 'S',
    url: 'wss://g:443',
    remember: true,
    gatewayEdited: false,
  };
  it.each([
    ['answers', () => Promise.resolve()],
    ['fails', () => Promise.reject(new Error('login refused'))],
  ])('sends the password only to the connect and drops it once the start %s', async (_name, answer) => {
    let done!: () => void;
    const connect = vi.fn(
      (_pw: string) =>
        new Promise<void>((resolve, reject) => {
          done = () => answer().then(resolve, reject);
        }),
    );
    const setFields = vi.fn();
    render(
      <RithmicBlock
        login={{ fields, setFields, saved: null, busy: false, onConnect: vi.fn(), connect }}
        lines={[]}
        readSaved={() => Promise.resolve()}
      />,
    );
    const password = screen.getByLabelText('Password') as HTMLInputElement;
    fireEvent.change(password, { target: { value: 'pw-1' } });
    // What the block hands on keeps no password.
    expect(setFields.mock.calls.every(([f]) => f.password === '')).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Connect' }));
    expect(connect).toHaveBeenCalledWith('pw-1');
    expect(password.value).toBe('pw-1');
    await act(async () => {
      done();
      await Promise.resolve();
    });
    await waitFor(() => expect(password.value).toBe(''));
  });
});

describe('a clear control', () => {
  function fakeCache(days: number, contracts: number) {
    return {
      purgePreview: vi.fn(async () => ({ days, contracts })),
      purgeBefore: vi.fn(async () => undefined),
    } as unknown as HistoryCache;
  }

  it('puts the confirmation in place of the controls, and Delete clears and says so', async () => {
    const cache = fakeCache(1, 1);
    const toasts: string[] = [];
    const flow = createClearHistoryFlow({
      conditions: () => ({ liveTradeFeed: null, tickFillRunning: false, ibBackfillRunning: false }),
      openCache: async () => cache,
      notify: (m) => toasts.push(m),
    });
    render(<ClearControl flow={flow} scope="bars" selectLabel="Clear history age" />);
    expect((screen.getByLabelText('Clear history age') as HTMLSelectElement).value).toBe('1y');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Clear' })));
    expect(
      screen.getByText('Delete 1 cached day across 1 contract, older than 1 year? This cannot be undone.'),
    ).toBeTruthy();
    expect(screen.queryByLabelText('Clear history age')).toBeNull();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Delete' })));
    expect(cache.purgeBefore).toHaveBeenCalledTimes(1);
    expect(toasts).toEqual(['Deleted 1 cached day across 1 contract.']);
    expect(screen.getByLabelText('Clear history age')).toBeTruthy();
  });

  it('a blocked clear is dimmed, shows its reason in red when pressed, and deletes nothing', async () => {
    const cache = fakeCache(3, 1);
    const flow = createClearHistoryFlow({
      conditions: () => ({ liveTradeFeed: null, tickFillRunning: false, ibBackfillRunning: true }),
      openCache: async () => cache,
      notify: () => undefined,
    });
    render(<ClearControl flow={flow} scope="bars" selectLabel="Clear history age" blocked />);
    const button = screen.getByRole('button', { name: 'Clear' });
    expect(button.className).toContain('opacity-50');
    await act(async () => fireEvent.click(button));
    const reason = screen.getByText('The IB backfill is still running. Try again when it finishes.');
    expect(reason.getAttribute('style')).toContain('rgb(222, 75, 83)');
    expect(cache.purgePreview).not.toHaveBeenCalled();
  });
});

// Complete days as [series, timeframe, day]; series "*" answers for whichever contract is asked.
function storedDaysCache(days: [string, string, string][]): HistoryCache {
  const ofScope = (scope: PurgeScope) => (tf: string) =>
    scope === 'tick' ? tf === 'tick-1m' : scope === 'bars' ? tf === '1m' : false;
  const inScope = (scope: PurgeScope, root: string | null | undefined) => (d: [string, string, string]) =>
    ofScope(scope)(d[1]) && (!root || d[0].startsWith(`${root}:`));
  const known: Partial<HistoryCache> = {
    getDaySummaries: async (contract: string, tf: string) =>
      days
        .filter((d) => (d[0] === contract || d[0] === '*') && d[1] === tf)
        .map(([, , day]) => ({
          contract,
          tf,
          day,
          barCount: 1,
          volume: 1,
          firstT: 0,
          lastT: 0,
          complete: true,
        })),
    dayCountsByContract: async (tf: string) => {
      const by = new Map<string, string[]>();
      for (const [c, t, d] of days) if (t === tf) by.set(c, [...(by.get(c) ?? []), d]);
      return [...by].sort().map(([contract, ds]) => ({
        contract,
        days: ds.length,
        firstDay: ds.sort()[0],
        lastDay: ds[ds.length - 1],
      }));
    },
    purgePreview: async (keep: string, scope: PurgeScope, root?: string | null) => {
      const hit = days.filter((d) => d[2] < keep && inScope(scope, root)(d));
      return { days: hit.length, contracts: new Set(hit.map((d) => d[0])).size };
    },
    purgeBefore: async (keep: string, _cutoff: number, scope: PurgeScope, root?: string | null) => {
      days = days.filter((d) => !(d[2] < keep && inScope(scope, root)(d)));
    },
  };
  // Not a promise: awaiting the cache must not look for a `then`.
  return new Proxy(known as Record<string, unknown>, {
    get: (target, name: string) =>
      name === 'then' ? undefined : (target[name] ?? (async () => (name.startsWith('get') ? [] : undefined))),
  }) as unknown as HistoryCache;
}

describe('the history clears in the workstation', () => {
  beforeEach(() => {
    window.__bx = {
      label: 'main',
      invoke: async (cmd: string) => (cmd === 'plugin:window|get_all_windows' ? ['main'] : null),
    };
  });
  afterEach(() => {
    delete window.__bx;
    stored.cache = null;
  });

  it('clears every ticker once the chosen ticker has left the stored list', async () => {
    stored.cache = storedDaysCache([
      ['ES:202603', 'tick-1m', '2026-02-10'],
      ['ES:202603', 'tick-1m', '2026-02-11'],
      ['NQ:202603', 'tick-1m', '2026-02-10'],
    ]);
    localStorage.setItem('tp:prefs', encodeStored({ railGroup: 'data' }));
    localStorage.setItem('tp:toured', '1');
    render(<Workstation />);
    await waitFor(() => expect(screen.getByTestId('tick-days').textContent).toContain('ES: 2 days'));
    const control = () => document.querySelector('[data-clear="tick"]') as HTMLElement;
    const confirmation = () => document.querySelector('[data-clear-confirm="tick"]') as HTMLElement;
    fireEvent.change(within(control()).getByLabelText('Clear tick history ticker'), {
      target: { value: 'ES' },
    });
    fireEvent.change(within(control()).getByLabelText('Clear tick history age'), {
      target: { value: 'all' },
    });
    await act(async () => fireEvent.click(within(control()).getByRole('button', { name: 'Clear' })));
    await waitFor(() =>
      expect(confirmation().textContent).toContain('Delete 2 stored ES tick days across 1 contract'),
    );
    await act(async () => fireEvent.click(within(confirmation()).getByRole('button', { name: 'Delete' })));
    await waitFor(() => expect(screen.getByTestId('tick-days').textContent).toBe('NQ: 1 day (NQH6)'));

    // ES has left the list, so the next clear is for every ticker still stored.
    await act(async () => fireEvent.click(within(control()).getByRole('button', { name: 'Clear' })));
    await waitFor(() =>
      expect(confirmation().textContent).toContain(
        'Delete 1 stored tick day across 1 contract, every day before today?',
      ),
    );
    await act(async () => fireEvent.click(within(confirmation()).getByRole('button', { name: 'Delete' })));
    await waitFor(() => expect(screen.queryByTestId('tick-days')).toBeNull());
  });

  it('takes the deleted days out of the cache line', async () => {
    // Monday to Wednesday two weeks back, and a day well over a year old.
    const day = (ms: number) => new Date(ms).toISOString().slice(0, 10);
    const now = Date.now();
    const monday = now - (((new Date(now).getUTCDay() + 6) % 7) + 14) * 86_400_000;
    const recent = [0, 1, 2].map((k) => day(monday + k * 86_400_000));
    const old = day(now - 400 * 86_400_000);
    stored.cache = storedDaysCache([old, ...recent].map((d) => ['*', '1m', d]));
    localStorage.setItem('tp:prefs', encodeStored({ railGroup: 'data' }));
    localStorage.setItem('tp:toured', '1');
    render(<Workstation />);
    await waitFor(() =>
      expect(screen.getByTestId('cache-line').textContent).toMatch(
        /^Local history: 4 days cached · \d+ gaps$/,
      ),
    );
    const control = () => document.querySelector('[data-clear="bars"]') as HTMLElement;
    await act(async () => fireEvent.click(within(control()).getByRole('button', { name: 'Clear' })));
    const confirmation = await waitFor(
      () => document.querySelector('[data-clear-confirm="bars"]') as HTMLElement,
    );
    await act(async () => fireEvent.click(within(confirmation).getByRole('button', { name: 'Delete' })));
    await waitFor(() =>
      expect(screen.getByTestId('cache-line').textContent).toBe('Local history: 3 days cached · no gaps'),
    );
  });
});
