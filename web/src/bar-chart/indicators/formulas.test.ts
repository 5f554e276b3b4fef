import { describe, expect, it } from 'vitest';
import { columnsOf } from '../columns';
import type { Bar, BarColumns } from '../types';
import {
  addToDelta,
  atr,
  barDelta,
  bollinger,
  bollingerInto,
  cvd,
  deltaBar,
  deltaBarAt,
  deltaBarsOf,
  DeltaColumnsBuilder,
  ema,
  keltner,
  macd,
  newDeltaAccumulator,
  rsi,
  sma,
  stochastic,
  supertrend,
  vwap,
  type DeltaBar,
} from './formulas';
import { rawStochInto, windowInto } from './kernels';
import { firstChangedRecord, IndicatorRuns, keepsRecords } from './runs';

const cols = (rows: [number, number, number, number?][]): BarColumns =>
  columnsOf(
    rows.map(([high, low, close, volume = 0], i) => ({ time: i, open: close, high, low, close, volume })),
  );
const arr = (a: ArrayLike<number>) => Array.from(a, (v) => (Number.isNaN(v) ? null : +v.toFixed(10)));

describe('indicator formulas on hand-computed series', () => {
  const c = [1, 2, 3, 4, 5, 6];
  it('SMA and EMA seed on the first full window; EMA is none throughout below n bars', () => {
    expect(arr(sma(c, 3))).toEqual([null, null, 2, 3, 4, 5]);
    expect(arr(sma(c, 0))).toEqual([null, null, null, null, null, null]);
    // Seed 2 at index 2, then k = 0.5.
    expect(arr(ema([1, 2, 3, 10, 2], 3))).toEqual([null, null, 2, 6, 4]);
    expect(arr(ema([1, 2], 3))).toEqual([null, null]);
    expect(arr(ema([NaN, NaN, 1, 2, 3, 10], 3))).toEqual([null, null, null, null, 2, 6]);
  });

  it('RSI starts at index n, is 100 on a rising series and follows Wilder smoothing', () => {
    expect(arr(rsi(c, 3))).toEqual([null, null, null, 100, 100, 100]);
    expect(arr(rsi([1, 2, 3], 3))).toEqual([null, null, null]);
    // Changes +1, −1, then +2: gains 0.5/0.5 → 50; then (0.5·1+2)/2 = 1.25 vs 0.25 → 83.33…
    expect(arr(rsi([5, 6, 5, 7], 2))).toEqual([null, null, 50, +(100 - 100 / 6).toFixed(10)]);
  });

  it('ATR starts at index n with the mean of the true ranges 1..n', () => {
    const b = cols([
      [10, 8, 9],
      [11, 9, 10],
      [13, 10, 12],
      [12, 11, 11.5],
    ]);
    // True ranges from bar 1: 2, 3, 1.
    expect(arr(atr(b, 2))).toEqual([null, null, 2.5, 1.75]);
    expect(arr(atr(b, 4))).toEqual([null, null, null, null]);
  });

  it('stochastic: 50 on a flat window, smoothing windows fully defined', () => {
    const flat = cols([
      [5, 5, 5],
      [5, 5, 5],
      [5, 5, 5],
      [5, 5, 5],
    ]);
    expect(arr(stochastic(flat, 2, 1, 1).k)).toEqual([null, 50, 50, 50]);
    const b = cols([
      [10, 0, 5],
      [10, 0, 10],
      [10, 0, 0],
      [20, 10, 20],
      [20, 10, 15],
    ]);
    // Raw %K with length 2: –, 100, 0, 100, 50; %K smooth 2: –, –, 50, 50, 75; %D 2: –, –, –, 50, 62.5.
    const s = stochastic(b, 2, 2, 2);
    expect(arr(s.k)).toEqual([null, null, 50, 50, 75]);
    expect(arr(s.d)).toEqual([null, null, null, 50, 62.5]);
    expect(arr(stochastic(b, 6, 1, 1).k)).toEqual([null, null, null, null, null]);
  });

  it('MACD signal is seeded at the first defined line value', () => {
    const closes = [1, 3, 2, 6, 4, 8, 5, 9];
    const m = macd(closes, 1, 2, 2);
    const slow = ema(closes, 2);
    const line = closes.map((v, i) => v - slow[i]);
    expect(arr(m.line)).toEqual(arr(line));
    // Line defined from index 1: signal seeded at index 2 with the mean of line[1..2].
    expect(m.signal[1]).toBeNaN();
    expect(m.signal[2]).toBeCloseTo((line[1] + line[2]) / 2, 12);
    expect(m.hist[3]).toBeCloseTo(line[3] - m.signal[3], 12);
  });

  it('Bollinger uses the population deviation', () => {
    const b = bollinger([2, 4, 4, 4, 5, 5, 7, 9], 8, 2);
    // Mean 5, population deviation 2.
    expect(arr(b.basis).slice(6)).toEqual([null, 5]);
    expect([b.upper[7], b.lower[7]]).toEqual([9, 1]);
    // Both bands are none until the window is whole, also in the storage a chart keeps.
    expect(arr(b.lower).slice(0, 7)).toEqual(Array(7).fill(null));
    const r = new IndicatorRuns();
    r.begin(columnsOf(randomBars(50, 3)), 0);
    r.bollinger(20, 2);
    r.begin(columnsOf(randomBars(40, 4)), 0);
    const again = r.bollinger(20, 2);
    expect(arr(again.upper.slice(0, 19))).toEqual(Array(19).fill(null));
    expect(arr(again.lower.slice(0, 19))).toEqual(Array(19).fill(null));
  });

  it('Supertrend flips both ways', () => {
    const rows: [number, number, number][] = [];
    const path = [10, 11, 12, 13, 14, 15, 14, 12, 9, 6, 4, 3, 4, 7, 10, 13, 15];
    for (const p of path) rows.push([p + 0.5, p - 0.5, p]);
    const st = supertrend(cols(rows), 2, 1);
    const dirs = arr(st.dir).filter((v) => v !== null);
    expect(dirs[0]).toBe(1);
    expect(dirs).toContain(-1);
    expect(dirs[dirs.length - 1]).toBe(1);
    // The line is the lower band in an uptrend (below the close) and the upper one in a downtrend.
    for (let i = 0; i < path.length; i++) {
      if (Number.isNaN(st.dir[i])) continue;
      if (st.dir[i] === 1) expect(st.line[i]).toBeLessThan(path[i] + 0.5 + 1e-9);
      else expect(st.line[i]).toBeGreaterThan(path[i] - 0.5 - 1e-9);
    }
  });

  it('VWAP over zero-volume bars is the typical price with deviation 0', () => {
    const v = vwap(
      cols([
        [12, 9, 9, 0],
        [13, 10, 10, 0],
        [14, 11, 11, 2],
        [20, 17, 17, 2],
      ]),
    );
    expect(arr(v.vwap)).toEqual([10, 11, 12, 15]);
    expect(arr(v.dev)).toEqual([0, 0, 0, 3]);
  });

  it('approximate delta: the close location times the volume, totals tracked per chart bar', () => {
    expect(barDelta({ high: 10, low: 10, close: 10, volume: 500 })).toBe(0);
    expect(barDelta({ high: 12, low: 8, close: 11, volume: 100 })).toBe(50);
    const acc = newDeltaAccumulator();
    const into = new DeltaColumnsBuilder(0);
    for (const [high, low, close] of [
      [12, 8, 11],
      [12, 8, 8],
      [12, 8, 8],
    ]) {
      addToDelta(acc, { high, low, close, volume: 100 });
      into.add({ high, low, close, volume: 100 });
    }
    expect(deltaBar(acc)).toEqual({ open: 0, high: 50, low: -150, close: -150 });
    // A chart bar with nothing added is a bar of zeros.
    into.push();
    into.push();
    expect(deltaBarsOf(into.columns())).toEqual([
      { open: 0, high: 50, low: -150, close: -150 },
      { open: 0, high: 0, low: 0, close: 0 },
    ]);
    expect(arr(cvd([1, -2, 3]))).toEqual([1, -1, 2]);
  });

  it('every formula gives all-none or empty series for no bars', () => {
    const e = columnsOf([]);
    for (const s of [sma([], 3), ema([], 3), rsi([], 3), atr(e, 3), stochastic(e, 3, 1, 1).k, vwap(e).vwap])
      expect(s.length).toBe(0);
  });
});

// The textbook forms, window by window.
const direct = {
  sma: (c: number[], n: number) =>
    c.map((_, i) => (i < n - 1 ? NaN : c.slice(i - n + 1, i + 1).reduce((a, b) => a + b) / n)),
  bbDev: (c: number[], n: number) =>
    c.map((_, i) => {
      if (i < n - 1) return NaN;
      const w = c.slice(i - n + 1, i + 1);
      const m = w.reduce((a, b) => a + b) / n;
      return Math.sqrt(w.reduce((a, b) => a + (b - m) ** 2, 0) / n);
    }),
  rawK: (h: number[], l: number[], c: number[], n: number) =>
    c.map((_, i) => {
      if (i < n - 1) return NaN;
      const hi = Math.max(...h.slice(i - n + 1, i + 1));
      const lo = Math.min(...l.slice(i - n + 1, i + 1));
      return hi === lo ? 50 : (100 * (c[i] - lo)) / (hi - lo);
    }),
};

function randomBars(n: number, seed: number): Bar[] {
  let s = seed;
  const rnd = () => ((s = (s * 16807) % 2147483647) - 1) / 2147483646;
  let p = 5300;
  return Array.from({ length: n }, (_, i) => {
    const o = p;
    p += (rnd() - 0.5) * 3;
    return {
      time: i * 60_000,
      open: o,
      high: Math.max(o, p) + rnd() * 2,
      low: Math.min(o, p) - rnd() * 2,
      close: p,
      volume: Math.floor(rnd() * 2000),
    };
  });
}

function expectClose(got: ArrayLike<number>, want: ArrayLike<number>, tol: number) {
  expect(got.length).toBe(want.length);
  for (let i = 0; i < want.length; i++) {
    if (Number.isNaN(want[i])) expect(got[i], `index ${i}`).toBeNaN();
    else if (Math.abs(got[i] - want[i]) > tol) expect(got[i], `index ${i}`).toBe(want[i]);
  }
}

describe('running sums and queues against the window-by-window forms', () => {
  const bars = randomBars(12_000, 7);
  const b = columnsOf(bars);
  const c = Array.from(b.close);
  const tol = 1e-9 * 5300;
  it.each([1, 20, 5000])('SMA and Bollinger at length %i', (n) => {
    expectClose(sma(c, n), direct.sma(c, n), tol);
    const bb = bollinger(c, n, 2);
    const dev = direct.bbDev(c, n);
    expectClose(
      bb.upper,
      direct.sma(c, n).map((m, i) => m + 2 * dev[i]),
      tol,
    );
  });

  it.each([
    [1, 1, 1],
    [20, 3, 3],
    [1000, 500, 500],
  ])('stochastic %i / %i / %i', (len, smooth, dlen) => {
    const h = Array.from(b.high);
    const l = Array.from(b.low);
    const raw = direct.rawK(h, l, c, len);
    const mean = (v: number[], n: number) =>
      v.map((_, i) => {
        const w = v.slice(Math.max(0, i - n + 1), i + 1);
        return i < n - 1 || w.some(Number.isNaN) ? NaN : w.reduce((a, x) => a + x) / n;
      });
    const k = mean(raw, smooth);
    const s = stochastic(b, len, smooth, dlen);
    expectClose(s.k, k, 1e-9 * 100);
    expectClose(s.d, mean(k, dlen), 1e-9 * 100);
  });
});

describe('scans without branches against their plain forms, bit for bit', () => {
  // Flat bars, zero volume and undefined prices among random ones.
  const bars = randomBars(20_000, 5).map((x, i) =>
    i % 97 === 0
      ? { ...x, high: x.low, close: x.low }
      : i % 89 === 0
        ? { ...x, volume: 0 }
        : i % 1013 === 0
          ? { ...x, close: NaN }
          : x,
  );

  it.each([
    ['random bars', bars],
    ['volume only from bar 2,500', bars.map((x, i) => (i < 2500 ? { ...x, volume: 0 } : x))],
    ['no volume at all', bars.slice(0, 3000).map((x) => ({ ...x, volume: 0 }))],
  ])('VWAP and its deviation over %s', (_, list) => {
    const b = columnsOf(list);
    const want = { vwap: new Float64Array(b.length), dev: new Float64Array(b.length) };
    let w = 0;
    let pw = 0;
    let p2w = 0;
    for (let i = 0; i < b.length; i++) {
      const tp = (b.high[i] + b.low[i] + b.close[i]) / 3;
      if (b.volume[i] > 0) {
        w += b.volume[i];
        pw += tp * b.volume[i];
        p2w += tp * tp * b.volume[i];
      }
      const m = w > 0 ? pw / w : tp;
      const x = w > 0 ? p2w / w - m * m : 0;
      want.vwap[i] = m;
      want.dev[i] = x > 0 ? Math.sqrt(x) : 0;
    }
    expect(vwap(b)).toEqual(want);
  });

  it.each([1, 20, 5000])('Bollinger at length %i in one pass, from the first bar and resumed', (n) => {
    const c = columnsOf(bars).close;
    const len = c.length;
    const basis = new Float64Array(len);
    const dev = new Float64Array(len);
    const start = windowInto(c, n, 0, basis, dev, 0, len);
    const upper = dev.map((w, i) => (i < start ? NaN : basis[i] + 2 * w));
    const lower = dev.map((w, i) => (i < start ? NaN : basis[i] - 2 * w));
    const got = bollinger(c, n, 2);
    expect(got).toEqual({ basis, upper, lower });
    for (const from of [n + 500, 13_000]) {
      const again = { basis: got.basis.slice(), upper: got.upper.slice(), lower: got.lower.slice() };
      for (const a of Object.values(again)) a.fill(-1, from);
      bollingerInto(c, n, 2, again.basis, again.upper, again.lower, from, len);
      expect(again).toEqual(got);
    }
  });

  it.each([1, 2, 5, 14, 63])('raw stochastic over %i bars, from the first bar and resumed', (n) => {
    // Undefined highs and lows are passed over by the window's extremes.
    const list = bars.map((x, i) =>
      i % 503 === 0 ? { ...x, high: NaN } : i % 499 === 0 ? { ...x, low: NaN } : x,
    );
    const { high, low, close, length: len } = columnsOf(list);
    const want = new Float64Array(len).fill(NaN);
    for (let i = n - 1; i < len; i++) {
      let top = -Infinity;
      let bot = Infinity;
      for (let k = i - n + 1; k <= i; k++) {
        if (high[k] > top) top = high[k];
        if (low[k] < bot) bot = low[k];
      }
      want[i] = top - bot === 0 ? 50 : (100 * (close[i] - bot)) / (top - bot);
    }
    const got = new Float64Array(len);
    rawStochInto(high, low, close, n, got, 0, len);
    expect(got).toEqual(want);
    for (const from of [n + 3, 9_999, len - 1]) {
      got.fill(-1, from);
      rawStochInto(high, low, close, n, got, from, len);
      expect(got, `from ${from}`).toEqual(want);
    }
  });

  it('delta bars of every grouping', () => {
    const plain = (group: Bar[]) => {
      let cum = 0;
      let hi = 0;
      let lo = 0;
      for (const x of group) {
        const r = x.high - x.low;
        cum = r > 0 ? cum + ((x.close - x.low - (x.high - x.close)) / r) * x.volume : cum + 0;
        if (cum > hi) hi = cum;
        if (cum < lo) lo = cum;
      }
      return { open: 0, high: hi, low: lo, close: cum };
    };
    for (const size of [1, 5, 60, 1013]) {
      const acc = newDeltaAccumulator();
      // Into columns from a small start, so that they grow several times at size 1.
      const into = new DeltaColumnsBuilder(3);
      const want: DeltaBar[] = [];
      for (let i = 0; i < bars.length; i += size) {
        acc.cum = acc.hi = acc.lo = 0;
        const group = bars.slice(i, i + size);
        for (const x of group) {
          addToDelta(acc, x);
          into.add(x);
        }
        into.push();
        want.push(plain(group));
        expect(deltaBar(acc), `bars ${i} to ${i + size}`).toEqual(want[want.length - 1]);
      }
      const got = into.columns();
      expect(got.length).toBe(want.length);
      expect(
        Array.from({ length: got.length }, (_, j) => deltaBarAt(got, j)),
        `size ${size}`,
      ).toEqual(want);
      expect(deltaBarsOf(got)).toEqual(want);
    }
  });
});

describe('a pass carried on from the first changed bar', () => {
  const every = (r: IndicatorRuns) => ({
    sma: r.sma(700),
    ema: r.ema(50),
    rsi: r.rsi(14),
    atr: r.atr(14),
    stoch: r.stochastic(300, 40, 3),
    stochShort: r.stochastic(14, 3, 3),
    macd: r.macd(12, 26, 9),
    bb: r.bollinger(1500, 2),
    kc: keltnerOf(r),
    st: r.supertrend(10, 3),
    vwap: r.vwap(),
    cvd: r.cvd(),
  });
  const keltnerOf = (r: IndicatorRuns) => r.keltner(20, 10, 2);
  const whole = (bars: Bar[]) => {
    const r = new IndicatorRuns();
    r.begin(columnsOf(bars), 0);
    return every(r);
  };

  it.each([
    [
      'the last bar changed',
      (b: Bar[]) => [...b.slice(0, -1), { ...b[b.length - 1], close: 5000, low: 4990 }],
    ],
    ['bars appended across a restart point of the sums', (b: Bar[]) => [...b, ...randomBars(2100, 3)]],
    ['bars removed', (b: Bar[]) => b.slice(0, 2500)],
    [
      'a change deep inside the series',
      (b: Bar[]) => b.map((x, i) => (i >= 1800 ? { ...x, close: x.close + 1 } : x)),
    ],
  ])('equals a pass from the first bar after %s', (_, change) => {
    const base = randomBars(4000, 11);
    const r = new IndicatorRuns();
    r.begin(columnsOf(base), 0);
    every(r);
    r.end();
    const next = change(base);
    let from = 0;
    while (from < Math.min(base.length, next.length) && base[from] === next[from]) from++;
    r.begin(columnsOf(next), from);
    expect(every(r)).toEqual(whole(next));
    // Keltner on its own tracks equals the direct form too.
    expectClose(keltner(columnsOf(next), 20, 10, 2).upper, whole(next).kc.upper, 0);
  });
});

describe('comparing bar lists after what a producer said it kept', () => {
  const list = (n: number) => Array.from({ length: n }, (_, i) => ({ i }));
  const swap = (a: object[], at: number) => a.map((x, i) => (i === at ? { ...x } : x));

  it('starts after the kept records, still finds a change past them, and chains through updates', () => {
    const a = list(10);
    const b = swap(a, 7);
    keepsRecords(b, a, 6);
    expect(firstChangedRecord(a, b)).toBe(7);
    // Trusted as said: the records before it are not compared.
    const told = swap(swap(a, 2), 6);
    keepsRecords(told, a, 5);
    expect(firstChangedRecord(a, told)).toBe(6);
    // An update the chart never saw: the smaller of the two counts.
    const c = swap(b, 9);
    keepsRecords(c, b, 4);
    expect(firstChangedRecord(a, c)).toBe(7);
  });

  it('compares every record when nothing was said about this pair', () => {
    const a = list(10);
    const other = list(10);
    const b = swap(a, 3);
    keepsRecords(b, other, 8);
    expect(firstChangedRecord(a, b)).toBe(3);
    expect(firstChangedRecord(a, swap(a, 0))).toBe(0);
    expect(firstChangedRecord(a, a.slice(0, 4))).toBe(4);
  });
});
