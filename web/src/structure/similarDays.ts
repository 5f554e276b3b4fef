// The sessions of the loaded history whose shape is nearest a chosen one, and what the next
// session did after each of them.
import type { Level, ZevirovConfig } from '../zevirov/types';
import { ticksBetween } from './rows';
import { valueMigration, type MigrationId } from './shape';

const BINS = 20;

export interface SimilarProfile {
  levels: readonly Pick<Level, 'price' | 'tpoCount'>[];
  rangeHigh: number;
  rangeLow: number;
  poc: number;
  open: number;
  close: number;
  vah: number;
  val: number;
  ibHigh: number;
  ibLow: number;
  label?: string;
  config: Partial<Pick<ZevirovConfig, 'tickSize'>>;
}

export interface Signature {
  bins: number[];
  scalars: number[];
}

const clamp01 = (x: number): number => Math.min(1, Math.max(0, x));

// A profile never changes once built, so its signature is worked out once.
const signatures = new WeakMap<SimilarProfile, Signature | null>();

/** The TPO shares over 20 bins of the range and five positions in it; null when not measurable. */
export function daySignature(p: SimilarProfile): Signature | null {
  let sig = signatures.get(p);
  if (sig === undefined) {
    sig = signatureOf(p);
    signatures.set(p, sig);
  }
  return sig;
}

function signatureOf(p: SimilarProfile): Signature | null {
  const range = p.rangeHigh - p.rangeLow;
  if (p.levels.length === 0 || !(range > 0)) return null;
  const bins = new Array<number>(BINS).fill(0);
  let total = 0;
  for (const l of p.levels) {
    if (!(l.tpoCount > 0)) continue;
    const at = clamp01((l.price - p.rangeLow) / range);
    bins[Math.min(BINS - 1, Math.floor(at * BINS))] += l.tpoCount;
    total += l.tpoCount;
  }
  if (total === 0) return null;
  for (let i = 0; i < BINS; i++) bins[i] /= total;
  const raw = [
    (p.poc - p.rangeLow) / range,
    (p.open - p.rangeLow) / range,
    (p.close - p.rangeLow) / range,
    (p.vah - p.val) / range,
    (p.ibHigh - p.ibLow) / range,
  ];
  if (!raw.every(Number.isFinite)) return null;
  return { bins, scalars: raw.map(clamp01) };
}

export function signatureDistance(a: Signature, b: Signature): number {
  let bin = 0;
  for (let i = 0; i < BINS; i++) bin += Math.abs(a.bins[i] - b.bins[i]);
  let sc = 0;
  for (let i = 0; i < a.scalars.length; i++) sc += Math.abs(a.scalars[i] - b.scalars[i]);
  return 0.7 * (bin / 2) + 0.3 * (sc / a.scalars.length);
}

export interface NextSession {
  index: number;
  label: string;
  closePts: number;
  dir: 'up' | 'down' | 'flat';
  migrationId: MigrationId;
  migrationText: string;
  brokeHigh: boolean;
  brokeLow: boolean;
}

export interface Analog {
  index: number;
  label: string;
  similarity: number;
  distance: number;
  bins: number[];
  next: NextSession | null;
}

export interface SimilarDays {
  targetIndex: number;
  targetBins: number[] | null;
  targetDeveloping: boolean;
  candidates: number;
  analogs: Analog[];
  agg: {
    n: number;
    closedHigher: number;
    closedLower: number;
    closedFlat: number;
    valueHigher: number;
    valueLower: number;
    valueOverlap: number;
  };
}

export interface SimilarOptions {
  topN?: number;
  lastIsDeveloping?: boolean;
}

function nextSession(profiles: readonly SimilarProfile[], i: number, developing: number): NextSession | null {
  const p = profiles[i];
  for (let j = i + 1; j < profiles.length; j++) {
    const n = profiles[j];
    if (n.levels.length === 0 || j === developing) continue;
    const closePts = n.close - p.close;
    const moved = ticksBetween(p.close, n.close, p.config.tickSize ?? 0.25);
    const m = valueMigration(n, p);
    return {
      index: j,
      label: n.label ?? '',
      closePts,
      dir: Math.abs(moved) < 2 ? 'flat' : moved > 0 ? 'up' : 'down',
      migrationId: m.id,
      migrationText: m.text,
      brokeHigh: n.rangeHigh > p.rangeHigh,
      brokeLow: n.rangeLow < p.rangeLow,
    };
  }
  return null;
}

/** The `topN` sessions nearest the target in shape, nearest first (ties by index). */
export function similarDays(
  profiles: readonly SimilarProfile[],
  targetIndex: number,
  o: SimilarOptions = {},
): SimilarDays {
  const topN = o.topN ?? 5;
  const developing = o.lastIsDeveloping ? profiles.length - 1 : -1;
  const target = profiles[targetIndex];
  const sig = target ? daySignature(target) : null;
  const agg = {
    n: 0,
    closedHigher: 0,
    closedLower: 0,
    closedFlat: 0,
    valueHigher: 0,
    valueLower: 0,
    valueOverlap: 0,
  };
  const out: SimilarDays = {
    targetIndex,
    targetBins: sig?.bins ?? null,
    targetDeveloping: targetIndex === developing,
    candidates: 0,
    analogs: [],
    agg,
  };
  if (!sig) return out;
  const scored: { index: number; distance: number; bins: number[] }[] = [];
  profiles.forEach((p, index) => {
    if (index === targetIndex || index === developing) return;
    const s = daySignature(p);
    if (s) scored.push({ index, distance: signatureDistance(sig, s), bins: s.bins });
  });
  out.candidates = scored.length;
  scored.sort((a, b) => a.distance - b.distance || a.index - b.index);
  for (const s of scored.slice(0, topN)) {
    const next = nextSession(profiles, s.index, developing);
    out.analogs.push({
      index: s.index,
      label: profiles[s.index].label ?? '',
      similarity: Math.round(clamp01(1 - s.distance) * 100),
      distance: s.distance,
      bins: s.bins,
      next,
    });
    if (!next) continue;
    agg.n++;
    if (next.dir === 'up') agg.closedHigher++;
    else if (next.dir === 'down') agg.closedLower++;
    else agg.closedFlat++;
    if (next.migrationId === 'higher' || next.migrationId === 'overlap-higher') agg.valueHigher++;
    else if (next.migrationId === 'lower' || next.migrationId === 'overlap-lower') agg.valueLower++;
    else agg.valueOverlap++;
  }
  return out;
}
