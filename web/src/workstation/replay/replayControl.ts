// Replay stepping of one chart instance: how far a frame or a beat moves the step, where a jump
// or a seek lands, and when a replay window counts as new.
import {
  advance,
  firstStep,
  msPerBar,
  nextBoundary,
  REPLAY_REAL_SPEEDS,
  typicalBarSpacing,
} from '../../structure/replayPace';
import { minuteOfDay } from '../../zevirov/clock';
import type { Bar } from '../../zevirov/types';
import { REPLAY_PERIOD_SPEEDS } from '../constants';
import { SESSION_ZONE } from '../viewProfiles';

const MINUTE_MS = 60_000;
const ROLL_MINUTE = 16 * 60;
/** A frame's elapsed time is clamped to this; a tab that slept does not leap. */
export const MAX_FRAME_MS = 1000;
const DEFAULT_PERIOD_MS = 650;
const DEFAULT_REAL_MULTIPLE = 32;

export interface ReplayPace {
  /** Period pace (`replayFast`) rather than real pace. */
  fast: boolean;
  smooth: boolean;
  /** Index into the period pace table (`replaySpeed2`). */
  periodSpeed: number;
  /** Index into the real pace table (`replayRealSpeed`). */
  realSpeed: number;
}

export function periodMsOf(index: number): number {
  return REPLAY_PERIOD_SPEEDS[index]?.ms ?? DEFAULT_PERIOD_MS;
}

export function realMultipleOf(index: number): number {
  return REPLAY_REAL_SPEEDS[index]?.multiple ?? DEFAULT_REAL_MULTIPLE;
}

export function realMsPerBar(bars: readonly Pick<Bar, 'time'>[], realSpeed: number): number {
  return msPerBar(typicalBarSpacing(bars), realMultipleOf(realSpeed));
}

/** Bars in the period the next bar after `step` belongs to (the last period's at the end). */
export function barsInPeriodAt(boundaries: readonly number[], step: number): number {
  let start = 0;
  for (const end of boundaries) {
    if (end > step) return end - start;
    start = end;
  }
  const n = boundaries.length;
  return n === 0 ? 1 : boundaries[n - 1] - (n > 1 ? boundaries[n - 2] : 0);
}

export interface FrameInput {
  step: number;
  carry: number;
  elapsedMs: number;
  /** The window's bar count. */
  bars: number;
  boundaries: readonly number[];
  pace: ReplayPace;
  /** Real pace: ms per bar. */
  msPerBar: number;
}

export interface FrameResult {
  step: number;
  carry: number;
  /** The step reached the window's end: playing stops. */
  done: boolean;
}

/** One animation frame of a smooth or real-pace replay. */
export function frameStep(f: FrameInput): FrameResult {
  const elapsed = Math.min(MAX_FRAME_MS, Math.max(0, f.elapsedMs));
  if (elapsed === 0) return { step: f.step, carry: f.carry, done: f.step >= f.bars };
  const moved = f.pace.fast
    ? advance(barsInPeriodAt(f.boundaries, f.step), elapsed, periodMsOf(f.pace.periodSpeed), f.carry)
    : advance(1, elapsed, f.msPerBar, f.carry);
  const step = Math.min(f.bars, f.step + moved.bars);
  return { step, carry: step >= f.bars ? 0 : moved.carry, done: step >= f.bars };
}

/** One beat of stepped period pace: the next period boundary. */
export function beatStep(boundaries: readonly number[], step: number, bars: number): FrameResult {
  const next = Math.min(bars, Math.max(step, nextBoundary(boundaries, step)));
  return { step: next, carry: 0, done: next >= bars };
}

/** The step a replay (re)starts at: the first period's bars, 0 without a window. */
export function openingStep(boundaries: readonly number[], bars: number): number {
  return bars === 0 ? 0 : Math.min(bars, firstStep(boundaries));
}

/**
 * What makes a replay window new: its session and the window's bounds. A live day's window grows
 * a bar at a time and stays the same window.
 */
export function replayWindowKey(
  sessionKey: string | null | undefined,
  win: { setId: string | null; start: number; end: number } | null | undefined,
): string | null {
  if (!sessionKey || !win) return null;
  return `${sessionKey}|${win.setId ?? ''}|${win.start}|${win.end}`;
}

/** Minutes since the 16:00 New York roll, so an evening minute comes before the morning. */
function rollMinute(instant: number): number {
  return (((minuteOfDay(instant, SESSION_ZONE) - ROLL_MINUTE) % 1440) + 1440) % 1440;
}

/** Bars whose New York minute (from the roll) lies before `minute` of day, at least 1. */
export function jumpStep(bars: readonly Pick<Bar, 'time'>[], minute: number): number {
  const target = (((minute - ROLL_MINUTE) % 1440) + 1440) % 1440;
  let n = 0;
  for (const b of bars) if (rollMinute(b.time) < target) n++;
  return Math.max(1, n);
}

/** Bars that ended by `instant`, at least 1. */
export function seekStep(bars: readonly Pick<Bar, 'time'>[], instant: number): number {
  let n = 0;
  for (const b of bars) if (b.time + MINUTE_MS <= instant) n++;
  return Math.max(1, n);
}

/** The cut instant after `step` bars: the end of the step-th bar; the first bar's start at 0. */
export function cutInstant(bars: readonly Pick<Bar, 'time'>[], step: number): number | null {
  if (bars.length === 0) return null;
  if (step <= 0) return bars[0].time;
  return bars[Math.min(step, bars.length) - 1].time + MINUTE_MS;
}

export interface FrameClock {
  requestFrame: (cb: (now: number) => void) => number;
  cancelFrame: (id: number) => void;
  every: (cb: () => void, ms: number) => number;
  stopEvery: (id: number) => void;
}

export const BROWSER_CLOCK: FrameClock = {
  requestFrame: (cb) => requestAnimationFrame(cb),
  cancelFrame: (id) => cancelAnimationFrame(id),
  every: (cb, ms) => window.setInterval(cb, ms),
  stopEvery: (id) => window.clearInterval(id),
};

export interface PlayInput {
  step: number;
  bars: number;
  boundaries: readonly number[];
  pace: ReplayPace;
  msPerBar: number;
  onStep: (step: number) => void;
  onDone: () => void;
}

/**
 * Plays from `step`: animation frames for smooth and real pace, a timer for stepped period pace.
 * Each call starts a fresh frame clock; the answer cancels it.
 */
export function playReplay(clock: FrameClock, p: PlayInput): () => void {
  let step = p.step;
  let carry = 0;
  let live = true;
  const finish = (r: FrameResult) => {
    if (r.step !== step) {
      step = r.step;
      p.onStep(step);
    }
    if (r.done) {
      live = false;
      p.onDone();
    }
  };
  if (p.pace.fast && !p.pace.smooth) {
    const id = clock.every(() => {
      if (live) finish(beatStep(p.boundaries, step, p.bars));
      if (!live) clock.stopEvery(id);
    }, periodMsOf(p.pace.periodSpeed));
    return () => {
      live = false;
      clock.stopEvery(id);
    };
  }
  let last: number | null = null;
  let frame = 0;
  const onFrame = (now: number) => {
    if (!live) return;
    const elapsed = last === null ? 0 : now - last;
    last = now;
    const r = frameStep({
      step,
      carry,
      elapsedMs: elapsed,
      bars: p.bars,
      boundaries: p.boundaries,
      pace: p.pace,
      msPerBar: p.msPerBar,
    });
    carry = r.carry;
    finish(r);
    if (live) frame = clock.requestFrame(onFrame);
  };
  frame = clock.requestFrame(onFrame);
  return () => {
    live = false;
    clock.cancelFrame(frame);
  };
}
