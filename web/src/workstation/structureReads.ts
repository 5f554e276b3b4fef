// The structure reads of one chart: which profile and bars each read takes, the read chips in
// their order, chip-change records, the cessation line and the watch board's own row.
import { useEffect, useMemo, useRef } from 'react';
import type { WatchRow } from '../shell/watchboard';
import {
  anomalyChips,
  cessationText,
  classifyDay,
  dataGapChips,
  findDataGaps,
  findMagnets,
  gapClock,
  nakedPocs,
  readKnobs,
  rotationalEdgeChips,
  rotationWarnings,
  storedCalibration,
  tailsAndPoorExtremes,
  tempoChips,
  tempoKnobs,
  tempoRead,
  watchSummary,
  zevirovCessation,
  zevirovChips,
  zevirovState,
  type Calibration,
  type Chip,
  type DayRead,
  type EdgeMemo,
  type LvnKnobs,
  type MagnetRead,
} from '../structure';
import { tradingDayKey } from '../zevirov/session';
import type { Bar, TradingDay, Zevirov } from '../zevirov/types';
import type { DayGroup } from '../zevirov-chart/layout';
import type { ChartReference } from '../zevirov-chart/component';

/** What the reads take from the chart: day profiles oldest first and the selected day. */
export interface ReadInputs {
  profiles: readonly Zevirov[];
  /** Index of the selected day in `profiles`, -1 with none. */
  selected: number;
  /** The selected day's bars inside its profile's window. */
  selectedBars: readonly Bar[];
  /** The selected day's bars before its window opens. */
  overnightBars: readonly Bar[];
}

/**
 * The reads' inputs from the chart's day groups: a day's profile is its first column with
 * levels (the sets shown can differ by the day's age), and its bars split at the profile's first
 * period into overnight and session bars.
 */
export function readInputsOf(
  sessions: readonly TradingDay[],
  groups: readonly DayGroup[],
  selIndex: number,
): ReadInputs {
  const days = groups.filter((g) => !g.composite && g.cols.length > 0);
  // The day's own profile: a span column (a week's composite on its last session) is not it.
  const own = (g: DayGroup) => g.cols.filter((c) => !(c as { span?: string }).span);
  const colOf = (g: DayGroup) => own(g).find((c) => c.zevirov.levels.length > 0) ?? own(g)[0] ?? g.cols[0];
  const profiles = days.map((g) => colOf(g).zevirov);
  const selected = profiles.length === 0 ? -1 : Math.max(0, Math.min(selIndex, profiles.length - 1));
  const none: ReadInputs = { profiles, selected, selectedBars: [], overnightBars: [] };
  const p = profiles[selected];
  const day = p && sessions.find((s) => s.label === days[selected].label);
  if (!p || !day || p.periods.length === 0) return none;
  const from = p.periods[0].startTime;
  const to = p.periods[p.periods.length - 1].endTime;
  const selectedBars: Bar[] = [];
  const overnightBars: Bar[] = [];
  for (const b of day.bars) {
    if (b.time < from) overnightBars.push(b);
    else if (b.time < to) selectedBars.push(b);
  }
  return { profiles, selected, selectedBars, overnightBars };
}

export interface ChipChange {
  id: string;
  kind: 'chip-change';
  at: number;
  day: string;
  symbol: string;
  label: string;
  meta: { chipId: string; tone: string };
}

type ChipSink = (record: ChipChange) => void;

// Held here until the event log takes the records over; the newest 200 are kept.
const held: ChipChange[] = [];
let sink: ChipSink = (r) => {
  held.push(r);
  if (held.length > 200) held.shift();
};

/** Hands chip-change records to `next` from now on, after the ones held so far. */
export function setChipChangeSink(next: ChipSink): void {
  sink = next;
  for (const r of held.splice(0)) next(r);
}

export function heldChipChanges(): readonly ChipChange[] {
  return held;
}

/** Chips whose id was not in the previous list, as chip-change records. */
export function chipChanges(
  prev: ReadonlySet<string>,
  chips: readonly Chip[],
  o: { at: number; day: string; symbol: string },
): ChipChange[] {
  return chips
    .filter((c) => !prev.has(c.id))
    .map((c) => ({
      id: `chip-${o.at}-${c.id}`,
      kind: 'chip-change' as const,
      at: o.at,
      day: o.day,
      symbol: o.symbol,
      label: c.text,
      meta: { chipId: c.id, tone: c.tone },
    }));
}

function letterHeightOf(p: Zevirov): number {
  return (p.config.tickSize ?? 0.25) * (p.config.ticksPerLevel || 1);
}

function newestWithLevels(profiles: readonly Zevirov[]): Zevirov | null {
  for (let i = profiles.length - 1; i >= 0; i--) if (profiles[i].levels.length > 0) return profiles[i];
  return null;
}

/** The rotation-edge memo of one instrument and session, reused while the state reads the same. */
interface EdgeKeep {
  key: string;
  signature: string;
  memo: EdgeMemo;
  chips: Chip[];
}

export interface ChipReadInputs extends ReadInputs {
  calibration: Calibration;
  instrument: string;
  anomalyChips?: readonly Chip[];
}

/** All read chips in order: data gap, the day's chips, anomalies, tempo, rotation edge. */
export function readChips(i: ChipReadInputs, edge: { current: EdgeKeep | null }): Chip[] {
  const { profiles, selected } = i;
  const latestSelected = selected >= 0 && selected === profiles.length - 1;
  const sel = profiles[selected];
  const out: Chip[] = [];
  if (latestSelected && i.selectedBars.length > 0) out.push(...dataGapChips(findDataGaps(i.selectedBars)));
  const last = profiles[profiles.length - 1];
  out.push(...zevirovChips(last, profiles[profiles.length - 2] ?? null));
  out.push(...(i.anomalyChips ?? []));
  if (latestSelected && sel.levels.length > 0 && i.selectedBars.length > 0) {
    const t = tempoRead(i.selectedBars, {
      letterHeight: letterHeightOf(sel),
      periods: sel.periods,
      knobs: tempoKnobs(i.calibration),
      priorBars: i.overnightBars,
    });
    out.push(...tempoChips(t));
  }
  const newest = newestWithLevels(profiles);
  if (newest) {
    const knobs = readKnobs(i.calibration);
    const state = zevirovState(newest);
    const h = letterHeightOf(newest);
    const key = `${i.instrument}|${newest.periods[0]?.startTime ?? ''}`;
    const signature = JSON.stringify([
      state.phase,
      state.range,
      state.brokeOutBy,
      state.brokeOutDir,
      state.ceasedBy,
      newest.close,
      h,
      knobs.rotEdgeLetters,
      knobs.rotEdgeReleaseLetters,
    ]);
    const kept = edge.current;
    if (!kept || kept.key !== key || kept.signature !== signature) {
      const r = rotationalEdgeChips(kept?.key === key ? kept.memo : null, {
        state,
        close: newest.close,
        letterHeight: h,
        armLetters: knobs.rotEdgeLetters,
        releaseLetters: knobs.rotEdgeReleaseLetters,
      });
      edge.current = { key, signature, memo: r.memo, chips: r.chips };
    }
    out.push(...edge.current!.chips);
  }
  return out;
}

/**
 * Magnets of the day profiles, travelling in the newest profile's trend direction while it
 * trends.
 */
export function magnetsOf(
  profiles: readonly Zevirov[],
  calibration: Calibration,
  lvn?: LvnKnobs,
  weakStacks?: readonly { anchor: number; size: number }[],
): MagnetRead {
  const newest = newestWithLevels(profiles);
  const state = newest ? zevirovState(newest) : null;
  const knobs = readKnobs(calibration);
  return findMagnets(profiles, {
    tickSize: newest?.config.tickSize,
    lvn,
    evidenceLetters: knobs.evidenceLetters,
    weakStackMin: knobs.weakStackMin,
    weakStacks,
    travelDir: state?.phase === 'trend' && state.dir ? state.dir : undefined,
  });
}

/** The chart's own watch-board row. */
export function ownWatchRow(profiles: readonly Zevirov[]): WatchRow {
  const s = watchSummary(profiles);
  if (s.last === null || s.changeAbs === null || s.changePct === null || !s.valuePos || !s.dayType)
    return { glance: null, status: 'active' };
  return {
    glance: {
      last: s.last,
      changeAbs: s.changeAbs,
      changePct: s.changePct,
      valuePos: { text: s.valuePos.text, tone: s.valuePos.tone },
      dayType: { text: s.dayType.text },
      chips: s.chips,
    },
    status: 'active',
  };
}

export interface StructureReads {
  chips: Chip[];
  /** The day read and the day-character chips, for the drawer. */
  read: DayRead | null;
  dayCharacter: Chip[];
  cessation: ChartReference | null;
  cessationLine: string | null;
  watchRow: WatchRow;
  /** Untested levels above and below the newest close, for the drawer. */
  magnets: MagnetRead;
  /** The warnings a rotational newest session gets from the poor-extreme magnets. */
  rotationWarnings: string[];
}

export interface StructureReadOptions {
  sessions: readonly TradingDay[];
  groups: readonly DayGroup[];
  selIndex: number;
  instrument: string;
  ibSymbol: string;
  composite: boolean;
  developing: boolean;
  /** A replay or debrief steps the selected day. */
  replaying?: boolean;
  openFramework: string;
  cessationOn: boolean;
  cessationColor: string;
  /** The colour of the cessation line's label; the line's when absent. */
  cessationTextColor?: string;
  /** The reads' profiles as the view profiles give them; else worked out from `groups`. */
  inputs?: ReadInputs;
  lvn?: LvnKnobs;
  /** The weak-reference stacks the level overlays found (anchor price, periods in the stack). */
  weakStacks?: readonly { anchor: number; size: number }[];
  /** The selected session's overnight profile. */
  overnight?: Zevirov | null;
}

/** The reads' inputs from the chart's view profiles: the primary set's day profiles, the
 *  selected one, its bars inside the window and the overnight bars before it. */
export function readInputsOfView(v: {
  profiles: readonly Zevirov[];
  selectedIndex: number;
  readBars: readonly Bar[];
  /** The selected session's bars, the overnight ones included. */
  dayBars?: readonly Bar[];
}): ReadInputs {
  const selected =
    v.profiles.length === 0 ? -1 : Math.max(0, Math.min(v.selectedIndex, v.profiles.length - 1));
  const p = v.profiles[selected];
  if (!p || p.periods.length === 0)
    return { profiles: v.profiles, selected, selectedBars: [], overnightBars: [] };
  const from = p.periods[0].startTime;
  const to = p.periods[p.periods.length - 1].endTime;
  return {
    profiles: v.profiles,
    selected,
    selectedBars: v.readBars.filter((b) => b.time >= from && b.time < to),
    overnightBars: (v.dayBars ?? v.readBars).filter((b) => b.time < from),
  };
}

export interface DayReadWiring {
  composite: boolean;
  developing: boolean;
  replaying?: boolean;
  openFramework: string;
  /** The selected session's overnight profile. */
  overnight?: Zevirov | null;
  calibration: Calibration;
}

/**
 * The selected day's read: against the prior day, with the naked POCs of the earlier days above
 * and below its range, its gap clock and the overnight range of its session.
 */
export function dayReadOf(inputs: ReadInputs, o: DayReadWiring): DayRead | null {
  const selected = inputs.profiles[inputs.selected];
  if (!selected || selected.levels.length === 0 || o.composite) return null;
  const prior = inputs.profiles[inputs.selected - 1] ?? null;
  const gap =
    prior && prior.levels.length > 0
      ? gapClock(inputs.selectedBars, {
          open: selected.open,
          prevHigh: prior.rangeHigh,
          prevLow: prior.rangeLow,
          tick: selected.config.tickSize,
          ibPeriods: selected.config.initialBalancePeriods || 2,
          periodMinutes: selected.config.periodMinutes,
          sessionOver: !o.replaying && inputs.selected < inputs.profiles.length - 1,
        })
      : null;
  const naked = nakedPocs(inputs.profiles, inputs.selected).map((n) => n.price);
  const on = o.overnight && o.overnight.levels.length > 0 ? o.overnight : null;
  const knobs = readKnobs(o.calibration);
  return classifyDay(selected, {
    precision: selected.config.pricePrecision,
    prior,
    nakedAbove: naked.filter((x) => x > selected.rangeHigh),
    nakedBelow: naked.filter((x) => x < selected.rangeLow),
    onHigh: on?.rangeHigh,
    onLow: on?.rangeLow,
    gap,
    openFramework: o.openFramework,
    developing: o.replaying === true || (o.developing && inputs.selected === inputs.profiles.length - 1),
    singlesFreshTpo: knobs.singlesFreshTpo,
    singlesRevertLetters: knobs.singlesRevertLetters,
  });
}

const DAY_CHARACTER = new Set([
  'inside',
  'value',
  'anom-range',
  'anom-volume',
  'anom-vaw',
  'anom-ibw',
  'tempo-pace',
]);

export function useStructureReads(o: StructureReadOptions): StructureReads {
  const inputs = useMemo(
    () => o.inputs ?? readInputsOf(o.sessions, o.groups, o.selIndex),
    [o.inputs, o.sessions, o.groups, o.selIndex],
  );
  const edge = useRef<EdgeKeep | null>(null);
  const seen = useRef<Set<string>>(new Set());
  const calibration = useMemo(() => storedCalibration(), []);

  const anomalies = useMemo(
    () =>
      anomalyChips(inputs.profiles, { lastIsDeveloping: o.developing }).map(({ id, text, tone, tip }) => ({
        id,
        text,
        tone,
        tip,
      })),
    [inputs.profiles, o.developing],
  );
  const chips = useMemo(
    () => readChips({ ...inputs, calibration, instrument: o.instrument, anomalyChips: anomalies }, edge),
    [inputs, calibration, o.instrument, anomalies],
  );

  // Each chip id that was not in the previous list goes out once.
  const latest = inputs.profiles[inputs.profiles.length - 1];
  const firstPeriod = latest?.periods[0];
  const tradingDay = firstPeriod ? tradingDayKey(firstPeriod.startTime, 16 * 60) : '';
  useEffect(() => {
    const changes = chipChanges(seen.current, chips, { at: Date.now(), day: tradingDay, symbol: o.ibSymbol });
    seen.current = new Set(chips.map((c) => c.id));
    for (const c of changes) sink(c);
  }, [chips, tradingDay, o.ibSymbol]);

  const selected = inputs.profiles[inputs.selected];
  const read = useMemo(
    () =>
      dayReadOf(inputs, {
        composite: o.composite,
        developing: o.developing,
        replaying: o.replaying,
        openFramework: o.openFramework,
        overnight: o.overnight,
        calibration,
      }),
    [inputs, o.composite, o.openFramework, o.developing, o.replaying, o.overnight, calibration],
  );

  const cessationLevel = useMemo(() => (selected ? zevirovCessation(selected) : null), [selected]);
  const watchRow = useMemo(() => ownWatchRow(inputs.profiles), [inputs.profiles]);
  const dayCharacter =
    !o.composite && inputs.selected === inputs.profiles.length - 1
      ? chips.filter((c) => DAY_CHARACTER.has(c.id))
      : [];
  const precision = selected?.config.pricePrecision ?? 2;
  const cessation = useMemo(
    () =>
      o.cessationOn && cessationLevel
        ? {
            id: 'cessation',
            price: cessationLevel.price,
            color: o.cessationColor,
            textColor: o.cessationTextColor ?? o.cessationColor,
            label: 'Cessation',
            full: true,
            width: 1,
          }
        : null,
    [o.cessationOn, cessationLevel, o.cessationColor, o.cessationTextColor],
  );
  const lvnInteriorMax = o.lvn?.interiorMax;
  const lvnEdgeMax = o.lvn?.edgeMax;
  const magnets = useMemo(
    () =>
      magnetsOf(
        inputs.profiles,
        calibration,
        { interiorMax: lvnInteriorMax, edgeMax: lvnEdgeMax },
        o.weakStacks,
      ),
    [inputs.profiles, calibration, lvnInteriorMax, lvnEdgeMax, o.weakStacks],
  );
  const warnings = useMemo(() => {
    const newest = newestWithLevels(inputs.profiles);
    if (!newest) return [];
    const t = tailsAndPoorExtremes(newest);
    return rotationWarnings(zevirovState(newest).phase, magnets, newest.config.pricePrecision ?? 2, {
      high: newest.rangeHigh,
      low: newest.rangeLow,
      close: newest.close,
      poorHigh: t.poorHigh,
      poorLow: t.poorLow,
    });
  }, [inputs.profiles, magnets]);
  return {
    magnets,
    rotationWarnings: warnings,
    chips,
    read,
    dayCharacter,
    cessation,
    cessationLine: cessationText(cessationLevel, precision),
    watchRow,
  };
}
