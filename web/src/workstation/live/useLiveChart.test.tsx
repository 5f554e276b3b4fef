// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { dispatch } from '../../native/bridge';
import { WindowConnections } from '../../feeds/ConnectionsDialog';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Bar } from '../../zevirov/types';

// The history cache the chart reads its stored days from: bars by contract key.
const stored = vi.hoisted(() => new Map<string, Bar[]>());
vi.mock('../../data/history/historyCache', async (original) => ({
  ...(await original<typeof import('../../data/history/historyCache')>()),
  openHistoryCache: async () => ({
    getDaySummaries: async () => [],
    getBars: async (key: string, _tf: string, from: number, to: number) =>
      (stored.get(key) ?? []).filter((b) => b.time >= from && b.time <= to),
    getVap: async () => [],
    upsertBars: async () => undefined,
    upsertVap: async () => undefined,
    upsertDaySummaries: async () => undefined,
  }),
}));

const MIN = 60_000;
// Friday 2026-06-12, 14:00 UTC: the market is open.
const T0 = Date.UTC(2026, 5, 12, 14, 0);
const bar = (time: number, close: number) => ({
  time,
  open: close,
  high: close + 1,
  low: close - 1,
  close,
  volume: 7,
});

let connected = false;
let barsReply: () => unknown;
// The Databento session: the chart's subscription once started.
let dbSub: {
  symbol: string;
  storeKey: string;
  generation: number;
  owner: string;
  replayDone: boolean;
} | null = null;
// The Rithmic session: its state, the chart's subscription once started, and Rithmic's answer
// to the front-month check.
let rth: { running: boolean; connected: boolean; loggedIn: boolean; lastError?: string } = {
  running: true,
  connected: true,
  loggedIn: true,
};
let rthSub: {
  symbol: string;
  storeKey: string;
  owner: string;
  subscribed: boolean;
  lastTradeMs: number;
} | null = null;
let frontMonth = 'ESM6';
const rthStatus = () => ({ ...rth, systemName: 'Rithmic 01', lastTradeMs: 0, subs: rthSub ? [rthSub] : [] });
const calls: string[] = [];
const frontMonthArgs: unknown[] = [];
const invoke = vi.fn(async (cmd: string, args?: Record<string, unknown>): Promise<unknown> => {
  calls.push(cmd);
  switch (cmd) {
    case 'plugin:window|get_all_windows':
      return ['main'];
    case 'ib_direct_status':
      return { connected, server_version: null, connection_time: null, feeds: [], tickers: [] };
    case 'ib_direct_connect':
      connected = true;
      return { connected, server_version: 176, connection_time: null, feeds: [], tickers: [] };
    case 'ib_bars':
      return {
        contract: `${String(args?.symbol)}:${String(args?.contractMonth)}`,
        count: 0,
        ...(barsReply() as object),
      };
    case 'ib_doctor_check':
      throw new Error('ib_doctor_check is not available yet');
    case 'databento_key_read':
      return 'db-key';
    case 'databento_fetch':
      // Every missing day would cost money, so the connect downloads nothing.
      return args?.path === 'metadata.get_cost'
        ? { status: 200, body: '2.5' }
        : { status: 200, body: '{"end":"2026-06-12T13:50:00Z"}' };
    case 'db_live_start':
      dbSub = {
        symbol: String(args?.symbol),
        storeKey: String(args?.storeKey),
        generation: Number(args?.generation),
        owner: String(args?.owner),
        replayDone: true,
      };
      return { running: true, subs: [dbSub] };
    case 'db_live_status':
      return { running: dbSub !== null, connected: dbSub !== null, subs: dbSub ? [dbSub] : [] };
    case 'rth_live_start':
      rthSub = {
        symbol: String(args?.symbol),
        storeKey: String(args?.storeKey),
        owner: String(args?.owner),
        subscribed: true,
        lastTradeMs: 0,
      };
      return rthStatus();
    case 'rth_live_status':
      return rthStatus();
    case 'rth_load_ticks':
      return [];
    case 'rth_front_month':
      frontMonthArgs.push(args);
      return { symbol: args?.symbol, exchange: args?.exchange, tradingSymbol: frontMonth };
    case 'db_live_release':
      if (dbSub && dbSub.owner === args?.owner) dbSub.owner = '';
      return 1;
    default:
      return null;
  }
});

// Each test starts a page of its own: a fresh feed store and IB client. Importing the whole
// workstation again takes seconds on a loaded machine, hence the hook's own time limit.
let Workstation: typeof import('../Workstation').Workstation;
beforeEach(async () => {
  vi.resetModules();
  ({ Workstation } = await import('../Workstation'));
  connected = false;
  dbSub = null;
  rth = { running: true, connected: true, loggedIn: true };
  rthSub = null;
  frontMonth = 'ESM6';
  calls.length = 0;
  frontMonthArgs.length = 0;
  stored.clear();
  vi.useFakeTimers({ now: T0 });
  localStorage.clear();
  localStorage.setItem('tp:feeds', JSON.stringify({ v: 1, data: { auto: { ib: true }, onboarded: true } }));
  localStorage.setItem('tp:toured', '1');
  window.__bx = { label: 'main', invoke };
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
}, 60_000);
afterEach(() => {
  cleanup();
  delete window.__bx;
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const step = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const pill = () => document.querySelector<HTMLElement>('header [data-tone]')?.dataset.status;
const symbolButton = () => screen.getByTestId('symbol-button').textContent;
const loading = (): unknown => ({ status: 'loading', bars: [] });
const history = (): unknown => ({ status: 'live', bars: [bar(T0 - 2 * MIN, 6000), bar(T0 - MIN, 6001)] });
const barEvent = (contract: string, close: number) =>
  act(() => dispatch('bx-bar', { contract, bar: bar(T0, close) }));

describe('the workstation on IB', () => {
  it('connects at launch, asks the doctor once when the first request fails, then goes live', async () => {
    barsReply = () => ({ status: 'error', error: 'Bar stream went quiet; resubscribing.', bars: [] });
    const { container } = render(<Workstation />);
    await step(100);
    expect(calls).toContain('ib_direct_connect');
    expect(pill()).toBe('IB disconnected · retrying');
    expect(calls.filter((c) => c === 'ib_doctor_check')).toHaveLength(1);

    fireEvent.click(screen.getByRole('button', { name: 'Feed: IB Gateway, IB disconnected · retrying' }));
    fireEvent.click(screen.getByText('Open Connection Doctor'));
    expect(screen.getByRole('dialog', { name: 'Connection doctor' })).toBeTruthy();
    expect(screen.getByText('The bar stream went quiet')).toBeTruthy();
    // The check that did not answer keeps the live diagnosis; the user can run it again.
    expect(screen.getByText('Run check')).toBeTruthy();
    expect(screen.getByText('Copy report')).toBeTruthy();

    barsReply = () => ({ status: 'live', bars: [bar(T0 - 2 * MIN, 6000), bar(T0 - MIN, 6001)] });
    await step(5000);
    expect(pill()).toBe('IB live');
    expect(container.querySelector('[data-store-symbol]')?.getAttribute('data-store-symbol')).toBe('ES');
    // The drop from "connecting" happened once; going live does not ask again.
    expect(calls.filter((c) => c === 'ib_doctor_check')).toHaveLength(1);
  });

  it('without auto-connect stays on the sample until Connect in the Connections dialog', async () => {
    localStorage.setItem('tp:feeds', JSON.stringify({ v: 1, data: { onboarded: true } }));
    barsReply = () => ({ status: 'live', bars: [bar(T0 - MIN, 6001)] });
    const { container } = render(
      <>
        <Workstation />
        <WindowConnections />
      </>,
    );
    await step(6000);
    expect(pill()).toBe('IB off. Sample data on screen.');

    act(() => void window.dispatchEvent(new Event('bx-open-connections')));
    const rows = within(screen.getByRole('dialog', { name: 'Connections' }));
    fireEvent.click(rows.getAllByText('Connect')[0]); // the IB row comes first
    await step(100);
    expect(pill()).toBe('IB live');
    expect(container.querySelector('[data-store-symbol]')?.getAttribute('data-store-symbol')).toBe('ES');
  });

  it('at relaunch shows the stored days first, never the sample, and keeps them until the history', async () => {
    stored.set('ES:202606', [bar(T0 - 24 * 60 * MIN, 5990)]);
    barsReply = loading;
    render(<Workstation />);
    // Before anything is read: the frame alone.
    expect(symbolButton()).not.toBe('ES (sample)');
    expect(screen.queryByText('Sample data')).toBeNull();
    expect(screen.queryByText('Load sample session')).toBeNull();
    await step(100);
    expect(symbolButton()).toBe('ES');
    // The gateway answers "loading" and streams its forming bar: still the stored day, connecting.
    barEvent('ES:202606', 6002);
    await step(4000);
    expect(pill()).toBe('IB connecting...');
    expect(document.querySelector('[data-store-symbol]')?.getAttribute('data-store-symbol')).toBe('ES');

    barsReply = history;
    await step(1000);
    expect(pill()).toBe('IB live');
  });

  it('after a symbol switch keeps the chart and reads as connecting until the history, never the empty state', async () => {
    barsReply = history;
    render(<Workstation />);
    await step(100);
    expect(pill()).toBe('IB live');

    barsReply = loading;
    fireEvent.click(screen.getByTestId('symbol-button'));
    const field = screen.getByLabelText('Symbol');
    fireEvent.change(field, { target: { value: 'NQ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await step(100);
    for (let i = 0; i < 4; i++) {
      barEvent('NQ:202606', 22000 + i);
      await step(1000);
      expect(pill()).toBe('IB connecting...');
      expect(screen.queryByText('Load sample session')).toBeNull();
    }

    barsReply = history;
    await step(1000);
    expect(pill()).toBe('IB live');
    expect(symbolButton()).toBe('NQ');
  });

  it('a fresh window loading its first chart shows a loading line, not the empty state', async () => {
    window.__bx = { label: 'chart-2', invoke };
    barsReply = loading;
    render(<Workstation />);
    await step(100);
    expect(screen.getByText('Load sample session')).toBeTruthy();
    expect(pill()).toBe('IB off.');

    fireEvent.click(screen.getByTestId('symbol-button'));
    const field = screen.getByLabelText('Symbol');
    fireEvent.change(field, { target: { value: 'NQ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await step(100);
    barEvent('NQ:202606', 22000);
    await step(2000);
    expect(screen.getByTestId('chart-loading').textContent).toBe('Loading NQ...');
    expect(screen.queryByText('Load sample session')).toBeNull();
    expect(pill()).toBe('IB connecting...');
  });

  it('Load sample session in an empty window puts the sample session on the chart', async () => {
    window.__bx = { label: 'chart-2', invoke };
    render(<Workstation />);
    await step(100);
    fireEvent.click(screen.getByText('Load sample session'));
    expect(screen.queryByText('Load sample session')).toBeNull();
    expect(screen.getByText('Sample data')).toBeTruthy();
    expect(screen.getByText('Last')).toBeTruthy();
  });
});

describe('the workstation on Databento', () => {
  it('a hand-off connects Databento live; a switch-off elsewhere leaves the last data on screen', async () => {
    localStorage.setItem(
      'tp:boot:main',
      JSON.stringify({ root: 'ES', fillDays: null, at: T0, source: 'databento' }),
    );
    render(<Workstation />);
    await step(1500);
    expect(dbSub).toMatchObject({ symbol: 'ESM6', storeKey: 'ES:202606', owner: 'main/main' });
    act(() =>
      (window as unknown as { __bxDispatch: typeof dispatch }).__bxDispatch('bx-db-trades', {
        storeKey: dbSub!.storeKey,
        generation: dbSub!.generation,
        trades: [{ tMs: T0 - 500, price: 6001.25, size: 2, s: 1 }],
      }),
    );
    await step(1100);
    expect(pill()).toBe('Databento live');
    expect(screen.getByTestId('symbol-button').textContent).toContain('ES');

    act(() => void window.dispatchEvent(new CustomEvent('bx-feed-stop', { detail: { feed: 'databento' } })));
    await step(100);
    expect(calls).toContain('db_live_release');
    expect(pill()).toBe('Databento off. The last data stays on screen.');
  });

  it('a chart on Databento connects by itself once the window readies Databento at launch', async () => {
    localStorage.setItem(
      'tp:feeds',
      JSON.stringify({ v: 1, data: { auto: { databento: true }, onboarded: true } }),
    );
    localStorage.setItem('tp:prefs', JSON.stringify({ v: 1, data: { feed: 'databento', ibContract: 'NQ' } }));
    render(<Workstation />);
    await step(1500);
    expect(dbSub).toMatchObject({ symbol: 'NQM6', storeKey: 'NQ:202606', owner: 'main/main' });
    expect(calls.filter((c) => c === 'db_live_start')).toHaveLength(1);
  });
});

describe('the workstation on Rithmic', () => {
  const handOff = () =>
    localStorage.setItem(
      'tp:boot:main',
      JSON.stringify({ root: 'ES', fillDays: 0, at: T0, source: 'rithmic' }),
    );
  const openDoctor = () => {
    fireEvent.click(screen.getByRole('button', { name: /^Feed: Rithmic, / }));
    fireEvent.click(screen.getByText('Open Connection Doctor'));
    return within(screen.getByRole('dialog', { name: 'Rithmic doctor' }));
  };

  it('a failed login opens the Rithmic doctor from the pill with its diagnosis and report', async () => {
    handOff();
    rth = {
      running: false,
      connected: false,
      loggedIn: false,
      lastError: 'Rithmic rejected the login: bad password',
    };
    render(<Workstation />);
    await step(1500);
    expect(pill()).toBe('Rithmic off. The last data stays on screen.');

    const doctor = openDoctor();
    expect(doctor.getByText('Rithmic did not accept this login.')).toBeTruthy();
    expect(doctor.getByText('Rithmic said: bad password')).toBeTruthy();
    expect(doctor.getByText('Check your username, password and system.')).toBeTruthy();
    expect(doctor.getByText('Front-month check waits for a logged-in session.')).toBeTruthy();
    const report = doctor.getByText(/^DevuverUziz Rithmic report/).textContent!;
    expect(report).toContain('\nApp 0.2.9 on ');
    expect(report).toContain('\nSession: stopped, not connected, not logged in\n');
    expect(report).toContain('\nLast error: Rithmic rejected the login: bad password\n');
    expect(report).toContain(
      '\nVerdict: Rithmic did not accept this login.\n\n1. Rithmic said: bad password\n',
    );
    expect(doctor.getByText('Copy report')).toBeTruthy();
    expect(doctor.queryByText('Run check')).toBeNull();
    // No logged-in session to ask.
    await step(1000);
    expect(frontMonthArgs).toEqual([]);
  });

  it('reads a stream that has not connected yet as connecting, and one that lost its connection as reconnecting', async () => {
    handOff();
    rth = { running: true, connected: false, loggedIn: false };
    render(<Workstation />);
    await step(3000);
    expect(pill()).toBe('Rithmic connecting...');
    rth = { running: true, connected: true, loggedIn: true };
    await step(6000);
    expect(pill()).toBe('Rithmic idle');
    rth = { running: true, connected: false, loggedIn: false, lastError: 'The Rithmic connection dropped.' };
    await step(6000);
    expect(pill()).toBe('Rithmic reconnecting');
  });

  it('checks the front month with Rithmic only while the doctor is open on a logged-in stream', async () => {
    handOff();
    frontMonth = 'ESU6';
    const log = vi.spyOn(console, 'log').mockImplementation(() => undefined);
    render(<Workstation />);
    await step(3000);
    expect(rthSub).toMatchObject({ symbol: 'ESM6', storeKey: 'ES:202606', owner: 'main/main' });
    expect(pill()).toBe('Rithmic idle');
    expect(frontMonthArgs).toEqual([]);

    let doctor = openDoctor();
    await step(0);
    expect(frontMonthArgs).toEqual([{ symbol: 'ES', exchange: 'CME' }]);
    const line = 'Front month for ES: Rithmic says ESU6; ours is ESM6 and the chart uses ours.';
    expect(doctor.getByText(line).style.color).toBe('rgb(224, 176, 74)');
    expect(log).toHaveBeenCalledWith(`[rithmic] front month check: ${line}`);
    expect(doctor.getByText('The trade stream went quiet.')).toBeTruthy();
    const report = doctor.getByText(/^DevuverUziz Rithmic report/).textContent!;
    expect(report).toContain(
      `\nSymbol ESM6: subscribed, last trade never\n${line}\nVerdict: The trade stream went quiet.\n`,
    );

    // Closed, it asks nothing more; opened again, it asks once more.
    fireEvent.click(doctor.getByRole('button', { name: 'Close' }));
    await step(6000);
    expect(frontMonthArgs).toHaveLength(1);
    frontMonth = 'ESM26';
    doctor = openDoctor();
    await step(0);
    expect(frontMonthArgs).toHaveLength(2);
    expect(doctor.getByText('Front month for ES: Rithmic says ESM26, matches ours.').style.color).toBe(
      'rgb(138, 151, 171)',
    );
    expect(log).toHaveBeenCalledTimes(1);
  });
});
