// The reads the Daro'd Ozev shows beside the day read: the session statistics with the selected
// day's what-next rows and the magnets' odds, the analog days, the magnets, the confluence
// clusters, the VWAP sentence, and the sweep candidates and levels the alert unit reads.
import {
  baseRates,
  ratesForSession,
  type BaseRateCache,
  type BaseRateRow,
  type BaseRates,
} from '../../structure/baseRates';
import { findConfluence, findMagnets, type ConfluenceResult, type MagnetRead } from '../../structure/magnets';
import { similarDays, type SimilarDays } from '../../structure/similarDays';
import type { Bar, Zevirov } from '../../zevirov/types';
import {
  magnetOdds,
  sweepCandidates,
  sweepLevels,
  vwapSentence,
  whatNextRows,
  type SweepLevel,
} from './levelReads';

export interface DrawerReadInput {
  /** One profile per trading day of the chart's window. */
  profiles: readonly Zevirov[];
  /** Each day's window bars. */
  bars: readonly (readonly Bar[] | undefined)[];
  selectedIndex: number;
  /** The newest day is still developing (live, replay or debrief). */
  developing: boolean;
  composite: boolean;
  /** A day read is shown for the selected day. */
  hasDayRead: boolean;
  openFramework: string;
  lvnInteriorMax: number;
  lvnEdgeMax: number;
  /** The weak-reference overlay's clusters. */
  weakStacks: readonly { anchor: number; size: number }[];
  /** The newest day's trend direction, which magnets lie ahead of. */
  travelDir?: 'up' | 'down' | null;
  knobs?: { pushawayLetters?: number; evidenceLetters?: number; weakStackMin?: number };
  livePrice?: number | null;
  /** The shown profile (VWAP sentence) and its row height. */
  shown: Pick<Zevirov, 'vwap' | 'poc'> | null;
  tickSize: number;
  ticksPerLevel: number;
  decimals: number;
  /** Prior-level candidates and the overlay references, as sweep levels. */
  priorCandidates: readonly SweepLevel[];
  overlayReferences: readonly SweepLevel[];
  chartReferences: readonly SweepLevel[];
  priorLevels: readonly { key: string; price: number; label: string }[];
  /** The analog days when already worked out for these profiles, selection and read. */
  analogs?: SimilarDays | null;
}

export interface DrawerReads {
  statistics: BaseRates;
  whatNext: BaseRateRow[];
  magnetOdds: BaseRateRow[];
  analogs: SimilarDays | null;
  magnets: MagnetRead;
  confluence: ConfluenceResult | null;
  vwapSentence: string | null;
  sweepCandidates: SweepLevel[];
  sweepLevels: SweepLevel[];
}

/** The session statistics: they follow the profiles, their bars and the LVN thresholds only. */
export function drawerStatistics(
  i: Pick<DrawerReadInput, 'profiles' | 'bars' | 'developing' | 'lvnInteriorMax' | 'lvnEdgeMax' | 'knobs'>,
  cache?: BaseRateCache,
): BaseRates {
  return baseRates(
    i.profiles as Zevirov[],
    {
      bars: i.bars,
      lastIsDeveloping: i.developing,
      lvnThresholds: [i.lvnInteriorMax, i.lvnEdgeMax],
      pushawayLetters: i.knobs?.pushawayLetters,
    },
    cache,
  );
}

/** The analog days of the selected day, when it has a read. */
export function analogDays(
  i: Pick<DrawerReadInput, 'profiles' | 'selectedIndex' | 'developing' | 'hasDayRead' | 'composite'>,
): SimilarDays | null {
  return i.hasDayRead && !i.composite
    ? similarDays(i.profiles, i.selectedIndex, { lastIsDeveloping: i.developing })
    : null;
}

/** The drawer's reads; `statistics`, when given, must be `drawerStatistics` of the same input. */
export function drawerReadsOf(
  i: DrawerReadInput,
  cache?: BaseRateCache,
  statistics: BaseRates = drawerStatistics(i, cache),
): DrawerReads {
  const lvn = { interiorMax: i.lvnInteriorMax, edgeMax: i.lvnEdgeMax };
  const withRead = i.hasDayRead && !i.composite;
  const selectedRows = i.selectedIndex >= 0 ? ratesForSession(statistics, i.selectedIndex) : [];
  const magnets = findMagnets(i.profiles, {
    lvn,
    weakStacks: i.weakStacks,
    travelDir: i.travelDir ?? undefined,
    evidenceLetters: i.knobs?.evidenceLetters,
    weakStackMin: i.knobs?.weakStackMin,
  });
  const candidates = sweepCandidates(magnets, i.priorCandidates, i.overlayReferences, i.decimals);
  const latest = i.profiles[i.profiles.length - 1];
  const confluence =
    latest && latest.levels.length > 0
      ? findConfluence(
          candidates.map((c) => ({ key: c.key, kind: c.kind, price: c.price })),
          latest.close,
          i.tickSize || 0.25,
        )
      : null;
  return {
    statistics,
    whatNext: withRead ? whatNextRows(selectedRows, i.openFramework) : [],
    magnetOdds: magnetOdds(statistics.rows),
    analogs: i.analogs !== undefined ? i.analogs : analogDays(i),
    magnets,
    confluence,
    vwapSentence:
      i.composite || !i.shown
        ? null
        : vwapSentence(i.shown.vwap, i.shown.poc, i.tickSize, i.ticksPerLevel, i.decimals),
    sweepCandidates: candidates,
    sweepLevels: sweepLevels(i.chartReferences, confluence?.clusters ?? [], i.priorLevels, i.decimals),
  };
}
