import { describe, expect, it } from 'vitest';
import { pillStatus } from '../header';
import type { BootHandoff } from '../../state/handoff';
import type { FeedId } from '../settings';
import {
  autoConnectsIb,
  type LaunchInput,
  chartStart,
  launchView,
  pickFeed,
  pickSymbol,
  switchToIb,
  type ChartStartDeps,
} from './flows';
import { bannerInput, pillInput, type IbView } from './frameInputs';
import type { ChartDataSet } from '../../data/sources';

function fakeDeps(feed: FeedId = 'ib', typedIb = 'ES', trade: { live?: string; taken?: boolean } = {}) {
  const calls: string[] = [];
  const d: ChartStartDeps = {
    feed,
    typedIb,
    setFeed: (f) => calls.push(`feed ${f}`),
    setChartSymbol: (s) => calls.push(`symbol ${s}`),
    connectIB: async (s) => void calls.push(`connect ${s}`),
    toast: (t, tone) => calls.push(`${tone} ${t}`),
    setPendingFillDays: (n) => calls.push(`fill ${n}`),
    openCache: async () => void calls.push('open cache'),
    removeHandoff: () => calls.push('remove hand-off'),
    setDatabentoRoot: (r) => calls.push(`db root ${r}`),
    trade: {
      startDatabentoChart: async (r) => void calls.push(`databento ${r}`),
      startRithmicChart: async (r) => void calls.push(`rithmic ${r}`),
      handOffFill: async (r, n, source) => void calls.push(`hand-off ${source} ${r} ${n}`),
      liveRoot: () => trade.live ?? null,
      stopTradeFeed: async () => void calls.push('stop trade feed'),
      ownerConflict: async () => trade.taken ?? false,
    },
  };
  return { d, calls };
}

const handoff = (h: Partial<BootHandoff>): BootHandoff => ({ root: 'NQ', fillDays: null, at: 0, ...h });

describe('chart start', () => {
  it.each<[string, BootHandoff | null, FeedId, string[]]>([
    ['no hand-off only opens the cache', null, 'ib', ['open cache']],
    [
      'a restore takes the root and connects nothing',
      handoff({ restore: true, source: 'ib' }),
      'ib',
      ['open cache', 'remove hand-off', 'db root NQ'],
    ],
    [
      'IB with days keeps them for the back-fill and connects the root',
      handoff({ fillDays: 30, source: 'ib' }),
      'ib',
      ['open cache', 'remove hand-off', 'db root NQ', 'fill 30', 'feed ib', 'connect NQ'],
    ],
    [
      'IB with 0 days has nothing pending',
      handoff({ fillDays: 0, source: 'ib' }),
      'ib',
      ['open cache', 'remove hand-off', 'db root NQ', 'fill null', 'feed ib', 'connect NQ'],
    ],
    [
      'a hand-off without a source follows the chart feed',
      handoff({}),
      'ib',
      ['open cache', 'remove hand-off', 'db root NQ', 'fill null', 'feed ib', 'connect NQ'],
    ],
    [
      'a Databento hand-off goes to the trade feed with its days',
      handoff({ fillDays: 60, source: 'databento' }),
      'ib',
      ['open cache', 'remove hand-off', 'db root NQ', 'hand-off databento NQ 60'],
    ],
    [
      'a Rithmic hand-off without days',
      handoff({ source: 'rithmic' }),
      'ib',
      ['open cache', 'remove hand-off', 'db root NQ', 'hand-off rithmic NQ null'],
    ],
  ])('%s', async (_name, h, feed, expected) => {
    const { d, calls } = fakeDeps(feed);
    await chartStart(d, h);
    expect(calls).toEqual(expected);
  });
});

describe('launch view and connecting by itself', () => {
  const base: LaunchInput = {
    inShell: true,
    blank: false,
    handoffFill: false,
    feed: 'ib',
    feedUp: false,
    auto: undefined,
  };
  it.each<[string, Partial<LaunchInput>, FeedId | null]>([
    ['IB not up shows the saved days', {}, 'ib'],
    ['auto-connect off still shows them', { auto: false }, 'ib'],
    ['auto-connect on waits for the connect', { auto: true }, null],
    ['IB already up connects instead', { feedUp: true }, null],
    ['a fresh chart shows nothing', { blank: true }, null],
    ['a hand-off fill wins', { handoffFill: true }, null],
    ['Rithmic has no launch view', { feed: 'rithmic' }, null],
    ['Databento shows its stored days', { feed: 'databento' }, 'databento'],
    ['outside the shell nothing', { inShell: false }, null],
  ])('%s', (_n, over, expected) => {
    expect(launchView({ ...base, ...over })).toBe(expected);
  });

  const ready = {
    inShell: true,
    feed: 'ib' as FeedId,
    fillRunning: false,
    ibArmed: false,
    tradeFeedOn: false,
    typedIb: 'ES',
  };
  it.each<[Partial<typeof ready>, boolean]>([
    [{}, true],
    [{ ibArmed: true }, false],
    [{ typedIb: '  ' }, false],
    [{ feed: 'databento' }, false],
    [{ fillRunning: true }, false],
    [{ inShell: false }, false],
  ])('IB coming up with %o connects: %s', (over, expected) => {
    expect(autoConnectsIb({ ...ready, ...over })).toBe(expected);
  });
});

describe('header picks', () => {
  it.each<[string, FeedId, string, string, string[]]>([
    ['an IB symbol is upper-cased and connects', 'ib', 'ES', ' nq ', ['symbol NQ', 'feed ib', 'connect NQ']],
    ['an empty pick does nothing', 'ib', 'ES', '  ', []],
    ['IB refuses what its catalog cannot resolve', 'ib', 'ES', 'ZZZZ', ['error']],
    ['a trade feed pick connects that feed', 'databento', 'ES', 'nq', ['symbol NQ', 'databento NQ']],
    ['a Rithmic chart connects Rithmic', 'rithmic', 'ES', 'NQ', ['symbol NQ', 'rithmic NQ']],
    ['the root already streaming does nothing', 'databento', 'ES', 'es', []],
    ['a dated code is refused on a trade feed', 'databento', 'ES', 'ESU6', ['error']],
    ['a root held by another chart is refused', 'databento', 'ES', 'CL', []],
  ])('pickSymbol: %s', async (_n, feed, typed, picked, expected) => {
    const { d, calls } = fakeDeps(feed, typed, {
      live: feed === 'ib' ? undefined : 'ES',
      taken: picked === 'CL',
    });
    await pickSymbol(d, picked, Date.UTC(2026, 5, 1));
    expect(calls.map((c) => (c.startsWith('error') ? 'error' : c))).toEqual(expected);
  });

  it.each<[string, FeedId, string, FeedId, string[]]>([
    ['the same feed does nothing', 'ib', 'ES', 'ib', []],
    [
      'to IB with the root of the typed symbol',
      'databento',
      'ESU6',
      'ib',
      ['symbol ES', 'feed ib', 'connect ES'],
    ],
    ['to IB without a ticker asks for one', 'databento', '', 'ib', ['feed ib', 'error Type a ticker first.']],
    [
      'to Databento without a ticker sets the feed',
      'ib',
      '',
      'databento',
      ['feed databento', 'error Type a ticker first.'],
    ],
    ['to Databento with a ticker connects it', 'ib', 'ES', 'databento', ['symbol ES', 'databento ES']],
  ])('pickFeed: %s', async (_n, feed, typed, to, expected) => {
    const { d, calls } = fakeDeps(feed, typed);
    await pickFeed(d, to);
    expect(calls).toEqual(expected);
  });
});

describe('switching to IB', () => {
  it('leaves the trade feed first, unless IB cannot resolve the symbol', async () => {
    const on = fakeDeps('databento', 'ES', { live: 'ES' });
    await switchToIb(on.d, 'ES');
    expect(on.calls).toEqual(['stop trade feed', 'feed ib', 'connect ES']);
    const bad = fakeDeps('databento', 'ES', { live: 'ES' });
    await switchToIb(bad.d, 'ZZZZ');
    expect(bad.calls.map((c) => c.split(' ')[0])).toEqual(['error']);
  });
});

describe('what the frame shows of IB', () => {
  const ibData = {
    source: 'imported',
    feed: 'ib',
    name: 'ES · IB',
    sessions: [{ key: '2026-06-12', label: 'Fri', bars: [] }],
    warnings: [],
    instrument: 'ES',
  } as ChartDataSet;
  const sample = { ...ibData, source: 'sample', feed: undefined } as ChartDataSet;
  const view = (v: Partial<IbView>): IbView => ({
    ibLive: true,
    feedHealth: 'live',
    ibDelayed: false,
    ibStatus: 'Live: 10 bars',
    ibConnectHint: null,
    lastBarAt: null,
    ...v,
  });
  // A Wednesday 11:00 New York and a Saturday.
  const open = Date.UTC(2026, 5, 3, 15, 0);
  const weekend = Date.UTC(2026, 5, 6, 15, 0);
  it.each<[string, IbView, ChartDataSet, number, string, string]>([
    ['fresh bars', view({ lastBarAt: open - 5000 }), ibData, open, 'live', 'IB live'],
    ['an older bar shows its age', view({ lastBarAt: open - 20_000 }), ibData, open, 'live', 'IB live · 20s'],
    ['delayed ticks', view({ ibDelayed: true }), ibData, open, 'quiet', 'Delayed ~15m'],
    [
      'connecting',
      view({ feedHealth: 'connecting', ibStatus: 'Connecting...' }),
      ibData,
      open,
      'loading',
      'IB connecting...',
    ],
    [
      'a failed poll while on IB',
      view({ feedHealth: 'down', ibStatus: 'Could not connect to IB Gateway or TWS on 127.0.0.1:4002.' }),
      ibData,
      weekend,
      'trouble',
      'IB disconnected · retrying',
    ],
    [
      'idle on a weekend is the market closing',
      view({ feedHealth: 'idle' }),
      ibData,
      weekend,
      'quiet',
      'Market closed (weekend)',
    ],
    [
      'off on the sample',
      view({ ibLive: false, feedHealth: 'off', ibStatus: '' }),
      sample,
      open,
      'off',
      'IB off. Sample data on screen.',
    ],
    [
      'off on an empty chart',
      view({ ibLive: false, feedHealth: 'off', ibStatus: '' }),
      { ...sample, sessions: [] },
      open,
      'off',
      'IB off.',
    ],
    [
      'saved days before a connect',
      view({ ibLive: false, feedHealth: 'off', ibStatus: 'Saved history: 10 bars. Not connected.' }),
      ibData,
      open,
      'off',
      'IB off. The last bars stay on screen.',
    ],
  ])('pill: %s', (_n, ib, data, now, tone, line) => {
    expect(pillStatus(pillInput('ib', ib, data, now))).toMatchObject({ tone, line });
  });

  it("before the chart tries IB itself, the window's connect loop speaks for it", () => {
    const idle = view({ ibLive: false, feedHealth: 'off' });
    expect(pillStatus(pillInput('ib', idle, ibData, open, 'failed'))).toMatchObject({
      tone: 'trouble',
      line: 'IB connect failed',
    });
    // A failed connect is a failure on a weekend too, not the market's quiet.
    const saturday = Date.UTC(2026, 11, 19, 15);
    const refused = 'Could not connect to 127.0.0.1:4002: Connection refused';
    expect(pillStatus(pillInput('ib', idle, ibData, saturday, 'failed', refused)).line).toBe(
      'IB connect failed',
    );
    expect(pillStatus(pillInput('ib', idle, ibData, open, 'connecting')).line).toBe('IB connecting...');
    expect(pillStatus(pillInput('ib', view({}), ibData, open, 'failed')).tone).not.toBe('trouble');
  });

  it('a trade feed reads as not started', () => {
    expect(pillStatus(pillInput('databento', view({}), ibData, open)).line).toBe('Databento off.');
  });

  it('banners follow the chart and the store', () => {
    const ib = view({ ibLive: false, feedHealth: 'connecting', ibConnectHint: 'hint' });
    const b = bannerInput(
      'ib',
      ib,
      { phase: 'failed', error: 'Could not connect to 127.0.0.1:4002: refused' },
      'T',
      true,
      open,
    );
    expect(b).toMatchObject({
      ibConnecting: true,
      ibHint: 'hint',
      ibDown: false,
      doctorTitle: 'T',
      inShell: true,
      feedIsIb: true,
      ibLive: false,
      ibPhase: 'failed',
      ibFailureTitle: 'IB Gateway is not reachable',
    });
  });
});
