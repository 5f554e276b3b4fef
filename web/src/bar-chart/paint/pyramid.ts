// Min/max pyramids over a value column, built once per column: where many slots share a pixel,
// each pixel column asks for the extremes of its slot range in O(log n) instead of visiting
// every slot.

import { slotToX, type BarChartLayout } from '../layout';

export interface MinMax {
  /** Extremes over slots [l, r), NaN values skipped; ±Infinity when none. */
  max(l: number, r: number): number;
  min(l: number, r: number): number;
}

class Pyramid implements MinMax {
  readonly n: number;
  readonly hi: Float64Array;
  readonly lo: Float64Array;

  constructor(v: ArrayLike<number>) {
    const n = v.length;
    this.n = n;
    this.hi = new Float64Array(2 * n);
    this.lo = new Float64Array(2 * n);
    for (let i = 0; i < n; i++) {
      const x = v[i];
      this.hi[n + i] = x === x ? x : -Infinity;
      this.lo[n + i] = x === x ? x : Infinity;
    }
    for (let i = n - 1; i >= 1; i--) {
      const a = this.hi[2 * i];
      const b = this.hi[2 * i + 1];
      this.hi[i] = a > b ? a : b;
      const c = this.lo[2 * i];
      const d = this.lo[2 * i + 1];
      this.lo[i] = c < d ? c : d;
    }
  }

  max(l: number, r: number): number {
    let m = -Infinity;
    const t = this.hi;
    for (l += this.n, r += this.n; l < r; l >>= 1, r >>= 1) {
      if (l & 1) {
        if (t[l] > m) m = t[l];
        l++;
      }
      if (r & 1) {
        r--;
        if (t[r] > m) m = t[r];
      }
    }
    return m;
  }

  min(l: number, r: number): number {
    let m = Infinity;
    const t = this.lo;
    for (l += this.n, r += this.n; l < r; l >>= 1, r >>= 1) {
      if (l & 1) {
        if (t[l] < m) m = t[l];
        l++;
      }
      if (r & 1) {
        r--;
        if (t[r] < m) m = t[r];
      }
    }
    return m;
  }
}

const pyramids = new WeakMap<object, Pyramid>();

/** The pyramid of a column; the same one for the same column object. */
export function pyramidOf(v: ArrayLike<number>): MinMax {
  let p = pyramids.get(v as object);
  if (!p) pyramids.set(v as object, (p = new Pyramid(v)));
  return p;
}

/** The extremes `extremes` found last. */
export const found = { max: -Infinity, min: Infinity };

/**
 * The highest of `upper` and the lowest of `lower` over slots [l, r) in one walk up both
 * pyramids (columns of one length; the same column for both extremes of one line), into `found`.
 */
export function extremes(upper: MinMax, lower: MinMax, l: number, r: number): typeof found {
  const U = upper as Pyramid;
  const D = lower as Pyramid;
  const hi = U.hi;
  const lo = D.lo;
  let mx = -Infinity;
  let mn = Infinity;
  if (U.n === D.n) {
    for (l += U.n, r += U.n; l < r; l >>= 1, r >>= 1) {
      if (l & 1) {
        if (hi[l] > mx) mx = hi[l];
        if (lo[l] < mn) mn = lo[l];
        l++;
      }
      if (r & 1) {
        r--;
        if (hi[r] > mx) mx = hi[r];
        if (lo[r] < mn) mn = lo[r];
      }
    }
  } else {
    mx = U.max(l, r);
    mn = D.min(l, r);
  }
  found.max = mx;
  found.min = mn;
  return found;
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
