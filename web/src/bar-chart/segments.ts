// Series utilities for assembling grid history: contract segments fetched one after another,
// and an older contract's bars joined behind a newer one's, back-adjusted by their price ratio.

import type { Bar } from './types';

export interface Segment {
  contract: string;
  fromDay: string;
  toDay: string;
}

export interface SegmentAnswer {
  bars: Bar[];
  error?: string;
  ms?: number;
  waitMs?: number;
}

export interface SegmentReport {
  contract: string;
  from: string;
  to: string;
  bars: number;
  error?: string;
  retried?: boolean;
  stop?: 'no-such-contract' | 'failed';
  ms?: number;
  waitMs?: number;
}

export interface SegmentWalkOptions {
  retryDelayMs?: number;
  sleep?: (ms: number) => Promise<void>;
}

const NO_CONTRACT = 'no security definition';

const defaultSleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

function noSuchContract(error: string): boolean {
  return error.toLowerCase().includes(NO_CONTRACT);
}

/** One segment in flight at a time; the first failed segment is reported and ends the walk. */
export async function fetchSegmentsInTurn(
  segments: readonly Segment[],
  fetch: (segment: Segment) => Promise<SegmentAnswer>,
  deliver: (contract: string, bars: Bar[]) => void,
  report: (r: SegmentReport) => void,
  options: SegmentWalkOptions = {},
): Promise<void> {
  const delay = options.retryDelayMs ?? 3000;
  const sleep = options.sleep ?? defaultSleep;
  for (const seg of segments) {
    let answer: SegmentAnswer;
    let retried = false;
    let ms: number | undefined;
    let waitMs: number | undefined;
    try {
      answer = await fetch(seg);
    } catch (e) {
      answer = { bars: [], error: e instanceof Error ? e.message : String(e) };
    }
    const timed = typeof answer.ms === 'number';
    if (timed) {
      ms = answer.ms;
      waitMs = answer.waitMs ?? 0;
    }
    if (answer.error && !noSuchContract(answer.error)) {
      await sleep(delay);
      retried = true;
      try {
        answer = await fetch(seg);
      } catch (e) {
        answer = { bars: [], error: e instanceof Error ? e.message : String(e) };
      }
      if (timed) {
        ms = (ms ?? 0) + (answer.ms ?? 0);
        waitMs = (waitMs ?? 0) + (answer.waitMs ?? 0);
      }
    }
    const base = { contract: seg.contract, from: seg.fromDay, to: seg.toDay };
    const timing = timed ? { ms, waitMs } : {};
    if (answer.error) {
      report({
        ...base,
        bars: 0,
        error: answer.error,
        retried,
        stop: noSuchContract(answer.error) ? 'no-such-contract' : 'failed',
        ...timing,
      });
      return;
    }
    const bars = answer.bars ?? [];
    report({ ...base, bars: bars.length, ...(retried ? { retried } : {}), ...timing });
    deliver(seg.contract, bars);
  }
}

export interface JoinResult {
  bars: Bar[];
  joinFrom: number | null;
  factor: number | null;
}

export function joinBackAdjusted(
  newer: readonly Bar[],
  older: readonly Bar[],
  dayKey: (time: number) => string,
): JoinResult {
  if (newer.length === 0) return { bars: [], joinFrom: null, factor: null };
  const sorted = [...newer].sort((a, b) => a.time - b.time);
  if (older.length === 0) return { bars: sorted, joinFrom: null, factor: null };
  const olderByDay = new Map<string, Bar>();
  for (const b of older) olderByDay.set(dayKey(b.time), b);
  let factor: number | null = null;
  for (const b of sorted) {
    const o = olderByDay.get(dayKey(b.time));
    if (o && b.close > 0 && o.close > 0) {
      factor = b.close / o.close;
      break;
    }
  }
  if (factor === null) return { bars: sorted, joinFrom: null, factor: null };
  const firstDay = dayKey(sorted[0].time);
  const f = factor;
  const before = older
    .filter((b) => dayKey(b.time) < firstDay)
    .map((b) => ({ ...b, open: b.open * f, high: b.high * f, low: b.low * f, close: b.close * f }))
    .sort((a, b) => a.time - b.time);
  if (before.length === 0) return { bars: sorted, joinFrom: null, factor };
  return { bars: [...before, ...sorted], joinFrom: sorted[0].time, factor };
}
