// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { feedPrefs, feedStore, type FeedPhaseState } from '../data/feedStore';
import type { FeedId } from '../workstation/settings';
import { ChartPicker, ChartPickerDialog, type ChartPickerDeps } from './ChartPicker';
import { ConnectGate } from './ConnectGate';
import { FeedRow, reportMailLink } from './FeedRow';
import { customDays } from './history';
import { lastUsedLine } from './lastUsed';
import {
  gatewayList,
  normalizeGateway,
  savedGatewayOf,
  systemNameChoices,
  systemNameFor,
  TEST_GATEWAY,
} from './gateways';
import { setShowFeedName, showFeedName } from './feedName';
import { FeedTag, type FeedTagProps } from './FeedTag';
import { RithmicLogin } from './RithmicLogin';
import { feedListItems } from '../workstation/header/FeedMenu';

let invoke: ReturnType<typeof vi.fn>;

function shell(label = 'main') {
  invoke = vi.fn(async () => null);
  (window as unknown as { __bx?: unknown }).__bx = { label, invoke };
}

beforeEach(() => {
  localStorage.clear();
  shell();
  const store = feedStore();
  for (const f of ['ib', 'databento', 'rithmic'] as FeedId[])
    store.setFeedPhase(f, {
      phase: 'off',
      error: undefined,
      keySaved: undefined,
      keyEditing: false,
      ready: false,
      retrying: false,
      probe: undefined,
      streaming: [],
    });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete (window as unknown as { __bx?: unknown }).__bx;
});

describe('the connect gate', () => {
  it('a first run shows the feeds screen; Skip opens the sample and marks the user onboarded', async () => {
    vi.spyOn(feedStore(), 'launchDecision').mockResolvedValue({ kind: 'first-run', feeds: [], line: '' });
    render(<ConnectGate>the charts</ConnectGate>);
    await screen.findByText('Connect your market data');
    expect(screen.getByTestId('feed-row-ib').textContent).toContain('IB Gateway');
    expect(screen.getByTestId('feed-row-databento').textContent).toContain('Databento');
    expect(screen.queryByTestId('feed-row-rithmic')).toBeNull();
    fireEvent.click(screen.getByText('Skip, look around with sample data'));
    expect(screen.getByText('the charts')).toBeTruthy();
    expect(feedPrefs().onboarded).toBe(true);
  });

  it('opens the app when the decision takes longer than 3 seconds', async () => {
    vi.useFakeTimers();
    vi.spyOn(feedStore(), 'launchDecision').mockReturnValue(new Promise(() => undefined));
    render(<ConnectGate>the charts</ConnectGate>);
    expect(screen.queryByText('the charts')).toBeNull();
    act(() => void vi.advanceTimersByTime(2999));
    expect(screen.queryByText('the charts')).toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(screen.getByText('the charts')).toBeTruthy();
  });

  it('a window other than "main" opens at once', () => {
    shell('chart-2');
    const decide = vi.spyOn(feedStore(), 'launchDecision');
    render(<ConnectGate>the charts</ConnectGate>);
    expect(screen.getByText('the charts')).toBeTruthy();
    expect(decide).not.toHaveBeenCalled();
  });

  it("the returning screen's Continue explains itself while no feed is on", async () => {
    vi.spyOn(feedStore(), 'launchDecision').mockResolvedValue({ kind: 'returning', feeds: [], line: '' });
    render(<ConnectGate>the charts</ConnectGate>);
    fireEvent.click(await screen.findByText('Continue'));
    expect(screen.getByText('Connect a feed first: press Connect on one of the rows above.')).toBeTruthy();
    fireEvent.click(screen.getByText('Open my charts without connecting'));
    expect(screen.getByText('the charts')).toBeTruthy();
  });
});

describe('a feed row in every phase', () => {
  const cases: [string, FeedId, Partial<FeedPhaseState>, string[]][] = [
    ['IB connecting', 'ib', { phase: 'connecting' }, ['Cancel', 'Connecting to IB Gateway...']],
    [
      'Databento connecting',
      'databento',
      { phase: 'connecting' },
      ['Cancel', 'Checking your key with Databento...'],
    ],
    [
      'IB failed',
      'ib',
      { phase: 'failed', error: 'Connection refused', retrying: true },
      [
        'Stop trying',
        'Trying again every 5 seconds.',
        'Check again',
        'Copy report',
        'Still stuck? Email the report to',
      ],
    ],
    [
      'Databento failed',
      'databento',
      { phase: 'failed', error: 'Databento 500: oops', keySaved: true },
      ['Connect', 'Databento 500: oops', 'Change key', 'Remove key', 'Connect to Databento automatically'],
    ],
    [
      'Databento on',
      'databento',
      { phase: 'on', ready: true, keySaved: true, streaming: ['ESU6'] },
      ['Disconnect', 'Connected · streaming ESU6', 'Key saved on this computer · Change key · Remove key'],
    ],
    ['Databento off without a key', 'databento', { keySaved: false }, ['Your Databento API key', 'Connect']],
    [
      'Databento off with a key',
      'databento',
      { keySaved: true },
      ['Connect', 'Every trade, for true volume at price.', 'Key saved on this computer · Change key'],
    ],
    ['IB off', 'ib', {}, ['Connect', 'Open it and log in first.', 'Gateway on another computer or port?']],
    ['Rithmic', 'rithmic', {}, ['Connect from the Rithmic block in the Data rail for now.']],
  ];
  it.each(cases)('%s', (_name, feed, patch, texts) => {
    feedStore().setFeedPhase(feed, patch);
    render(<FeedRow feed={feed} />);
    const row = screen.getByTestId(`feed-row-${feed}`).textContent ?? '';
    for (const t of texts) expect(row).toContain(t);
  });

  it('a Rithmic session running on a test system shows as connected and can be switched off', () => {
    const store = feedStore();
    const state = store.snapshot();
    vi.spyOn(store, 'snapshot').mockReturnValue({
      ...state,
      presence: { ...state.presence, rithmic: true, rithmicPractice: true },
      rithmic: { ...state.rithmic, streaming: ['ESU6'] },
    });
    const off = vi.spyOn(store, 'switchOffFeed').mockResolvedValue();
    render(<FeedRow feed="rithmic" />);
    const row = screen.getByTestId('feed-row-rithmic').textContent ?? '';
    expect(row).toContain('Connected (Rithmic Test) · streaming ESU6');
    expect(row).not.toContain('Connect from the Rithmic block');
    expect(row).toContain('Connect to Rithmic automatically when DevuverUziz opens?');
    fireEvent.click(screen.getByText('Disconnect'));
    expect(off).toHaveBeenCalledWith('rithmic');
  });

  it('outside the desktop app a row only says where it works', () => {
    delete (window as unknown as { __bx?: unknown }).__bx;
    render(<FeedRow feed="ib" />);
    expect(screen.getByTestId('feed-row-ib').textContent).toBe('IB GatewayAvailable in the desktop app.');
  });

  it('the key editor asks for a key before it connects', () => {
    feedStore().setFeedPhase('databento', { keySaved: false });
    const connect = vi.spyOn(feedStore(), 'connectDatabento').mockResolvedValue();
    render(<FeedRow feed="databento" />);
    fireEvent.click(screen.getByText('Connect'));
    expect(screen.getByText('Paste your Databento key first.')).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('Paste your key'), { target: { value: 'db-abc' } });
    fireEvent.click(screen.getByText('Connect'));
    expect(connect).toHaveBeenCalledWith('db-abc');
    expect((screen.getByPlaceholderText('Paste your key') as HTMLInputElement).value).toBe('');
  });

  it('the auto-connect prompt writes the preference', () => {
    feedStore().setFeedPhase('databento', { phase: 'on', ready: true, keySaved: true });
    render(<FeedRow feed="databento" />);
    fireEvent.click(screen.getByText('Yes'));
    expect(feedPrefs().auto.databento).toBe(true);
    expect(screen.getByLabelText('Connect when DevuverUziz opens')).toBeTruthy();
  });

  it('the mail link keeps a report with "&", "?" and line feeds whole', () => {
    const report = 'Verdict: A & B?\nLive connect error: x=1&y=2';
    const link = reportMailLink('help@example.com', report);
    const url = new URL(link);
    expect(url.searchParams.get('subject')).toBe('DevuverUziz connection report');
    expect(url.searchParams.get('body')).toBe(report);
  });
});

describe('the chart picker', () => {
  function picker(over: Partial<ChartPickerDeps> = {}, feeds: FeedId[] = ['ib', 'databento']) {
    const onOpen = vi.fn();
    const deps: ChartPickerDeps = {
      openStore: async () => null,
      db: { key: async () => 'k', call: async () => '0' },
      now: () => Date.UTC(2026, 6, 15, 14, 30),
      ...over,
    };
    render(
      <ChartPicker feeds={feeds} deps={deps} onOpen={onOpen} frame="dialog" onCancel={() => undefined} />,
    );
    return onOpen;
  }

  it('keeps CL when the feed changes, drops ZCN6 with the reason', () => {
    picker();
    fireEvent.click(screen.getByText('CL'));
    fireEvent.click(screen.getByLabelText(/Databento/));
    expect(screen.getByText('CL', { selector: 'span' })).toBeTruthy();
    fireEvent.click(screen.getByLabelText(/IB Gateway/));
    // Typed into the symbol picker behind the ticker box.
    fireEvent.click(screen.getByText('CL', { selector: 'span' }));
    fireEvent.change(screen.getByLabelText('Symbol'), { target: { value: 'ZCN6' } });
    fireEvent.keyDown(screen.getByLabelText('Symbol'), { key: 'Enter' });
    expect(screen.getByText('ZCN6', { selector: 'span' })).toBeTruthy();
    fireEvent.click(screen.getByLabelText(/Databento/));
    expect(screen.getByRole('alert').textContent).toBe('ZC is not supported for Databento live yet.');
    expect(screen.getByText('Type a ticker, like ES or NQ')).toBeTruthy();
  });

  it('Open chart without a ticker says why; a ticker with stored history opens at once', async () => {
    const onOpen = picker({ openStore: async () => null });
    fireEvent.click(screen.getByText('Open chart'));
    expect(screen.getByText('Pick a ticker first.')).toBeTruthy();
    fireEvent.click(screen.getByText('ES'));
    fireEvent.click(screen.getByText('Open chart'));
    await waitFor(() => expect(onOpen).toHaveBeenCalledWith({ root: 'ES', feed: 'ib', fillDays: null }));
  });

  it('as a dialog over a chart, Escape and a click beside it cancel', () => {
    const onCancel = vi.fn();
    const deps: ChartPickerDeps = {
      openStore: async () => null,
      db: { key: async () => '', call: async () => '' },
    };
    render(<ChartPickerDialog feeds={['ib']} deps={deps} onOpen={vi.fn()} onCancel={onCancel} />);
    const dialog = screen.getByRole('dialog', { name: 'Choose your chart' });
    expect(screen.getByText('Choose your chart', { selector: 'h1' })).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.mouseDown(dialog);
    expect(onCancel).toHaveBeenCalledTimes(2);
  });

  it('Load history waits for the price of its length', async () => {
    let release: (text: string) => void = () => undefined;
    const call = vi.fn(async (_m: string, path: string) =>
      path === 'metadata.get_cost' ? new Promise<string>((r) => (release = r)) : '{}',
    );
    const store = { getDaySummaries: async () => [] } as never;
    const onOpen = picker({ openStore: async () => store, db: { key: async () => 'k', call } }, [
      'databento',
    ]);
    fireEvent.click(screen.getByText('ES'));
    fireEvent.click(screen.getByText('Open chart'));
    await screen.findByText('Add history for ES?');
    fireEvent.click(screen.getByLabelText(/1 week/));
    fireEvent.click(screen.getByText('Load history'));
    expect(screen.getByText('Checking the price. One moment.')).toBeTruthy();
    expect(onOpen).not.toHaveBeenCalled();
    // The first length's two prices (trades and bars) arrive.
    await act(async () => release('0.50'));
    await act(async () => release('0.25'));
    await screen.findByText('$0.75');
    fireEvent.click(screen.getByText('Load history'));
    expect(onOpen).toHaveBeenCalledWith({ root: 'ES', feed: 'databento', fillDays: 5 });
  });

  it.each([
    ['0', null],
    ['abc', null],
    ['', null],
    ['12.7', 12],
    ['999', 400],
  ])('custom days %j', (text, days) => expect(customDays(text)).toBe(days));
});

describe('reminders, gateways and the feed-name switch', () => {
  it.each([
    [
      'ES and NQ',
      {
        tabs: [
          { root: 'es', source: 'ib' },
          { root: 'NQ', source: 'ib' },
          { root: 'CL', source: 'databento' },
        ],
        gridFeeds: [],
      },
      'ib',
      'Last used for ES and NQ',
    ],
    [
      'three items and grids',
      {
        tabs: [
          { root: 'ES', source: 'ib' },
          { root: 'NQ', source: 'ib' },
        ],
        gridFeeds: ['ib', 'ib'],
      },
      'ib',
      'Last used for ES, NQ and 2 grids',
    ],
    [
      'the main chart alone',
      { tabs: [], gridFeeds: ['databento'], mainFeed: 'databento', mainTicker: 'es' },
      'databento',
      'Last used for ES and the grid',
    ],
    ['a saved key', { tabs: [], gridFeeds: [], keySaved: true }, 'databento', 'Key saved on this computer'],
    ['nothing', { tabs: [{ root: 'ES', source: 'ib', kind: 'grid' }], gridFeeds: [] }, 'ib', null],
  ] as const)('%s', (_n, context, feed, line) => expect(lastUsedLine(feed, context)).toBe(line));

  it('gateways: normalized, saved, and the system names that go with them', () => {
    expect(normalizeGateway('  WSS://Host.Example.com:443// ')).toBe('wss://host.example.com:443');
    expect(normalizeGateway('')).toBe(TEST_GATEWAY);
    const saved = { user: 'u', systemName: 'Rithmic 01', url: 'wss://elsewhere.example:443/' };
    expect(gatewayList(saved.url).at(-1)).toEqual({
      label: 'elsewhere.example',
      url: 'wss://elsewhere.example:443',
    });
    expect(savedGatewayOf(saved)).toBe('wss://elsewhere.example:443');
    expect(systemNameFor(TEST_GATEWAY, saved)).toBe('Rithmic Test');
    expect(systemNameFor('wss://elsewhere.example:443', saved)).toBe('Rithmic 01');
    expect(
      systemNameChoices({
        gatewayUrl: TEST_GATEWAY,
        saved,
        current: ' Rithmic Test ',
        wire: ['Rithmic Paper Trading', ''],
      }),
    ).toEqual(['Rithmic Test', 'Rithmic Paper Trading']);
  });

  it('the feed-name switch writes only a change and tells the window', () => {
    const heard = vi.fn();
    window.addEventListener('bx-feed-name', heard);
    expect(showFeedName()).toBe(true);
    setShowFeedName(true);
    setShowFeedName(false);
    expect(showFeedName()).toBe(false);
    expect(heard).toHaveBeenCalledTimes(1);
    window.removeEventListener('bx-feed-name', heard);
  });
});

describe('the feed tag', () => {
  const items = feedListItems('ib', { ib: 'on', databento: 'connecting' });
  function tag(over: Partial<FeedTagProps> = {}) {
    const p: FeedTagProps = {
      feed: 'ib',
      ticker: 'ES · IB',
      tone: 'live',
      statusLine: 'IB live',
      feeds: items,
      onPick: vi.fn(),
      onConnections: vi.fn(),
      showName: true,
      ...over,
    };
    render(<FeedTag {...p} />);
    return p;
  }

  it.each([
    ['live, named', 'live', true, 'IB', 'Feed: IB Gateway, IB live'],
    ['off, named', 'off', true, 'IB off', 'Feed: IB Gateway, off'],
    ['loading, named', 'loading', true, 'IB loading', 'Feed: IB Gateway, IB live'],
    ['off, name hidden', 'off', false, 'off', 'Feed: IB Gateway, off'],
    ['live, name hidden', 'live', false, '', 'Feed: IB Gateway, IB live'],
  ] as const)('%s', (_name, tone, showName, text, label) => {
    tag({ tone, showName });
    const button = screen.getByRole('button', { name: label });
    expect(button.textContent).toBe(text);
    expect(button.title).toBe('IB live');
    expect(screen.queryByRole('button', { name: 'Connect' }) !== null).toBe(tone === 'off');
  });

  it('its menu reads the ticker without the feed, offers the doctor, and picks only a feed that is on', () => {
    const onDoctor = vi.fn();
    const p = tag({ tone: 'trouble', onDoctor });
    fireEvent.click(screen.getByRole('button', { name: /^Feed:/ }));
    expect(screen.getByRole('menu', { name: 'Read ES from' })).toBeTruthy();
    fireEvent.click(screen.getByText('Open Connection Doctor'));
    expect(onDoctor).toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: /^Feed:/ }));
    fireEvent.click(screen.getByText('Databento'));
    expect(p.onConnections).toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: /^Feed:/ }));
    fireEvent.click(screen.getByText('● IB Gateway'));
    expect(p.onPick).toHaveBeenCalledWith('ib');
    fireEvent.click(screen.getByRole('button', { name: /^Feed:/ }));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('the Rithmic login form', () => {
  it('keeps the password hidden, offers the gateway’s systems and connects on Enter', async () => {
    const onConnect = vi.fn();
    let fields = {
      user: 'u',
      password: '',
      systemName: '',
      url: TEST_GATEWAY,
      remember: true,
      gatewayEdited: false,
    };
    const setFields = vi.fn((next: typeof fields) => (fields = next));
    const listSystems = vi.fn(async () => ['Rithmic Paper Trading']);
    const { rerender } = render(
      <RithmicLogin
        fields={fields}
        setFields={setFields}
        saved={null}
        busy={false}
        onConnect={onConnect}
        listSystems={listSystems}
      />,
    );
    expect((screen.getByLabelText('Password') as HTMLInputElement).type).toBe('password');
    await waitFor(() =>
      expect(
        [...document.querySelectorAll('#rithmic-systems option')].map((o) => o.getAttribute('value')),
      ).toEqual(['Rithmic Test', 'Rithmic Paper Trading']),
    );
    fireEvent.change(screen.getByLabelText('Gateway'), {
      target: { value: 'wss://rprotocol.rithmic.com:443' },
    });
    expect(fields).toMatchObject({
      url: 'wss://rprotocol.rithmic.com:443',
      systemName: '',
      gatewayEdited: true,
    });
    rerender(
      <RithmicLogin
        fields={fields}
        setFields={setFields}
        saved={null}
        busy={false}
        onConnect={onConnect}
        listSystems={listSystems}
      />,
    );
    expect(listSystems).toHaveBeenLastCalledWith('wss://rprotocol.rithmic.com:443');
    fireEvent.submit(screen.getByRole('form', { name: 'Rithmic login' }));
    expect(onConnect).toHaveBeenCalledTimes(1);
  });
});
