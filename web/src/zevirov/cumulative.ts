// The cumulative volume profile: traded volume at each price summed across many sessions,
// drawn as a side profile beside the day columns.
import { cachedZevirov, computeValueArea } from './builder';
import { sessionBars } from './session';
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
  const step = opts.priceStep > 0 ? opts.priceStep : 0.25;
  const bins = new Map<number, number>();
  for (const pt of points) {
    if (!Number.isFinite(pt.price) || !Number.isFinite(pt.volume) || pt.volume <= 0) continue;
    const bin = Math.round(pt.price / step);
    bins.set(bin, (bins.get(bin) ?? 0) + pt.volume);
  }
  if (bins.size === 0) return null;
  const rows = [...bins.keys()].sort((a, b) => a - b);
  const levels = rows.map((bin) => ({
    price: bin * step,
    tickIndex: bin,
    tpoCount: 0,
    volume: bins.get(bin)!,
    inValueArea: false,
  }));
  const va = computeValueArea(levels, opts.valueAreaPercent ?? 0.7, 'volume', 'pair');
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
  const points: { price: number; volume: number }[] = [];
  for (const i of indices) {
    for (const set of sets) {
      const bars = sessionBars(r.sessions, i, set.sessionStart, set.sessionEnd, r.sessionZone);
      if (bars.length === 0) continue;
      const profile = cachedZevirov(bars, {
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
      });
      for (const l of profile.levels) points.push({ price: l.price, volume: l.volume });
    }
  }
  return cumulativeVolumeZevirov(points, {
    priceStep: r.tickSize * r.tickMult,
    valueAreaPercent: r.vaPercent,
  });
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
