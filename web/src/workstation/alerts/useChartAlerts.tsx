// The alerts, user levels and the drawer of one chart workstation, put together: the stores
// follow the chart's symbol and other windows' writes, the live sweep runs over them, and the
// drawer shows the workstation's reads.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { notify, sayNotBuilt } from '../../shell/ui';
import {
  bracketStats,
  balanceSentence,
  balanceState,
  buildBrackets,
  dayStateLabels,
  edgeRead,
  storedCalibration,
  tempoKnobs,
  tempoRead,
  tempoWord,
  volumeFlow,
  type BalanceSession,
  type DayRead,
  zevirovState,
  type EdgeInput,
} from '../../structure';
import type { Bar, Zevirov } from '../../zevirov/types';
import { Drawer } from '../drawer/Drawer';
import { kept } from '../keepRender';
import { readNotes } from '../drawer/readText';
import type { DrawerReads } from '../reads/drawerReads';
import { NO_SIGNALS, type Signals } from '../drawer/terms';
import { userChartLines, userChartZones } from '../userLevels/chartLines';
import { heldSweepLevels } from '../levels/heldLevels';
import type { WorkstationSettings } from '../settings';
import type { UserLine } from '../userLevels/types';
import { userLinesOf, userZonesOf } from '../userLevels/stores';
import { useUserLevels } from '../userLevels/useUserLevels';
import { useStoreSync } from '../sync/storeSync';
import { roundPriceToTick, formatPrice } from './format';
import { EMPTY_JOURNAL, sessionDay, type Journal } from './records';
import { seedAlertKeep } from './tones';
import { compassSnapshot, sweepIngested, useAlertCenter, type Unseen } from './useAlertCenter';
import { PlanTab } from '../plans/PlanTab';
import { latestLevels, planHandleValues, planOpenWhere } from '../plans/handles';
import { usePlans } from '../plans/usePlans';

export interface ChartAlertsInputs {
  token: string;
  settings: WorkstationSettings;
  patch: (p: Partial<WorkstationSettings>) => void;
  symbolKey: string;
  storeSymbol: string;
  contract: string;
  /** Day profiles oldest first and the focused one. */
  profiles: readonly Zevirov[];
  /** The overnight profile of each day profile, beside `profiles`. */
  overnightProfiles?: readonly (Zevirov | null)[];
  selected: number;
  composite: Zevirov | null;
  read: DayRead | null;
  dayCharacter: readonly { text: string }[];
  cessationLine: string | null;
  developing: boolean;
  /** The chart's data is still arriving. */
  loading?: boolean;
  /** The focused day's bars and its overnight bars, for the tempo and volume notes. */
  readBars?: readonly Bar[];
  overnightBars?: readonly Bar[];
  livePrice: number | null;
  /** The note of a history spliced across contract rolls. */
  rollNote?: string | null;
  /** The workstation's reads: what the drawer shows and what the reference sweep watches. */
  reads: DrawerReads;
  /** The newest day's trend directions, IB extension history, New York minute and overnight flag. */
  compassExtras?: Pick<EdgeInput, 'otfDir' | 'elongationDir' | 'minuteEt' | 'overnight' | 'cone'>;
  openLevelsFile: () => void;
  /** A replay or debrief runs: the plans hold still. */
  replayOn?: boolean;
  /** Replays a loaded session from the open (the drawer's analog days). */
  replayDay?: (index: number) => void;
  /** The journal the alerts and plans write into, its Notes tab, and the day the badge opens. */
  setJournal?: (f: (j: Journal) => Journal) => void;
  journalTab?: ReactNode;
  onJournalDay?: (day: string) => void;
}

let seeded = false;

/** The drawer renders again only when what it shows changed. */
const KeptDrawer = kept(Drawer);

/**
 * The sessions the balance areas are read from: the completed ones, so not the newest while it
 * still trades live (the chart's balance overlay leaves it out the same way).
 */
export function balanceSessionsOf(profiles: readonly Zevirov[], developing: boolean): BalanceSession[] {
  const done = developing ? profiles.slice(0, -1) : profiles;
  return done
    .filter((p) => p.levels.length > 0 && p.periods.length > 0)
    .map((p) => ({
      day: sessionDay(p.periods[0].startTime),
      vah: p.vah,
      val: p.val,
      high: p.rangeHigh,
      low: p.rangeLow,
      close: p.close,
    }));
}

export function useChartAlerts(o: ChartAlertsInputs) {
  const s = o.settings;
  if (!seeded) {
    seeded = true;
    seedAlertKeep(s.refAlerts.keepSeconds);
  }
  const [journal, setOwnJournal] = useState<Journal>(EMPTY_JOURNAL);
  const setJournal = o.setJournal ?? setOwnJournal;
  const [unseen, setUnseen] = useState<Unseen>({ count: 0, dayKey: '' });
  const [signals, setSignals] = useState<Signals>(NO_SIGNALS);
  const [taken, setTaken] = useState<Signals>(NO_SIGNALS);
  const focused = o.profiles[o.selected] ?? null;
  const latestProfile = o.profiles[o.profiles.length - 1] ?? null;
  const tick = focused?.config.tickSize ?? 0.25;
  const precision = focused?.config.pricePrecision ?? 2;
  const liveDay = latestProfile?.periods[0] ? sessionDay(latestProfile.periods[0].startTime) : null;

  const sessions = useMemo(() => balanceSessionsOf(o.profiles, o.developing), [o.profiles, o.developing]);
  const letterSize = tick * (focused?.config.ticksPerLevel || 1);
  const balance = useMemo(() => buildBrackets(sessions, { letterSize }), [sessions, letterSize]);

  const price = o.livePrice ?? focused?.close ?? NaN;
  const magnets = o.composite ? null : o.reads.magnets;
  const clusters = o.composite ? null : (o.reads.confluence?.clusters ?? null);
  const compass = useMemo(() => {
    if (!focused || focused.levels.length === 0 || !Number.isFinite(price) || o.composite) return null;
    const prior = o.profiles[o.selected - 1];
    return edgeRead({
      price,
      dayRange: { high: focused.rangeHigh, low: focused.rangeLow },
      developingVa: { vah: focused.vah, val: focused.val },
      priorVa: prior && prior.levels.length > 0 ? { vah: prior.vah, val: prior.val } : undefined,
      bracket: balanceState(balance, o.developing, price),
      ib: {
        high: focused.ibHigh,
        low: focused.ibLow,
        complete: focused.periods.length > (focused.config.initialBalancePeriods || 2),
      },
      clusters: (clusters ?? []).map((c) => c.center),
      magnets: magnets ? [...magnets.above, ...magnets.below].map((m) => m.price) : [],
      ...o.compassExtras,
    });
  }, [
    focused,
    price,
    o.profiles,
    o.selected,
    o.composite,
    o.developing,
    balance,
    magnets,
    clusters,
    o.compassExtras,
  ]);
  // What the reference sweep watches: the sweep levels, then the candidates not already among them.
  const candidates = useMemo(() => {
    const seen = new Set<string>();
    return [...o.reads.sweepLevels, ...o.reads.sweepCandidates].filter((l) => {
      if (seen.has(l.key)) return false;
      seen.add(l.key);
      return true;
    });
  }, [o.reads.sweepLevels, o.reads.sweepCandidates]);
  const sweepLevels = useRef(candidates);
  sweepLevels.current = candidates;
  const center = useAlertCenter({
    symbolKey: o.symbolKey,
    storeSymbol: o.storeSymbol,
    token: o.token,
    toast: notify,
    focusedClose: focused?.close ?? null,
    contract: o.contract,
    setJournal,
    setUnseen,
    liveDay,
    compass,
    balance,
    debriefOn: false,
    replayOn: false,
    // Held levels are swept too, by their own kind.
    candidates: () => {
      const { heldLevels, holdLevels } = reloaders.current.levels;
      return [...sweepLevels.current, ...heldSweepLevels(heldLevels, holdLevels, sweepLevels.current)];
    },
    precision: () => precision,
    tick: () => tick,
    refAlerts: s.refAlerts,
    onRefAlerts: (cfg) => o.patch({ refAlerts: cfg }),
  });
  const levels = useUserLevels({
    symbolKey: o.symbolKey,
    storeSymbol: o.storeSymbol,
    token: o.token,
    toast: notify,
    holdLevels: s.holdLevels,
    carryLevels: s.carryLevels,
  });

  // Writes of the same stores by other windows, and by other charts of this window.
  const reloaders = useRef({ center, levels });
  reloaders.current = { center, levels };
  useStoreSync(o.storeSymbol, o.token, {
    kinds: {
      alerts: () => reloaders.current.center.reload('alerts'),
      refalerts: () => reloaders.current.center.reload('refalerts'),
      refs: () => reloaders.current.levels.reload('refs'),
      held: () => reloaders.current.levels.reload('held'),
    },
  });

  // Workspaces carry the user's lines and zones; applying one replaces them.
  const layoutLevels = useMemo(
    () => ({
      capture: () => ({
        manualLines: reloaders.current.levels.manualLines as unknown[],
        manualZones: reloaders.current.levels.manualZones as unknown[],
      }),
      apply: (record: Record<string, unknown>) => {
        const r = reloaders.current.levels;
        if (Array.isArray(record.manualLines)) {
          const ls = userLinesOf(record.manualLines);
          r.setManualLines(() => ls);
        }
        if (Array.isArray(record.manualZones)) {
          const zs = userZonesOf(record.manualZones);
          r.setManualZones(() => zs);
        }
      },
    }),
    [],
  );

  const plans = usePlans({
    symbolKey: o.symbolKey,
    storeSymbol: o.storeSymbol,
    token: o.token,
    toast: notify,
    setJournal,
    setUnseen,
    liveDay,
    compass: () => compassSnapshot(compass),
    handleValue: (h) =>
      planHandleValues(o.profiles, price, sweepLevels.current, balance.active, o.overnightProfiles)(h),
    context: () => ({ vwap: latestLevels(o.profiles)?.vwap, openWhere: planOpenWhere(o.profiles) }),
    currentPrice: Number.isFinite(price) ? price : null,
    outcomesOn: s.planOutcomesOn === true,
    onToggleOutcomes: (on) => o.patch({ planOutcomesOn: on }),
    paused: () => o.replayOn === true,
  });
  const plansRef = useRef(plans);
  plansRef.current = plans;
  // A run of the live session that ceased latches the plans' trend-cessation conditions.
  const liveState = useMemo(
    () =>
      o.developing && latestProfile && latestProfile.levels.length > 0 ? zevirovState(latestProfile) : null,
    [o.developing, latestProfile],
  );
  useEffect(() => {
    if (liveState?.ceasedBy && liveState.ceasedDir)
      plansRef.current.trendCeased(liveState.ceasedDir, liveState.ceasedBy);
  }, [liveState]);
  const sweep = useCallback(
    (lo: number, hi: number, last: number | null) =>
      sweepIngested(reloaders.current.center, lo, hi, last, (span, close, refs) =>
        plansRef.current.sweep(span, close, refs),
      ),
    [],
  );

  const addLine = useCallback(
    (price: number, label: string, note?: string) => {
      if (!Number.isFinite(price)) return;
      const at = Date.now();
      const trimmed = note?.trim();
      levels.setManualLines((ls) => [
        ...ls,
        {
          id: `m:${at}`,
          price,
          label,
          color: '#35c5d8',
          style: 'solid',
          source: 'manual',
          kind: 'custom',
          createdAt: at,
          scope: 'both',
          ...(trimmed ? { note: trimmed.slice(0, 500) } : {}),
        },
      ]);
      notify(`Line added at ${formatPrice(price, precision)}`, 'success');
    },
    [levels, precision],
  );
  const addLineAt = useCallback(
    (price: number) => {
      const p = roundPriceToTick(price, tick);
      if (!Number.isFinite(p)) return;
      const at = Date.now();
      levels.setManualLines((ls) => [
        ...ls,
        {
          id: `m:${at}`,
          price: p,
          label: 'Line',
          color: '#35c5d8',
          style: 'solid',
          source: 'manual',
          kind: 'custom',
          createdAt: at,
        },
      ]);
    },
    [levels, tick],
  );

  const whatNext = o.composite ? null : { rows: o.reads.whatNext, sessions: o.reads.statistics.sessions };
  const balanceMap = useMemo(() => {
    const st = bracketStats(sessions, { letterSize });
    return { rows: st.rows, brackets: st.brackets };
  }, [sessions, letterSize]);
  // The balance line and statistics speak for the latest day, or the one before while a day develops.
  const balanceDay =
    o.selected === o.profiles.length - 1 || (o.developing && o.selected === o.profiles.length - 2);
  const balanceLine =
    balanceDay && !o.composite
      ? balanceSentence(balanceState(balance, o.developing, price), (v) => formatPrice(v, precision)) || null
      : null;
  const closed = balance.brackets.filter((b) => b !== balance.active);
  const balanceAreas = { current: balance.active, previous: closed[closed.length - 1] ?? null };

  // Tempo and volume speak only on the latest day, as the chips do.
  const latestFocused = o.selected >= 0 && o.selected === o.profiles.length - 1;
  const calibration = useMemo(() => storedCalibration(), []);
  // The tempo and volume reads follow the bars only; the compass adds its vetoes.
  const tempo = useMemo(() => {
    const bars = o.readBars ?? [];
    const speaks = latestFocused && !o.composite && focused && focused.levels.length > 0 && bars.length > 0;
    const t = speaks
      ? tempoRead(bars, {
          letterHeight: letterSize,
          periods: focused.periods,
          knobs: tempoKnobs(calibration),
          priorBars: o.overnightBars,
        })
      : null;
    return { t, flow: speaks ? volumeFlow(bars) : null };
  }, [o.readBars, o.overnightBars, latestFocused, o.composite, focused, letterSize, calibration]);
  const notes = useMemo(() => {
    const { t, flow } = tempo;
    const vetoes = compass
      ? [...compass.long.factors, ...compass.short.factors]
          .filter((f) => f.id === 'trend-veto' || f.id === 'elongation-veto')
          .map((f) => f.text)
      : [];
    return readNotes({
      tempo: t ? tempoWord(t) : null,
      shrinking: t?.shrinkingPeriods ?? 0,
      flow,
      vetoes,
    });
  }, [tempo, compass]);

  // The user's lines and zones on the chart, the lines with their hover cards.
  const chartLines = useMemo(() => userChartLines(levels.manualLines, Date.now()), [levels.manualLines]);
  const chartZones = useMemo(() => userChartZones(levels.manualZones), [levels.manualZones]);

  const onTaken = useCallback((t: Signals) => setTaken(t), []);
  const drawer = (
    <KeptDrawer
      profile={o.composite ? o.composite : focused}
      composite={o.composite !== null}
      precision={precision}
      vaMetric={s.metric === 'tpo' ? 'tpo' : 'volume'}
      read={o.read}
      loading={o.loading === true && o.read === null}
      whatNext={whatNext}
      analogs={o.reads.analogs}
      compass={compass}
      magnets={magnets}
      confluence={clusters}
      onReplay={(index) => (o.replayDay ? o.replayDay(index) : sayNotBuilt('Replay'))}
      magnetLine={o.read ? dayStateLabels[o.read.dayState].magnetLine : null}
      balanceMap={balanceDay ? balanceMap : null}
      balanceLine={balanceLine}
      vwapLine={o.reads.vwapSentence}
      magnetOdds={o.reads.magnetOdds}
      rollNote={o.rollNote ?? null}
      balanceAreas={balanceAreas}
      timeTravel={o.selected >= 0 && o.selected < o.profiles.length - 1}
      cessationLine={o.cessationLine}
      dayCharacter={o.dayCharacter}
      notes={notes}
      signals={signals}
      taken={taken}
      onTaken={onTaken}
      onAddLine={addLine}
      journalTab={o.journalTab}
      planTab={<PlanTab ops={plans.planTab} precision={precision} signal={signals.plan} />}
    />
  );

  // The manual-level operations the rest of the workstation calls.
  const levelOps = {
    addLineAtPoc: () => {
      if (!focused || !Number.isFinite(focused.poc)) return;
      const at = Date.now();
      levels.setManualLines((ls) => [
        ...ls,
        {
          id: `m:${at}`,
          price: focused.poc,
          label: 'Line',
          color: '#35c5d8',
          style: 'solid',
          source: 'manual',
          kind: 'custom',
          createdAt: at,
        },
      ]);
    },
    addValueAreaZone: () => {
      if (!focused || !Number.isFinite(focused.vah)) return;
      const at = Date.now();
      levels.setManualZones((zs) => [
        ...zs,
        {
          id: `z:${at}`,
          top: focused.vah,
          bottom: focused.val,
          label: 'VA zone',
          color: '#35c5d8',
          source: 'manual',
        },
      ]);
    },
    updateLine: (id: string, patch: Partial<UserLine>) =>
      levels.setManualLines((ls) => ls.map((l) => (l.id === id ? { ...l, ...patch } : l))),
    removeLine: (id: string) => levels.setManualLines((ls) => ls.filter((l) => l.id !== id)),
    removeZone: (id: string) => levels.setManualZones((zs) => zs.filter((z) => z.id !== id)),
  };

  const openAlert = () => {
    // The badge opens the note of the day the alert fired on.
    const at = o.profiles.findIndex(
      (p) => p.periods[0] && sessionDay(p.periods[0].startTime) === unseen.dayKey,
    );
    setUnseen((u) => ({ count: 0, dayKey: u.dayKey }));
    if (unseen.dayKey) o.onJournalDay?.(unseen.dayKey);
    o.patch(at >= 0 && at !== o.selected ? { insightsOpen: true, selIndex: at } : { insightsOpen: true });
    setSignals((x) => ({ ...x, journal: x.journal + 1 }));
  };

  /** Opens the drawer on the Plan tab with the editor on a new draft. */
  const raisePlan = () => {
    plans.requestEditor();
    o.patch({ insightsOpen: true });
    setSignals((x) => ({ ...x, plan: x.plan + 1 }));
  };

  return {
    plans,
    raisePlan,
    raiseJournal: () => {
      o.patch({ insightsOpen: true });
      setSignals((x) => ({ ...x, journal: x.journal + 1 }));
    },
    /** Opens the drawer on the Compass (Read tab) or on the Learn tab. */
    raiseCompass: () => {
      o.patch({ insightsOpen: true });
      setSignals((x) => ({ ...x, compass: x.compass + 1 }));
    },
    raiseLearn: () => {
      o.patch({ insightsOpen: true });
      setSignals((x) => ({ ...x, learn: x.learn + 1 }));
    },
    compass,
    addLine,
    center,
    levels,
    journal,
    unseen: unseen.count,
    openAlert,
    sweep,
    addLineAt,
    levelOps,
    chartLines,
    chartZones,
    layoutLevels,
    drawer,
    precision,
    openLevelsFile: o.openLevelsFile,
  };
}
