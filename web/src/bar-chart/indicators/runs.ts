// Indicator values of one chart kept from pass to pass: when bars changed, every formula carries
// on from the first changed bar in the storage of the pass before, with the same arithmetic as a
// pass from the first bar. Formulas shared by several indicators (the EMA under a Keltner channel,
// the ATR under a Supertrend) are computed once per pass.

import type { BarColumns } from '../types';
import { barDeltasInto, bandsInto, bollingerInto, differenceInto, type DeltaBar } from './formulas';
import {
  atrInto,
  checkpointSize,
  cumulativeInto,
  emaInto,
  rawStochInto,
  rsiInto,
  supertrendInto,
  vwapInto,
  windowInto,
} from './kernels';

interface Track {
  len: number;
  store: Float64Array[];
  /** Running state at the checkpoints of the recursive formulas. */
  cp: Float64Array;
}

const lastPair: { prev: readonly object[] | null; next: readonly object[] | null; from: number } = {
  prev: null,
  next: null,
  from: 0,
};

// What producers said they kept: `next` begins with the first `count` records of `prev`. The
// earlier array is held weakly, so a chain of updates does not keep every old list alive.
const keptFrom = new WeakMap<readonly object[], { prev: WeakRef<readonly object[]>; count: number }>();

/**
 * Says that `next` begins with the first `count` records of `prev`, the same objects at the same
 * places (as a producer that rebuilt only the newest part knows), so that comparing the two
 * starts after them instead of walking every record.
 */
export function keepsRecords(next: readonly object[], prev: readonly object[], count: number): void {
  if (next === prev) return;
  keptFrom.set(next, {
    prev: new WeakRef(prev),
    count: Math.max(0, Math.min(count, next.length, prev.length)),
  });
}

// The records `next` is known to share with `prev` from the start, through up to a few updates
// the chart did not see; 0 when nothing was said.
function keptPrefix(prev: readonly object[], next: readonly object[]): number {
  let count = Infinity;
  let at = next;
  for (let hop = 0; hop < 8; hop++) {
    const note = keptFrom.get(at);
    const before = note?.prev.deref();
    if (!note || !before) return 0;
    count = Math.min(count, note.count);
    if (before === prev) return count;
    at = before;
  }
  return 0;
}

/**
 * First index where `next` holds other records than `prev` (the shorter length when none). Every
 * record is compared, from the end of what a producer said it kept (`keepsRecords`): a bar
 * corrected in the middle counts as much as a live bar at the end.
 */
export function firstChangedRecord(prev: readonly object[], next: readonly object[]): number {
  // The series and the indicators of one chart ask about the same pair in one update.
  if (lastPair.prev === prev && lastPair.next === next) return lastPair.from;
  const n = Math.min(prev.length, next.length);
  let i = Math.min(keptPrefix(prev, next), n);
  while (i < n && prev[i] === next[i]) i++;
  lastPair.prev = prev;
  lastPair.next = next;
  lastPair.from = i;
  return i;
}

export class IndicatorRuns {
  private tracks = new Map<string, Track>();
  private pass = new Map<string, Float64Array[]>();
  private cols: BarColumns | null = null;
  private from = 0;
  private deltas: readonly DeltaBar[] | null = null;
  private deltaFrom = 0;

  /**
   * Starts a pass over `cols`, whose first `from` bars are those of the last pass, and the delta
   * bars (one per bar, or none), whose first `deltaFrom` are.
   */
  begin(cols: BarColumns, from: number, deltas: readonly DeltaBar[] | null = null, deltaFrom = 0): void {
    this.cols = cols;
    this.from = Math.max(0, Math.min(from, cols.length));
    this.deltas = deltas;
    this.deltaFrom = deltas ? Math.max(0, Math.min(deltaFrom, cols.length)) : this.from;
    this.pass.clear();
  }

  /** Forgets what this pass did not use: the bars those formulas last saw are gone. */
  end(): void {
    for (const key of [...this.tracks.keys()]) if (!this.pass.has(key)) this.tracks.delete(key);
  }

  private get c(): BarColumns {
    if (!this.cols) throw new Error('IndicatorRuns.begin was not called');
    return this.cols;
  }

  /**
   * Writes `count` series under `key` from the bar where this pass differs from the track's last
   * one (from the first bar for a new track); `stride` numbers per checkpoint of running state.
   */
  private run(
    key: string,
    count: number,
    write: (store: Float64Array[], from: number, len: number, cp: Float64Array) => void,
    from = this.from,
    stride = 0,
  ): Float64Array[] {
    const done = this.pass.get(key);
    if (done) return done;
    const len = this.c.length;
    let t = this.tracks.get(key);
    let start = t && t.len >= from ? from : 0;
    if (!t || t.store.length !== count) {
      t = { len: 0, store: [], cp: new Float64Array(0) };
      start = 0;
      this.tracks.set(key, t);
    }
    if (!t.store[0] || t.store[0].length < len) {
      const cap = Math.max(len, Math.ceil((t.store[0]?.length ?? 0) * 1.25), 256);
      const old = t.store;
      t.store = Array.from({ length: count }, (_, k) => {
        const a = new Float64Array(cap);
        if (old[k] && start > 0) a.set(old[k].subarray(0, start));
        return a;
      });
      const cp = new Float64Array(checkpointSize(cap, stride));
      cp.set(t.cp);
      t.cp = cp;
    }
    write(t.store, start, len, t.cp);
    t.len = len;
    const views = t.store.map((a) => a.subarray(0, len));
    this.pass.set(key, views);
    return views;
  }

  sma(n: number): Float64Array {
    const c = this.c.close;
    return this.run(`sma:${n}`, 1, ([m], f, len) => windowInto(c, n, 0, m, null, f, len))[0];
  }

  ema(n: number): Float64Array {
    const c = this.c.close;
    return this.run(`ema:${n}`, 1, ([o], f, len) => emaInto(c, n, o, f, len))[0];
  }

  rsi(n: number): Float64Array {
    const c = this.c.close;
    return this.run(`rsi:${n}`, 1, ([o], f, len, cp) => rsiInto(c, n, o, cp, f, len), this.from, 2)[0];
  }

  atr(n: number): Float64Array {
    const b = this.c;
    return this.run(`atr:${n}`, 1, ([o], f, len) => atrInto(b.high, b.low, b.close, n, o, f, len))[0];
  }

  stochastic(length: number, smooth: number, dlen: number): { k: Float64Array; d: Float64Array } {
    const b = this.c;
    const [, k, d] = this.run(`stoch:${length}:${smooth}:${dlen}`, 3, ([raw, k, d], f, len) => {
      rawStochInto(b.high, b.low, b.close, length, raw, f, len);
      windowInto(raw, smooth, length - 1, k, null, f, len);
      windowInto(k, dlen, length + smooth - 2, d, null, f, len);
    });
    return { k, d };
  }

  macd(
    fast: number,
    slow: number,
    signal: number,
  ): { line: Float64Array; signal: Float64Array; hist: Float64Array } {
    const ef = this.ema(fast);
    const es = this.ema(slow);
    const [line, sig, hist] = this.run(`macd:${fast}:${slow}:${signal}`, 3, ([line, sig, hist], f, len) => {
      differenceInto(ef, es, line, f, len);
      emaInto(line, signal, sig, f, len);
      differenceInto(line, sig, hist, f, len);
    });
    return { line, signal: sig, hist };
  }

  bollinger(n: number, mult: number): { basis: Float64Array; upper: Float64Array; lower: Float64Array } {
    const c = this.c.close;
    const [basis, upper, lower] = this.run(`bb:${n}:${mult}`, 3, ([basis, upper, lower], f, len) =>
      bollingerInto(c, n, mult, basis, upper, lower, f, len),
    );
    return { basis, upper, lower };
  }

  keltner(
    n: number,
    atrlen: number,
    mult: number,
  ): { basis: Float64Array; upper: Float64Array; lower: Float64Array } {
    const basis = this.ema(n);
    const a = this.atr(atrlen);
    const [upper, lower] = this.run(`kc:${n}:${atrlen}:${mult}`, 2, ([upper, lower], f, len) =>
      bandsInto(basis, a, mult, upper, lower, f, len),
    );
    return { basis, upper, lower };
  }

  supertrend(n: number, mult: number): { line: Float64Array; dir: Float64Array } {
    const b = this.c;
    const a = this.atr(n);
    const [line, dir] = this.run(
      `st:${n}:${mult}`,
      2,
      ([line, dir], f, len, cp) => supertrendInto(b.high, b.low, b.close, a, n, mult, line, dir, cp, f, len),
      this.from,
      2,
    );
    return { line, dir };
  }

  vwap(): { vwap: Float64Array; dev: Float64Array } {
    const b = this.c;
    const [vwap, dev] = this.run(
      'vwap',
      2,
      ([v, d], f, len, cp) => vwapInto(b.high, b.low, b.close, b.volume, v, d, cp, f, len),
      this.from,
      3,
    );
    return { vwap, dev };
  }

  /** Each bar's delta: the delta bar's close, or the bar's own approximate delta without them. */
  volumeDelta(): Float64Array {
    const b = this.c;
    const deltas = this.deltas;
    const write = ([o]: Float64Array[], f: number, len: number) => {
      if (deltas) for (let i = f; i < len; i++) o[i] = deltas[i].close;
      else barDeltasInto(b, o, f, len);
    };
    return this.run(deltas ? 'delta' : 'delta:bars', 1, write, this.deltaFrom)[0];
  }

  cvd(): Float64Array {
    const d = this.volumeDelta();
    return this.run(
      this.deltas ? 'cvd' : 'cvd:bars',
      1,
      ([o], f, len) => cumulativeInto(d, o, f, len),
      this.deltaFrom,
    )[0];
  }
}
