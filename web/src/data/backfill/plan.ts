// Which whole trading days a tick fill asks Databento for, and how far its record reaches.

import { dayNumberOfKey, shiftDayKey, weekdayOfDayNumber } from '../../zevirov/session';
import { rollSchedule, tradingDayOf, tradingDayStart, type RollSegment } from '../rolls';
import { datedCodeOf } from '../symbols';

export const DATASET = 'GLBX.MDP3';
const DAY_MS = 86_400_000;

export interface DayRequest {
  /** Trading day, YYYY-MM-DD. */
  day: string;
  /** Dated code of the contract that is front that day. */
  symbol: string;
  /** root:YYYYMM */
  storeKey: string;
  startMs: number;
  endMs: number;
  /** Cut short (today's, or capped at the record's end): stored but never marked complete. */
  partial: boolean;
}

const isWeekday = (day: string): boolean => {
  const w = weekdayOfDayNumber(dayNumberOfKey(day));
  return w !== 0 && w !== 6;
};

function nextWeekday(day: string): string {
  let d = shiftDayKey(day, 1);
  while (!isWeekday(d)) d = shiftDayKey(d, 1);
  return d;
}

const segmentOf = (segments: readonly RollSegment[], day: string): RollSegment | undefined =>
  segments.find((s) => s.fromDay <= day && day <= s.toDay);

function requestOf(
  root: string,
  segment: RollSegment,
  day: string,
  startMs: number,
  endMs: number,
  partial: boolean,
): DayRequest {
  return {
    day,
    symbol: datedCodeOf(root, segment.contract),
    storeKey: `${root}:${segment.contract}`,
    startMs,
    endMs,
    partial,
  };
}

export interface PlanInput {
  root: string;
  targetDays: number;
  nowMs: number;
  completeDays?: ReadonlySet<string>;
}

/** The newest `targetDays` weekdays before today not yet complete, newest first. Throws a message. */
export function planTickDays({ root, targetDays, nowMs, completeDays }: PlanInput): DayRequest[] {
  const target = Math.floor(targetDays);
  if (!(target > 0)) return [];
  const today = tradingDayOf(nowMs);
  const days: string[] = [];
  for (let d = shiftDayKey(today, -1); days.length < target; d = shiftDayKey(d, -1))
    if (isWeekday(d)) days.push(d);
  const oldest = days[days.length - 1];
  const { segments } = rollSchedule(root, oldest, today);
  const out: DayRequest[] = [];
  for (const day of days) {
    if (completeDays?.has(day)) continue;
    const segment = segmentOf(segments, day);
    if (!segment) throw new Error(`No roll segment owns ${day} for ${root} (schedule ${oldest}..${today}).`);
    out.push(requestOf(root, segment, day, tradingDayStart(day), tradingDayStart(nextWeekday(day)), false));
  }
  return out;
}

/** Today's session so far, up to the record's end; none when nothing of it is in the record yet. */
export function todayRequest({
  root,
  nowMs,
  availableEndMs,
}: {
  root: string;
  nowMs: number;
  availableEndMs: number | null | undefined;
}): DayRequest | null {
  const today = tradingDayOf(nowMs);
  const startMs = tradingDayStart(today);
  const endMs = availableEndMs == null ? nowMs : Math.min(nowMs, availableEndMs);
  if (!(endMs > startMs)) return null;
  const { segments } = rollSchedule(root, tradingDayOf(nowMs - 40 * DAY_MS), today);
  const segment = segmentOf(segments, today);
  if (!segment) throw new Error(`No roll segment owns ${today} for ${root}.`);
  return requestOf(root, segment, today, startMs, endMs, true);
}

/** Drops what lies past the record's end and cuts the request that crosses it. */
export function capAtAvailable(
  requests: readonly DayRequest[],
  availableEndMs: number | null | undefined,
): DayRequest[] {
  if (availableEndMs == null) return requests.slice();
  const out: DayRequest[] = [];
  for (const r of requests) {
    if (r.endMs <= availableEndMs) out.push(r);
    else if (r.startMs < availableEndMs) out.push({ ...r, endMs: availableEndMs, partial: true });
  }
  return out;
}

const isoMs = (v: unknown): number | null => {
  if (typeof v !== 'string') return null;
  const t = Date.parse(v);
  return Number.isFinite(t) ? t : null;
};

/** The end of the record from "metadata.get_dataset_range": the earlier of the trades and ohlcv-1m ends. */
export function availableEndOf(json: string): number | null {
  let o: unknown;
  try {
    o = JSON.parse(json);
  } catch {
    return null;
  }
  if (!o || typeof o !== 'object') return null;
  const top = o as { end?: unknown; schema?: Record<string, { end?: unknown } | undefined> };
  const schema = top.schema && typeof top.schema === 'object' ? top.schema : {};
  const ends = [isoMs(schema.trades?.end), isoMs(schema['ohlcv-1m']?.end)].filter(
    (t): t is number => t !== null,
  );
  if (ends.length) return Math.min(...ends);
  return isoMs(top.end);
}
