import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChartDataSet } from './sources';
import type { HistoryCache } from './history/historyCache';
import { tempHistoryCache } from './history/tempCache';
import { tradingDayStart } from './rolls';
import { TickChart, type TradeSource } from './ticks/tickChart';
import type { Trade } from './ticks/accumulator';
import {
  loginOf,
  RITHMIC_NO_SAVED_LOGIN,
  streamOwner,
  TradeFeedFlows,
  withSavedLogin,
  type ConnectFlowDeps,
  type RithmicLoginFields,
} from './connectFlows';
import { DEFAULT_GATEWAY, TEST_GATEWAY } from '../feeds/gateways';

// Wednesday 2026-07-15, 10:30 New York.
const NOW = Date.UTC(2026, 6, 15, 14, 30);

interface Sub {
  symbol: string;
  storeKey: string;
  owner: string | null;
  generation: number;
  subscribed?: boolean;
  rejected?: string;
  replayDone?: boolean;
}

/** The native side as the page sees it: one Databento and one Rithmic session, scripted. */
class FakeNative {
  db: Sub[] = [];
  rth: Sub[] = [];
  rthRunning = false;
  rthSystem = 'Rithmic Paper Trading';
  rthLastError: string | undefined;
  rthLoginSaved: boolean | undefined;
  creds = { saved: false, user: '', systemName: '', url: '' };
  cost = '0';
  /** Trades the history plant answers for a window, by the window. */
  ticks: (startMs: number, endMs: number) => Trade[] = () => [];
  calls: { cmd: string; args: Record<string, unknown> }[] = [];
  /** The Rithmic status polls until the subscription is acknowledged. */
  ackAfterPolls = 0;
  private polls = 0;
  onStatus?: () => void;

  /** The owner-prefix rule of a release: the owner itself and every "owner/…" below it. */
  private release(list: Sub[], owner: string): number {
    let n = 0;
    for (const s of list)
      if (
        owner !== '' &&
        s.owner !== null &&
        (s.owner === owner || (s.owner.startsWith(`${owner}/`) && s.owner.length > owner.length + 1))
      ) {
        s.owner = null;
        n++;
      }
    return n;
  }

  private take(list: Sub[], a: Record<string, unknown>): void {
    const symbol = String(a.symbol);
    const held = list.find((s) => s.symbol === symbol);
    const owner = String(a.owner ?? 'main');
    if (held && held.owner !== null && held.owner !== owner)
      throw new Error(`${symbol} is already being used by another chart. Pick a different ticker.`);
    for (const s of list) if (s.owner === owner && s !== held) s.owner = null;
    const sub = held ?? { symbol, storeKey: '', owner, generation: 0 };
    Object.assign(sub, {
      storeKey: String(a.storeKey),
      generation: Number(a.generation),
      owner,
      rejected: undefined,
    });
    if (!held) list.push(sub);
  }

  invoke = async (cmd: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    this.calls.push({ cmd, args });
    switch (cmd) {
      case 'db_live_status':
        return { running: this.db.length > 0, replayDone: false, subs: this.db };
      case 'db_live_start':
        this.take(this.db, args);
        return { running: true, subs: this.db };
      case 'db_live_release':
        return this.release(this.db, String(args.owner));
      case 'rth_live_release':
        return this.release(this.rth, String(args.owner));
      case 'rth_live_start':
        this.take(this.rth, args);
        this.rthRunning = true;
        return { running: true, systemName: this.rthSystem, subs: this.rth };
      case 'rth_live_status': {
        this.onStatus?.();
        this.polls++;
        if (this.polls > this.ackAfterPolls) for (const s of this.rth) if (!s.rejected) s.subscribed = true;
        return {
          running: this.rthRunning,
          connected: this.rthRunning,
          systemName: this.rthSystem,
          lastError: this.rthLastError,
          loginSaved: this.rthLoginSaved,
          subs: this.rth,
        };
      }
      case 'rth_creds_status':
        return this.creds;
      case 'rth_load_ticks':
        return this.ticks(Number(args.startMs), Number(args.endMs));
      case 'rth_load_time_bars':
        return [];
      case 'databento_fetch':
        return this.databento(String(args.path), args.params as [string, string][]);
      default:
        return null;
    }
  };

  private databento(path: string, params: [string, string][]): { status: number; body: string } {
    const p = Object.fromEntries(params);
    if (path === 'metadata.get_dataset_range')
      return { status: 200, body: JSON.stringify({ end: new Date(NOW - 20 * 60_000).toISOString() }) };
    if (path === 'metadata.get_cost') return { status: 200, body: this.cost };
    // One trade and one bar at the first minute of the window.
    const t = Date.parse(p.start);
    const ns = `${t}000000`;
    if (p.schema === 'trades') return { status: 200, body: `ts_event,price,size,side\n${ns},5000.25,2,B\n` };
    return { status: 200, body: `ts_event,open,high,low,close,volume\n${ns},5000,5001,4999,5000.25,2\n` };
  }

  count(cmd: string): number {
    return this.calls.filter((c) => c.cmd === cmd).length;
  }
}

const cacheOf = tempHistoryCache('connect-flows');
let cache: HistoryCache;
let native: FakeNative;

beforeEach(() => {
  cache = cacheOf();
  native = new FakeNative();
  vi.stubGlobal('window', { __bx: { label: 'main', invoke: native.invoke } });
});
afterEach(() => vi.unstubAllGlobals());

function rig(
  opts: {
    owner?: string;
    now?: () => number;
    key?: string;
    days?: number;
    wal?: boolean;
    clearPassword?: () => void;
  } = {},
) {
  let source: TradeSource = 'databento';
  const seen = {
    data: null as ChartDataSet | null,
    lines: [] as string[],
    toasts: [] as string[],
    fills: [] as string[],
    saved: [] as boolean[],
  };
  let now = opts.now ?? (() => NOW);
  const owner = opts.owner ?? streamOwner('main', 'main');
  const chart = new TickChart({
    view: {
      setDataSet: (d) => (seen.data = d),
      setVap: () => undefined,
      setHasSide: () => undefined,
      selectLastSession: () => undefined,
      setStatusLine: (t) => seen.lines.push(t),
      setLivePrice: () => undefined,
      loginSaved: (ok) => seen.saved.push(ok),
    },
    openCache: async () => cache,
    source: () => source,
    nowMs: () => now(),
    owner,
  });
  const deps: ConnectFlowDeps = {
    chart,
    owner,
    toast: (t) => seen.toasts.push(t),
    setSource: (f) => (source = f),
    readsIb: () => false,
    disconnectIb: async () => undefined,
    databentoRoot: () => 'ES',
    rithmicRoot: () => 'ES',
    daysSetting: () => opts.days ?? 3,
    tickFillRunning: () => false,
    setTickFill: (t) => seen.fills.push(t),
    readKey: async () => opts.key ?? 'db-key',
    journalMode: () => (opts.wal ? 'wal' : 'delete'),
    nowMs: () => now(),
    sleep: async () => undefined,
    clearPassword: opts.clearPassword,
  };
  const flows = new TradeFeedFlows(deps);
  return { flows, chart, seen, setNow: (f: () => number) => (now = f), source: () => source };
}

describe('the owner check', () => {
  it.each([
    ['another chart holds ES', 'ES:202609', 'chart-2/chart-2', true],
    ['this chart holds ES itself', 'ES:202609', 'main/main', false],
    ['MES is not ES', 'MES:202609', 'chart-2/chart-2', false],
    ['nobody owns it (watch board)', 'ES:202609', null, false],
  ])('%s', async (_name, storeKey, owner, conflict) => {
    native.db = [{ symbol: 'ESU6', storeKey, owner, generation: 1 }];
    const { flows, seen } = rig();
    expect(await flows.ownerConflict('db_live_status', 'ES')).toBe(conflict);
    expect(seen.toasts).toEqual(
      conflict ? ['ES is already being used by another chart. Pick a different ticker.'] : [],
    );
  });

  it("a chart's release keeps its sibling tab's symbol, so another window cannot take it", async () => {
    const first = rig({ owner: streamOwner('main', 'main') });
    await first.flows.startDatabentoChart('ES');
    const second = rig({ owner: streamOwner('main', 'tab-2') });
    await second.flows.startDatabentoChart('NQ');
    // The first tab leaves the trade feed (a switch to IB): only its own subscription goes.
    await first.chart.stopTradeFeed();
    expect(native.db.map((s) => [s.symbol, s.owner])).toEqual([
      ['ESU6', null],
      ['NQU6', 'main/tab-2'],
    ]);
    const other = rig({ owner: streamOwner('chart-2', 'chart-2') });
    await other.flows.startDatabentoChart('NQ');
    expect(other.seen.toasts).toEqual([
      'NQ is already being used by another chart. Pick a different ticker.',
    ]);
  });
});

describe('the Databento connect', () => {
  it.each([
    ['a free update downloads the missing days before going live', '0', undefined, 4, true],
    ['a priced update only reports the price', '1.5', undefined, 0, false],
    ['no top-up skips the check', '0', 0, 0, false],
  ])('%s', async (_name, cost, topUpDays, downloads, checked) => {
    native.cost = cost;
    const { flows, chart, seen } = rig();
    await flows.startDatabentoChart('ES', topUpDays === undefined ? {} : { topUpDays });
    const ranges = native.calls.filter(
      (c) => c.cmd === 'databento_fetch' && c.args.path === 'timeseries.get_range',
    );
    // Three stored days and today's partial one, trades and bars each.
    expect(ranges.length).toBe(downloads * 2);
    expect(native.calls.some((c) => c.args.path === 'metadata.get_cost')).toBe(checked || cost !== '0');
    const start = native.calls.findIndex((c) => c.cmd === 'db_live_start');
    expect(start).toBeGreaterThan(native.calls.lastIndexOf(ranges[ranges.length - 1]));
    expect(native.calls[start].args).toMatchObject({
      dataset: 'GLBX.MDP3',
      symbol: 'ESU6',
      storeKey: 'ES:202609',
      owner: 'main/main',
      replayStartMs: tradingDayStart('2026-07-15'),
    });
    expect(chart.live).toBe(true);
    if (cost === '1.5' && topUpDays === undefined)
      expect(seen.fills).toContain(
        '4 missing day(s) would cost $3.00. Press Check cost, then Start, when you are ready.',
      );
    if (downloads) expect(seen.fills).toContain('Up to date: 4 day(s) added.');
  });

  it('goes live on an empty cache, and a hand-off of 3 days fills them behind today', async () => {
    const { flows, chart, seen } = rig();
    await flows.handOffFill('ES', 3, 'databento');
    expect(native.count('db_live_start')).toBe(1);
    expect(chart.live).toBe(true);
    expect(seen.fills.at(-1)).toBe(
      'ES history loaded: 3 day(s) downloaded. Stored days are never billed again.',
    );
    // The three days stand on the live chart now (today fills from the replay as it arrives).
    chart.ingestTrades([{ tMs: NOW - 60_000, price: 5001, size: 1, s: 1 }]);
    expect(seen.data?.sessions.map((s) => s.key)).toEqual([
      '2026-07-10',
      '2026-07-13',
      '2026-07-14',
      '2026-07-15',
    ]);
  });

  it('with write-ahead logging the stored days load beside the update, and the new days merge in', async () => {
    const t = tradingDayStart('2026-07-13') + 60_000;
    await cache.upsertBars('ES:202609', 'tick-1m', [
      { time: t, open: 4990, high: 4991, low: 4989, close: 4990, volume: 5 },
    ]);
    await cache.upsertDaySummaries([
      {
        contract: 'ES:202609',
        tf: 'tick-1m',
        day: '2026-07-13',
        barCount: 1,
        volume: 5,
        firstT: t,
        lastT: t,
        complete: true,
      },
    ]);
    const { flows, chart, seen } = rig({ wal: true });
    await flows.startDatabentoChart('ES');
    expect(chart.timeline.map((m) => m.label)).toEqual(
      expect.arrayContaining(['load', 'update', 'merge', 'subscribe']),
    );
    expect(seen.fills).toContain('Up to date: 3 day(s) added.');
    expect(seen.data?.sessions.map((s) => s.key)).toEqual([
      '2026-07-10',
      '2026-07-13',
      '2026-07-14',
      '2026-07-15',
    ]);
    expect(seen.lines).toContain('Live: ESU6 tick by tick, 3 stored day(s) behind it.');
  });

  it('without the history cache the chart still streams, and says why nothing is kept', async () => {
    const { flows, chart, seen } = rig();
    chart.d.openCache = async () => null;
    await flows.startDatabentoChart('ES');
    expect(seen.lines).toContain('Local history is unavailable, so tick data cannot be read this session.');
    expect(native.count('db_live_start')).toBe(1);
    expect(chart.live).toBe(true);
  });

  it('a ticker pick while ES streams stops the chart’s own feed first, so late ES batches are dropped', async () => {
    const { flows, chart } = rig();
    await flows.startDatabentoChart('ES', { topUpDays: 0 });
    const esGen = chart.guard.accepted;
    await flows.startDatabentoChart('NQ', { topUpDays: 0 });
    const order = native.calls
      .map((c) => c.cmd)
      .filter((c) => c === 'db_live_release' || c === 'db_live_start');
    expect(order).toEqual(['db_live_start', 'db_live_release', 'db_live_start']);
    chart.routeBatch({
      storeKey: 'ES:202609',
      generation: esGen,
      trades: [{ tMs: NOW, price: 5000, size: 1, s: 0 }],
    });
    expect(chart.root).toBe('NQ');
    expect(chart.liveBars.size).toBe(0);
  });
});

describe('the Rithmic connect', () => {
  // 14:30 New York: the trading day began at 16:00 the evening before.
  const AT = Date.UTC(2026, 6, 15, 18, 30);

  it('catches up 23 hourly windows, then the live trades buffered from the subscription on, once', async () => {
    const windows: [number, number][] = [];
    native.ticks = (s, e) => {
      windows.push([s, e]);
      // One trade inside the window and one outside it, which is dropped.
      return [
        { tMs: s, price: 5000, size: 1, s: 1 },
        { tMs: e + 5, price: 4000, size: 9, s: 0 },
      ];
    };
    const { flows, chart, seen } = rig({ now: () => AT });
    // A live batch arrives while the history is read: part before the subscription time E.
    native.onStatus = () => {
      if (chart.acc && chart.catchUp) {
        chart.routeBatch({
          storeKey: 'ES:202609',
          generation: chart.guard.accepted,
          trades: [
            { tMs: AT - 1000, price: 4990, size: 7, s: 0 },
            { tMs: AT, price: 5002, size: 3, s: -1 },
          ],
        });
        native.onStatus = undefined;
      }
    };
    await flows.startRithmicChart('ES', undefined, { topUpDays: 0 });
    expect(windows.length).toBe(23);
    expect(windows[0][0]).toBe(tradingDayStart('2026-07-15'));
    expect(windows[22][1]).toBe(AT);
    expect(seen.lines).toContain('Catching up ESU6: 23 of 23 hours of today...');
    const volume = [...chart.liveBars.values()].reduce((n, b) => n + b.volume, 0);
    expect(volume).toBe(23 + 3);
    expect(chart.catchUp).toBeNull();
    expect(chart.replayDone).toBe(true);
    expect(seen.lines.at(-1)).toBe('Live: ESU6 tick by tick, 0 stored day(s) behind it.');
  });

  it('a new generation during the catch-up ends it silently', async () => {
    let reads = 0;
    const { flows, chart, seen } = rig({ now: () => AT });
    native.ticks = () => {
      if (++reads === 2) chart.resetLiveState();
      return [];
    };
    await flows.startRithmicChart('ES', undefined, { topUpDays: 0 });
    expect(reads).toBe(2);
    expect(seen.lines.some((l) => l.startsWith('Live:'))).toBe(false);
  });

  const refuse = (n: FakeNative): void => {
    for (const s of n.rth) s.rejected = 'no such symbol';
  };
  const end = (n: FakeNative): void => {
    n.rthRunning = false;
    n.rthLastError = 'Rithmic login timed out.';
  };
  it.each([
    ['a refused symbol', refuse, 'Rithmic refused ESU6: no such symbol'],
    ['an ended session', end, 'Rithmic login timed out.'],
  ])('%s in the catch-up wait is a failed start', async (_name, during, reason) => {
    native.ackAfterPolls = 99;
    native.onStatus = () => during(native);
    const { flows, chart, seen } = rig({ now: () => AT });
    await flows.startRithmicChart('ES');
    expect(chart.live).toBe(false);
    expect(native.count('rth_load_ticks')).toBe(0);
    expect(seen.lines.at(-1)).toBe(`Live data stream did not start: ${reason}. Showing stored days.`);
  });

  it('a paper system stores nothing and tops up nothing', async () => {
    native.rthSystem = 'Rithmic Paper Trading';
    const { flows, chart, seen } = rig({ now: () => AT });
    await flows.startRithmicChart('ES');
    expect(chart.storeTicks).toBe(false);
    expect(native.count('rth_load_time_bars')).toBe(0);
    expect(seen.fills).toEqual(['Rithmic Test is a test tape; nothing is stored from it.']);
  });

  it('a live system tops up the hand-off days with hourly history windows and bars', async () => {
    native.rthSystem = 'Rithmic 01';
    native.ticks = (s) => [{ tMs: s, price: 5000, size: 1, s: 1 }];
    const { flows, seen } = rig({ now: () => AT });
    await flows.handOffFill('ES', 3, 'rithmic');
    await vi.waitFor(() => expect(seen.fills.at(-1)).toBe('Stored days up to date: 3 day(s) added.'));
    expect(native.count('rth_load_time_bars')).toBe(3);
  });

  it('sends a typed password only to the start, and forgets it there', async () => {
    const login = { user: 'u', password: 'secret', systemName: 'Rithmic Test', remember: true };
    const { flows } = rig({ now: () => AT });
    await flows.startRithmicChart('ES', login, { topUpDays: 0 });
    const start = native.calls.find((c) => c.cmd === 'rth_live_start')!;
    expect(start.args).toMatchObject({ user: 'u', systemName: 'Rithmic Test', remember: true });
    expect(login.password).toBeUndefined();
    expect(JSON.stringify(native.calls.filter((c) => c !== start))).not.toContain('secret');
  });

  it.each([
    ['a root outside the catalog', 'ZZZ'],
    ['another chart streaming the root', 'ES'],
  ])('a start refused before the gateway hears of it forgets the password too: %s', async (_name, root) => {
    if (root === 'ES')
      native.rth = [{ symbol: 'ESU6', storeKey: 'ES:202609', owner: 'chart-2/chart-2', generation: 1 }];
    const login = { user: 'u', password: 'secret', remember: true };
    let cleared = 0;
    const { flows } = rig({ now: () => AT, clearPassword: () => cleared++ });
    await flows.startRithmicChart(root, login, { topUpDays: 0 });
    expect(native.count('rth_live_start')).toBe(0);
    expect(login.password).toBeUndefined();
    expect(cleared).toBe(1);
    expect(JSON.stringify(native.calls)).not.toContain('secret');
  });

  it.each([
    ['kept', true],
    ['not kept', false],
  ])('the status poll tells once whether a typed login was %s', async (_name, kept) => {
    const { flows, chart, seen } = rig({ now: () => AT });
    await flows.startRithmicChart('ES', { user: 'u', password: 'p', remember: true }, { topUpDays: 0 });
    await chart.pollStatus();
    expect(seen.saved).toEqual([]);
    native.rthLoginSaved = kept;
    for (let i = 0; i < 10; i++) await chart.pollStatus();
    expect(seen.saved).toEqual([kept]);
  });

  it.each([
    ['no saved login: says where to enter one', false, 0],
    ['a saved login: connects with it', true, 1],
  ])('at launch, %s', async (_name, saved, starts) => {
    native.creds = { saved, user: 'u', systemName: 'Rithmic 01', url: 'wss://x:443' };
    const { flows, seen } = rig({ now: () => AT });
    await flows.rithmicAtLaunch('ES');
    expect(native.count('rth_live_start')).toBe(starts);
    if (!saved) expect(seen.lines).toEqual([RITHMIC_NO_SAVED_LOGIN]);
    else expect(native.calls.find((c) => c.cmd === 'rth_live_start')!.args.password).toBeUndefined();
  });
});

describe('the Rithmic login form', () => {
  const blank: RithmicLoginFields = {
    user: '',
    password: '',
    systemName: '',
    url: DEFAULT_GATEWAY,
    remember: true,
    gatewayEdited: false,
  };
  const saved = { user: 'trader', systemName: 'Rithmic 01', url: 'wss://rprotocol-nyc.rithmic.com:443/' };

  it.each([
    [
      'fills an empty form',
      blank,
      { user: 'trader', url: 'wss://rprotocol-nyc.rithmic.com:443', systemName: 'Rithmic 01' },
    ],
    ['keeps a typed user', { ...blank, user: 'me' }, { user: 'me', systemName: 'Rithmic 01' }],
    [
      'leaves a gateway the user picked',
      { ...blank, url: TEST_GATEWAY, systemName: 'Rithmic Test', gatewayEdited: true },
      { user: 'trader', url: TEST_GATEWAY, systemName: 'Rithmic Test' },
    ],
  ] as const)('the saved login %s', (_name, fields, expected) => {
    expect(withSavedLogin(fields, saved)).toMatchObject(expected);
  });

  it('hands on only the fields that say something', () => {
    expect(loginOf({ ...blank, user: ' u ', url: '' })).toEqual({ user: 'u', remember: true });
    expect(loginOf({ ...blank, password: 'p', systemName: 'S' })).toEqual({
      password: 'p',
      systemName: 'S',
      url: DEFAULT_GATEWAY,
      remember: true,
    });
  });
});
