import { describe, expect, it } from 'vitest';
import type { CrosshairMessage } from '../crosshairGroups';
import type { Bar } from '../types';
import { dragPaneDivider } from './paneValues';
import {
  crosshairLabel,
  followSeries,
  groupMark,
  initialTrack,
  matchedView,
  panFrom,
  storedViewOf,
  storedViewText,
  timeWindowOf,
  type SeriesShape,
  type ViewTrack,
} from './viewLife';

const MIN = 60_000;
const T0 = Date.UTC(2026, 0, 5, 14, 30);

function bars(n: number, start = T0, step = MIN): Bar[] {
  return Array.from({ length: n }, (_, i) => ({
    time: start + i * step,
    open: 100,
    high: 101,
    low: 99,
    close: 100,
    volume: 1,
  }));
}

function shape(b: Bar[], over: Partial<SeriesShape> = {}): SeriesShape {
  const step = b.length > 1 ? b[1].time - b[0].time : MIN;
  return {
    key: `ES|1m|candles`,
    symbol: 'ES',
    total: b.length,
    timeAligned: true,
    bars: b,
    interval: step,
    futureBars: 0,
    ...over,
  };
}

const at = (t: ViewTrack, view: { first: number; count: number }, vScale = t.vScale): ViewTrack => ({
  ...t,
  view,
  vScale,
});

describe('the view through the life of a chart', () => {
  it.each([
    [150, { first: 0, count: 150 }],
    [1000, { first: 800, count: 200 }],
  ])('%i bars open on %o', (n, view) => {
    expect(followSeries(initialTrack(), shape(bars(n))).view).toEqual(view);
  });

  it('applies a stored view once, on the first settled series', () => {
    const saved = { first: 50, count: 80, vScale: 2 };
    const first = followSeries(initialTrack(), shape(bars(1000)), saved);
    expect(first.view).toEqual({ first: 50, count: 80 });
    expect(first.vScale).toBe(2);
    const other = followSeries(first, shape(bars(1000), { key: 'CL|1m|candles', symbol: 'CL' }), saved);
    expect(other.view).toEqual({ first: 800, count: 200 });
    expect(other.vScale).toBe(1);
  });

  it('waits for a series of more than one slot before it settles', () => {
    const t = followSeries(initialTrack(), shape(bars(1)), { first: 0, count: 1, vScale: 3 });
    expect(t.key).toBeNull();
    expect(followSeries(t, shape(bars(1)))).toBe(t);
    expect(followSeries(t, shape(bars(300)), { first: 10, count: 50, vScale: 3 }).view).toEqual({
      first: 10,
      count: 50,
    });
  });

  it('keeps the same bars when history arrives in front of a panned view, the newest on the default view', () => {
    const t = followSeries(initialTrack(), shape(bars(1000)));
    const older = bars(1500, T0 - 500 * MIN);
    expect(followSeries(at(t, { first: 300, count: 100 }), shape(older)).view).toEqual({
      first: 800,
      count: 100,
    });
    expect(followSeries(t, shape(older)).view).toEqual({ first: 1300, count: 200 });
  });

  it('keeps a default view default when a bar is appended and a panned view where it was', () => {
    const t = followSeries(initialTrack(), shape(bars(1000)));
    const grown = followSeries(t, shape(bars(1001)));
    expect(grown.view).toEqual({ first: 801, count: 200 });
    expect(storedViewOf(grown.view, 1001, grown.vScale)).toBeUndefined();
    expect(followSeries(at(t, { first: 400, count: 200 }), shape(bars(1001))).view).toEqual({
      first: 400,
      count: 200,
    });
  });

  it('keeps the time span across a timeframe switch of the same symbol and resets on another symbol', () => {
    const minute = shape(bars(3000));
    const t = at(followSeries(initialTrack(), minute), { first: 1000, count: 300 }, 1.5);
    const w = timeWindowOf(t.view, minute)!;
    expect(w.home).toBe(false);
    const five = shape(bars(600, T0, 5 * MIN), { key: 'ES|5m|candles' });
    const switched = followSeries(t, five, null, w);
    expect(switched.view).toEqual({ first: 200, count: 60 });
    expect(switched.vScale).toBe(1.5);
    const home = followSeries(t, five, null, { ...w, home: true });
    expect(home.view).toEqual({ first: 400, count: 200 });
    const nq = followSeries(t, shape(bars(600), { key: 'NQ|1m|candles', symbol: 'NQ' }), null, w);
    expect(nq.view).toEqual({ first: 400, count: 200 });
    expect(nq.vScale).toBe(1);
  });

  it('drags right to older slots', () => {
    expect(panFrom({ first: 500, count: 200 }, 1000, 100, 10)).toEqual({ first: 490, count: 200 });
    expect(panFrom({ first: 500, count: 200 }, 1000, -100, 10)).toEqual({ first: 510, count: 200 });
  });

  it('stores nothing for the default view at scale 1, and writes the stored text', () => {
    expect(storedViewOf({ first: 800, count: 200 }, 1000, 1)).toBeUndefined();
    expect(storedViewOf({ first: 800, count: 200 }, 1000, 2)).toEqual({ first: 800, count: 200, vScale: 2 });
    expect(storedViewText(undefined)).toBe('-');
    expect(storedViewText({ first: 1.5, count: 80, vScale: 2 })).toBe('1.5|80|2');
  });

  it('matches another chart’s window, or the default view without one', () => {
    const s = shape(bars(3000));
    const req = { seq: 1, tf: '1m', kind: 'candles' };
    expect(
      matchedView({ ...req, window: { home: false, t0: T0 + 100 * MIN, t1: T0 + 400 * MIN } }, s),
    ).toEqual({
      first: 100,
      count: 300,
    });
    expect(matchedView({ ...req, window: null }, s)).toEqual({ first: 2800, count: 200 });
    expect(matchedView({ ...req, window: { home: true, t0: 0, t1: 1 } }, s)).toEqual({
      first: 2800,
      count: 200,
    });
    expect(matchedView({ ...req, window: { home: false, t0: 0, t1: 1 } }, s)).toEqual({
      first: 2800,
      count: 200,
    });
  });
});

describe('another chart’s crosshair', () => {
  const me = { cellId: 'a', symbol: 'ES', lo: 100, hi: 200, precision: 2, color: '#e8b04b' };
  const msg = (o: Partial<CrosshairMessage>): CrosshairMessage => ({
    src: 'b',
    group: 1,
    symbol: 'es',
    price: 150.5,
    frac: 0.25,
    at: 0,
    ...o,
  });
  it.each([
    ['its own message', msg({ src: 'a' }), undefined],
    ['a null price', msg({ price: null, frac: null }), null],
    ['the same symbol in another case', msg({}), { price: 150.5, label: 'es 150.50', color: '#e8b04b' }],
    [
      'another symbol by its fraction',
      msg({ symbol: 'NQ', price: 18000, frac: 0.25 }),
      { price: 125, label: 'NQ at 25% of its range', color: '#e8b04b' },
    ],
    ['another symbol without a fraction', msg({ symbol: 'NQ', frac: null }), null],
  ])('%s', (_, m, want) => {
    expect(groupMark(m, me)).toEqual(want);
  });

  it('maps nothing onto an empty range', () => {
    expect(groupMark(msg({ symbol: 'NQ' }), { ...me, lo: 5, hi: 5 })).toBeNull();
  });

  it.each([
    [0.414, 'NQ at 41% of its range'],
    [1.2, 'NQ above its range'],
    [-0.1, 'NQ below its range'],
  ])('labels a fraction of %f as "%s"', (frac, label) => {
    expect(crosshairLabel('NQ', 1, frac, false, 2)).toBe(label);
  });
});

describe('dragging a pane divider', () => {
  const opts = { min: 24, maxShare: 0.7, gap: 8 };
  it.each([
    ['the first divider up grows the first pane', 0, -0.1, { vol: 0.3, rsi: 0.2 }],
    ['the first divider stops at the maximum share', 0, -0.9, { vol: 0.7 - 16 / 1000 - 0.2, rsi: 0.2 }],
    ['the first divider stops at the minimum', 0, 0.5, { vol: 0.024, rsi: 0.2 }],
    ['a lower divider trades between two panes', 1, 0.05, { vol: 0.25, rsi: 0.15 }],
    ['a lower divider keeps the lower pane at its minimum', 1, 0.5, { vol: 0.4 - 0.024, rsi: 0.024 }],
  ])('%s', (_, index, delta, want) => {
    const got = dragPaneDivider(1000, ['vol', 'rsi'], [0.2, 0.2], index, delta, opts);
    for (const k of Object.keys(want)) expect(got[k]).toBeCloseTo(want[k as keyof typeof want], 9);
  });
});
