import { describe, expect, it } from 'vitest';
import { loadingBanner, noticeBanner, settleDismissals, type BannerId, type BannerInput } from './banners';
import { headerStats } from './stats';
import { formatAge, pillStatus, symbolText, type IbPillInput, type TradePillInput } from './status';

const NOW = 1_800_000_000_000;

const ib = (over: Partial<IbPillInput>): IbPillInput => ({
  feed: 'ib',
  data: { source: 'imported', feed: 'ib' },
  ibLive: true,
  health: 'live',
  delayed: false,
  lastBarMs: NOW - 1000,
  marketClosedTitle: null,
  nowMs: NOW,
  ...over,
});

const trade = (over: Partial<TradePillInput>): TradePillInput => ({
  feed: 'rithmic',
  data: { source: 'tick' },
  loading: false,
  started: true,
  connected: true,
  streamState: 'streaming',
  lastTradeMs: NOW - 2000,
  nowMs: NOW,
  ...over,
});

describe('feed pill status', () => {
  it.each([
    ['bar 14 s old', ib({ lastBarMs: NOW - 14_000 }), 'live', 'IB live'],
    ['bar 15 s old', ib({ lastBarMs: NOW - 15_000 }), 'live', 'IB live · 15s'],
    ['delayed', ib({ delayed: true, lastBarMs: NOW - 60_000 }), 'quiet', 'Delayed ~15m'],
    ['idle', ib({ health: 'idle', lastBarMs: NOW - 95_000 }), 'quiet', 'IB idle · last bar 2m ago'],
    ['idle, no bar', ib({ health: 'idle', lastBarMs: null }), 'quiet', 'IB idle'],
    ['connecting', ib({ ibLive: false, health: 'connecting' }), 'loading', 'IB connecting...'],
    ['dropped while on IB', ib({ health: 'down' }), 'trouble', 'IB disconnected · retrying'],
    ['never came up', ib({ ibLive: false, health: 'down' }), 'trouble', 'IB connect failed'],
    [
      'closed market',
      ib({ health: 'idle', marketClosedTitle: 'Market closed (weekend)' }),
      'quiet',
      'Market closed (weekend)',
    ],
    [
      'off on sample',
      ib({ ibLive: false, health: 'off', data: { source: 'sample' } }),
      'off',
      'IB off. Sample data on screen.',
    ],
    ['off on IB bars', ib({ ibLive: false, health: 'idle' }), 'off', 'IB off. The last bars stay on screen.'],
    ['off on trades', ib({ ibLive: false, health: 'off', data: { source: 'tick' } }), 'off', 'IB off.'],
    [
      'off on a CSV',
      ib({ ibLive: false, health: 'off', data: { source: 'imported' } }),
      'off',
      'IB off. Imported data on screen.',
    ],
    ['Rithmic live', trade({ lastTradeMs: NOW - 89_000 }), 'live', 'Rithmic live'],
    ['Rithmic idle 95 s', trade({ lastTradeMs: NOW - 95_000 }), 'quiet', 'Rithmic idle · last trade 2m ago'],
    ['Rithmic idle, no trade', trade({ lastTradeMs: null }), 'quiet', 'Rithmic idle'],
    [
      'Databento reconnecting',
      trade({ feed: 'databento', streamState: 'reconnecting' }),
      'trouble',
      'Databento reconnecting',
    ],
    ['Rithmic stopped', trade({ streamState: 'stopped' }), 'trouble', 'Rithmic stopped'],
    [
      'Databento connecting',
      trade({ feed: 'databento', connected: false }),
      'quiet',
      'Databento connecting...',
    ],
    ['Databento loading', trade({ feed: 'databento', loading: true }), 'loading', 'Databento loading...'],
    [
      'Rithmic off on trades',
      trade({ started: false }),
      'off',
      'Rithmic off. The last data stays on screen.',
    ],
    ['Rithmic off on sample', trade({ started: false, data: { source: 'sample' } }), 'off', 'Rithmic off.'],
  ])('%s', (_name, input, tone, line) => {
    const s = pillStatus(input);
    expect(s.tone).toBe(tone);
    expect(s.line).toBe(line);
    expect(s.doctor).toBe(tone === 'trouble' && input.feed === 'ib');
  });

  it.each([
    ['Rithmic off after a failed start', trade({ started: false, doctor: true }), true],
    ['Rithmic live', trade({ doctor: true }), true],
    ['Rithmic stopped', trade({ streamState: 'stopped', doctor: true }), true],
    ['Rithmic without a kept status', trade({ streamState: 'stopped' }), false],
    ['Databento', trade({ feed: 'databento', streamState: 'stopped', doctor: true }), false],
  ])('%s: doctor offered %s', (_name, input, doctor) => expect(pillStatus(input).doctor).toBe(doctor));

  it.each([
    [400, '1s'],
    [59_400, '59s'],
    [95_000, '2m'],
    [89_000, '1m'],
    [3_600_000, '1.0h'],
    [5_580_000, '1.6h'],
  ])('age %d ms reads %s', (ms, text) => expect(formatAge(ms)).toBe(text));

  it.each([
    [{ source: 'sample', name: 'ES' }, false, 'Pick a ticker'],
    [{ source: 'sample', name: 'ES' }, true, 'ES (sample)'],
    [{ source: 'tick', name: 'x', instrument: 'ESH7 · CME' }, true, 'ESH7'],
    [{ source: 'imported', name: 'NQ · 1m bars' }, true, 'NQ'],
  ])('symbol text of %o', (data, hasTicker, text) => expect(symbolText(data, hasTicker)).toBe(text));
});

const base: BannerInput = {
  load: null,
  history: null,
  ibConnecting: false,
  ibHint: null,
  ibDown: false,
  doctorTitle: null,
  inShell: true,
  feedIsIb: true,
  ibLive: false,
  ibPhase: 'off',
  ibFailureTitle: 'IB Gateway is not running',
  dismissed: new Set(),
};
const none = new Set<BannerId>();

describe('banners', () => {
  it.each([
    [
      'load wins over everything',
      { load: { kind: 'update', done: 2, total: 5 }, ibConnecting: true, ibHint: 'h', ibPhase: 'failed' },
      'Updating stored days: 2 of 5...',
      null,
    ],
    [
      'history with its estimate',
      { history: { root: 'ES', done: 3, total: 20, timeLeft: 'about 1 min left' }, ibHint: 'Check Gateway' },
      'ES history: 3 of 20 days, about 1 min left',
      'Check Gateway',
    ],
    [
      'IB connecting',
      { ibConnecting: true },
      'Connecting to IB Gateway and loading the last 10 days...',
      null,
    ],
    [
      'a hint hides the connecting stage',
      { ibConnecting: true, ibHint: 'Check Gateway' },
      null,
      'Check Gateway',
    ],
    [
      'down with a doctor result',
      { ibHint: 'Check Gateway', ibDown: true, doctorTitle: 'IB Gateway is not running or is not logged in' },
      null,
      'IB Gateway is not running or is not logged in.',
    ],
    ['failed', { ibPhase: 'failed' }, null, 'IB Gateway is not running.'],
    ['failed outside the shell', { ibPhase: 'failed', inShell: false }, null, null],
    ['failed but another feed', { ibPhase: 'failed', feedIsIb: false }, null, null],
    ['failed but live', { ibPhase: 'failed', ibLive: true }, null, null],
  ] as [string, Partial<BannerInput>, string | null, string | null][])('%s', (_n, over, stage, notice) => {
    const s = { ...base, ...over };
    expect(loadingBanner(s)?.stage ?? null).toBe(stage);
    expect(noticeBanner(s)?.text ?? null).toBe(notice);
  });

  it('a dismissed load banner does not let a later stage through', () => {
    const s = {
      ...base,
      load: { kind: 'load' as const },
      ibConnecting: true,
      dismissed: new Set<BannerId>(['load']),
    };
    expect(loadingBanner(s)).toBeNull();
  });

  it('the failure notice comes back after the phase leaves failed', () => {
    let dismissed: ReadonlySet<BannerId> = new Set<BannerId>(['ib-failed', 'history']);
    dismissed = settleDismissals(dismissed, 'failed');
    expect(noticeBanner({ ...base, ibPhase: 'failed', dismissed })).toBeNull();
    dismissed = settleDismissals(dismissed, 'connecting');
    expect([...dismissed]).toEqual(['history']);
    expect(noticeBanner({ ...base, ibPhase: 'failed', dismissed })?.id).toBe('ib-failed');
    expect(settleDismissals(none, 'off')).toBe(none);
  });
});

describe('header statistics', () => {
  const p = {
    poc: 4500.25,
    vah: 4510,
    val: 4490.5,
    rangeHigh: 4520,
    rangeLow: 4480,
    open: 4495,
    close: 4505,
    totalVolume: 1_234_567,
  };
  it.each([
    ['closed day', { livePrice: null, earlierDay: false }, '4505.00', '+10.00 (0.22%)', true],
    ['live on the latest day', { livePrice: 4490, earlierDay: false }, '4490.00', '-5.00 (-0.11%)', false],
    [
      'live with an earlier day selected',
      { livePrice: 4506, earlierDay: true },
      '4506.00',
      '+1.00 (0.02%)',
      true,
    ],
  ])('%s', (_n, over, last, change, up) => {
    const s = headerStats({ profile: p, composite: false, decimals: 2, ...over });
    expect(s.label).toBe('Last');
    expect(s.last).toBe(last);
    expect(s.change).toEqual({ up, text: change });
    expect([s.poc, s.value, s.range, s.volume]).toEqual(['4500.25', '4490.50–4510.00', '40.00', '1.23M']);
  });

  it('composite view shows the POC and no change or POC cell', () => {
    const s = headerStats({ profile: p, composite: true, livePrice: 4490, earlierDay: false, decimals: 2 });
    expect([s.label, s.last, s.change, s.poc]).toEqual(['Composite POC', '4500.25', null, null]);
  });
});
