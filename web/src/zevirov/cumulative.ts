// The cumulative volume profile: traded volume at each price summed across many sessions,
// drawn as a side profile beside the day columns.
import { computeValueArea } from './builder';
import { WeakMemo } from './memo';
import { windowZevirov } from './windowProfile';
import type { TradingDay, ZevirovConfig } from './types';

export interface CumulativeLevel {
  price: number;
  volume: number;
  inValueArea: boolean;
}

export interface CumulativeProfile {
  levels: CumulativeLevel[];
  maxVolume: number;
  totalVolume: number;
  poc: number;
  vah: number;
  val: number;
}

/** Volume binned to rows of `priceStep`, with a volume value area; nothing without volume. */
export function cumulativeVolumeZevirov(
  points: Iterable<{ price: number; volume: number }>,
  opts: { priceStep: number; valueAreaPercent?: number },
): CumulativeProfile | null {
  const bins = new Map<number, number>();
  addLevels(bins, points, opts.priceStep);
  return fromBins(bins, opts.priceStep, opts.valueAreaPercent);
}

function fromBins(
  bins: Map<number, number>,
  priceStep: number,
  valueAreaPercent?: number,
): CumulativeProfile | null {
  const rows = [...bins.keys()].sort((a, b) => a - b);
  return fromRows(
    rows,
    rows.map((r) => bins.get(r)!),
    priceStep,
    valueAreaPercent,
  );
}

/** The profile of ascending bins and their volumes. */
function fromRows(
  rows: readonly number[],
  volumes: readonly number[],
  priceStep: number,
  valueAreaPercent?: number,
): CumulativeProfile | null {
  if (rows.length === 0) return null;
  const step = binStep(priceStep);
  const levels = rows.map((bin, k) => ({
    price: bin * step,
    tickIndex: bin,
    tpoCount: 0,
    volume: volumes[k],
    inValueArea: false,
  }));
  const va = computeValueArea(levels, valueAreaPercent ?? 0.7, 'volume', 'pair');
  let maxVolume = 0;
  let totalVolume = 0;
  for (let i = 0; i < levels.length; i++) {
    const l = levels[i];
    l.inValueArea = i >= va.valPos && i <= va.vahPos;
    if (l.volume > maxVolume) maxVolume = l.volume;
    totalVolume += l.volume;
  }
  return {
    levels: levels.map((l) => ({ price: l.price, volume: l.volume, inValueArea: l.inValueArea })),
    maxVolume,
    totalVolume,
    poc: va.poc,
    vah: va.vah,
    val: va.val,
  };
}

interface CumulativeSet {
  id: string;
  enabled?: boolean;
  sessionStart: number;
  sessionEnd: number;
  periodMinutes: number;
}

export interface CumulativeRequest {
  sets: readonly CumulativeSet[];
  fromSetIds?: readonly string[];
  sessions: readonly TradingDay[];
  range?: { start?: string; end?: string } | null;
  days?: number;
  baseCfg: Partial<ZevirovConfig>;
  tickMult: number;
  vaPercent: number;
  sessionZone?: string;
  tickSize: number;
}

/** The cumulative profile of the chosen sets over the chosen days (reusing cached day profiles). */
export function cumulativeZevirov(r: CumulativeRequest): CumulativeProfile | null {
  const from = r.fromSetIds ?? [];
  const sets = r.sets.filter((s) => s.enabled !== false && (from.length === 0 || from.includes(s.id)));
  if (sets.length === 0 || r.sessions.length === 0) return null;
  const indices: number[] = [];
  const start = r.range?.start ?? '';
  const end = r.range?.end ?? '';
  if (start || end) {
    r.sessions.forEach((s, i) => {
      if ((!start || s.key >= start) && (!end || s.key <= end)) indices.push(i);
    });
  } else {
    const n = Math.max(1, Math.floor(r.days ?? 1) || 1);
    for (let i = Math.max(0, r.sessions.length - n); i < r.sessions.length; i++) indices.push(i);
  }
  if (indices.length === 0) return null;
  const step = r.tickSize * r.tickMult;
  const parts: ProfileBins[] = [];
  let lo = Infinity;
  let hi = -Infinity;
  for (const set of sets) {
    const config = {
      ...r.baseCfg,
      periodMinutes: set.periodMinutes,
      ticksPerLevel: r.tickMult,
      valueAreaPercent: r.vaPercent,
      valueAreaMetric: 'volume',
      valueAreaExpansion: 'pair',
      initialBalancePeriods: 2,
      sessionStartMinuteUtc: set.sessionStart,
      sessionEndMinuteUtc: set.sessionEnd,
      sessionZone: r.sessionZone,
    };
    for (const i of indices) {
      const part = binsOf(windowZevirov(r.sessions, i, config, false), step);
      if (part.rows.length === 0) continue;
      parts.push(part);
      if (part.lo < lo) lo = part.lo;
      if (part.hi > hi) hi = part.hi;
    }
  }
  if (parts.length === 0 || hi - lo > MAX_BIN_SPAN) return null;
  // Every day's rows added into one run of bins from the lowest to the highest.
  const sums = new Float64Array(hi - lo + 1);
  for (const part of parts)
    for (let k = 0; k < part.rows.length; k++) sums[part.rows[k] - lo] += part.vols[k];
  const rows: number[] = [];
  const volumes: number[] = [];
  for (let k = 0; k < sums.length; k++) {
    if (sums[k] > 0) {
      rows.push(lo + k);
      volumes.push(sums[k]);
    }
  }
  return fromRows(rows, volumes, step, r.vaPercent);
}

const MAX_BIN_SPAN = 5_000_000;

interface ProfileBins {
  rows: Int32Array;
  vols: Float64Array;
  lo: number;
  hi: number;
}

const profileBins = new WeakMemo<object, number, ProfileBins>();

/** A day profile's volume by bin of `priceStep`, worked out once per profile and step. */
function binsOf(
  profile: { levels: readonly { price: number; volume: number }[] },
  priceStep: number,
): ProfileBins {
  return profileBins.get(profile, priceStep, () => {
    const bins = new Map<number, number>();
    addLevels(bins, profile.levels, priceStep);
    const rows = Int32Array.from(bins.keys());
    const vols = Float64Array.from(bins.values());
    let lo = Infinity;
    let hi = -Infinity;
    for (const r of rows) {
      if (r < lo) lo = r;
      if (r > hi) hi = r;
    }
    return { rows, vols, lo, hi };
  });
}

function binStep(priceStep: number): number {
  return priceStep > 0 ? priceStep : 0.25;
}

function addLevels(
  bins: Map<number, number>,
  points: Iterable<{ price: number; volume: number }>,
  priceStep: number,
) {
  const step = binStep(priceStep);
  for (const pt of points) {
    if (!Number.isFinite(pt.price) || !Number.isFinite(pt.volume) || pt.volume <= 0) continue;
    const bin = Math.round(pt.price / step);
    bins.set(bin, (bins.get(bin) ?? 0) + pt.volume);
  }
}
export interface SideZevirov {
  levels: { price: number; volume: number; inVA: boolean }[];
  maxVolume: number;
  poc: number;
  vah: number;
  val: number;
}

/** The cumulative profile in the side-profile form the painter draws, with the caller's fields. */
export function toSideZevirov<D extends object>(
  cumulative: CumulativeProfile | null | undefined,
  display: D,
): (SideZevirov & D) | null {
  if (!cumulative || cumulative.levels.length === 0) return null;
  return {
    ...display,
    levels: cumulative.levels.map((l) => ({ price: l.price, volume: l.volume, inVA: l.inValueArea })),
    maxVolume: cumulative.maxVolume,
    poc: cumulative.poc,
    vah: cumulative.vah,
    val: cumulative.val,
  };
}
