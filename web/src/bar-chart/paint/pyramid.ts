// Min/max pyramids over a value column, built once per column: where many slots share a pixel,
// each pixel column asks for the extremes of its slot range in O(log n) instead of visiting
// every slot.

import { slotToX, type BarChartLayout } from '../layout';

export interface MinMax {
  /** Extremes over slots [l, r), NaN values skipped; ±Infinity when none. */
  max(l: number, r: number): number;
  min(l: number, r: number): number;
}

/**
 * Node k holds its highest value at 2k and its lowest at 2k + 1, so one walk reads both from the
 * same cache lines; the pixel-column callers ask for the maximum and then the minimum of the same
 * range, which the walk for the maximum has already found.
 */
class Pyramid implements MinMax {
  private readonly n: number;
  private readonly t: Float64Array;
  private lastL = -1;
  private lastR = -1;
  private lastMax = -Infinity;
  private lastMin = Infinity;

  constructor(v: ArrayLike<number>) {
    const n = v.length;
    this.n = n;
    const t = (this.t = new Float64Array(4 * n));
    for (let i = 0; i < n; i++) {
      const x = v[i];
      t[2 * (n + i)] = x === x ? x : -Infinity;
      t[2 * (n + i) + 1] = x === x ? x : Infinity;
    }
    for (let i = n - 1; i >= 1; i--) {
      const a = t[4 * i];
      const b = t[4 * i + 2];
      t[2 * i] = a > b ? a : b;
      const c = t[4 * i + 1];
      const d = t[4 * i + 3];
      t[2 * i + 1] = c < d ? c : d;
    }
  }

  private walk(l: number, r: number): void {
    let hi = -Infinity;
    let lo = Infinity;
    const t = this.t;
    this.lastL = l;
    this.lastR = r;
    for (l += this.n, r += this.n; l < r; l >>= 1, r >>= 1) {
      if (l & 1) {
        const k = 2 * l;
        if (t[k] > hi) hi = t[k];
        if (t[k + 1] < lo) lo = t[k + 1];
        l++;
      }
      if (r & 1) {
        r--;
        const k = 2 * r;
        if (t[k] > hi) hi = t[k];
        if (t[k + 1] < lo) lo = t[k + 1];
      }
    }
    this.lastMax = hi;
    this.lastMin = lo;
  }

  max(l: number, r: number): number {
    if (l !== this.lastL || r !== this.lastR) this.walk(l, r);
    return this.lastMax;
  }

  min(l: number, r: number): number {
    if (l !== this.lastL || r !== this.lastR) this.walk(l, r);
    return this.lastMin;
  }
}

const pyramids = new WeakMap<object, Pyramid>();

/** The pyramid of a column; the same one for the same column object. */
export function pyramidOf(v: ArrayLike<number>): MinMax {
  let p = pyramids.get(v as object);
  if (!p) pyramids.set(v as object, (p = new Pyramid(v)));
  return p;
}

/**
 * Calls `visit(px, s, e)` for each device-pixel column holding slot centres of a..b (inclusive),
 * with the slots [s, e) whose centres fall in it.
 */
export function eachPixelColumn(
  L: BarChartLayout,
  a: number,
  b: number,
  visit: (px: number, s: number, e: number) => void,
): void {
  if (b < a) return;
  const x0 = Math.floor(slotToX(L, a));
  const x1 = Math.floor(slotToX(L, b));
  // Slot i lies in pixel px when floor(centre) = px: i in [ceil(u(px)), ceil(u(px + 1))).
  const u = (px: number) => Math.ceil((px - L.plotLeft) / L.slotW + L.first - 0.5);
  let s = a;
  for (let px = x0; px <= x1; px++) {
    const e = Math.min(b + 1, Math.max(s, u(px + 1)));
    if (e > s) visit(px, s, e);
    s = e;
  }
}
