// The replay and debrief state of one chart instance. It is never stored: a replay ends with the
// page. `useReplay` holds the state and the operations; `useReplayDriver` follows the view's
// replay window and plays it on animation frames.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { REPLAY_REAL_SPEEDS, nextBoundary, previousBoundary } from '../../structure/replayPace';
import { notify } from '../../shell/ui';
import { readStored, writeStored, isPlainObject } from '../../state/storage';
import { debriefDaysOf } from '../debrief/moments';
import type { Bar } from '../../zevirov/types';
import { REPLAY_PERIOD_SPEEDS } from '../constants';
import type { WorkstationSettings } from '../settings';
import type { ReplayCut, ViewProfiles } from '../viewProfiles';
import type { ReplayTransportProps } from '../chartArea/ReplayTransport';
import {
  BROWSER_CLOCK,
  cutInstant,
  jumpStep,
  openingStep,
  playReplay,
  realMsPerBar,
  replayWindowKey,
  seekStep,
  type FrameClock,
  type ReplayPace,
} from './replayControl';

export const NO_MOMENTS_TEXT = 'The debrief needs a session with at least one readable moment';
export const NOTE_ADDED_TEXT = 'Added to Notes';
/** New York minute of the cash open, where "r" starts a replay. */
export const OPEN_MINUTE = 9 * 60 + 30;

export interface ReplayState {
  on: boolean;
  playing: boolean;
  /** Bars shown. */
  step: number;
  debrief: boolean;
  /** A debrief has just started: the first window keeps the step at 0. */
  starting: boolean;
  locked: boolean;
  /** The jump to a time is on; `target` is waiting for its session's window. */
  jumping: boolean;
  target: { sessionKey: string; minute: number } | null;
  /** The replayed session and, before its window arrived, the instant it is cut at. */
  sessionKey: string | null;
  pendingAt: number | null;
  windowKey: string | null;
  bars: readonly Bar[];
  boundaries: readonly number[];
}

export const REPLAY_OFF: ReplayState = {
  on: false,
  playing: false,
  step: 0,
  debrief: false,
  starting: false,
  locked: false,
  jumping: false,
  target: null,
  sessionKey: null,
  pendingAt: null,
  windowKey: null,
  bars: [],
  boundaries: [],
};

type ReplaySettings = Pick<
  WorkstationSettings,
  'view' | 'selIndex' | 'replaySpeed2' | 'replaySmooth' | 'replayFast' | 'replayRealSpeed'
>;

export interface ReplayDeps {
  settings: ReplaySettings;
  patch: (p: Partial<WorkstationSettings>) => void;
  sessions: readonly { key: string; label: string; bars: readonly Bar[] }[];
  /** The instance's store symbol, for the debrief record. */
  storeSymbol: string;
  /** The view's selected session outside a replay (read when an operation runs). */
  selectedIndex: () => number;
  /** The moments a debrief reads; none means there is nothing to debrief. */
  findMoments: (bars: readonly Bar[]) => readonly unknown[];
  /** Writes a note into the Notes journal of `day`; false when it was not kept. */
  addJournalNote: (day: string, entry: { at: number; kind: 'note'; text: string }) => boolean;
}

export function debriefKey(storeSymbol: string): string {
  return `debrief:${storeSymbol}`;
}

/** Merges a debrief record with a day into the stored records of the symbol, by day. */
export function mergeDebriefRecord(
  stored: unknown,
  record: { day?: unknown },
): Record<string, unknown> | null {
  if (typeof record.day !== 'string' || record.day === '') return null;
  const base = isPlainObject(stored) ? stored : {};
  const days = debriefDaysOf(base);
  return { ...base, days: { ...days, [record.day]: { ...days[record.day], ...record } } };
}

export function useReplay(d: ReplayDeps) {
  const [state, setState] = useState<ReplayState>(REPLAY_OFF);
  const deps = useRef(d);
  deps.current = d;
  const set = useCallback((f: (s: ReplayState) => ReplayState) => setState(f), []);
  const current = useRef(state);
  current.current = state;

  const ops = useMemo(() => {
    const firstBarOf = (index: number) => deps.current.sessions[index]?.bars[0];
    const endReplay = () => set(() => REPLAY_OFF);
    const jumpToTime = (index: number, minute: number) => {
      const first = firstBarOf(index);
      const session = deps.current.sessions[index];
      if (!first || !session) return;
      deps.current.patch({ selIndex: index });
      set((s) => ({
        ...REPLAY_OFF,
        bars: s.sessionKey === session.key ? s.bars : [],
        boundaries: s.sessionKey === session.key ? s.boundaries : [],
        windowKey: s.sessionKey === session.key ? s.windowKey : null,
        on: true,
        jumping: true,
        target: { sessionKey: session.key, minute },
        sessionKey: session.key,
        pendingAt: first.time,
      }));
    };
    const startDebrief = () => {
      const dd = deps.current;
      const index = dd.selectedIndex();
      const first = firstBarOf(index);
      const session = dd.sessions[index];
      if (!first || !session) return;
      if (dd.settings.view === 'composite') dd.patch({ view: 'multi', selIndex: index });
      else dd.patch({ selIndex: index });
      set(() => ({
        ...REPLAY_OFF,
        on: true,
        debrief: true,
        starting: true,
        sessionKey: session.key,
        pendingAt: first.time,
      }));
    };
    return {
      endReplay,
      jumpToTime,
      startDebrief,
      endJump: () => set((s) => (s.jumping ? REPLAY_OFF : s)),
      seekTo: (instant: number) =>
        set((s) =>
          s.on ? { ...s, playing: false, step: Math.min(s.bars.length, seekStep(s.bars, instant)) } : s,
        ),
      lockDebrief: (flag: boolean) => set((s) => ({ ...s, locked: flag })),
      saveDebrief: (record: { day?: unknown }) => {
        const key = debriefKey(deps.current.storeSymbol);
        const next = mergeDebriefRecord(readStored(key), record);
        if (next) writeStored(key, next);
      },
      /**
       * Adds a note to the Notes of `day`: the day of the session the debrief read, fixed when it
       * started. Without one, the selected session's day.
       */
      addDebriefNote: (text: string, day?: string) => {
        const t = text.trim();
        const dd = deps.current;
        day ||= dd.sessions[dd.selectedIndex()]?.key;
        if (t === '' || !day) return;
        if (dd.addJournalNote(day, { at: Date.now(), kind: 'note', text: t }))
          notify(NOTE_ADDED_TEXT, 'info');
      },
      pickDebriefDay: (index: number) => {
        set((s) => ({ ...s, playing: false }));
        deps.current.patch({ selIndex: index });
      },
      revealPlay: () => set((s) => (s.on ? { ...s, playing: true } : s)),
      /** Stops a replay, or starts one of the selected day at the open. */
      toggleReplay: () => {
        if (current.current.on) endReplay();
        else jumpToTime(deps.current.selectedIndex(), OPEN_MINUTE);
      },
      /** Play or pause, during a replay that is not locked. */
      togglePlay: () => set((s) => (s.on && !s.locked ? { ...s, playing: !s.playing } : s)),
      pause: () => set((s) => (s.playing ? { ...s, playing: false } : s)),
      /** A period, or a minute (one bar) with `minute`; pauses. */
      stepBy: (dir: -1 | 1, minute: boolean) =>
        set((s) => {
          if (!s.on || s.locked || s.bars.length === 0) return s;
          const n = s.bars.length;
          const to = minute
            ? s.step + dir
            : dir > 0
              ? nextBoundary(s.boundaries, s.step)
              : previousBoundary(s.boundaries, s.step);
          return { ...s, playing: false, step: Math.max(1, Math.min(n, to)) };
        }),
      seek: (position: number) =>
        set((s) =>
          s.on
            ? { ...s, playing: false, step: Math.max(1, Math.min(s.bars.length, Math.round(position))) }
            : s,
        ),
    };
  }, [set]);

  // The cut: the end of the step-th bar once the window is known, the session's first bar before.
  const cut = useMemo<ReplayCut | null>(() => {
    if (!state.on || !state.sessionKey) return null;
    const at = state.bars.length > 0 ? cutInstant(state.bars, state.step) : state.pendingAt;
    return { sessionKey: state.sessionKey, at };
  }, [state.on, state.sessionKey, state.bars, state.step, state.pendingAt]);

  return { state, setState, cut, ...ops };
}

export type ReplayControl = ReturnType<typeof useReplay>;

function paceOf(s: ReplaySettings): ReplayPace {
  return {
    fast: s.replayFast,
    smooth: s.replaySmooth,
    periodSpeed: s.replaySpeed2,
    realSpeed: s.replayRealSpeed,
  };
}

/** The step after the view's replay window changed: new windows reset, a growing one keeps it. */
export function followWindow(
  s: ReplayState,
  win: { key: string | null; sessionKey: string | null; bars: readonly Bar[]; boundaries: readonly number[] },
): ReplayState {
  if (!s.on || win.key === null) return s;
  const bars = win.bars;
  if (s.target && s.target.sessionKey === win.sessionKey) {
    return {
      ...s,
      windowKey: win.key,
      sessionKey: win.sessionKey,
      bars,
      boundaries: win.boundaries,
      step: Math.min(bars.length, jumpStep(bars, s.target.minute)),
      target: null,
      playing: false,
    };
  }
  if (s.target) return s;
  if (win.key !== s.windowKey) {
    const step = s.starting ? 0 : openingStep(win.boundaries, bars.length);
    return {
      ...s,
      windowKey: win.key,
      sessionKey: win.sessionKey,
      bars,
      boundaries: win.boundaries,
      step,
      starting: false,
      playing: false,
    };
  }
  const same =
    bars.length === s.bars.length &&
    (bars.length === 0 || (bars[0].time === s.bars[0].time && bars.at(-1)!.time === s.bars.at(-1)!.time));
  if (same) return s;
  return { ...s, bars, boundaries: win.boundaries, step: Math.min(s.step, bars.length) };
}

export interface DriverInput {
  settings: ReplaySettings;
  patch: (p: Partial<WorkstationSettings>) => void;
  view: Pick<
    ViewProfiles,
    'replayWindow' | 'activeWindow' | 'chartSessions' | 'selectedIndex' | 'replayClockLabel'
  >;
  findMoments: (bars: readonly Bar[]) => readonly unknown[];
  zoneAbbr: string;
  clock?: FrameClock;
}

/** Follows the view's replay window, plays it and builds the transport's props. */
export function useReplayDriver(r: ReplayControl, d: DriverInput): ReplayTransportProps | null {
  const { state, setState } = r;
  const win = d.view.replayWindow;
  const sessionKey = d.view.chartSessions[d.view.selectedIndex]?.key ?? null;
  const key = win ? replayWindowKey(sessionKey, d.view.activeWindow) : null;

  useEffect(() => {
    if (!win) return;
    setState((s) => followWindow(s, { key, sessionKey, bars: win.bars, boundaries: win.boundaries }));
  }, [setState, win, key, sessionKey, state.target]);

  // A debrief needs something to read in its window.
  const findMoments = useRef(d.findMoments);
  findMoments.current = d.findMoments;
  useEffect(() => {
    if (!state.debrief || state.bars.length === 0) return;
    if (findMoments.current(state.bars).length > 0) return;
    notify(NO_MOMENTS_TEXT, 'info');
    r.endReplay();
  }, [state.debrief, state.windowKey, state.bars, r]);

  const pace = paceOf(d.settings);
  const clock = d.clock ?? BROWSER_CLOCK;
  const stepRef = useRef(state.step);
  stepRef.current = state.step;
  const n = state.bars.length;
  useEffect(() => {
    if (!state.on || !state.playing || n === 0) return;
    return playReplay(clock, {
      step: stepRef.current,
      bars: n,
      boundaries: state.boundaries,
      pace,
      msPerBar: realMsPerBar(state.bars, pace.realSpeed),
      onStep: (step) => setState((s) => ({ ...s, step })),
      onDone: () => setState((s) => ({ ...s, playing: false })),
    });
    // The bars themselves ride along with their count; a fresh clock starts on every change.
  }, [
    state.on,
    state.playing,
    state.windowKey,
    n,
    pace.fast,
    pace.smooth,
    pace.periodSpeed,
    pace.realSpeed,
    clock,
  ]);

  // Where "r" starts the day: its bars before the 09:30 open, at least 1 and never past the end.
  const openAt = useMemo(() => jumpStep(state.bars, OPEN_MINUTE), [state.bars]);
  if (!state.on || n === 0) return null;
  const label = d.view.replayClockLabel(state.step);
  const space = label.indexOf(' ');
  const speeds = pace.fast ? REPLAY_PERIOD_SPEEDS : REPLAY_REAL_SPEEDS;
  const speedIndex = pace.fast ? pace.periodSpeed : pace.realSpeed;
  return {
    playing: state.playing,
    position: Math.max(1, state.step),
    bars: n,
    resetPosition: openAt,
    periodLetter: space > 0 ? label.slice(0, space) : '',
    timeText: space > 0 ? label.slice(space + 1) : label,
    zoneAbbr: d.zoneAbbr,
    fast: pace.fast,
    smooth: pace.smooth,
    speedLabel: speeds[speedIndex]?.label ?? '',
    locked: state.locked,
    onPause: r.pause,
    onTogglePlay: r.togglePlay,
    onSeek: r.seek,
    onStep: r.stepBy,
    onSpeed: () =>
      pace.fast
        ? d.patch({ replaySpeed2: (pace.periodSpeed + 1) % REPLAY_PERIOD_SPEEDS.length })
        : d.patch({ replayRealSpeed: (pace.realSpeed + 1) % REPLAY_REAL_SPEEDS.length }),
    onFast: () => d.patch({ replayFast: !pace.fast }),
    onSmooth: () => d.patch({ replaySmooth: !pace.smooth }),
  };
}
