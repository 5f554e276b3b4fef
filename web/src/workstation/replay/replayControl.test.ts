import { describe, expect, it } from 'vitest';
import { MIN, T0 } from '../../structure/testFixtures';
import {
  cutInstant,
  frameStep,
  jumpStep,
  playReplay,
  realMsPerBar,
  replayWindowKey,
  seekStep,
  type FrameClock,
  type ReplayPace,
} from './replayControl';
import { debriefReadyDay } from './sessionNotices';
import { followWindow, REPLAY_OFF as OFF_STATE } from './useReplay';

// T0 is 09:30 New York.
const minuteBars = (n: number, from = T0) => Array.from({ length: n }, (_, i) => ({ time: from + i * MIN }));

/** Frames and timers that run only when the test moves the clock. */
function fakeClock() {
  let now = 0;
  let nextId = 1;
  const frames = new Map<number, (t: number) => void>();
  const timers = new Map<number, { cb: () => void; ms: number; due: number }>();
  const clock: FrameClock = {
    requestFrame: (cb) => (frames.set(nextId, cb), nextId++),
    cancelFrame: (id) => frames.delete(id),
    every: (cb, ms) => (timers.set(nextId, { cb, ms, due: now + ms }), nextId++),
    stopEvery: (id) => timers.delete(id),
  };
  const run = (untilMs: number, frameMs = 16) => {
    while (now < untilMs) {
      now = Math.min(untilMs, now + frameMs);
      const due = [...frames.values()];
      frames.clear();
      for (const cb of due) cb(now);
      for (const t of [...timers.values()])
        while (t.due <= now) {
          t.due += t.ms;
          t.cb();
        }
    }
  };
  return { clock, run, frames, timers };
}

function play(pace: ReplayPace, bars: number, boundaries: number[], msPerBar = 1875, step = 0) {
  const c = fakeClock();
  const seen: number[] = [];
  let done = false;
  const stop = playReplay(c.clock, {
    step,
    bars,
    boundaries,
    pace,
    msPerBar,
    onStep: (s) => seen.push(s),
    onDone: () => (done = true),
  });
  return { ...c, seen, isDone: () => done, stop };
}

const SMOOTH: ReplayPace = { fast: true, smooth: true, periodSpeed: 3, realSpeed: 5 };
const STEPPED: ReplayPace = { ...SMOOTH, smooth: false };
const REAL: ReplayPace = { ...SMOOTH, fast: false };

describe('replay pace on the frame clock', () => {
  it('plays a 30-bar period in 650 ms smooth and stops at the end', () => {
    const p = play(SMOOTH, 60, [30, 60]);
    p.run(16 + 650);
    expect(p.seen.at(-1)).toBe(30);
    p.run(16 + 1300 + 16);
    expect(p.seen.at(-1)).toBe(60);
    expect(p.isDone()).toBe(true);
    expect(p.frames.size).toBe(0);
  });

  it('jumps a period each 650 ms stepped', () => {
    const p = play(STEPPED, 90, [30, 60, 90], 1875, 30);
    p.run(649, 1);
    expect(p.seen).toEqual([]);
    p.run(650 * 2, 1);
    expect(p.seen).toEqual([60, 90]);
    expect(p.isDone()).toBe(true);
    expect(p.timers.size).toBe(0);
  });

  it('advances a bar per 1875 ms at 32× real pace on minute bars', () => {
    expect(realMsPerBar(minuteBars(5), 5)).toBe(1875);
    expect(realMsPerBar(minuteBars(5), 99)).toBe(1875);
    const p = play(REAL, 10, [10], realMsPerBar(minuteBars(10), 5));
    p.run(2 + 1874, 2);
    expect(p.seen).toEqual([]);
    p.run(2 + 3752, 2);
    expect(p.seen).toEqual([1, 2]);
  });

  it('clamps a long frame to a second and skips a zero interval', () => {
    const base = { step: 0, carry: 0, bars: 100, boundaries: [30, 100], pace: REAL, msPerBar: 100 };
    expect(frameStep({ ...base, elapsedMs: 60_000 }).step).toBe(10);
    expect(frameStep({ ...base, elapsedMs: 0, carry: 0.9 })).toEqual({ step: 0, carry: 0.9, done: false });
  });

  it('cancels: no frame runs after stop', () => {
    const p = play(SMOOTH, 60, [30, 60]);
    p.run(200);
    const at = p.seen.at(-1);
    p.stop();
    p.run(2000);
    expect(p.seen.at(-1)).toBe(at);
    expect(p.frames.size).toBe(0);
  });
});

describe('replay positions', () => {
  it.each([
    ['10:00 on a 09:30 session', minuteBars(390), 600, 30],
    ['a time before the first bar', minuteBars(390), 540, 1],
    [
      'an evening bar counts before the morning',
      minuteBars(3, T0 - 15 * 60 * MIN).concat(minuteBars(5)),
      575,
      8,
    ],
  ])('jumps to %s', (_, bars, minute, want) => {
    expect(jumpStep(bars, minute)).toBe(want);
  });

  it('seeks by bars ended and never below one', () => {
    const bars = minuteBars(10);
    expect(seekStep(bars, T0 + 30_000)).toBe(1);
    expect(seekStep(bars, T0 + 3 * MIN)).toBe(3);
    expect(seekStep(bars, T0 + 99 * MIN)).toBe(10);
  });

  it('cuts at the end of the step-th bar, at the first bar before any step', () => {
    const bars = minuteBars(10);
    expect(cutInstant(bars, 0)).toBe(T0);
    expect(cutInstant(bars, 3)).toBe(T0 + 3 * MIN);
    expect(cutInstant([], 3)).toBeNull();
  });

  it('keeps a growing live window the same window; another session or bounds is new', () => {
    const win = { setId: 'rth', start: 570, end: 960 };
    const key = replayWindowKey('2026-03-02', win);
    expect(replayWindowKey('2026-03-02', { ...win })).toBe(key);
    expect(replayWindowKey('2026-03-03', win)).not.toBe(key);
    expect(replayWindowKey('2026-03-02', { ...win, end: 1020 })).not.toBe(key);
  });
});

describe('following the replay window', () => {
  const bars = minuteBars(90).map((b) => ({ ...b, open: 1, high: 1, low: 1, close: 1, volume: 1 }));
  const boundaries = [30, 60, 90];
  const on = { ...OFF_STATE, on: true, sessionKey: 'd1' };
  const win = (key: string, b = bars) => ({ key, sessionKey: key.split('|')[0], bars: b, boundaries });

  it('opens a new window on its first period and keeps the step while a live window grows', () => {
    const opened = followWindow(on, win('d1|rth|570|960'));
    expect(opened.step).toBe(30);
    const moved = { ...opened, step: 75 };
    const grown = followWindow(
      moved,
      win('d1|rth|570|960', [...bars, { ...bars[89], time: bars[89].time + MIN }]),
    );
    expect(grown.step).toBe(75);
    expect(grown.bars).toHaveLength(91);
    expect(followWindow(moved, win('d2|rth|570|960')).step).toBe(30);
  });

  it('lands a jump once its session has come, and a debrief at 0', () => {
    const jumping = { ...on, jumping: true, target: { sessionKey: 'd1', minute: 600 } };
    expect(followWindow(jumping, win('d0|rth|570|960')).target).not.toBeNull();
    const landed = followWindow(jumping, win('d1|rth|570|960'));
    expect([landed.step, landed.target]).toEqual([30, null]);
    expect(followWindow({ ...on, debrief: true, starting: true }, win('d1|rth|570|960')).step).toBe(0);
  });
});

describe('the debrief-ready notice', () => {
  // T0 is 09:30 New York; the close at 16:00 is 390 minutes later.
  const close = T0 + 390 * MIN;
  it.each([
    ['at the close', close, 960, null, false],
    ['5 minutes after', close + 5 * MIN, 960, null, false],
    ['6 minutes after', close + 6 * MIN, 960, null, true],
    ['before the close', close - MIN, 960, null, true],
  ])('%s', (_, now, end, told, none) => {
    expect(debriefReadyDay(now, end, told) === null).toBe(none);
  });
  it('tells once a day', () => {
    const day = debriefReadyDay(close + MIN, 960, null);
    expect(debriefReadyDay(close + 2 * MIN, 960, day)).toBeNull();
    expect(debriefReadyDay(close + 1440 * MIN, 960, day)).not.toBeNull();
  });
});
