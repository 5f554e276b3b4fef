// The cell pass: the kept bars (and their volume-at-price cells) onto rows and periods,
// in per-row typed arrays reused across builds; objects are only made for what the
// profile holds.

import { minuteOfDay } from './clock';
import { hasWindow, resolveZevirovConfig } from './config';
import { periodLabel } from './labels';
import { screenBars, screened, type ScreenWindow } from './screen';
import { computeValueArea, findPoc, initialBalance } from './valueArea';
import { markVolumeNodes } from './volumeNodes';
import { priceOfRow, rowOfPrice, rowOfTickIndex, ticksPerRow } from './ticks';
import type { Bar, Level, Period, PeriodVolume, VapCell, Zevirov, ZevirovConfig } from './types';

const MINUTE_MS = 60_000;
const DAY_MINUTES = 1440;

/** Spans of more rows than this go through the segment map instead of one dense block. */
const DENSE_ROW_LIMIT = 1 << 18;
/** Rows either side of the bars' range a first try makes room for, for stray cells. */
const CELL_MARGIN_ROWS = 64;
/** Rows beyond this go through the segment map too, which keeps them as plain doubles. */
const INT32_ROWS = 2 ** 30;

/** Per-row scratch, grown on demand and reused by every build. */
class Scratch {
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
  lowAfter = new Float64Array(0);
  highAfter = new Float64Array(0);
  /** Row volumes of every period of the profile being built, back to back. */
  rowValues = new Float64Array(0);
  // Plain lists of doubles that only ever grow, so copies of them (`slice`) come out
  // as compact lists of doubles of exactly the length asked for.
  flat: number[] = [0.5];
  ups: number[] = [0.5];
  downs: number[] = [0.5];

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

  values(n: number): void {
    if (this.rowValues.length < n) {
      const next = new Float64Array(grown(n));
      next.set(this.rowValues);
      this.rowValues = next;
    }
  }

  suffix(n: number): void {
    if (this.lowAfter.length < n) {
      this.lowAfter = new Float64Array(grown(n));
      this.highAfter = new Float64Array(grown(n));
    }
  }
}

function grown(n: number): number {
  return Math.max(64, 2 ** Math.ceil(Math.log2(n)));
}

const shared = new Scratch();
let sharedBusy = false;

/**
 * Maps rows to dense slots. Normally one block from the lowest to the highest row;
 * for far-flung rows, the sorted union of the intervals actually used, so memory
 * follows the rows that exist rather than the distance between them.
 */
class RowSlots {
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
    return new RowSlots(true, minRow, new Float64Array(0), new Int32Array(0), maxRow - minRow + 1);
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

const EMPTY_VALUES = new Float64Array(0);

/**
 * A period's row volumes over one block of consecutive rows (NaN where the period
 * put nothing): far cheaper to make than a Map, and read the same way. Iteration,
 * which the hot paths do not need, goes through a Map made on first use.
 */
class RowVolumes implements ReadonlyMap<number, number> {
  readonly size: number;
  private readonly firstRow: number;
  /** Where this period's rows start in the profile's shared block, and how many there are. */
  private readonly offset: number;
  private readonly length: number;
  private volumes: Float64Array = EMPTY_VALUES;
  private map: Map<number, number> | undefined;

  constructor(firstRow: number, offset: number, length: number, size: number) {
    this.firstRow = firstRow;
    this.offset = offset;
    this.length = length;
    this.size = size;
  }

  /** The block of row volumes, once the whole profile has filled it. */
  attach(volumes: Float64Array): void {
    this.volumes = volumes;
  }

  get(row: number): number | undefined {
    const i = row - this.firstRow;
    if (!(i >= 0 && i < this.length)) return undefined;
    const v = this.volumes[this.offset + i];
    return v === v ? v : undefined;
  }

  has(row: number): boolean {
    return this.get(row) !== undefined;
  }

  private asMap(): Map<number, number> {
    if (this.map === undefined) {
      const map = new Map<number, number>();
      for (let i = 0; i < this.length; i++) {
        const v = this.volumes[this.offset + i];
        if (v === v) map.set(this.firstRow + i, v);
      }
      this.map = map;
    }
    return this.map;
  }

  forEach(
    fn: (value: number, key: number, map: ReadonlyMap<number, number>) => void,
    thisArg?: unknown,
  ): void {
    this.asMap().forEach((v, k) => fn.call(thisArg, v, k, this));
  }

  entries(): MapIterator<[number, number]> {
    return this.asMap().entries();
  }

  keys(): MapIterator<number> {
    return this.asMap().keys();
  }

  values(): MapIterator<number> {
    return this.asMap().values();
  }

  [Symbol.iterator](): MapIterator<[number, number]> {
    return this.asMap()[Symbol.iterator]();
  }
}

function emptyZevirov(config: ZevirovConfig, droppedBars: number): Zevirov {
  return {
    levels: [],
    periods: [],
    periodVolumes: [],
    poc: NaN,
    vah: NaN,
    val: NaN,
    tpoc: NaN,
    vpoc: NaN,
    rangeHigh: NaN,
    rangeLow: NaN,
    open: NaN,
    close: NaN,
    vwap: NaN,
    vwapSums: { pv: 0, v: 0 },
    droppedBars,
    ibHigh: NaN,
    ibLow: NaN,
    totalTpo: 0,
    totalVolume: 0,
    valueAreaTpo: 0,
    valueAreaVolume: 0,
    hasSide: false,
    config,
  };
}

function cellRowOk(row: number): boolean {
  return Number.isSafeInteger(row);
}

/** Start of the session at or before `time`, or `time` itself without a session window. */
function periodAnchor(time: number, cfg: ZevirovConfig): number {
  if (!hasWindow(cfg)) return time;
  const raw = minuteOfDay(time, cfg.sessionZone) - (cfg.sessionStartMinuteUtc as number);
  const back = ((raw % DAY_MINUTES) + DAY_MINUTES) % DAY_MINUTES;
  return time - back * MINUTE_MS;
}

/** Builds the market profile of one session's bars (any order). */
export function buildZevirov(bars: readonly Bar[], config?: Partial<ZevirovConfig>): Zevirov {
  const cfg = resolveZevirovConfig(config);
  const tick = cfg.tickSize;
  const tpl = ticksPerRow(cfg.ticksPerLevel);

  const window: ScreenWindow | undefined = hasWindow(cfg)
    ? {
        start: cfg.sessionStartMinuteUtc as number,
        end: cfg.sessionEndMinuteUtc as number,
        zone: cfg.sessionZone,
      }
    : undefined;
  const { kept, dropped } = screenBars(bars, tick, window);
  const n = kept.length;
  if (n === 0) return emptyZevirov(cfg, dropped);
  const low = screened.low;
  const high = screened.high;

  // A VapSource may itself build profiles; only one build at a time uses the shared scratch.
  const s = sharedBusy ? new Scratch() : shared;
  const ownsShared = s === shared;
  if (ownsShared) sharedBusy = true;
  s.asked = 0;
  try {
    return (
      build(kept, dropped, cfg, tick, tpl, s, low, high, false) ??
      (build(kept, dropped, cfg, tick, tpl, s, low, high, true) as Zevirov)
    );
  } finally {
    // Let go of the cells but keep the list's room for the next build.
    s.cells.fill(undefined, 0, s.asked);
    s.asked = 0;
    if (ownsShared) sharedBusy = false;
  }
}

/**
 * One build. Cells nearly always sit inside their bar's range, so the first try
 * sizes the rows from the bars plus a margin instead of reading every cell twice;
 * a cell beyond it answers null, and the second try (`exact`) measures the cells.
 */
function build(
  kept: readonly Bar[],
  dropped: number,
  cfg: ZevirovConfig,
  tick: number,
  tpl: number,
  s: Scratch,
  low: number,
  high: number,
  exact: boolean,
): Zevirov | null {
  const n = kept.length;
  const vap = cfg.vap;
  const periodMs = cfg.periodMinutes * MINUTE_MS;
  const anchor = periodAnchor(kept[0].time, cfg);

  // The span of rows: the bars' from the screen's extremes; the first try asks for
  // each bar's cells as it comes to it, the second (after a stray cell) asks for the
  // cells not yet asked for and measures them all first. Each bar is asked once.
  let minRow = rowOfPrice(low, tick, tpl);
  let maxRow = rowOfPrice(high, tick, tpl);
  let minP = Infinity;
  let maxP = -Infinity;
  const cellsOf = s.cells;
  if (vap && exact) {
    for (let i = s.asked; i < n; i++) cellsOf[i] = vap.at(kept[i].time);
    s.asked = n;
    for (let i = 0; i < n; i++) {
      const cells = cellsOf[i];
      if (!cells) continue;
      for (let j = 0; j < cells.length; j++) {
        const p = cells[j].p;
        if (p < minP) minP = p;
        if (p > maxP) maxP = p;
      }
    }
    if (minP <= maxP) {
      minRow = Math.min(minRow, rowOfTickIndex(minP, tpl));
      maxRow = Math.max(maxRow, rowOfTickIndex(maxP, tpl));
    }
  } else if (vap) {
    minRow -= CELL_MARGIN_ROWS;
    maxRow += CELL_MARGIN_ROWS;
  }
  const slots =
    maxRow - minRow < DENSE_ROW_LIMIT && minRow > -INT32_ROWS && maxRow < INT32_ROWS
      ? RowSlots.dense(minRow, maxRow)
      : exact
        ? sparseSlots(kept, cellsOf, vap !== undefined, anchor, periodMs, tick, tpl)
        : null;
  if (slots === null) return null;
  s.prepare(slots.size);
  const volume = s.volume;
  const bvs = s.bv;
  const avs = s.av;
  const pVolume = s.periodVolume;
  const pMark = s.periodMark;
  const touched = s.touched;

  const periods: Period[] = [];
  const periodVolumes: PeriodVolume[] = [];
  const rowVolumes: RowVolumes[] = [];
  let valueCount = 0;
  const hullLo: number[] = [];
  const hullHi: number[] = [];
  const alphabet = cfg.tpoCharacters;
  let firstNumber = NaN;

  let hasSide = false;
  let pvSum = 0;
  let vSum = 0;
  let rangeHigh = -Infinity;
  let rangeLow = Infinity;

  // Pass 2, period by period (bars are time-sorted, so each period is one run).
  // Volume goes to the period's scratch row first and on to the row totals when
  // the period closes, which is also when its rows get their `byTick` entries.
  let i = 0;
  while (i < n) {
    const number = Math.floor((kept[i].time - anchor) / periodMs);
    const nextStart = anchor + (number + 1) * periodMs;
    if (periods.length === 0) firstNumber = number;
    const stamp = periods.length + 1;
    const from = i;
    let pHigh = -Infinity;
    let pLow = Infinity;
    let pVol = 0;
    let minSlot = slots.size;
    let maxSlot = -1;
    for (; i < n; i++) {
      const b = kept[i];
      if (b.time >= nextStart && i > from) break;
      if (b.high > pHigh) pHigh = b.high;
      if (b.low < pLow) pLow = b.low;
      pVol += b.volume;
      let cells: readonly VapCell[] | null | undefined;
      if (vap) {
        if (exact) {
          cells = cellsOf[i];
        } else {
          cells = cellsOf[i] = vap.at(b.time);
          s.asked = i + 1;
        }
      }
      if (cells && cells.length > 0) {
        for (let j = 0; j < cells.length; j++) {
          const c = cells[j];
          const p = c.p;
          const v = c.v;
          const r = tpl === 1 ? Math.round(p) : Math.round(p / tpl);
          if (c.bv + c.av > 0) hasSide = true;
          const k = slots.cellSlot(r);
          if (k < 0) {
            // Off the rows: a stray cell the first try has no room for, or no row at all.
            if (cellRowOk(r)) return null;
            if (v >= 0 && v < Infinity && Number.isFinite(p * tick)) {
              pvSum += p * tick * v;
              vSum += v;
            }
            continue;
          }
          pVolume[k] += v;
          pMark[k] = stamp;
          bvs[k] += c.bv;
          avs[k] += c.av;
          if (k < minSlot) minSlot = k;
          if (k > maxSlot) maxSlot = k;
          // A cell on a row has a finite price; only its volume needs checking.
          if (v >= 0 && v < Infinity) {
            pvSum += p * tick * v;
            vSum += v;
          }
        }
      } else {
        const lo = rowOfPrice(b.low, tick, tpl);
        const count = rowOfPrice(b.high, tick, tpl) - lo + 1;
        const share = b.volume / count;
        const k0 = slots.slotOf(lo);
        const k1 = k0 + count;
        for (let k = k0; k < k1; k++) {
          pVolume[k] += share;
          pMark[k] = stamp;
        }
        if (k0 < minSlot) minSlot = k0;
        if (k1 - 1 > maxSlot) maxSlot = k1 - 1;
        const typical = (b.high + b.low + b.close) / 3;
        const v = b.volume;
        if (v >= 0 && v < Infinity && Number.isFinite(typical)) {
          pvSum += typical * v;
          vSum += v;
        }
      }
    }
    const to = i;
    if (pHigh > rangeHigh) rangeHigh = pHigh;
    if (pLow < rangeLow) rangeLow = pLow;

    // Every row of the period's range gets its letter, traded by a bar or not.
    const lo = slots.slotOf(rowOfPrice(pLow, tick, tpl));
    const hi = slots.slotOf(rowOfPrice(pHigh, tick, tpl));
    touched.fill(1, lo, hi + 1);
    hullLo.push(lo);
    hullHi.push(hi);

    // The period's values go to scratch first, so that each list the profile keeps
    // is made once at its final length.
    const flat = s.flat;
    let nSorted = 0;
    let byTick: ReadonlyMap<number, number>;
    if (slots.dense) {
      const span = maxSlot >= minSlot ? maxSlot - minSlot + 1 : 0;
      s.values(valueCount + span);
      const vals = s.rowValues;
      let at = valueCount;
      for (let k = minSlot; k <= maxSlot; k++, at++) {
        if (pMark[k] !== stamp) {
          vals[at] = NaN;
          continue;
        }
        const pv = pVolume[k];
        pVolume[k] = 0;
        volume[k] += pv;
        touched[k] = 1;
        vals[at] = pv;
        flat[nSorted++] = pv;
      }
      const rv = new RowVolumes(slots.rowOf(minSlot), valueCount, span, nSorted);
      rowVolumes.push(rv);
      valueCount += span;
      byTick = rv;
    } else {
      const map = new Map<number, number>();
      for (let k = minSlot; k <= maxSlot; k++) {
        if (pMark[k] !== stamp) continue;
        const pv = pVolume[k];
        pVolume[k] = 0;
        volume[k] += pv;
        touched[k] = 1;
        map.set(slots.rowOf(k), pv);
        flat[nSorted++] = pv;
      }
      byTick = map;
    }
    const sorted = sortedCopy(flat, nSorted);
    const letter = periodLabel(number - firstNumber, alphabet);
    periodVolumes.push({ letter, byTick, sorted });
    periods.push({
      index: periods.length,
      letter,
      startTime: kept[from].time,
      endTime: kept[to - 1].time + MINUTE_MS,
      high: pHigh,
      low: pLow,
      volume: pVol,
      order: periodOrder(kept, from, to, s),
    });
  }

  // One block holds the row volumes of every period of the profile.
  if (rowVolumes.length > 0) {
    const all = s.rowValues.slice(0, valueCount);
    for (let p = 0; p < rowVolumes.length; p++) rowVolumes[p].attach(all);
  }

  // Levels, ascending by row. TPO counts come first (as +1/−1 at the ends of each
  // period's rows), so that every letter list is made at its final length.
  const levels: Level[] = [];
  const levelOf = s.levelOf;
  const count = s.count;
  const size = slots.size;
  count.fill(0, 0, size + 1);
  for (let p = 0; p < hullLo.length; p++) {
    count[hullLo[p]]++;
    count[hullHi[p] + 1]--;
  }
  let running = 0;
  for (let k = 0; k < size; k++) {
    running += count[k];
    count[k] = running;
  }
  for (let k = 0; k < size; k++) {
    if (touched[k] === 0) continue;
    const row = slots.rowOf(k);
    const tpo = count[k];
    levelOf[k] = levels.length;
    count[k] = 0; // from here on: letters written so far
    levels.push({
      price: priceOfRow(row, tick, tpl),
      tickIndex: row,
      tpoCount: tpo,
      letters: tpo === 0 ? [] : new Array<string>(tpo),
      volume: volume[k],
      bv: bvs[k],
      av: avs[k],
      inValueArea: false,
      node: 'normal',
    });
  }
  for (let p = 0; p < periods.length; p++) {
    const letter = periods[p].letter;
    const last = hullHi[p];
    for (let k = hullLo[p]; k <= last; k++) levels[levelOf[k]].letters[count[k]++] = letter;
  }
  let totalTpo = 0;
  let totalVolume = 0;
  for (let l = 0; l < levels.length; l++) {
    totalTpo += levels[l].tpoCount;
    totalVolume += levels[l].volume;
  }

  markVolumeNodes(levels);
  const va = computeValueArea(levels, cfg.valueAreaPercent, cfg.valueAreaMetric, cfg.valueAreaExpansion);
  let valueAreaTpo = 0;
  let valueAreaVolume = 0;
  for (let l = va.valPos; l <= va.vahPos; l++) {
    levels[l].inValueArea = true;
    valueAreaTpo += levels[l].tpoCount;
    valueAreaVolume += levels[l].volume;
  }
  const ib = initialBalance(periods, cfg.initialBalancePeriods);
  const tpocPos = findPoc(levels, 'tpo');
  const vpocPos = findPoc(levels, 'volume');
  const pv = pvSum;
  const v = vSum;

  return {
    levels,
    periods,
    periodVolumes,
    poc: va.poc,
    vah: va.vah,
    val: va.val,
    tpoc: levels[tpocPos].price,
    vpoc: levels[vpocPos].price,
    rangeHigh,
    rangeLow,
    open: kept[0].open,
    close: kept[n - 1].close,
    vwap: v === 0 ? NaN : pv / v,
    vwapSums: { pv, v },
    droppedBars: dropped,
    ibHigh: ib.high,
    ibLow: ib.low,
    totalTpo,
    totalVolume,
    valueAreaTpo,
    valueAreaVolume,
    hasSide,
    config: cfg,
  };
}

function ascending(a: number, b: number): number {
  return a - b;
}

let sortScratch = new Float64Array(64);

/**
 * The first `n` values of `scratch`, ascending, as a list of their own. A period
 * holds few rows, where insertion (done in the scratch) beats any sort call; more go
 * through a typed array's numeric sort. A row volume is never −0 (sums start at +0),
 * so that sort orders them as the comparison sort would, save for NaN, which it puts
 * last: a period holding a NaN keeps the comparison sort.
 */
function sortedCopy(scratch: number[], n: number): number[] {
  if (n > 32) {
    if (sortScratch.length < n) sortScratch = new Float64Array(grown(n));
    const numeric = sortScratch.subarray(0, n);
    for (let i = 0; i < n; i++) {
      const x = scratch[i];
      if (x !== x) return scratch.slice(0, n).sort(ascending);
      numeric[i] = x;
    }
    numeric.sort();
    for (let i = 0; i < n; i++) scratch[i] = numeric[i];
    return scratch.slice(0, n);
  }
  for (let i = 1; i < n; i++) {
    const x = scratch[i];
    let j = i - 1;
    while (j >= 0 && scratch[j] > x) {
      scratch[j + 1] = scratch[j];
      j--;
    }
    scratch[j + 1] = x;
  }
  return scratch.slice(0, n);
}

/** New highs and lows of a period in bar order, each with how far price came back after it. */
function periodOrder(kept: readonly Bar[], from: number, to: number, s: Scratch): Period['order'] {
  const count = to - from;
  s.suffix(count);
  // After position j: lowest low and highest high of the later bars of the period.
  const lowAfter = s.lowAfter;
  const highAfter = s.highAfter;
  lowAfter[count - 1] = Infinity;
  highAfter[count - 1] = -Infinity;
  for (let j = count - 2; j >= 0; j--) {
    const next = kept[from + j + 1];
    lowAfter[j] = Math.min(lowAfter[j + 1], next.low);
    highAfter[j] = Math.max(highAfter[j + 1], next.high);
  }
  // Triples go to scratch and are copied out once, at their final length.
  const ups = s.ups;
  const downs = s.downs;
  let nUps = 0;
  let nDowns = 0;
  let high = -Infinity;
  let low = Infinity;
  for (let j = 0; j < count; j++) {
    const b = kept[from + j];
    if (b.high > high) {
      high = b.high;
      ups[nUps++] = b.high;
      ups[nUps++] = lowAfter[j];
      ups[nUps++] = j;
    }
    if (b.low < low) {
      low = b.low;
      downs[nDowns++] = b.low;
      downs[nDowns++] = highAfter[j];
      downs[nDowns++] = j;
    }
  }
  return { ups: ups.slice(0, nUps), downs: downs.slice(0, nDowns) };
}

/** Slots over the rows periods and cells really use, for sessions spread too far for one block. */
function sparseSlots(
  kept: readonly Bar[],
  cellsOf: (readonly VapCell[] | null | undefined)[],
  withCells: boolean,
  anchor: number,
  periodMs: number,
  tick: number,
  tpl: number,
): RowSlots {
  const pairs: number[] = [];
  let i = 0;
  while (i < kept.length) {
    const number = Math.floor((kept[i].time - anchor) / periodMs);
    const nextStart = anchor + (number + 1) * periodMs;
    let lo = rowOfPrice(kept[i].low, tick, tpl);
    let hi = rowOfPrice(kept[i].high, tick, tpl);
    for (i++; i < kept.length && !(kept[i].time >= nextStart); i++) {
      lo = Math.min(lo, rowOfPrice(kept[i].low, tick, tpl));
      hi = Math.max(hi, rowOfPrice(kept[i].high, tick, tpl));
    }
    pairs.push(lo, hi);
  }
  if (withCells) {
    for (let b = 0; b < kept.length; b++) {
      const cells = cellsOf[b];
      if (!cells) continue;
      for (let j = 0; j < cells.length; j++) {
        const r = rowOfTickIndex(cells[j].p, tpl);
        if (cellRowOk(r)) pairs.push(r, r);
      }
    }
  }
  return RowSlots.sparse(pairs);
}
