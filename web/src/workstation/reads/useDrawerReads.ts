// The drawer's reads of one chart workstation, recomputed when the profiles, the selection or
// the chart's levels change; the statistics cache lives as long as the workstation.
import { useMemo, useRef } from 'react';
import { baseRateCache } from '../../structure/baseRates';
import { readKnobs, storedCalibration } from '../../structure/calibration';
import type { Bar, Zevirov } from '../../zevirov/types';
import { levelList, type ReferenceRecord } from '../levels/overlays';
import type { WorkstationSettings } from '../settings';
import { travelDirOf } from './compassInputs';
import { analogDays, drawerReadsOf, drawerStatistics, type DrawerReads } from './drawerReads';
import type { SweepLevel } from './levelReads';

export interface DrawerReadsHookInput {
  profiles: readonly Zevirov[];
  /** Each day's window bars, when they line up with the profiles. */
  bars: readonly (readonly Bar[] | undefined)[] | undefined;
  selectedIndex: number;
  developing: boolean;
  composite: boolean;
  hasDayRead: boolean;
  settings: Pick<WorkstationSettings, 'openFramework' | 'lvnInteriorMax' | 'lvnEdgeMax'>;
  /** The chart's automatic levels: their records and the weak-reference clusters. */
  records: readonly ReferenceRecord[];
  weak: readonly { anchor: number; periods: readonly unknown[] }[];
  priorLines: readonly { id: string; price: number; label: string }[];
}

/** The weak-reference and single-print references are candidates of their own. */
const OVERLAY_KINDS = new Set(['weak', 'singleprint']);
const NO_BARS: readonly (readonly Bar[] | undefined)[] = [];

export function useDrawerReads(i: DrawerReadsHookInput): DrawerReads {
  const cache = useRef(baseRateCache());
  const knobs = useMemo(() => readKnobs(storedCalibration()), []);
  const chartReferences = useMemo(() => levelList(i.records), [i.records]);
  const overlayReferences = useMemo(
    () => levelList(i.records.filter((r) => OVERLAY_KINDS.has(r.kind))),
    [i.records],
  );
  const prior = useMemo<SweepLevel[]>(
    () => i.priorLines.map((l) => ({ key: `prior:${l.id}`, kind: 'prior', price: l.price, label: l.label })),
    [i.priorLines],
  );
  const weakStacks = useMemo(
    () => i.weak.map((w) => ({ anchor: w.anchor, size: w.periods.length })),
    [i.weak],
  );
  const shown = i.profiles[i.selectedIndex] ?? null;
  const { openFramework, lvnInteriorMax, lvnEdgeMax } = i.settings;
  // A change of the chart's levels leaves the statistics as they are.
  const bars = i.bars ?? NO_BARS;
  const statistics = useMemo(
    () =>
      drawerStatistics(
        { profiles: i.profiles, bars, developing: i.developing, lvnInteriorMax, lvnEdgeMax, knobs },
        cache.current,
      ),
    [i.profiles, bars, i.developing, lvnInteriorMax, lvnEdgeMax, knobs],
  );
  // The analog days follow the profiles and the selection, not the chart's levels.
  const analogs = useMemo(
    () =>
      analogDays({
        profiles: i.profiles,
        selectedIndex: i.selectedIndex,
        developing: i.developing,
        hasDayRead: i.hasDayRead,
        composite: i.composite,
      }),
    [i.profiles, i.selectedIndex, i.developing, i.hasDayRead, i.composite],
  );
  return useMemo(() => {
    const config = shown?.config ?? i.profiles.at(-1)?.config;
    return drawerReadsOf(
      {
        profiles: i.profiles,
        bars,
        selectedIndex: i.selectedIndex,
        developing: i.developing,
        composite: i.composite,
        hasDayRead: i.hasDayRead,
        openFramework,
        lvnInteriorMax,
        lvnEdgeMax,
        weakStacks,
        travelDir: travelDirOf(i.profiles),
        knobs,
        shown,
        tickSize: config?.tickSize ?? 0.25,
        ticksPerLevel: config?.ticksPerLevel ?? 1,
        decimals: config?.pricePrecision ?? 2,
        priorCandidates: prior,
        overlayReferences,
        chartReferences,
        priorLevels: prior,
        analogs,
      },
      cache.current,
      statistics,
    );
  }, [
    statistics,
    i.profiles,
    bars,
    i.selectedIndex,
    i.developing,
    i.composite,
    i.hasDayRead,
    openFramework,
    lvnInteriorMax,
    lvnEdgeMax,
    weakStacks,
    knobs,
    shown,
    prior,
    overlayReferences,
    chartReferences,
    analogs,
  ]);
}
