// Finding which of a long run of items lands on screen: the tools that draw one mark per bar
// (or per copied bar) look up the visible run by bisection instead of projecting every item.

/**
 * The first index in lo..hi whose x (non-decreasing in the index) is at least `x`; hi + 1 when
 * none is.
 */
export function firstAtOrRight(xOf: (i: number) => number, lo: number, hi: number, x: number): number {
  let a = lo;
  let b = hi + 1;
  while (a < b) {
    const m = (a + b) >> 1;
    if (xOf(m) < x) a = m + 1;
    else b = m;
  }
  return a;
}

/** The last index in lo..hi whose x is at most `x`; lo − 1 when none is. */
export function lastAtOrLeft(xOf: (i: number) => number, lo: number, hi: number, x: number): number {
  let a = lo - 1;
  let b = hi;
  while (a < b) {
    const m = (a + b + 1) >> 1;
    if (xOf(m) > x) b = m - 1;
    else a = m;
  }
  return a;
}

/**
 * The items of lo..hi whose x lies within left..right, widened by one item either side so lines
 * leave the plot edge instead of stopping short of it; null when none is.
 */
export function visibleRun(
  xOf: (i: number) => number,
  lo: number,
  hi: number,
  left: number,
  right: number,
): [number, number] | null {
  if (hi < lo) return null;
  const a = firstAtOrRight(xOf, lo, hi, left);
  const b = lastAtOrLeft(xOf, lo, hi, right);
  const from = Math.max(lo, a - 1);
  const to = Math.min(hi, b + 1);
  if (a > hi || b < lo || to < from) return null;
  return [from, to];
}
