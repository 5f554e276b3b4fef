// One-minute bars regrouped into trading days as they stream in. A live update touches only
// the developing (last) day, so every earlier day keeps its session object and the bar list
// inside it, and the profile caches keyed by those lists answer at once.

import type { Bar, TradingDay } from '../../zevirov/types';
import { dayLabel, groupSessions, tradingDayKey } from '../../zevirov/session';

export const ROLL_MINUTE_ET = 960;

export interface SpineOptions {
  /** The live bars (any order). */
  bars: readonly Bar[] | ReadonlyMap<number, Bar>;
  /** Earlier contracts' bars spliced in front (continuous depth), or none. */
  depthBars?: readonly Bar[] | null;
  /** With depth: live bars before this instant are left to the depth. */
  reignStartMs?: number;
  boundaryMinEt?: number;
}

export interface SessionSpine {
  sessions: TradingDay[];
  depthBars: readonly Bar[] | null;
  reignStartMs: number;
  boundaryMinEt: number;
  devKey: string | null;
  devLabel: string;
}

const byBarTime = (a: Bar, b: Bar) => a.time - b.time;

function liveList(options: SpineOptions, depth: boolean, reign: number): Bar[] {
  const source = options.bars;
  const list: Bar[] = [];
  for (const b of source instanceof Map ? source.values() : (source as readonly Bar[])) {
    if (!depth || b.time >= reign) list.push(b);
  }
  return list.sort(byBarTime);
}

function spineOf(
  sessions: TradingDay[],
  depthBars: readonly Bar[] | null,
  reign: number,
  roll: number,
): SessionSpine {
  const dev = sessions.length ? sessions[sessions.length - 1] : undefined;
  return {
    sessions,
    depthBars,
    reignStartMs: reign,
    boundaryMinEt: roll,
    devKey: dev ? dev.key : null,
    devLabel: dev ? dev.label : '',
  };
}

function groups(options: SpineOptions): {
  sessions: TradingDay[];
  depth: readonly Bar[] | null;
  reign: number;
  roll: number;
} {
  const depth = options.depthBars ?? null;
  const reign = options.reignStartMs ?? 0;
  const roll = options.boundaryMinEt ?? ROLL_MINUTE_ET;
  const live = liveList(options, depth !== null, reign);
  const all = depth ? [...depth, ...live] : live;
  return { sessions: groupSessions(all, {}, roll), depth, reign, roll };
}

/** Groups every bar into trading days (16:00 New York roll); the last day is the developing one. */
export function buildSpine(options: SpineOptions): SessionSpine {
  const g = groups(options);
  return spineOf(g.sessions, g.depth, g.reign, g.roll);
}

function sameDay(a: TradingDay, b: TradingDay): boolean {
  if (a.key !== b.key || a.label !== b.label || a.bars.length !== b.bars.length) return false;
  const n = a.bars.length;
  if (n === 0) return true;
  const [a0, b0, an, bn] = [a.bars[0], b.bars[0], a.bars[n - 1], b.bars[n - 1]];
  return a0.time === b0.time && an.time === bn.time && an.close === bn.close && an.volume === bn.volume;
}

/**
 * The spine after `changed` bars arrived. Changes inside the developing day replace only
 * that day; a change elsewhere regroups everything but keeps each untouched day's object.
 */
export function updateSpine(
  previous: SessionSpine | null | undefined,
  options: SpineOptions,
  changed: readonly Bar[],
): SessionSpine {
  const depth = options.depthBars ?? null;
  const reign = options.reignStartMs ?? 0;
  const roll = options.boundaryMinEt ?? ROLL_MINUTE_ET;
  if (
    !previous ||
    previous.devKey === null ||
    previous.depthBars !== depth ||
    previous.reignStartMs !== reign ||
    previous.boundaryMinEt !== roll
  ) {
    return buildSpine(options);
  }
  const touched = new Set<string>();
  const inDev: Bar[] = [];
  let outside = false;
  for (const b of changed) {
    if (depth && b.time < reign) continue;
    const day = tradingDayKey(b.time, roll);
    touched.add(day);
    if (day === previous.devKey) inDev.push(b);
    else outside = true;
  }
  if (outside) {
    const g = groups(options);
    const oldByKey = new Map<string, TradingDay>();
    const last = previous.sessions.length - 1;
    previous.sessions.forEach((s, i) => {
      if (i !== last && !touched.has(s.key)) oldByKey.set(s.key, s);
    });
    const sessions = g.sessions.map((s) => {
      const old = oldByKey.get(s.key);
      return old && sameDay(old, s) ? old : s;
    });
    return spineOf(sessions, depth, reign, roll);
  }
  if (inDev.length === 0) return previous;
  // A new list, so that a spine once answered never changes under its holder. The day's
  // bars are in time order; a live bar nearly always replaces the last one or follows it.
  const dev = previous.sessions[previous.sessions.length - 1];
  const bars = dev.bars.slice();
  for (const b of inDev) {
    const last = bars.length - 1;
    if (last >= 0 && b.time === bars[last].time) bars[last] = b;
    else if (last < 0 || b.time > bars[last].time) bars.push(b);
    else {
      // Earlier in the day: the bar takes its minute's place (replacing one already there).
      const byTime = new Map<number, Bar>();
      for (const x of bars) byTime.set(x.time, x);
      byTime.set(b.time, b);
      bars.length = 0;
      for (const x of byTime.values()) bars.push(x);
      bars.sort(byBarTime);
    }
  }
  const key = previous.devKey;
  const sessions = previous.sessions.slice();
  sessions[sessions.length - 1] = { key, label: previous.devLabel || dayLabel(key), bars };
  return { ...previous, sessions };
}
