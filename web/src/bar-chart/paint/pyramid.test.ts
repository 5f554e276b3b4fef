import { describe, expect, it } from 'vitest';
import { ColumnExtremes, extremes, pyramidOf } from './pyramid';

describe('min/max pyramid', () => {
  it.each([1, 2, 7, 64, 101])('answers every range of %i values as a plain scan, NaN skipped', (n) => {
    let seed = n;
    const v = Float64Array.from({ length: n }, () => {
      seed = (seed * 16807) % 2147483647;
      return seed % 11 === 0 ? NaN : (seed % 1000) - 500;
    });
    const P = pyramidOf(v);
    const other = pyramidOf(v.map((x) => -x));
    for (let l = 0; l < n; l++)
      for (let r = l; r <= n; r++) {
        const seen = [...v.subarray(l, r)].filter((x) => x === x);
        expect(P.max(l, r)).toBe(seen.length ? Math.max(...seen) : -Infinity);
        expect(P.min(l, r)).toBe(seen.length ? Math.min(...seen) : Infinity);
        expect({ ...extremes(P, P, l, r) }).toEqual({ max: P.max(l, r), min: P.min(l, r) });
        expect({ ...extremes(P, other, l, r) }).toEqual({ max: P.max(l, r), min: other.min(l, r) });
      }
  });

  it('answers long ranges over several summary levels as a plain scan', () => {
    let seed = 3;
    const next = () => (seed = (seed * 16807) % 2147483647);
    const n = 40_000;
    const v = Float64Array.from({ length: n }, (_, i) =>
      i % 4099 < 700 ? NaN : (next() % 100_000) - 50_000,
    );
    const P = pyramidOf(v);
    const other = pyramidOf(v.map((x, i) => (i % 3 === 0 ? x / 2 : -x)));
    const ranges: [number, number][] = [
      [0, n],
      [1, n - 1],
      [511, 4097],
      [4096, 4800],
      [7, 36_871],
    ];
    for (let k = 0; k < 300; k++) {
      const l = next() % n;
      ranges.push([l, l + (next() % (n - l + 1))]);
    }
    // Ranges of a few dozen to a few hundred values, as pixel columns of a crowded view ask,
    // around block edges, inside and across the runs of NaN and at the end.
    for (const l of [0, 31, 63, 64, 65, 4095, 4096, 4098, 4790, n - 400])
      for (const len of [31, 32, 63, 64, 65, 70, 127, 128, 129, 200, 256, 257, 320, 400])
        ranges.push([l, Math.min(n, l + len)]);
    for (const [l, r] of ranges) {
      let hi = -Infinity;
      let lo = Infinity;
      for (let i = l; i < r; i++) if (v[i] === v[i]) [hi, lo] = [Math.max(hi, v[i]), Math.min(lo, v[i])];
      expect([P.max(l, r), P.min(l, r)]).toEqual([hi, lo]);
      expect({ ...extremes(P, other, l, r) }).toEqual({ max: hi, min: other.min(l, r) });
      expect({ ...extremes(other, P, l, r) }).toEqual({ max: other.max(l, r), min: lo });
    }
  });
});

describe('pixel columns measured together', () => {
  it('answer each column as the pyramid does, gaps by their last value, given columns kept', () => {
    let seed = 11;
    const next = () => (seed = (seed * 16807) % 2147483647);
    const n = 30_000;
    // Runs of NaN longer than a column, so that some columns and some column ends hold none.
    const v = Float64Array.from({ length: n }, (_, i) => (i % 3001 < 160 ? NaN : (next() % 10_000) - 5_000));
    const P = pyramidOf(v);
    for (const perColumn of [1, 3, 15, 16, 31, 32, 71, 150, 300, 2_000]) {
      const cols = new ColumnExtremes();
      const count = Math.ceil(n / perColumn) + 2;
      cols.clear(count);
      const want: { hi: number; lo: number; last: number }[] = [];
      // Columns from before the first slot to past the last, as a view reaching over both ends.
      for (let k = 0, s = -perColumn; s < n + perColumn; k++, s += perColumn) {
        const e = s + perColumn;
        const last = e - 1 >= 0 && e - 1 < n ? v[e - 1] : NaN;
        const m = P.both(s, e);
        if (k % 7 === 3) {
          cols.addMeasured(k, s, e, 1e9 + k, -1e9 - k, -k);
          want.push({ hi: 1e9 + k, lo: -1e9 - k, last: -k });
        } else if (k % 3 === 1) {
          cols.add(k, s, e, true);
          want.push(last === last ? { hi: last, lo: last, last } : { hi: m.max, lo: m.min, last });
        } else {
          cols.add(k, s, e);
          want.push({ hi: m.max, lo: m.min, last });
        }
      }
      cols.measure(P);
      const got = want.map((_, k) => ({ hi: cols.hi[k], lo: cols.lo[k], last: cols.last[k] }));
      expect(got).toEqual(want);
    }
  });
});
