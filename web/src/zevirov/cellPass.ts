// The cell pass: the kept bars (and their volume-at-price cells) onto rows and periods, in
// per-row typed arrays reused across builds, then the levels, POC, value area and nodes.

import { minuteOfDay } from './clock';
import { hasWindow, resolveZevirovConfig } from './config';
import { periodLabel } from './labels';
import {
  emptyZevirov,
  LevelStore,
  P_END,
  P_FIRST_ROW,
  P_FROM,
  P_HIGH,
  P_LOW,
  P_OFFSET,
  P_ROWS,
  P_SPAN_HI,
  P_SPAN_LO,
  P_START,
  P_TO,
  P_TOUCHED,
  P_VOLUME,
  PERIOD_FIELDS,
  PeriodStore,
  Profile,
  sortedCopy,
  type PeriodVolumeBlock,
  type ProfileFields,
} from './profile';
import { CELL_MARGIN_ROWS, cellRowOk, DENSE_ROW_LIMIT, INT32_ROWS, RowSlots, Scratch } from './rows';
import { screenBars, screened, type ScreenWindow } from './screen';
import { keepShape } from './shapes';
import { pocOfRows, valueAreaOfRows } from './valueArea';
import { volumeNodeMarks } from './volumeNodes';
import { priceOfRow, rowOfPrice, rowOfTickIndex, ticksPerRow } from './ticks';
import type { Bar, PeriodVolume, VapCell, VapSource, Zevirov, ZevirovConfig } from './types';

const MINUTE_MS = 60_000;
const DAY_MINUTES = 1440;

const shared = new Scratch();
let sharedBusy = false;

// Optimised build code checks the shape of the resolved configuration, which follows the
// caller's keys and which the engine lets go once no object of that shape is left (every
// profile built with it dropped): after a full collection the build would run unoptimised
// until compiled again. The last one is kept, with what it holds (such as its cell source),
// until the next build.
const lastBuilt: { config: ZevirovConfig | undefined } = { config: undefined };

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
  lastBuilt.config = cfg;
  const tick = cfg.tickSize;
  const tpl = ticksPerRow(cfg.ticksPerLevel);

  const window: ScreenWindow | undefined = hasWindow(cfg)
    ? {
        start: cfg.sessionStartMinuteUtc as number,
        end: cfg.sessionEndMinuteUtc as number,
        zone: cfg.sessionZone,
      }
    : undefined;
  // A VapSource may itself build profiles; only one build at a time uses the shared scratch.
  const s = sharedBusy ? new Scratch() : shared;
  const ownsShared = s === shared;
  if (ownsShared) sharedBusy = true;
  s.asked = 0;
  try {
    const { kept, dropped } = screenBars(bars, tick, window, tpl, s.columns);
    if (kept.length === 0) return emptyZevirov(cfg, dropped);
    const low = screened.low;
    const high = screened.high;
    // Bars the screen had to sort: their numbers are read again in their new order.
    if (!screened.columns) s.columns.fill(kept, tick);
    s.rowsOfBars(kept.length, tpl);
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
  const bvs = s.bv;
  const avs = s.av;
  const touched = s.touched;

  // Without cells the row volumes follow from the bars alone and are worked out again on
  // first read; with cells they are kept, since a source may answer otherwise later.
  const keepBlock = vap !== undefined;
  // Only a build that keeps its row volumes (a block with cells, or a map) needs to know
  // which rows each period touched; without, they are counted on first read.
  const marks = keepBlock || !slots.dense;
  const st = new PassState();
  st.pvSum = 0;
  st.vSum = 0;
  st.hasSide = false;
  const rec = periodPass(kept, cfg, anchor, periodMs, slots, s, tick, tpl, exact, keepBlock, marks, st);
  if (rec === null) return null;
  const { labels, sortedByBuild, sparseVolumes, valueCount, rangeHigh, rangeLow } = rec;
  const hasSide = st.hasSide;
  const pvSum = st.pvSum;
  const vSum = st.vSum;
  const periodCount = labels.length;

  // Levels, ascending by row, with TPO counts from +1/−1 at the ends of each period's rows.
  const size = slots.size;
  tpoCounts(s.count, s.hullLo, s.hullHi, periodCount, size);
  const rows = countRows(touched, bvs, avs, size, st);
  const sided = st.sided;
  // One block of numbers for the rows and the periods' records, then the rows' marks.
  const rowDoubles = LevelStore.doubles(rows, sided);
  const periodDoubles = PERIOD_FIELDS * periodCount;
  const doubles = rowDoubles + periodDoubles;
  const buffer = new ArrayBuffer(doubles * 8 + rows * 2);
  const num = new Float64Array(buffer, 0, doubles);
  num.set(s.records.subarray(0, periodDoubles), rowDoubles);
  const periodStore = new PeriodStore(labels, kept, num, rowDoubles);
  const store = new LevelStore(rows, sided, periodStore, num, new Uint8Array(buffer, doubles * 8, rows * 2));
  fillLevels(store, s, slots, tick, tpl, st);
  const totalTpo = st.totalTpo;
  const totalVolume = st.totalVolume;

  const rowVolume = store.field(2);
  const tpoCount = store.field(3);
  const tickIndex = store.field(1);
  volumeNodeMarks(rowVolume, rows, store.marks.subarray(rows, 2 * rows));
  const byVolume = cfg.valueAreaMetric === 'volume';
  const va = valueAreaOfRows(
    byVolume ? rowVolume : tpoCount,
    tickIndex,
    rows,
    cfg.valueAreaPercent,
    cfg.valueAreaExpansion,
  );
  let valueAreaTpo = 0;
  let valueAreaVolume = 0;
  const inValueArea = store.marks;
  for (let l = va.valPos; l <= va.vahPos; l++) {
    inValueArea[l] = 1;
    valueAreaTpo += tpoCount[l];
    valueAreaVolume += rowVolume[l];
  }
  const ib = initialBalanceOfStore(periodStore, cfg.initialBalancePeriods);
  const tpocPos = pocOfRows(tpoCount, tickIndex, rows);
  const vpocPos = pocOfRows(rowVolume, tickIndex, rows);
  const pv = pvSum;
  const v = vSum;

  let volumes: PeriodVolumeBlock | PeriodVolume[] = sparseVolumes;
  if (slots.dense) {
    volumes = {
      periods: periodStore,
      block: keepBlock ? s.rowValues.slice(0, valueCount) : null,
      tick,
      ticksPerLevel: tpl,
      sortedByBuild,
    };
  }
  const fields: ProfileFields = {
    poc: num[va.pocPos],
    vah: num[va.vahPos],
    val: num[va.valPos],
    tpoc: num[tpocPos],
    vpoc: num[vpocPos],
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
  return new Profile(fields, { rows: store, levels: null, periods: null, v: volumes });
}

/**
 * What the period pass leaves for the profile besides each period's record (in
 * `Scratch.records`, as the profile keeps it) and lowest and highest slot (`hullLo`, `hullHi`).
 */
interface PeriodRecords {
  labels: string[];
  /** Sorted lists made by the build (dense rows), for periods whose values hold a NaN. */
  sortedByBuild: readonly (number[] | undefined)[];
  /** Sparse builds: each period's row volumes. */
  sparseVolumes: PeriodVolume[];
  valueCount: number;
  rangeHigh: number;
  rangeLow: number;
}

const NO_SORTED_LISTS: readonly (number[] | undefined)[] = Object.freeze([]);

/**
 * Pass 2, period by period (bars are time-sorted, so each period is one run). Volume goes
 * to the period's scratch rows first and on to the row totals when the period closes, which
 * is also when its rows get their `byTick` entries. Null when a cell finds no room.
 */
function periodPass(
  kept: readonly Bar[],
  cfg: ZevirovConfig,
  anchor: number,
  periodMs: number,
  slots: RowSlots,
  s: Scratch,
  tick: number,
  tpl: number,
  exact: boolean,
  keepBlock: boolean,
  marks: boolean,
  st: PassState,
): PeriodRecords | null {
  const n = kept.length;
  const vap = cfg.vap;
  const pMark = s.periodMark;
  const touched = s.touched;
  const time = s.columns.time;
  const labels: string[] = [];
  let sortedByBuild: (number[] | undefined)[] | undefined;
  const sparseVolumes: PeriodVolume[] = [];
  let valueCount = 0;
  const alphabet = cfg.tpoCharacters;
  const fields = PERIOD_FIELDS;
  let firstNumber = NaN;

  let rangeHigh = -Infinity;
  let rangeLow = Infinity;

  let i = 0;
  for (let p = 0; i < n; p++) {
    const number = Math.floor((time[i] - anchor) / periodMs);
    // In the pass state, whose number field is written in place: passed as an argument to
    // the bar passes (not inlined), it would be boxed.
    st.nextStart = anchor + (number + 1) * periodMs;
    if (p === 0) firstNumber = number;
    const stamp = p + 1;
    const from = i;
    st.high = -Infinity;
    st.low = Infinity;
    st.volume = 0;
    st.minSlot = slots.size;
    st.maxSlot = -1;
    i = vap
      ? cellsIntoPeriod(kept, from, n, slots, s, stamp, tick, tpl, exact, vap, st)
      : barsIntoPeriod(from, n, slots, s, marks ? stamp : 0, false, st);
    if (i < 0) return null;
    const to = i;
    const pHigh = st.high;
    const pLow = st.low;
    if (pHigh > rangeHigh) rangeHigh = pHigh;
    if (pLow < rangeLow) rangeLow = pLow;

    // Every row of the period's range gets its letter, traded by a bar or not.
    const lo = slots.slotOf(rowOfPrice(pLow, tick, tpl));
    const hi = slots.slotOf(rowOfPrice(pHigh, tick, tpl));
    // Bars alone: a row is a monotonic function of the price, so the lowest and highest
    // slot any bar put volume on are those of the period's low and high.
    const minSlot = vap ? st.minSlot : lo;
    const maxSlot = vap ? st.maxSlot : hi;
    touched.fill(1, lo, hi + 1);
    s.periodRoom(p + 1, fields);
    s.hullLo[p] = lo;
    s.hullHi[p] = hi;

    const letter = periodLabel(number - firstNumber, alphabet);
    // The period's row volumes go on to the row totals; a build with cells also keeps them
    // in the block (NaN where the period put nothing), a sparse one in a map.
    const dense = slots.dense;
    const span = dense && maxSlot >= minSlot ? maxSlot - minSlot + 1 : 0;
    const inBlock = dense && keepBlock;
    if (inBlock) s.values(valueCount + span);
    const map = dense ? undefined : new Map<number, number>();
    const nSorted = marks
      ? closePeriod(s, slots, minSlot, maxSlot, stamp, valueCount, inBlock, map, st)
      : addPeriod(s, minSlot, maxSlot);
    const r = s.records;
    const at = p * fields;
    if (map !== undefined) {
      sparseVolumes.push({ letter, byTick: map, sorted: sortedCopy(s.flat, nSorted) });
    } else {
      if (st.nan) {
        // NaN cannot mark the untouched rows of this period: its sorted list is made now.
        const flat = s.flat;
        const vals = s.rowValues;
        let m = 0;
        for (let k = valueCount; k < valueCount + span; k++) {
          if (pMark[minSlot + k - valueCount] === stamp) flat[m++] = vals[k];
        }
        (sortedByBuild ??= [])[p] = sortedCopy(flat, m);
      }
      r[at + P_FIRST_ROW] = slots.rowOf(minSlot);
      r[at + P_OFFSET] = valueCount;
      r[at + P_ROWS] = span;
      r[at + P_TOUCHED] = nSorted;
      valueCount += span;
    }
    // The period's record in the profile's layout, written here: passing its numbers to a
    // function the optimiser does not inline would box each of them.
    r[at + P_HIGH] = pHigh;
    r[at + P_LOW] = pLow;
    r[at + P_VOLUME] = st.volume;
    r[at + P_START] = time[from];
    r[at + P_END] = time[to - 1] + MINUTE_MS;
    r[at + P_FROM] = from;
    r[at + P_TO] = to;
    r[at + P_SPAN_LO] = slots.rowOf(lo);
    r[at + P_SPAN_HI] = slots.rowOf(hi);
    labels.push(letter);
  }
  return {
    // A list pushed to keeps room it never uses; the profile keeps a copy of its own length.
    labels: labels.slice(),
    sortedByBuild: sortedByBuild ?? NO_SORTED_LISTS,
    sparseVolumes,
    valueCount,
    rangeHigh,
    rangeLow,
  };
}

/** Running values of a build's pass: the open period's, and the VWAP sums over every bar so far. */
class PassState {
  /** Start of the period after the open one. */
  nextStart = 0.5;
  high = -Infinity;
  low = Infinity;
  volume = 0.5;
  minSlot = 0;
  maxSlot = -1;
  pvSum = 0.5;
  vSum = 0.5;
  hasSide = false;
  /** Whether the last closed period kept a NaN row volume. */
  nan = false;
  /** Whether any row carries buyer or seller volume. */
  sided = false;
  totalTpo = 0.5;
  totalVolume = 0.5;
}

// One pass state and one row map are kept, so that dropping every profile and a full
// collection do not throw away the build's optimised code.
keepShape(new PassState());
keepShape(RowSlots.dense(0, 0));

/**
 * Bars `from` onward, up to `end` or the first at or after `st.nextStart` (the first bar is
 * always taken), onto the period's scratch rows: each bar's volume spread evenly over its
 * rows, which are marked with `stamp` unless it is 0; with `bounds`, the lowest and highest
 * slot taken go to `st`. Reads the screen's columns only. Returns the position after the
 * last bar taken.
 */
function barsIntoPeriod(
  from: number,
  end: number,
  slots: RowSlots,
  s: Scratch,
  stamp: number,
  bounds: boolean,
  st: PassState,
): number {
  const pVolume = s.periodVolume;
  const pMark = s.periodMark;
  const c = s.columns;
  const time = c.time;
  const highs = c.high;
  const lows = c.low;
  const volumes = c.volume;
  const typicals = c.typical;
  // Rows are tick indexes, or tick indexes over the ticks per row.
  const tickLow = s.rowLow;
  const tickHigh = s.rowHigh;
  // Dense rows map to slots by one subtraction, written out here.
  const dense = slots.dense;
  const shift = dense ? slots.slotOf(0) : 0;
  let pHigh = st.high;
  let pLow = st.low;
  let pVol = st.volume;
  let minSlot = st.minSlot;
  let maxSlot = st.maxSlot;
  let pvSum = st.pvSum;
  let vSum = st.vSum;
  const nextStart = st.nextStart;
  let i = from;
  for (; i < end; i++) {
    if (time[i] >= nextStart && i > from) break;
    const high = highs[i];
    const low = lows[i];
    if (high > pHigh) pHigh = high;
    if (low < pLow) pLow = low;
    // A volume that is not a number, infinite or negative counts as none.
    const barVolume = volumes[i];
    pVol += barVolume;
    const lo = tickLow[i];
    const count = tickHigh[i] - lo + 1;
    const share = count === 1 ? barVolume : barVolume / count;
    // Slots and the count of a bar's rows are small integers (at most the rows' span).
    const k0 = dense ? (lo + shift) | 0 : slots.slotOf(lo);
    const k1 = (k0 + count) | 0;
    if (stamp !== 0) {
      for (let k = k0; k < k1; k++) {
        pVolume[k] += share;
        pMark[k] = stamp;
      }
    } else {
      for (let k = k0; k < k1; k++) pVolume[k] += share;
    }
    if (bounds) {
      if (k0 < minSlot) minSlot = k0;
      if (k1 - 1 > maxSlot) maxSlot = k1 - 1;
    }
    const typical = typicals[i];
    // Finite: an infinite or NaN typical price leaves NaN.
    if (typical - typical === 0) {
      pvSum += typical * barVolume;
      vSum += barVolume;
    }
  }
  st.high = pHigh;
  st.low = pLow;
  st.volume = pVol;
  st.minSlot = minSlot;
  st.maxSlot = maxSlot;
  st.pvSum = pvSum;
  st.vSum = vSum;
  return i;
}

/**
 * As `barsIntoPeriod`, with each bar's volume-at-price cells where it has any. Returns −1
 * for a cell the rows have no room for (the first try's margin was too small).
 */
function cellsIntoPeriod(
  kept: readonly Bar[],
  from: number,
  end: number,
  slots: RowSlots,
  s: Scratch,
  stamp: number,
  tick: number,
  tpl: number,
  exact: boolean,
  vap: VapSource,
  st: PassState,
): number {
  const pVolume = s.periodVolume;
  const pMark = s.periodMark;
  const bvs = s.bv;
  const avs = s.av;
  const cellsOf = s.cells;
  const c = s.columns;
  const time = c.time;
  const highs = c.high;
  const lows = c.low;
  const volumes = c.volume;
  const dense = slots.dense;
  const base = dense ? slots.rowOf(0) : 0;
  const size = slots.size;
  const nextStart = st.nextStart;
  // The running values in locals over the whole loop, written back to `st` around the bar
  // pass (which works on `st`) and when the loop ends.
  let pHigh = st.high;
  let pLow = st.low;
  let pVol = st.volume;
  let minSlot = st.minSlot;
  let maxSlot = st.maxSlot;
  let pvSum = st.pvSum;
  let vSum = st.vSum;
  let hasSide = st.hasSide;
  let i = from;
  for (; i < end; i++) {
    const t = time[i];
    if (t >= nextStart && i > from) break;
    let cells: readonly VapCell[] | null | undefined;
    if (exact) {
      cells = cellsOf[i];
    } else {
      cells = cellsOf[i] = vap.at(t);
      s.asked = i + 1;
    }
    if (!cells || cells.length === 0) {
      st.high = pHigh;
      st.low = pLow;
      st.volume = pVol;
      st.minSlot = minSlot;
      st.maxSlot = maxSlot;
      st.pvSum = pvSum;
      st.vSum = vSum;
      barsIntoPeriod(i, i + 1, slots, s, stamp, true, st);
      pHigh = st.high;
      pLow = st.low;
      pVol = st.volume;
      minSlot = st.minSlot;
      maxSlot = st.maxSlot;
      pvSum = st.pvSum;
      vSum = st.vSum;
      continue;
    }
    if (highs[i] > pHigh) pHigh = highs[i];
    if (lows[i] < pLow) pLow = lows[i];
    pVol += volumes[i];
    for (let j = 0; j < cells.length; j++) {
      const c = cells[j];
      const p = c.p;
      const v = c.v;
      const bv = c.bv;
      const av = c.av;
      const r = tpl === 1 ? Math.round(p) : Math.round(p / tpl);
      if (bv + av > 0) hasSide = true;
      // Dense rows: the slot by one subtraction, as `cellSlot` works it out.
      const d = r - base;
      const k = dense ? (d >= 0 && d < size ? d | 0 : -1) : slots.cellSlot(r);
      if (k < 0) {
        // Off the rows: a stray cell the first try has no room for, or no row at all.
        if (cellRowOk(r)) {
          st.hasSide = hasSide;
          return -1;
        }
        if (v >= 0 && v < Infinity && Number.isFinite(p * tick)) {
          pvSum += p * tick * v;
          vSum += v;
        }
        continue;
      }
      pVolume[k] += v;
      pMark[k] = stamp;
      bvs[k] += bv;
      avs[k] += av;
      if (k < minSlot) minSlot = k;
      if (k > maxSlot) maxSlot = k;
      // A cell on a row has a finite price; only its volume needs checking.
      if (v >= 0 && v < Infinity) {
        pvSum += p * tick * v;
        vSum += v;
      }
    }
  }
  st.high = pHigh;
  st.low = pLow;
  st.volume = pVol;
  st.minSlot = minSlot;
  st.maxSlot = maxSlot;
  st.pvSum = pvSum;
  st.vSum = vSum;
  st.hasSide = hasSide;
  return i;
}

/**
 * Closes a period whose rows were not marked: its scratch row volumes (0 on rows it did not
 * touch) go on to the row totals and are cleared. Returns NaN: the rows it touched are
 * counted when its row volumes are first read.
 */
function addPeriod(s: Scratch, minSlot: number, maxSlot: number): number {
  const pVolume = s.periodVolume;
  const volume = s.volume;
  for (let k = minSlot; k <= maxSlot; k++) {
    volume[k] += pVolume[k];
    pVolume[k] = 0;
  }
  return NaN;
}

/**
 * Closes a period: its scratch row volumes go on to the row totals and are cleared, and
 * are kept in the block from `at` (NaN on rows it did not touch) or in `map`. The touched
 * rows' volumes are left at the start of `s.flat`; returns how many there are.
 */
function closePeriod(
  s: Scratch,
  slots: RowSlots,
  minSlot: number,
  maxSlot: number,
  stamp: number,
  at: number,
  inBlock: boolean,
  map: Map<number, number> | undefined,
  st: PassState,
): number {
  const pVolume = s.periodVolume;
  const pMark = s.periodMark;
  const volume = s.volume;
  const touched = s.touched;
  const vals = s.rowValues;
  const flat = s.flat;
  let nSorted = 0;
  let nan = false;
  for (let k = minSlot; k <= maxSlot; k++, at++) {
    if (pMark[k] !== stamp) {
      if (inBlock) vals[at] = NaN;
      continue;
    }
    const pv = pVolume[k];
    pVolume[k] = 0;
    volume[k] += pv;
    touched[k] = 1;
    if (map !== undefined) {
      map.set(slots.rowOf(k), pv);
      flat[nSorted] = pv;
    } else if (inBlock) {
      vals[at] = pv;
      if (pv !== pv) nan = true;
    }
    nSorted++;
  }
  st.nan = nan;
  return nSorted;
}

/** TPO counts per slot into `count`, from each period's lowest and highest slot. */
function tpoCounts(
  count: Int32Array,
  hullLo: Int32Array,
  hullHi: Int32Array,
  periods: number,
  size: number,
): void {
  count.fill(0, 0, size + 1);
  for (let p = 0; p < periods; p++) {
    count[hullLo[p]]++;
    count[hullHi[p] + 1]--;
  }
  let running = 0;
  for (let k = 0; k < size; k++) {
    running += count[k];
    count[k] = running;
  }
}

/** How many slots hold a row; `st.sided` says whether any carries buyer or seller volume. */
function countRows(
  touched: Uint8Array,
  bvs: Float64Array,
  avs: Float64Array,
  size: number,
  st: PassState,
): number {
  let rows = 0;
  let sided = false;
  for (let k = 0; k < size; k++) {
    if (touched[k] === 0) continue;
    rows++;
    if (bvs[k] !== 0 || avs[k] !== 0) sided = true;
  }
  st.sided = sided;
  return rows;
}

/** The rows into the store, lowest first; the totals go to `st`. */
function fillLevels(
  store: LevelStore,
  s: Scratch,
  slots: RowSlots,
  tick: number,
  tpl: number,
  st: PassState,
): void {
  const touched = s.touched;
  const count = s.count;
  const volume = s.volume;
  const bvs = s.bv;
  const avs = s.av;
  const size = slots.size;
  const num = store.num;
  const n = store.n;
  const sided = store.sided;
  let totalTpo = 0;
  let totalVolume = 0;
  for (let k = 0, l = 0; k < size; k++) {
    if (touched[k] === 0) continue;
    const row = slots.rowOf(k);
    num[l] = priceOfRow(row, tick, tpl);
    num[n + l] = row;
    num[2 * n + l] = volume[k];
    num[3 * n + l] = count[k];
    if (sided) {
      num[4 * n + l] = bvs[k];
      num[5 * n + l] = avs[k];
    }
    totalTpo += count[k];
    totalVolume += volume[k];
    l++;
  }
  st.totalTpo = totalTpo;
  st.totalVolume = totalVolume;
}

/** `initialBalance` over the periods' records, with no period views made. */
function initialBalanceOfStore(periods: PeriodStore, count: number): { high: number; low: number } {
  const take = Math.min(periods.labels.length, count >= 1 ? Math.floor(count) : 1);
  if (take === 0) return { high: NaN, low: NaN };
  let high = -Infinity;
  let low = Infinity;
  for (let i = 0; i < take; i++) {
    const h = periods.get(i, P_HIGH);
    const l = periods.get(i, P_LOW);
    if (h > high) high = h;
    if (l < low) low = l;
  }
  return { high, low };
}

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
