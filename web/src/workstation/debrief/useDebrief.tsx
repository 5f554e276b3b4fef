// The Session Debrief of one chart instance: the moments of the focused session read against the
// session before it, and the panel that steps through them on the replay.
import { useCallback, useMemo, useRef } from 'react';
import {
  liqKnobs,
  storedCalibration,
  tailsAndPoorExtremes,
  tempoKnobs,
  tempoRead,
  tempoWord,
  volumeFlow,
} from '../../structure';
import { minuteOfDay } from '../../zevirov/clock';
import type { Bar, Zevirov } from '../../zevirov/types';
import type { ReplayControl } from '../replay/useReplay';
import { sessionDay, shortDayText } from '../journal/journal';
import { resolvedScenarios, shownTitle } from '../plans/model';
import { readPlan } from '../plans/store';
import { DebriefPanel } from './DebriefPanel';
import {
  findMoments,
  type DebriefMoment,
  type HistoryRow,
  type MomentContext,
  type PlanRow,
} from './moments';

export interface DebriefInputs {
  replay: ReplayControl;
  /** The view's day profiles and overnight profiles, oldest first, and the focused index. */
  profiles: readonly Zevirov[];
  overnight: readonly (Zevirov | null)[];
  selectedIndex: number;
  sessions: readonly { key: string; label: string; bars: readonly Bar[] }[];
  overnightBars: readonly Bar[];
  openFramework: string;
  historyRows: readonly HistoryRow[];
  storeSymbol: string;
  /** The display zone of the chart's times. */
  zone?: string;
  composite: boolean;
}

const OUTCOME_TEXT = { took: 'took it', skipped: 'skipped', faded: 'faded it' } as const;

function contextOf(prior: Zevirov | undefined, on: Zevirov | null | undefined): MomentContext {
  const c: MomentContext = {};
  if (prior && prior.levels.length > 0) {
    c.priorVah = prior.vah;
    c.priorVal = prior.val;
    c.priorHigh = prior.rangeHigh;
    c.priorLow = prior.rangeLow;
    const t = tailsAndPoorExtremes(prior);
    if (t.poorHigh) c.priorPoorHigh = prior.rangeHigh;
    if (t.poorLow) c.priorPoorLow = prior.rangeLow;
  }
  if (on && on.levels.length > 0) {
    c.overnightHigh = on.rangeHigh;
    c.overnightLow = on.rangeLow;
  }
  return c;
}

export function useDebrief(d: DebriefInputs) {
  const i = d.selectedIndex;
  const profile = d.profiles[i];
  const config = profile?.config;
  const calibration = useMemo(() => storedCalibration(), []);
  const ctx = useMemo<MomentContext>(
    () => ({
      ...contextOf(d.profiles[i - 1], d.overnight[i]),
      openFramework: d.openFramework,
      overnightBars: d.overnightBars,
      liquidation: liqKnobs(calibration),
    }),
    [d.profiles, d.overnight, i, d.openFramework, d.overnightBars, calibration],
  );
  // A debrief reads the moments of its replay window once per start or picked day: the profiles
  // around it are rebuilt at every step of the replay, and the steps must not start over.
  const st = d.replay.state;
  const frozen = useRef<{
    key: string;
    bars: readonly Bar[];
    moments: DebriefMoment[];
    index: number;
  } | null>(null);
  const runs = useRef(0);
  // A picked day is read once its own window has come.
  const picked = useRef<string | null>(null);
  if (!st.debrief || st.starting) {
    frozen.current = null;
    picked.current = null;
  } else if (
    config &&
    st.sessionKey &&
    st.bars.length > 0 &&
    !frozen.current &&
    (picked.current === null || picked.current === st.sessionKey)
  )
    frozen.current = {
      key: `${st.sessionKey}|${++runs.current}`,
      bars: st.bars,
      moments: findMoments(st.bars, config, ctx),
      index: i,
    };
  const momentsOf = useCallback(
    (bars: readonly Bar[]): DebriefMoment[] => {
      const f = frozen.current;
      if (f) return f.moments;
      return config && bars.length > 0 ? findMoments(bars, config, ctx) : [];
    },
    [config, ctx],
  );

  const moments = frozen.current?.moments ?? [];
  const bars = frozen.current?.bars ?? st.bars;
  const at = frozen.current?.index ?? i;
  const session = d.sessions[at];
  // The day of the session under review, from its whole window: the replay's cut must not move it.
  const first = bars.length > 0 ? bars[0].time : profile?.periods[0]?.startTime;
  const dayKey = first !== undefined ? sessionDay(first) : (session?.key ?? '');
  const dayLabel = session?.label || (dayKey ? shortDayText(dayKey) : '');
  const days = useMemo(
    () =>
      d.sessions
        .map((s, index) => ({ label: s.label || shortDayText(s.key), index, has: s.bars.length > 0 }))
        .filter((x) => x.has)
        .map(({ label, index }) => ({ label, index })),
    [d.sessions],
  );
  const plans = useMemo<PlanRow[]>(
    () =>
      !st.debrief || !dayKey
        ? []
        : resolvedScenarios(readPlan(d.storeSymbol, dayKey)).map((s) => ({
            title: shownTitle(s),
            state: s.state,
            outcome: s.outcome ? OUTCOME_TEXT[s.outcome.call] : undefined,
          })),
    [st.debrief, dayKey, d.storeSymbol],
  );
  const zone = d.zone;
  const clock = useCallback(
    (at: number) => {
      const m = minuteOfDay(at, zone);
      return `${String(Math.floor(m / 60)).padStart(2, '0')}:${String(m % 60).padStart(2, '0')}`;
    },
    [zone],
  );
  const tempo = useCallback(
    (bars: readonly Bar[], p: Zevirov) => {
      const t = tempoRead(bars, {
        letterHeight: p.config.tickSize * Math.max(1, p.config.ticksPerLevel),
        periods: p.periods,
        knobs: tempoKnobs(calibration),
        priorBars: d.overnightBars,
      });
      return { word: tempoWord(t), shrinking: t.shrinkingPeriods };
    },
    [calibration, d.overnightBars],
  );

  const r = d.replay;
  const panel =
    st.debrief && !d.composite && moments.length > 0 && config ? (
      <DebriefPanel
        key={frozen.current?.key ?? dayKey}
        moments={moments}
        bars={bars}
        config={config}
        precision={config.pricePrecision}
        overnightBars={d.overnightBars}
        liquidation={ctx.liquidation}
        tempo={tempo}
        volume={volumeFlow}
        dayLabel={dayLabel}
        dayKey={dayKey}
        days={days}
        focusedIndex={at}
        historyRows={d.historyRows}
        plans={plans}
        openFramework={d.openFramework}
        clock={clock}
        onPickDay={(index) => {
          frozen.current = null;
          picked.current = d.sessions[index]?.key ?? null;
          r.pickDebriefDay(index);
        }}
        onJump={r.seekTo}
        onRevealPlay={r.revealPlay}
        onLock={r.lockDebrief}
        onComplete={r.saveDebrief}
        onAddNote={(text) => r.addDebriefNote(text, dayKey)}
        onClose={r.endReplay}
      />
    ) : null;

  return { findMoments: momentsOf, slot: panel ? { moments: moments.length, panel } : null };
}
