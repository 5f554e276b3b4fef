// The profile record a build hands out. Fields that few readers need are made on first
// read and kept, from numbers the build leaves behind: a row's letters (from each period's
// row span), a period's order record (from its bars) and the per-period row volumes with
// their sorted values (from one block of row volumes). Every reader gets the same values
// the build would have made at once, and nothing is made twice.

import { grown } from './rows';
import { usableVolume } from './screen';
import { keepShape } from './shapes';
import { rowOfPrice } from './ticks';
import type {
  Bar,
  Level,
  Period,
  PeriodOrder,
  PeriodVolume,
  VolumeNode,
  Zevirov,
  ZevirovConfig,
} from './types';

/** Node marks as the level store keeps them. */
export const NODE_NAMES: readonly VolumeNode[] = ['normal', 'hvn', 'lvn'];

/**
 * A profile's rows, position 0 the lowest: per field one run of `n` numbers in `num`
 * (price, tick index, volume, TPO count, then buyer and seller volume when `sided`), and
 * in `marks` the value-area marks then the node marks (an index into NODE_NAMES).
 */
export class LevelStore {
  readonly num: Float64Array;
  readonly marks: Uint8Array;
  readonly n: number;
  /** Whether buyer and seller volume are kept; without, every row holds 0 of each. */
  readonly sided: boolean;
  /** Letter lists made so far, by row; none until the first is asked for. */
  letters: (string[] | undefined)[] | null = null;
  readonly periods: PeriodStore;

  /** Doubles a store of `n` rows takes from a block. */
  static doubles(n: number, sided: boolean): number {
    return n * (sided ? 6 : 4);
  }

  /** Over `num` from 0 (`doubles(n, sided)` numbers) and `marks` (2 a row). */
  constructor(n: number, sided: boolean, periods: PeriodStore, num: Float64Array, marks: Uint8Array) {
    this.n = n;
    this.sided = sided;
    this.periods = periods;
    this.num = num;
    this.marks = marks;
  }

  /** Field `k` of every row as a view (0 price, 1 tick index, 2 volume, 3 TPO count, 4 buyer, 5 seller). */
  field(k: number): Float64Array {
    return this.num.subarray(k * this.n, (k + 1) * this.n);
  }
}

/** One price row of a built profile: a read-only view of its store; `letters` is made on first read. */
export class ProfileLevel implements Level {
  readonly #s: LevelStore;
  readonly #i: number;

  constructor(store: LevelStore, index: number) {
    this.#s = store;
    this.#i = index;
  }

  get price(): number {
    return this.#s.num[this.#i];
  }
  get tickIndex(): number {
    const s = this.#s;
    return s.num[s.n + this.#i];
  }
  get volume(): number {
    const s = this.#s;
    return s.num[2 * s.n + this.#i];
  }
  get tpoCount(): number {
    const s = this.#s;
    return s.num[3 * s.n + this.#i];
  }
  get bv(): number {
    const s = this.#s;
    return s.sided ? s.num[4 * s.n + this.#i] : 0;
  }
  get av(): number {
    const s = this.#s;
    return s.sided ? s.num[5 * s.n + this.#i] : 0;
  }
  get inValueArea(): boolean {
    return this.#s.marks[this.#i] === 1;
  }
  get node(): VolumeNode {
    const s = this.#s;
    return NODE_NAMES[s.marks[s.n + this.#i]];
  }

  /** The labels of the periods whose range covers the row, in period order. */
  get letters(): string[] {
    const s = this.#s;
    const made = (s.letters ??= new Array<string[] | undefined>(s.n));
    let out = made[this.#i];
    if (out === undefined) {
      out = [];
      if (this.tpoCount > 0) {
        const row = this.tickIndex;
        const { labels, num, at } = s.periods;
        for (let p = 0, k = at; p < labels.length; p++, k += PERIOD_FIELDS) {
          if (num[k + P_SPAN_LO] <= row && row <= num[k + P_SPAN_HI]) out.push(labels[p]);
        }
      }
      made[this.#i] = out;
    }
    return out;
  }
}

/** Numbers a profile keeps per period, and where each sits among them. */
export const PERIOD_FIELDS = 13;
export const P_HIGH = 0;
export const P_LOW = 1;
export const P_VOLUME = 2;
export const P_START = 3;
export const P_END = 4;
/** The period's bars: positions from (inclusive) to (exclusive) in the store's `bars`. */
export const P_FROM = 5;
export const P_TO = 6;
/** Lowest and highest row of the period's range. */
export const P_SPAN_LO = 7;
export const P_SPAN_HI = 8;
/** Dense builds: the period's first row, where its row volumes start in the block and how many. */
export const P_FIRST_ROW = 9;
export const P_OFFSET = 10;
export const P_ROWS = 11;
/** How many rows the period put volume on; NaN where the build did not count them. */
export const P_TOUCHED = 12;

/** A profile's periods: period `p`'s numbers at `num[at + p * PERIOD_FIELDS + field]`. */
export class PeriodStore {
  readonly num: Float64Array;
  readonly at: number;
  readonly labels: readonly string[];
  readonly bars: readonly Bar[];
  /** Order records made so far, by period; none until the first is asked for. */
  orders: (PeriodOrder | undefined)[] | null = null;

  constructor(labels: readonly string[], bars: readonly Bar[], num: Float64Array, at: number) {
    this.labels = labels;
    this.bars = bars;
    this.num = num;
    this.at = at;
  }

  /** Field `k` of period `p`. */
  get(p: number, k: number): number {
    return this.num[this.at + p * PERIOD_FIELDS + k];
  }
}

/** One period of a built profile: a read-only view of its store; `order` is made on first read. */
export class ProfilePeriod implements Period {
  readonly #s: PeriodStore;
  readonly #i: number;

  constructor(store: PeriodStore, index: number) {
    this.#s = store;
    this.#i = index;
  }

  get index(): number {
    return this.#i;
  }
  get letter(): string {
    return this.#s.labels[this.#i];
  }
  get startTime(): number {
    return this.#s.get(this.#i, P_START);
  }
  get endTime(): number {
    return this.#s.get(this.#i, P_END);
  }
  get high(): number {
    return this.#s.get(this.#i, P_HIGH);
  }
  get low(): number {
    return this.#s.get(this.#i, P_LOW);
  }
  get volume(): number {
    return this.#s.get(this.#i, P_VOLUME);
  }

  get order(): PeriodOrder {
    const s = this.#s;
    const made = (s.orders ??= new Array<PeriodOrder | undefined>(s.labels.length));
    let out = made[this.#i];
    if (out === undefined) {
      out = periodOrder(s.bars, s.get(this.#i, P_FROM), s.get(this.#i, P_TO));
      made[this.#i] = out;
    }
    return out;
  }
}

/**
 * The per-period row volumes a dense build leaves: one block of row volumes, and in each
 * period's record where its rows start in the block, how many there are, the first row and
 * how many rows it touched. A touched row never holds NaN in the block (a period whose values
 * hold a NaN keeps its sorted list from the build), so NaN marks an untouched row.
 */
export interface PeriodVolumeBlock {
  periods: PeriodStore;
  /** The block, or null for a build without cells: then it is made again from the bars. */
  block: Float64Array | null;
  tick: number;
  ticksPerLevel: number;
  /** Sorted lists made by the build, for periods whose values hold a NaN. */
  sortedByBuild: readonly (number[] | undefined)[];
}

export type ProfileFields = Omit<Zevirov, 'levels' | 'periods' | 'periodVolumes' | 'label'>;

/**
 * What a profile makes on first read, shared with its relabelled copies so that what one
 * makes serves all: the level and period views over the stores, and the period volumes.
 */
export interface ProfileParts {
  rows: LevelStore;
  levels: ProfileLevel[] | null;
  periods: ProfilePeriod[] | null;
  v: PeriodVolumeBlock | PeriodVolume[];
}

/**
 * A built profile. `levels`, `periods` and `periodVolumes` are made on first read: a row or
 * period view is an object of its own, and a profile that is only cached, or read for its
 * levels of POC and value area, never needs them.
 */
export class Profile implements Zevirov {
  poc: number;
  vah: number;
  val: number;
  tpoc: number;
  vpoc: number;
  rangeHigh: number;
  rangeLow: number;
  open: number;
  close: number;
  vwap: number;
  vwapSums: { pv: number; v: number };
  droppedBars: number;
  ibHigh: number;
  ibLow: number;
  totalTpo: number;
  totalVolume: number;
  valueAreaTpo: number;
  valueAreaVolume: number;
  hasSide: boolean;
  config: ZevirovConfig;
  declare label?: string;
  readonly #parts: ProfileParts;

  declare levels: ProfileLevel[];
  declare periods: ProfilePeriod[];

  constructor(f: ProfileFields, parts: ProfileParts) {
    // Own and enumerable like the other fields, so that a copy by spreading keeps them.
    Object.defineProperties(this, Profile.#lazyRows);
    this.poc = f.poc;
    this.vah = f.vah;
    this.val = f.val;
    this.tpoc = f.tpoc;
    this.vpoc = f.vpoc;
    this.rangeHigh = f.rangeHigh;
    this.rangeLow = f.rangeLow;
    this.open = f.open;
    this.close = f.close;
    this.vwap = f.vwap;
    this.vwapSums = f.vwapSums;
    this.droppedBars = f.droppedBars;
    this.ibHigh = f.ibHigh;
    this.ibLow = f.ibLow;
    this.totalTpo = f.totalTpo;
    this.totalVolume = f.totalVolume;
    this.valueAreaTpo = f.valueAreaTpo;
    this.valueAreaVolume = f.valueAreaVolume;
    this.hasSide = f.hasSide;
    this.config = f.config;
    this.#parts = parts;
  }

  /**
   * A field made from the parts on first read; assigning to it makes it a plain own field.
   * Both keep it enumerable, so a copy by spreading carries it.
   */
  static #lazyField<T>(name: string, make: (parts: ProfileParts) => T): PropertyDescriptor {
    return {
      get(this: Profile): T {
        return make(this.#parts);
      },
      set(this: Profile, value: T) {
        Object.defineProperty(this, name, { value, writable: true, enumerable: true, configurable: true });
      },
      enumerable: true,
      configurable: true,
    };
  }

  static readonly #lazyRows: PropertyDescriptorMap = {
    levels: Profile.#lazyField('levels', (p) => (p.levels ??= levelsOf(p.rows))),
    periods: Profile.#lazyField('periods', (p) => (p.periods ??= periodsOf(p.rows.periods))),
  };

  get periodVolumes(): PeriodVolume[] {
    const box = this.#parts;
    const v = box.v;
    if (Array.isArray(v)) return v;
    const list = periodVolumesOf(v);
    box.v = list;
    return list;
  }

  /** The same profile under another label: every field the same, fields made on first read shared. */
  relabelled(label: string): Profile {
    const p = new Profile(this, this.#parts);
    p.label = label;
    return p;
  }
}

// Code that makes and reads row and period views checks their shapes, which the engine lets
// go once no object of that shape is left (a chart that drops its profiles): after a full
// collection that code would run unoptimised until compiled again. One view of each is kept,
// over stores of no rows and no periods.
const NO_PERIOD_STORE = new PeriodStore([], [], new Float64Array(0), 0);
keepShape(
  new ProfileLevel(new LevelStore(0, false, NO_PERIOD_STORE, new Float64Array(0), new Uint8Array(0)), 0),
);
keepShape(new ProfilePeriod(NO_PERIOD_STORE, 0));

function levelsOf(store: LevelStore): ProfileLevel[] {
  const levels = new Array<ProfileLevel>(store.n);
  for (let l = 0; l < store.n; l++) levels[l] = new ProfileLevel(store, l);
  return levels;
}

function periodsOf(store: PeriodStore): ProfilePeriod[] {
  const periods = new Array<ProfilePeriod>(store.labels.length);
  for (let p = 0; p < periods.length; p++) periods[p] = new ProfilePeriod(store, p);
  return periods;
}

function periodVolumesOf(b: PeriodVolumeBlock): PeriodVolume[] {
  const out: PeriodVolume[] = [];
  const block = b.block ?? blockFromBars(b);
  const ps = b.periods;
  for (let p = 0; p < ps.labels.length; p++) {
    const offset = ps.get(p, P_OFFSET);
    const span = ps.get(p, P_ROWS);
    let touched = ps.get(p, P_TOUCHED);
    if (touched !== touched) {
      // Not counted by the build: the rows the period put volume on.
      touched = 0;
      for (let i = offset; i < offset + span; i++) if (block[i] === block[i]) touched++;
    }
    const rv = new RowVolumes(ps.get(p, P_FIRST_ROW), offset, span, touched);
    rv.attach(block);
    let sorted = b.sortedByBuild[p];
    if (sorted === undefined) {
      let n = 0;
      for (let i = offset; i < offset + span; i++) {
        const v = block[i];
        if (v === v) flat[n++] = v;
      }
      sorted = sortedCopy(flat, n);
    }
    out.push({ letter: ps.labels[p], byTick: rv, sorted });
  }
  return out;
}

/**
 * The block a build without cells would have kept, from the period's bars: each bar's
 * volume spread evenly over its rows, added up in bar order from 0 as the build does.
 */
function blockFromBars(b: PeriodVolumeBlock): Float64Array {
  const ps = b.periods;
  const periods = ps.labels.length;
  const size = periods === 0 ? 0 : ps.get(periods - 1, P_OFFSET) + ps.get(periods - 1, P_ROWS);
  const block = new Float64Array(size).fill(NaN);
  const { tick, ticksPerLevel: tpl } = b;
  const bars = ps.bars;
  for (let p = 0; p < periods; p++) {
    const base = ps.get(p, P_OFFSET) - ps.get(p, P_FIRST_ROW);
    for (let i = ps.get(p, P_FROM); i < ps.get(p, P_TO); i++) {
      const bar = bars[i];
      const lo = rowOfPrice(bar.low, tick, tpl);
      const count = rowOfPrice(bar.high, tick, tpl) - lo + 1;
      const share = usableVolume(bar.volume) / count;
      for (let r = lo; r < lo + count; r++) {
        const at = base + r;
        const was = block[at];
        block[at] = (was === was ? was : 0) + share;
      }
    }
  }
  return block;
}

// A plain list of doubles that only ever grows, so its copies come out as compact lists of doubles.
const flat: number[] = [0.5];

const EMPTY_VALUES = new Float64Array(0);

/**
 * A period's row volumes over one block of consecutive rows (NaN where the period
 * put nothing): far cheaper to make than a Map, and read the same way. Iteration,
 * which the hot paths do not need, goes through a Map made on first use.
 */
export class RowVolumes implements ReadonlyMap<number, number> {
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
export function sortedCopy(scratch: number[], n: number): number[] {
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

let lowAfter = new Float64Array(64);
let highAfter = new Float64Array(64);
const ups: number[] = [0.5];
const downs: number[] = [0.5];

/** New highs and lows of a period in bar order, each with how far price came back after it. */
function periodOrder(kept: readonly Bar[], from: number, to: number): PeriodOrder {
  const count = to - from;
  if (lowAfter.length < count) {
    lowAfter = new Float64Array(grown(count));
    highAfter = new Float64Array(grown(count));
  }
  // After position j: lowest low and highest high of the later bars of the period.
  lowAfter[count - 1] = Infinity;
  highAfter[count - 1] = -Infinity;
  for (let j = count - 2; j >= 0; j--) {
    const next = kept[from + j + 1];
    lowAfter[j] = Math.min(lowAfter[j + 1], next.low);
    highAfter[j] = Math.max(highAfter[j + 1], next.high);
  }
  // Triples go to scratch and are copied out once, at their final length.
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

/**
 * `profile` under another label. A copy by spreading would leave out the fields a built
 * profile makes on first read.
 */
export function relabelled(profile: Zevirov, label: string): Zevirov {
  return profile instanceof Profile ? profile.relabelled(label) : { ...profile, label };
}

export function emptyZevirov(config: ZevirovConfig, droppedBars: number): Zevirov {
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
