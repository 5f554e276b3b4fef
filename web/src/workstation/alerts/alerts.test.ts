// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Bracket, BracketBuild } from '../../structure';
import { normalizeRefAlerts } from '../setStyle';
import { formatPrice, formatVolume, formatWhole, roundPriceToTick } from './format';
import { sweepBrackets, sweepPriceAlerts, sweepRefLevels, type PriceAlert, type SweepLevel } from './sweeps';
import {
  playAlertTone,
  readAlertKeep,
  readAlertTone,
  seedAlertKeep,
  setAudioContextMaker,
  toastKeepFor,
} from './tones';

const alert = (price: number, extra: Partial<PriceAlert> = {}): PriceAlert => ({
  id: `a${price}`,
  price,
  enabled: true,
  createdAt: 0,
  ...extra,
});

describe('price-alert sweep', () => {
  it.each<[string, number, number, number | null, number[], boolean]>([
    ['a jump over the alert fires it through the previous price', 5010, 5010, 4990, [5000], true],
    ['the first live update only sets the previous price', 4990, 5010, null, [5000], false],
    ['the widened low bound is inclusive', 5001, 5002, 5000, [5000], true],
    ['the widened high bound is inclusive', 4998, 4999, 5000, [5000], true],
    ['a span that stays away fires nothing', 5001, 5003, 5002, [5000], false],
  ])('%s', (_n, lo, hi, prev, prices, fires) => {
    const r = sweepPriceAlerts(
      prices.map((p) => alert(p)),
      lo,
      hi,
      prev,
      77,
    );
    expect(r.fired.length > 0).toBe(fires);
    if (fires) expect(r.alerts[0].triggeredAt).toBe(77);
  });

  it('fires once until re-armed, and leaves switched-off alerts alone', () => {
    const list = [alert(5000), alert(5001, { enabled: false })];
    const first = sweepPriceAlerts(list, 4999, 5002, 5000, 1);
    expect(first.fired.map((a) => a.price)).toEqual([5000]);
    const again = sweepPriceAlerts(first.alerts, 4999, 5002, 5000, 2);
    expect(again.fired).toEqual([]);
    expect(again.alerts).toBe(first.alerts);
  });
});

const cfg = (kinds: Record<string, boolean> = {}) => {
  const c = normalizeRefAlerts({ enabled: true, kinds });
  return c;
};

describe('reference sweep', () => {
  const levels: SweepLevel[] = [
    { key: 'v1', kind: 'virgin', price: 100, label: 'Naked VPOC 100' },
    { key: 'w1', kind: 'weak', price: 100, label: 'Weak high 100' },
    { key: 'c1', kind: 'confluence', price: 103, label: 'Confluence 102–104', span: { lo: 102, hi: 104 } },
  ];

  it('fires enabled kinds once per key, keeping keys across sweeps', () => {
    const r = sweepRefLevels({ fired: [], events: [] }, levels, cfg(), 99, 101, 100, 5);
    expect(r.fired.map((e) => e.key)).toEqual(['v1']);
    const again = sweepRefLevels(r.state, levels, cfg(), 99, 101, 100, 6);
    expect(again.fired).toEqual([]);
  });

  it('fires a confluence range touched at its edge', () => {
    const r = sweepRefLevels({ fired: [], events: [] }, levels, cfg({ confluence: true }), 101, 102, 101, 5);
    expect(r.fired.map((e) => e.key)).toEqual(['c1']);
  });

  it('forgets the oldest key past 500 and keeps 20 events, newest first', () => {
    const fired = Array.from({ length: 500 }, (_, i) => `k${i}`);
    const events = Array.from({ length: 20 }, (_, i) => ({
      key: `k${i}`,
      kind: 'virgin',
      price: 1,
      label: '',
      at: i,
    }));
    const r = sweepRefLevels({ fired, events }, levels, cfg(), 99, 101, 100, 9);
    expect(r.state.fired).toHaveLength(500);
    expect(r.state.fired[0]).toBe('k1');
    expect(r.state.fired.at(-1)).toBe('v1');
    expect(r.state.events).toHaveLength(20);
    expect(r.state.events[0].key).toBe('v1');
  });

  it('stays silent while reference alerts are off', () => {
    const off = { ...cfg(), enabled: false };
    expect(sweepRefLevels({ fired: [], events: [] }, levels, off, 99, 101, 100, 5).fired).toEqual([]);
  });
});

describe('balance-area sweep', () => {
  const area = (over: Partial<Bracket> = {}): Bracket => ({
    id: 'b1',
    days: ['2026-03-02', '2026-03-03'],
    valueLow: 4990,
    valueHigh: 5010,
    priceLow: 4980,
    priceHigh: 5020,
    tests: [],
    closedBy: null,
    ...over,
  });
  const build = (b: Bracket): BracketBuild => ({
    brackets: [b],
    active: b.closedBy ? null : b,
    pendingFailDay: null,
  });
  const all = cfg({ 'bracket-edge-test': true, 'bracket-look-fail': true, 'bracket-acceptance': true });
  const at = (lo: number, hi: number, prev: number, day = '2026-03-04') => ({
    lo,
    hi,
    prev,
    day,
    now: 1,
    fmt: String,
  });

  it('tests an edge within half a point on every instrument, once per side and day', () => {
    const memory = { fired: new Set<string>(), baseline: false };
    const b = build(area());
    expect(sweepBrackets(b, memory, all, at(5010.3, 5010.4, 5010.3)).map((e) => e.label)).toEqual([
      'Balance area top edge 5010 tested',
    ]);
    expect(sweepBrackets(b, memory, all, at(5010.3, 5010.4, 5010.3))).toEqual([]);
    expect(sweepBrackets(b, memory, all, at(5010.3, 5010.4, 5010.3, '2026-03-05'))).toHaveLength(1);
  });

  it('takes the outcomes already present as its baseline and fires only later ones', () => {
    const memory = { fired: new Set<string>(), baseline: false };
    const old = area({ tests: [{ day: '2026-03-03', side: 'top', outcome: 'rejected' }] });
    expect(sweepBrackets(build(old), memory, all, at(4000, 4001, 4000))).toEqual([]);
    const later = area({
      tests: [...old.tests, { day: '2026-03-04', side: 'bottom', outcome: 'rejected' }],
    });
    expect(sweepBrackets(build(later), memory, all, at(4000, 4001, 4000)).map((e) => e.label)).toEqual([
      'Look below the balance area 4980 failed',
    ]);
  });
});

describe('formatters and tones', () => {
  afterEach(() => {
    localStorage.clear();
    setAudioContextMaker(null);
  });

  it.each<[number, string, string, string]>([
    [1_234_567, '1234567.00', '1.23M', '1234567'],
    [1_500, '1500.00', '1.5K', '1500'],
    [999.6, '999.60', '1000', '1000'],
    [NaN, '–', '–', '–'],
  ])('%s reads as price, volume and whole', (v, price, volume, whole) => {
    expect(formatPrice(v, 2)).toBe(price);
    expect(formatVolume(v)).toBe(volume);
    expect(formatWhole(v)).toBe(whole);
  });

  it('rounds alert prices to the tick', () => {
    expect(roundPriceToTick(5000.13, 0.25)).toBe(5000.25);
    expect(roundPriceToTick(1.23456, 0.0001)).toBe(1.2346);
    expect(roundPriceToTick(5000.13, NaN)).toBe(5000.13);
  });

  it.each<[string | null, number | undefined, number]>([
    ['45', 30, 30],
    ['45', undefined, 8],
    ['15', 30, 15],
    ['', 60, 60],
    ['0', 8, 0],
  ])('keep "%s" with fallback %s reads %s', (stored, fallback, want) => {
    if (stored !== null) localStorage.setItem('bx:alertKeep', stored);
    expect(readAlertKeep(fallback)).toBe(want);
  });

  it('seeds the keep time once, reads an unknown tone as the chime, keeps price toasts', () => {
    seedAlertKeep(30);
    seedAlertKeep(60);
    expect(localStorage.getItem('bx:alertKeep')).toBe('30');
    localStorage.setItem('bx:alertTone', 'trumpet');
    expect(readAlertTone()).toBe('chime');
    expect(toastKeepFor('price', 15)).toBeNull();
    expect(toastKeepFor('ref', 0)).toBeNull();
    expect(toastKeepFor('ref', 15)).toBe(15_000);
  });
});

describe('tone synthesis', () => {
  let made = 0;
  const starts: number[] = [];
  const freqs: number[] = [];
  beforeEach(() => {
    made = 0;
    starts.length = 0;
    freqs.length = 0;
  });
  const fakeContext = (state: string) => {
    made++;
    const param = (record?: number[]) => ({
      setValueAtTime: (v: number) => record?.push(v),
      exponentialRampToValueAtTime: () => {},
    });
    return {
      state,
      currentTime: 1,
      destination: {},
      resume: vi.fn(() => Promise.resolve()),
      createOscillator: () => ({
        type: 'sine',
        frequency: param(freqs),
        connect: () => {},
        start: (t: number) => starts.push(t),
        stop: () => {},
      }),
      createGain: () => ({ gain: param(), connect: () => {} }),
    } as unknown as AudioContext;
  };

  it('plays a recipe one frequency after another on one context', () => {
    setAudioContextMaker(() => fakeContext('running'));
    playAlertTone('chime');
    playAlertTone('double');
    playAlertTone('none');
    playAlertTone('kazoo');
    expect(made).toBe(1);
    expect(freqs).toEqual([784, 1047, 1319, 880, 880]);
    expect(starts[0]).toBeCloseTo(1.005);
    expect(starts[1]).toBeCloseTo(1.005 + 0.16);
  });

  it('plays after a suspended context resumes, and stays quiet without one', async () => {
    setAudioContextMaker(() => fakeContext('suspended'));
    playAlertTone('beep');
    await vi.waitFor(() => expect(freqs).toEqual([880]));
    setAudioContextMaker(() => null);
    expect(() => playAlertTone('beep')).not.toThrow();
  });
});
