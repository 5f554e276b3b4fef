// Volume columns of a profile set's style, and the per-profile data they are
// drawn from (time-split buckets, diagonal imbalance, cumulative delta,
// maxima). Everything is remembered against the object it derives from: the
// painter asks for it per column per frame.

import type { Zevirov } from '../zevirov/types';
import { priceOfRow, rowOfTickIndex, ticksPerRow } from '../zevirov/ticks';
import type { SetStyle } from './display';

export type VolumeMode = 'total' | 'delta' | 'bidask';
export type BidAskLayout = 'mirror' | 'stacked';
export type VolumeSplit = 'session' | '60m' | '30m' | '15m' | '5m';
export type CellNumbers = 'off' | 'total' | 'delta' | 'bidask';

/** One volume column with every key resolved. */
export interface VolumeColumn {
  mode: VolumeMode;
  bidAskLayout: BidAskLayout;
  cVolPos: string;
  cVolNeg: string;
  width: number;
  gamma: number;
  mirror: boolean;
  split: VolumeSplit;
  splitGap: number;
  cellNumbers: CellNumbers;
  cellNumberColor: string;
  cellNumbersFull: boolean;
  cellSignColors: boolean;
  cellPosColor: string;
  cellNegColor: string;
  footprint: boolean;
  imbalanceOn: boolean;
  imbalanceRatioPct: number;
  imbalanceFloor: number;
  footerOn: boolean;
  footerDelta: boolean;
  footerVolume: boolean;
  footerCumDelta: boolean;
  pocOutline: boolean;
  pocColor: string;
  barsOff: boolean;
  tiered: boolean;
  cHigh: string;
  cMid: string;
  cLow: string;
  cVol?: string;
  tierTopPct: number;
  tierBotPct: number;
}

export type VolumeColumnEntry = Partial<VolumeColumn>;

/** What the style editor adds for "new volume column". */
export const NEW_VOLUME_COLUMN: Readonly<VolumeColumnEntry> = Object.freeze({
  mode: 'total',
  bidAskLayout: 'mirror',
  cVolPos: '#00c853',
  cVolNeg: '#ff1744',
  width: 1,
  gamma: 0.55,
  mirror: false,
  tiered: true,
  cHigh: '#ff0000',
  cMid: '#ff2ea8',
  cLow: '#f0f0f0',
  tierTopPct: 30,
  tierBotPct: 30,
});

/** What the style editor adds for "new footprint column". */
export const NEW_FOOTPRINT_COLUMN: Readonly<VolumeColumnEntry> = Object.freeze({
  ...NEW_VOLUME_COLUMN,
  mode: 'bidask',
  bidAskLayout: 'stacked',
  split: '5m',
  width: 2,
  cellNumbers: 'bidask',
  footprint: true,
  imbalanceOn: true,
  footerOn: true,
  pocOutline: true,
});

const MODES: readonly string[] = ['total', 'delta', 'bidask'];
const LAYOUTS: readonly string[] = ['mirror', 'stacked'];
const SPLITS: readonly string[] = ['session', '60m', '30m', '15m', '5m'];
const CELL_NUMBERS: readonly string[] = ['off', 'total', 'delta', 'bidask'];

type Bag = Partial<Record<string, unknown>>;

function pickNum(...vs: unknown[]): number {
  for (const v of vs) if (typeof v === 'number' && Number.isFinite(v)) return v;
  return NaN;
}

function pickBool(...vs: unknown[]): boolean {
  for (const v of vs) if (typeof v === 'boolean') return v;
  return false;
}

function pickStr(...vs: unknown[]): string {
  for (const v of vs) if (typeof v === 'string' && v !== '') return v;
  return '';
}

function pickOf<T extends string>(allowed: readonly string[], ...vs: unknown[]): T {
  for (const v of vs) if (typeof v === 'string' && allowed.includes(v)) return v as T;
  return allowed[0] as T;
}

function resolveColumn(e: Bag, s: Bag, footprint: boolean): VolumeColumn {
  const col: VolumeColumn = {
    mode: pickOf<VolumeMode>(MODES, e.mode, s.volMode),
    bidAskLayout: pickOf<BidAskLayout>(LAYOUTS, e.bidAskLayout, s.bidAskLayout),
    cVolPos: pickStr(e.cVolPos, s.cVolPos, '#00c853'),
    cVolNeg: pickStr(e.cVolNeg, s.cVolNeg, '#ff1744'),
    width: pickNum(e.width, s.volWidth, 1),
    gamma: pickNum(e.gamma, s.volGamma, 0.55),
    mirror: pickBool(e.mirror, s.mirrorVolume),
    split: pickOf<VolumeSplit>(SPLITS, e.split),
    splitGap: pickNum(e.splitGap, 0),
    cellNumbers: pickOf<CellNumbers>(CELL_NUMBERS, e.cellNumbers),
    cellNumberColor: pickStr(e.cellNumberColor, '#ffffff'),
    cellNumbersFull: pickBool(e.cellNumbersFull),
    cellSignColors: pickBool(e.cellSignColors),
    cellPosColor: pickStr(e.cellPosColor, '#00c853'),
    cellNegColor: pickStr(e.cellNegColor, '#ff1744'),
    footprint,
    imbalanceOn: pickBool(e.imbalanceOn),
    imbalanceRatioPct: pickNum(e.imbalanceRatioPct, 300),
    imbalanceFloor: pickNum(e.imbalanceFloor, 20),
    footerOn: pickBool(e.footerOn),
    footerDelta: pickBool(e.footerDelta, true),
    footerVolume: pickBool(e.footerVolume, true),
    footerCumDelta: pickBool(e.footerCumDelta, true),
    pocOutline: pickBool(e.pocOutline),
    pocColor: pickStr(e.pocColor, '#ffffff'),
    barsOff: pickBool(e.barsOff),
    tiered: pickBool(e.tiered, s.tierVolume, true),
    cHigh: pickStr(e.cHigh, s.cVolHigh, '#ff0000'),
    cMid: pickStr(e.cMid, s.cVolMid, '#ff2ea8'),
    cLow: pickStr(e.cLow, s.cVolLow, '#f0f0f0'),
    tierTopPct: pickNum(e.tierTopPct, s.tierTopPct, 30),
    tierBotPct: pickNum(e.tierBotPct, s.tierBotPct, 30),
  };
  const cVol = pickStr(e.cVol);
  if (cVol) col.cVol = cVol;
  return Object.freeze(col);
}

export interface VolumeColumnSet {
  /** Every column in the style's order. */
  all: readonly VolumeColumn[];
  /** The columns of the "volume" segment. */
  plain: readonly VolumeColumn[];
  /** The first entry flagged as footprint; later flagged entries are plain columns. */
  footprint: VolumeColumn | null;
}

const columnSets = new WeakMap<object, VolumeColumnSet>();

export function volumeColumnSet(style: SetStyle): VolumeColumnSet {
  let set = columnSets.get(style);
  if (set) return set;
  const s = style as Bag;
  const entries: readonly unknown[] = Array.isArray(style.volumes) ? style.volumes : [{}];
  const all: VolumeColumn[] = [];
  const plain: VolumeColumn[] = [];
  let footprint: VolumeColumn | null = null;
  for (const raw of entries) {
    const e: Bag = raw && typeof raw === 'object' ? (raw as Bag) : {};
    const wantsFootprint = footprint === null && e.footprint === true;
    const col = resolveColumn(e, s, wantsFootprint);
    all.push(col);
    if (wantsFootprint) footprint = col;
    else plain.push(col);
  }
  set = Object.freeze({ all: Object.freeze(all), plain: Object.freeze(plain), footprint });
  columnSets.set(style, set);
  return set;
}

/** The style's resolved volume columns (remembered per style record). */
export function volumeColumns(style: SetStyle): readonly VolumeColumn[] {
  return volumeColumnSet(style).all;
}

/** Bucket length in minutes of a split, 0 for "session". */
export function splitMinutes(split: VolumeSplit | string): number {
  switch (split) {
    case '60m':
      return 60;
    case '30m':
      return 30;
    case '15m':
      return 15;
    case '5m':
      return 5;
    default:
      return 0;
  }
}

export const MAX_SPLIT_BUCKETS = 2000;

/** Minutes from the first period's start to the last period's end; 0 without periods. */
export function sessionMinutes(profile: Zevirov): number {
  const ps = profile.periods;
  if (ps.length === 0) return 0;
  return Math.max(0, (ps[ps.length - 1].endTime - ps[0].startTime) / 60_000);
}

/** Sub-columns of a column for a session length; none for "session" and beyond the bucket limit. */
export function splitSubColumns(column: Pick<VolumeColumn, 'split'>, minutes: number): number {
  const bm = splitMinutes(column.split);
  if (bm === 0 || !(minutes > 0)) return 0;
  const n = Math.ceil(minutes / bm);
  return n > MAX_SPLIT_BUCKETS ? 0 : n;
}

/** Width of a column in content units at scale 1. */
export function volumeColumnWidth(column: VolumeColumn, minutes: number): number {
  const unit = 28 * column.width;
  if (column.split === 'session') return unit;
  const n = splitSubColumns(column, minutes);
  if (n === 0) return 0;
  return n * unit + (n - 1) * 3 * column.splitGap;
}

export interface BucketRow {
  price: number;
  v: number;
  bv: number;
  av: number;
}

export interface SplitBucket {
  rows: readonly BucketRow[];
  maxV: number;
  maxNet: number;
  maxSide: number;
  sortedV: readonly number[];
  sumV: number;
  sumNet: number;
}

export interface SplitBuckets {
  /** One entry per time bucket; null where nothing traded. */
  buckets: readonly (SplitBucket | null)[];
  anchorMs: number;
  bucketMs: number;
}

const bucketMemo = new WeakMap<Zevirov, Map<number, SplitBuckets | null>>();

function buildBuckets(profile: Zevirov, minutes: number): SplitBuckets | null {
  const vap = profile.config.vap;
  const ps = profile.periods;
  if (!vap || ps.length === 0) return null;
  const start = ps[0].startTime;
  const end = ps[ps.length - 1].endTime;
  if (!(end > start)) return null;
  const bucketMs = minutes * 60_000;
  const count = Math.ceil((end - start) / bucketMs);
  if (count === 0 || count > MAX_SPLIT_BUCKETS) return null;
  const tpl = ticksPerRow(profile.config.ticksPerLevel);
  const tick = profile.config.tickSize;
  const byRow: (Map<number, BucketRow> | null)[] = new Array(count).fill(null);
  for (let t = start; t < end; t += 60_000) {
    const cells = vap.at(t);
    if (!cells || cells.length === 0) continue;
    const b = Math.floor((t - start) / bucketMs);
    let rows = byRow[b];
    if (!rows) rows = byRow[b] = new Map();
    for (const c of cells) {
      const r = rowOfTickIndex(c.p, tpl);
      let row = rows.get(r);
      if (!row) {
        row = { price: priceOfRow(r, tick, tpl), v: 0, bv: 0, av: 0 };
        rows.set(r, row);
      }
      row.v += c.v;
      row.bv += c.bv;
      row.av += c.av;
    }
  }
  const buckets = byRow.map((rows): SplitBucket | null => {
    if (!rows || rows.size === 0) return null;
    const list = [...rows.entries()].sort((a, b) => a[0] - b[0]).map((e) => e[1]);
    let maxV = 0;
    let maxNet = 0;
    let maxSide = 0;
    let sumV = 0;
    let sumNet = 0;
    for (const r of list) {
      const net = r.bv - r.av;
      if (r.v > maxV) maxV = r.v;
      if (Math.abs(net) > maxNet) maxNet = Math.abs(net);
      if (r.bv > maxSide) maxSide = r.bv;
      if (r.av > maxSide) maxSide = r.av;
      sumV += r.v;
      sumNet += net;
    }
    const sortedV = list.map((r) => r.v).sort((a, b) => a - b);
    return { rows: list, maxV, maxNet, maxSide, sortedV, sumV, sumNet };
  });
  return { buckets, anchorMs: start, bucketMs };
}

/** Time buckets of a split column (60, 30, 15 or 5 minutes); null when the profile cannot be split. */
export function splitBuckets(profile: Zevirov, bucketMinutes: number): SplitBuckets | null {
  let byMinutes = bucketMemo.get(profile);
  if (!byMinutes) {
    byMinutes = new Map();
    bucketMemo.set(profile, byMinutes);
  }
  let out = byMinutes.get(bucketMinutes);
  if (out === undefined) {
    out = bucketMinutes > 0 ? buildBuckets(profile, bucketMinutes) : null;
    byMinutes.set(bucketMinutes, out);
  }
  return out;
}

export interface ImbalanceParams {
  ratioPct?: number;
  floor?: number;
}

export interface ImbalanceFlags {
  /** Sellers dominate the buyers one step above. */
  bid: readonly boolean[];
  /** Buyers dominate the sellers one step below. */
  ask: readonly boolean[];
}

const flagMemo = new WeakMap<object, Map<string, ImbalanceFlags>>();

/** Diagonal imbalance per row of a bucket (remembered per bucket and parameters). */
export function imbalanceFlags(
  bucket: Pick<SplitBucket, 'rows'>,
  priceStep: number,
  params: ImbalanceParams = {},
): ImbalanceFlags {
  const r = (Number.isFinite(params.ratioPct) ? (params.ratioPct as number) : 300) / 100;
  const f = Number.isFinite(params.floor) ? (params.floor as number) : 20;
  const key = `${priceStep}|${r}|${f}`;
  let byKey = flagMemo.get(bucket);
  if (!byKey) {
    byKey = new Map();
    flagMemo.set(bucket, byKey);
  }
  let flags = byKey.get(key);
  if (flags) return flags;
  const rows = bucket.rows;
  const at = new Map<number, BucketRow>();
  const keys: number[] = new Array(rows.length);
  for (let i = 0; i < rows.length; i++) {
    keys[i] = Math.round(rows[i].price / priceStep);
    at.set(keys[i], rows[i]);
  }
  const bid: boolean[] = new Array(rows.length).fill(false);
  const ask: boolean[] = new Array(rows.length).fill(false);
  for (let i = 0; i < rows.length; i++) {
    const row = rows[i];
    const up = at.get(keys[i] + 1);
    if (up && up.bv > 0 && !(row.av < f && up.bv < f) && row.av / up.bv >= r) bid[i] = true;
    const down = at.get(keys[i] - 1);
    if (down && down.av > 0 && !(row.bv < f && down.av < f) && row.bv / down.av >= r) ask[i] = true;
  }
  flags = { bid, ask };
  byKey.set(key, flags);
  return flags;
}

export interface CvdPoint {
  letter: string;
  endTime: number;
  cvd: number;
  periodDelta: number;
}

const NO_CVD: readonly CvdPoint[] = Object.freeze([]);
const cvdMemo = new WeakMap<Zevirov, readonly CvdPoint[]>();

/** Cumulative delta at the end of each period (remembered per profile). */
export function periodCvd(profile: Zevirov): readonly CvdPoint[] {
  let out = cvdMemo.get(profile);
  if (out) return out;
  const vap = profile.config.vap;
  if (!vap || !profile.hasSide || profile.periods.length === 0) {
    out = NO_CVD;
  } else {
    const points: CvdPoint[] = [];
    let cvd = 0;
    for (const p of profile.periods) {
      let delta = 0;
      for (let t = p.startTime; t < p.endTime; t += 60_000) {
        const cells = vap.at(t);
        if (!cells) continue;
        for (const c of cells) delta += c.bv - c.av;
      }
      cvd += delta;
      points.push({ letter: p.letter, endTime: p.endTime, cvd, periodDelta: delta });
    }
    out = Object.freeze(points);
  }
  cvdMemo.set(profile, out);
  return out;
}

/** Where each column's CVD strip starts, so the strip runs on across days. */
export function cvdOffsets(lists: readonly (readonly CvdPoint[])[]): number[] {
  const out: number[] = new Array(lists.length);
  let run = 0;
  for (let i = 0; i < lists.length; i++) {
    out[i] = run;
    const l = lists[i];
    if (l.length > 0) run += l[l.length - 1].cvd;
  }
  return out;
}

export interface ProfileMaxima {
  /** Largest TPO count, at least 1. */
  maxTpo: number;
  maxVol: number;
  maxNet: number;
  maxSide: number;
  /** Row volumes, ascending (for tier ranks); treat as read-only. */
  sortedVolumes: Float64Array;
}

const maximaMemo = new WeakMap<object, ProfileMaxima>();

type MaximaSource = Pick<Zevirov, 'levels'> | { levels: readonly { tpoCount: number; volume: number }[] };

/** Per-profile maxima the painter scales bars by (remembered per profile). */
export function profileMaxima(profile: MaximaSource): ProfileMaxima {
  let m = maximaMemo.get(profile);
  if (m) return m;
  let maxTpo = 1;
  let maxVol = 0;
  let maxNet = 0;
  let maxSide = 0;
  const levels = profile.levels as readonly { tpoCount: number; volume: number; bv?: number; av?: number }[];
  const vols = new Float64Array(levels.length);
  for (let i = 0; i < levels.length; i++) {
    const l = levels[i];
    if (l.tpoCount > maxTpo) maxTpo = l.tpoCount;
    if (l.volume > maxVol) maxVol = l.volume;
    const bv = l.bv ?? 0;
    const av = l.av ?? 0;
    if (Math.abs(bv - av) > maxNet) maxNet = Math.abs(bv - av);
    if (bv > maxSide) maxSide = bv;
    if (av > maxSide) maxSide = av;
    vols[i] = l.volume;
  }
  // Typed arrays sort numerically without a comparator, several times faster.
  vols.sort();
  m = Object.freeze({ maxTpo, maxVol, maxNet, maxSide, sortedVolumes: vols });
  maximaMemo.set(profile, m);
  return m;
}
