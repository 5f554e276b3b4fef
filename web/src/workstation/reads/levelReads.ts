// Reads the drawer and the alert unit take from the chart's levels: the VWAP sentence, the
// what-next rows and magnet odds out of the session statistics, and the sweep candidates and
// sweep levels.
import type { ConfluenceCluster, Magnet } from '../../structure/magnets';
import { confluenceLabel } from '../../structure/magnets';
import type { SweepLevel } from '../alerts/sweeps';

/** Where the VWAP sits against the POC, in one sentence. */
export function vwapSentence(
  vwap: number,
  poc: number,
  tickSize: number,
  ticksPerLevel: number,
  decimals: number,
): string | null {
  if (!Number.isFinite(vwap) || !Number.isFinite(poc)) return null;
  const letter = tickSize * Math.max(1, ticksPerLevel);
  const d = vwap - poc;
  const v = vwap.toFixed(decimals);
  if (Math.abs(d) <= letter + 1e-9) return `VWAP ${v} sits on the POC: two sided, symmetric business so far.`;
  if (d > 0)
    return `VWAP ${v} sits ${d.toFixed(decimals)} above the POC: the day's business paid above the time price.`;
  return `VWAP ${v} sits ${Math.abs(d).toFixed(decimals)} below the POC: the day's business paid below the time price.`;
}

/** The selected day's statistics rows; under "tovrin" the "-held" rows are left out. */
export function whatNextRows<T extends { id: string }>(rows: readonly T[], openFramework: string): T[] {
  return openFramework === 'tovrin' ? rows.filter((r) => !r.id.endsWith('-held')) : [...rows];
}

export const MAGNET_ODDS_IDS = [
  'vpoc-touch-3',
  'poor-high-repaired-3',
  'poor-low-repaired-3',
  'gap-filled-3',
  'lvn-int-touch-3',
  'lvn-edge-touch-3',
] as const;

/** The statistics rows behind the magnets' odds, those with a sample. */
export function magnetOdds<T extends { id: string; n: number }>(rows: readonly T[]): T[] {
  const wanted = new Set<string>(MAGNET_ODDS_IDS);
  return rows.filter((r) => wanted.has(r.id) && r.n > 0);
}

export type { SweepLevel };

const CANDIDATE_KIND: Readonly<Record<string, string | undefined>> = {
  vpoc: 'virgin',
  poorHigh: 'poor',
  poorLow: 'poor',
  gap: 'gap',
  lvnInterior: 'lvn',
  lvnEdge: 'lvn',
};
const KIND_LABEL: Readonly<Record<string, string>> = {
  virgin: 'Naked VPOC',
  poor: 'Poor',
  gap: 'Gap',
  lvn: 'LVN',
};

/** The magnets as levels an alert can sweep, then the prior levels and the overlay references. */
export function sweepCandidates(
  magnets: { above: readonly Magnet[]; below: readonly Magnet[] } | null,
  priorCandidates: readonly SweepLevel[],
  overlayReferences: readonly SweepLevel[],
  decimals: number,
): SweepLevel[] {
  const out: SweepLevel[] = [];
  for (const m of [...(magnets?.above ?? []), ...(magnets?.below ?? [])]) {
    for (const k of m.kinds) {
      const kind = CANDIDATE_KIND[k];
      if (!kind) continue;
      const price = m.price.toFixed(decimals);
      out.push({ key: `conf:${kind}:${price}`, kind, price: m.price, label: `${KIND_LABEL[kind]} ${price}` });
    }
  }
  return [...out, ...priorCandidates, ...overlayReferences];
}

/** The chart's reference levels, then each confluence cluster, then each prior level. */
export function sweepLevels(
  references: readonly SweepLevel[],
  clusters: readonly ConfluenceCluster[],
  prior: readonly { key: string; price: number; label: string }[],
  decimals: number,
): SweepLevel[] {
  return [
    ...references,
    ...clusters.map((c) => ({
      key: c.key,
      kind: 'confluence',
      price: c.center,
      label: confluenceLabel(c, decimals),
      span: { lo: c.lo, hi: c.hi },
    })),
    ...prior.map((p) => ({ key: p.key, kind: 'prior', price: p.price, label: p.label })),
  ];
}
