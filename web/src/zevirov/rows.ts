// Rows of a build: the per-row scratch every build reuses and the map from rows to slots.

import { BarColumns } from './screen';
import type { VapCell } from './types';

/** Spans of more rows than this go through the segment map instead of one dense block. */
export const DENSE_ROW_LIMIT = 1 << 18;
/** Rows either side of the bars' range a first try makes room for, for stray cells. */
export const CELL_MARGIN_ROWS = 64;
/** Rows beyond this go through the segment map too, which keeps them as plain doubles. */
export const INT32_ROWS = 2 ** 30;

/** Per-row scratch, grown on demand and reused by every build. */
export class Scratch {
  capacity = 0;
  volume = new Float64Array(0);
  bv = new Float64Array(0);
  av = new Float64Array(0);
  periodVolume = new Float64Array(0);
  periodMark = new Int32Array(0);
  touched = new Uint8Array(0);
  levelOf = new Int32Array(0);
  count = new Int32Array(0);
  cells: (readonly VapCell[] | null | undefined)[] = [];
  /** Bars of the build whose cells have been asked for so far. */
  asked = 0;
  /** Row volumes of every period of the profile being built, back to back. */
  rowValues = new Float64Array(0);
  // Plain lists of doubles that only ever grow, so copies of them (`slice`) come out
  // as compact lists of doubles of exactly the length asked for.
  flat: number[] = [0.5];
  /** The kept bars' numbers, from the screen. */
  columns = new BarColumns();
  /** Each kept bar's lowest and highest row: the columns' tick indexes, or rows of `ticksPerRow` ticks. */
  rowLow = new Float64Array(0);
  rowHigh = new Float64Array(0);
  private rowsMade = new Float64Array(0);
  private rowsMadeHigh = new Float64Array(0);
  /** Each period's numbers as the profile keeps them, period after period. */
  records = new Float64Array(0);
  /** Each period's lowest and highest slot. */
  hullLo = new Int32Array(0);
  hullHi = new Int32Array(0);

  prepare(slots: number): void {
    if (slots > this.capacity) {
      let cap = Math.max(64, this.capacity);
      while (cap < slots) cap *= 2;
      this.capacity = cap;
      this.volume = new Float64Array(cap);
      this.bv = new Float64Array(cap);
      this.av = new Float64Array(cap);
      this.periodVolume = new Float64Array(cap);
      this.periodMark = new Int32Array(cap);
      this.touched = new Uint8Array(cap);
      this.levelOf = new Int32Array(cap);
      this.count = new Int32Array(cap + 1);
    } else {
      this.volume.fill(0, 0, slots);
      this.bv.fill(0, 0, slots);
      this.av.fill(0, 0, slots);
      this.periodVolume.fill(0, 0, slots);
      this.periodMark.fill(0, 0, slots);
      this.touched.fill(0, 0, slots);
    }
  }

  /** Sets `rowLow` and `rowHigh` for the first `n` bars of the columns. */
  rowsOfBars(n: number, ticksPerRow: number): void {
    const c = this.columns;
    if (ticksPerRow === 1) {
      this.rowLow = c.tickLow;
      this.rowHigh = c.tickHigh;
      return;
    }
    if (this.rowsMade.length < n) {
      this.rowsMade = new Float64Array(grown(n));
      this.rowsMadeHigh = new Float64Array(grown(n));
    }
    for (let i = 0; i < n; i++) {
      this.rowsMade[i] = Math.round(c.tickLow[i] / ticksPerRow) + 0;
      this.rowsMadeHigh[i] = Math.round(c.tickHigh[i] / ticksPerRow) + 0;
    }
    this.rowLow = this.rowsMade;
    this.rowHigh = this.rowsMadeHigh;
  }

  /** Room for `n` periods' records and slots, keeping those already made. */
  periodRoom(n: number, fields: number): void {
    if (this.hullLo.length >= n) return;
    const size = grown(n);
    const records = new Float64Array(size * fields);
    records.set(this.records);
    this.records = records;
    const lo = new Int32Array(size);
    lo.set(this.hullLo);
    this.hullLo = lo;
    const hi = new Int32Array(size);
    hi.set(this.hullHi);
    this.hullHi = hi;
  }

  values(n: number): void {
    if (this.rowValues.length < n) {
      const next = new Float64Array(grown(n));
      next.set(this.rowValues);
      this.rowValues = next;
    }
  }
}

export function grown(n: number): number {
  return Math.max(64, 2 ** Math.ceil(Math.log2(n)));
}

const NO_ROWS = new Float64Array(0);
const NO_SLOTS = new Int32Array(0);

/**
 * Maps rows to dense slots. Normally one block from the lowest to the highest row;
 * for far-flung rows, the sorted union of the intervals actually used, so memory
 * follows the rows that exist rather than the distance between them.
 */
export class RowSlots {
  /** One block: consecutive slots are consecutive rows. */
  readonly dense: boolean;
  /** Lowest row of the dense block (an int32, so row arithmetic stays in small integers). */
  private readonly base: number;
  private readonly lo: Float64Array;
  private readonly start: Int32Array;
  readonly size: number;

  private constructor(isDense: boolean, base: number, lo: Float64Array, start: Int32Array, size: number) {
    this.dense = isDense;
    this.base = base | 0;
    this.lo = lo;
    this.start = start;
    this.size = size;
  }

  static dense(minRow: number, maxRow: number): RowSlots {
    return new RowSlots(true, minRow, NO_ROWS, NO_SLOTS, maxRow - minRow + 1);
  }

  /** From [lo, hi] pairs (flat), in any order. */
  static sparse(pairs: number[]): RowSlots {
    const count = pairs.length / 2;
    const order = Array.from({ length: count }, (_, i) => i).sort((a, b) => pairs[2 * a] - pairs[2 * b]);
    const lo: number[] = [];
    const start: number[] = [];
    let size = 0;
    let curLo = NaN;
    let curHi = NaN;
    for (const i of order) {
      const a = pairs[2 * i];
      const b = pairs[2 * i + 1];
      if (lo.length > 0 && a <= curHi + 1) {
        if (b > curHi) curHi = b;
        continue;
      }
      if (lo.length > 0) size += curHi - curLo + 1;
      lo.push(a);
      start.push(size);
      curLo = a;
      curHi = b;
    }
    size += curHi - curLo + 1;
    return new RowSlots(false, 0, Float64Array.from(lo), Int32Array.from(start), size);
  }

  // Slots stay small integers (| 0) so typed-array indexing stays on the fast path.
  slotOf(row: number): number {
    if (this.dense) return (row - this.base) | 0;
    const lo = this.lo;
    let a = 0;
    let b = lo.length - 1;
    while (a < b) {
      const m = (a + b + 1) >> 1;
      if (lo[m] <= row) a = m;
      else b = m - 1;
    }
    return (this.start[a] + (row - lo[a])) | 0;
  }

  /** Slot of a cell's row, or −1 when the row is not a safe integer or a dense block does not reach it. */
  cellSlot(row: number): number {
    if (!this.dense) return cellRowOk(row) ? this.slotOf(row) : -1;
    const d = row - this.base;
    return d >= 0 && d < this.size ? d | 0 : -1;
  }

  rowOf(slot: number): number {
    if (this.dense) return (slot + this.base) | 0;
    const start = this.start;
    let a = 0;
    let b = start.length - 1;
    while (a < b) {
      const m = (a + b + 1) >> 1;
      if (start[m] <= slot) a = m;
      else b = m - 1;
    }
    return this.lo[a] + (slot - start[a]);
  }
}

export function cellRowOk(row: number): boolean {
  return Number.isSafeInteger(row);
}
