// The built-in sample session: synthetic ES-like one-minute bars from a seeded generator,
// so the page has something to chart offline and every run of a seed draws the same bars.
// Each generator takes its draws in a fixed order; changing that order changes every chart.

import type { Bar, TradingDay } from '../zevirov/types';
import {
  dayNumberOfKey,
  groupSessions,
  utcDayKey,
  weekdayOfDayNumber,
  zoneOffsetMinutes,
} from '../zevirov/session';

const MINUTE_MS = 60_000;
const DAY_MS = 86_400_000;

const GOLDEN = 0x6d2b79f5;

/** Mulberry32's output for one state (already advanced). */
function unit(state: number): number {
  let t = Math.imul(state ^ (state >>> 15), state | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}

/** The published 32-bit Mulberry32 generator: draws in [0, 1). */
export function mulberry32(seed: number): () => number {
  let state = seed | 0;
  return () => unit((state = (state + GOLDEN) | 0));
}

// The generators below keep the state in a local: each draw only adds the constant, so
// the k-th draw after state s is unit(s + k·constant) and nothing is allocated per draw.

/** A rough bell curve in [-1, 1] from the four draws after `state`. */
function bellAfter(state: number): number {
  return (
    (unit((state + GOLDEN) | 0) +
      unit((state + 2 * GOLDEN) | 0) +
      unit((state + 3 * GOLDEN) | 0) +
      unit((state + 4 * GOLDEN) | 0) -
      2) /
    2
  );
}

const toTick = (x: number, tick: number) => Math.round(x / tick) * tick;

export interface SampleOptions {
  seed?: number;
  /** UTC calendar date YYYY-MM-DD. */
  date?: string;
  basePrice?: number;
  tickSize?: number;
  minutes?: number;
  openMinuteUtc?: number;
  baseVolume?: number;
  volatilityTicks?: number;
  directionalOpen?: boolean;
  meanReversion?: number;
}

export const SAMPLE_DEFAULT_DATE = '2026-06-18';

const DEFAULTS: Required<SampleOptions> = {
  seed: 1,
  date: SAMPLE_DEFAULT_DATE,
  basePrice: 7730,
  tickSize: 0.25,
  minutes: 390,
  openMinuteUtc: 810,
  baseVolume: 2200,
  volatilityTicks: 6,
  directionalOpen: true,
  meanReversion: 0.04,
};

function withDefaults(options: SampleOptions, extra: SampleOptions = {}): Required<SampleOptions> {
  const o: Required<SampleOptions> = { ...DEFAULTS, ...extra };
  for (const key of Object.keys(options) as (keyof SampleOptions)[]) {
    if (options[key] !== undefined) (o as Record<string, unknown>)[key] = options[key];
  }
  return o;
}

function utcMidnight(date: string): number {
  return dayNumberOfKey(date) * DAY_MS;
}

// Every chart start builds the same few weeks of days, and asking the zone database for an
// offset costs more than generating a day's bars; a day's answer never changes.
const midnightOffsets = new Map<number, number>();

function newYorkOffsetAtMidnight(midnight: number): number {
  let offset = midnightOffsets.get(midnight);
  if (offset === undefined) {
    offset = zoneOffsetMinutes('America/New_York', midnight, -240);
    if (midnightOffsets.size >= 10_000) midnightOffsets.clear();
    midnightOffsets.set(midnight, offset);
  }
  return offset;
}

/** One regular-hours session: a directional first hour, then drift back to a moving anchor. */
export function sampleRthDay(options: SampleOptions = {}): Bar[] {
  const out: Bar[] = [];
  rthDayInto(out, withDefaults(options));
  return out;
}

function rthDayInto(out: Bar[], o: Required<SampleOptions>): void {
  // Locals, not option reads, in the loop: the options record may be in a slow shape.
  const tick = o.tickSize;
  const vol = o.volatilityTicks;
  const minutes = o.minutes;
  const baseVolume = o.baseVolume;
  const directional = o.directionalOpen;
  const reversion = o.meanReversion;
  let s = (o.seed + GOLDEN) | 0;
  const drift = (unit(s) - 0.5) * 0.9;
  const start = utcMidnight(o.date) + o.openMinuteUtc * MINUTE_MS;
  let c = o.basePrice;
  let anchor = o.basePrice;
  for (let h = 0; h < minutes; h++) {
    const push = directional && h < 60 ? drift * vol * 0.5 * tick : (anchor - c) * reversion;
    const noise = bellAfter(s) * vol * tick;
    const close = toTick(c + push + noise, tick);
    const open = c;
    const wick = Math.abs(bellAfter((s + 4 * GOLDEN) | 0)) * vol * 0.6 * tick;
    s = (s + 9 * GOLDEN) | 0;
    const k = h / minutes - 0.5;
    const shape = 1 + 1.6 * 4 * k * k;
    const volume = Math.max(1, Math.round(baseVolume * shape * (0.6 + unit(s) * 0.8)));
    out.push({
      time: start + h * MINUTE_MS,
      open,
      high: toTick(Math.max(open, close) + wick, tick),
      low: toTick(Math.min(open, close) - wick, tick),
      close,
      volume,
    });
    c = close;
    anchor += (c - anchor) * 0.02;
  }
}

/** A quieter, mean-reverting overnight session from midnight UTC. */
export function sampleOvernight(options: SampleOptions = {}): Bar[] {
  const o = withDefaults(options);
  return sampleRthDay({
    ...o,
    seed: (o.seed ^ 0x9e3779b9) >>> 0,
    minutes: 420,
    openMinuteUtc: 0,
    baseVolume: Math.round(0.42 * o.baseVolume),
    volatilityTicks: Math.max(2, 0.9 * o.volatilityTicks),
    directionalOpen: false,
    meanReversion: 0.012,
  });
}

/** A whole UTC day of minutes, busiest around New York's regular hours. */
export function sampleFullDay(options: SampleOptions = {}): Bar[] {
  const out: Bar[] = [];
  fullDayInto(out, withDefaults(options, { minutes: 1440 }));
  return out;
}

function fullDayInto(out: Bar[], o: Required<SampleOptions>): void {
  const tick = o.tickSize;
  const vol = o.volatilityTicks;
  const minutes = o.minutes;
  const baseVolume = o.baseVolume;
  const midnight = utcMidnight(o.date);
  const offset = newYorkOffsetAtMidnight(midnight);
  const rthOpen = 570 - offset;
  const rthClose = 960 - offset;
  let s = (o.seed + GOLDEN) | 0;
  const drift = (unit(s) - 0.5) * 0.9;
  let c = o.basePrice;
  let anchor = o.basePrice;
  for (let x = 0; x < minutes; x++) {
    let activity: number;
    if (x < 360) activity = 0.35;
    else if (x < rthOpen) activity = 0.6;
    else if (x < rthClose) {
      const k = (x - rthOpen) / (rthClose - rthOpen) - 0.5;
      activity = 1 + 0.6 * 4 * k * k;
    } else activity = 0.4;
    const scale = vol * (0.4 + 0.6 * activity);
    const push = x >= rthOpen && x < rthOpen + 60 ? drift * scale * 0.5 * tick : (anchor - c) * 0.03;
    const close = toTick(c + push + bellAfter(s) * scale * tick, tick);
    const open = c;
    const wick = Math.abs(bellAfter((s + 4 * GOLDEN) | 0)) * scale * 0.6 * tick;
    s = (s + 9 * GOLDEN) | 0;
    const volume = Math.max(1, Math.round(baseVolume * activity * (0.6 + unit(s) * 0.8)));
    out.push({
      time: midnight + x * MINUTE_MS,
      open,
      high: toTick(Math.max(open, close) + wick, tick),
      low: toTick(Math.min(open, close) - wick, tick),
      close,
      volume,
    });
    c = close;
    anchor += (c - anchor) * 0.02;
  }
}

export interface SampleDaysOptions extends SampleOptions {
  days?: number;
  /** First calendar date tried, YYYY-MM-DD (UTC). */
  startDate?: string;
}

/** `days` weekdays of full-day bars from `startDate`, each opening near the last close. */
export function sampleDays(options: SampleDaysOptions = {}): Bar[] {
  const { days = 5, startDate = '2026-06-15', ...rest } = options;
  const seed = rest.seed ?? 1;
  const tickSize = rest.tickSize ?? 0.25;
  let base = rest.basePrice ?? 7730;
  const first = dayNumberOfKey(startDate);
  const out: Bar[] = [];
  let made = 0;
  for (let i = 0; i < days + 21 && made < days && Number.isFinite(first); i++) {
    const n = first + i;
    const weekday = weekdayOfDayNumber(n);
    if (weekday === 0 || weekday === 6) continue;
    const g = made++;
    const before = out.length;
    fullDayInto(
      out,
      withDefaults(
        { ...rest, seed: seed * 100 + g, date: utcDayKey(n * DAY_MS), basePrice: base, tickSize },
        { minutes: 1440 },
      ),
    );
    const last = out.length > before ? out[out.length - 1].close : base;
    base = last + Math.round((mulberry32(seed * 7 + g + 1)() - 0.5) * 8) * tickSize;
  }
  return out;
}

/** A sample trading day and the overnight bars the profile and bar views show with it. */
export interface SampleSession extends TradingDay {
  overnight: Bar[];
}

/**
 * The 26 weekdays up to today's (or the last weekday's) UTC date, one session per UTC date.
 * Overnight bars carry the generator's default date, not their session's.
 */
export function sampleSessions(seed = 42, nowMs: number = Date.now()): SampleSession[] {
  let end = Math.floor(nowMs / DAY_MS);
  while (weekdayOfDayNumber(end) === 0 || weekdayOfDayNumber(end) === 6) end--;
  let start = end;
  for (let passed = 0; passed < 25;) {
    const w = weekdayOfDayNumber(--start);
    if (w !== 0 && w !== 6) passed++;
  }
  const bars = sampleDays({ days: 26, startDate: utcDayKey(start * DAY_MS), seed, basePrice: 5300 });
  return groupSessions(bars).map((day, i) => {
    let lo = Infinity;
    let hi = -Infinity;
    for (const b of day.bars) {
      if (b.low < lo) lo = b.low;
      if (b.high > hi) hi = b.high;
    }
    const basePrice = day.bars.length > 0 ? (lo + hi) / 2 : 5300;
    return { ...day, overnight: sampleOvernight({ seed: seed * 100 + i, basePrice, tickSize: 0.25 }) };
  });
}
