// Holds today's profile engine to the results of the frozen reference copy in ./reference over
// generated histories: several seeds, tick sizes and row heights, period lengths, session windows
// across the clock changes, bad bars, and volume at price with and without side data.
import { describe, expect, it } from 'vitest';
import * as now from '../index';
import * as refBuilder from './reference/builder';
import * as refSession from './reference/session';
import * as refComposite from './reference/composite';
import * as refCalendar from './reference/calendar';
import type { Bar, VapCell, VapSource, ZevirovConfig } from '../types';

const MIN = 60_000;
const DAY = 86_400_000;

function random(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

interface History {
  bars: Bar[];
  vap: VapSource;
}

interface HistoryOptions {
  seed: number;
  tick: number;
  /** First minute, UTC. */
  from: number;
  days: number;
  /** Share of bars with something wrong. */
  bad: number;
  /** Share of bars with volume-at-price cells; 0 for none. */
  cells: number;
  /** Whether some bars carry NaN or negative volume (inputs whose handling was mended since). */
  degenerate: boolean;
}

/** Trading hours (Sunday 18:00 to Friday 17:00 New York, pause 17–18) of one-minute bars in whole ticks. */
function history(o: HistoryOptions): History {
  const r = random(o.seed);
  const bars: Bar[] = [];
  const cellsAt = new Map<number, VapCell[]>();
  let price = Math.round(5000 / o.tick) + Math.floor(r() * 200);
  for (let t = o.from; t < o.from + o.days * DAY; t += MIN) {
    const nyMinute = now.minuteOfDay(t, 'America/New_York');
    const weekday = new Date(t - 5 * 3_600_000).getUTCDay();
    if (nyMinute >= 1020 && nyMinute < 1080) continue;
    if (weekday === 6 || (weekday === 5 && nyMinute >= 1020) || (weekday === 0 && nyMinute < 1080)) continue;
    if (r() < 0.03) continue; // a quiet minute
    const open = price;
    price += Math.floor(r() * 9) - 4;
    const lo = Math.min(open, price) - Math.floor(r() * 3);
    const hi = Math.max(open, price) + Math.floor(r() * 3);
    const close = price;
    let volume = r() < 0.1 ? 0 : 1 + Math.floor(r() * 500);
    if (r() < 0.05) volume += 0.5;
    const bar: Bar = {
      time: t,
      open: open * o.tick,
      high: hi * o.tick,
      low: lo * o.tick,
      close: close * o.tick,
      volume,
    };
    if (r() < o.bad) damage(bar, r, o.tick);
    if (o.degenerate && r() < 0.02) bar.volume = r() < 0.5 ? NaN : -3;
    if (r() < o.cells) cellsAt.set(t, cellsOf(r, lo, hi, volume));
    bars.push(bar);
  }
  // A few bars out of order and a repeated minute.
  for (let k = 0; k < bars.length * o.bad; k++) {
    const i = Math.floor(r() * (bars.length - 1));
    [bars[i], bars[i + 1]] = [bars[i + 1], bars[i]];
  }
  if (bars.length > 10) bars.push({ ...bars[Math.floor(bars.length / 2)] });
  return { bars, vap: { key: `h${o.seed}`, at: (t) => cellsAt.get(t) } };
}

function damage(bar: Bar, r: () => number, tick: number): void {
  const kind = Math.floor(r() * 7);
  if (kind === 0) bar.high = NaN;
  else if (kind === 1) [bar.low, bar.high] = [bar.high + tick, bar.low];
  else if (kind === 2) bar.high = bar.low + 10_001 * tick;
  else if (kind === 3) bar.high = bar.low + 10_000 * tick;
  else if (kind === 4) {
    bar.low += 15_000 * tick;
    bar.high += 15_000 * tick;
  } else if (kind === 5) bar.low = -Infinity;
  else bar.close = NaN;
}

function cellsOf(r: () => number, lo: number, hi: number, volume: number): VapCell[] {
  const cells: VapCell[] = [];
  const sided = r() < 0.7;
  for (let p = lo; p <= hi; p++) {
    if (r() < 0.2) continue;
    const v = Math.floor((volume / (hi - lo + 1)) * (0.5 + r()));
    const bv = sided ? Math.floor(v * r()) : 0;
    cells.push({ p, v, bv, av: sided ? v - bv : 0 });
  }
  const odd = r();
  if (odd < 0.05)
    cells.push({ p: hi + 3, v: 7, bv: 1, av: 2 }); // just outside the bar
  else if (odd < 0.07)
    cells.push({ p: lo - 200, v: 4, bv: 0, av: 0 }); // beyond the first try's margin
  else if (odd < 0.08) cells.push({ p: lo, v: NaN, bv: 0, av: 0 });
  else if (odd < 0.09) cells.push({ p: hi, v: -2, bv: 0, av: 0 });
  else if (odd < 0.095) cells.push({ p: hi + 600_000, v: 1, bv: 0, av: 0 }); // far enough for the sparse rows
  return cells;
}

/** Every field of a profile, composite or day list as plain values, in a fixed order. */
function plain(value: unknown, depth = 0): unknown {
  if (value === null || typeof value !== 'object') return value;
  // Bars are the caller's objects: both engines must hand back the same ones.
  if ('open' in value && 'time' in value) return value;
  if (depth > 8) throw new Error('too deep');
  if (ArrayBuffer.isView(value)) return Array.from(value as unknown as ArrayLike<number>);
  if (Array.isArray(value)) return value.map((v) => plain(v, depth + 1));
  if (
    value instanceof Map ||
    (typeof (value as Map<unknown, unknown>).get === 'function' && Symbol.iterator in value)
  ) {
    const m = value as ReadonlyMap<number, number>;
    const entries = [...m].map(([k, v]) => [k, v]);
    return { size: m.size, entries };
  }
  const out: Record<string, unknown> = {};
  const keys = new Set<string>();
  for (let o: object | null = value; o && o !== Object.prototype; o = Object.getPrototypeOf(o)) {
    for (const k of Object.getOwnPropertyNames(o)) if (k !== 'constructor') keys.add(k);
  }
  for (const k of [...keys].sort()) {
    const v = (value as Record<string, unknown>)[k];
    if (typeof v === 'function') continue;
    // The VapSource is the caller's object, the same for both engines.
    out[k] = k === 'vap' ? (v as VapSource | undefined)?.key : plain(v, depth + 1);
  }
  return out;
}

/** The first path at which two plain values differ (Object.is for numbers, so −0 and NaN count). */
function firstDifference(a: unknown, b: unknown, path = ''): string | null {
  if (a === b) return null;
  if (typeof a !== 'object' || a === null || typeof b !== 'object' || b === null) {
    return Object.is(a, b) ? null : `${path}: ${String(a)} ≠ ${String(b)}`;
  }
  if (Array.isArray(a) !== Array.isArray(b)) return `${path}: list vs record`;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length || ka.some((k, i) => k !== kb[i])) return `${path}: keys ${ka} ≠ ${kb}`;
  for (const k of ka) {
    const d = firstDifference(
      (a as Record<string, unknown>)[k],
      (b as Record<string, unknown>)[k],
      `${path}.${k}`,
    );
    if (d) return d;
  }
  return null;
}

function expectSame(got: unknown, want: unknown, what: string): void {
  const d = firstDifference(plain(got), plain(want));
  if (d) expect.fail(`${what}: ${d}`);
}

/** What the profile chart's sets ask for: preset windows, a custom one past 16:00, the whole day. */
/** Zones a window may be set in: New York, none (UTC), London, and one with a half-hour offset. */
const SESSION_ZONES = ['America/New_York', undefined, 'Europe/London', 'Australia/Adelaide'];

const WINDOWS: [number, number][] = [
  [570, 960],
  [960, 570],
  [180, 570],
  [1080, 180],
  [1080, 1020],
  [600, 1200],
  [0, 1440],
];

const CASES: { name: string; o: Omit<HistoryOptions, 'degenerate'>; tpl: number; period: number }[] = [
  // Across New York's spring change (2026-03-08) and its autumn change (2026-11-01).
  {
    name: 'ES-like, spring change',
    o: { seed: 1, tick: 0.25, from: Date.UTC(2026, 2, 4, 23), days: 8, bad: 0.01, cells: 0.6 },
    tpl: 1,
    period: 30,
  },
  {
    name: 'tick 0.1, autumn change',
    o: { seed: 2, tick: 0.1, from: Date.UTC(2026, 9, 28, 22), days: 8, bad: 0.01, cells: 0 },
    tpl: 2,
    period: 15,
  },
  {
    name: 'tick 0.01, four ticks a row',
    o: { seed: 3, tick: 0.01, from: Date.UTC(2026, 0, 4, 23), days: 5, bad: 0.02, cells: 0.9 },
    tpl: 4,
    period: 60,
  },
  {
    name: 'tick 1, odd row height',
    o: { seed: 4, tick: 1, from: Date.UTC(2026, 5, 7, 22), days: 5, bad: 0.005, cells: 0.3 },
    tpl: 3,
    period: 5,
  },
  {
    name: 'no bad bars, all cells',
    o: { seed: 5, tick: 0.25, from: Date.UTC(2026, 10, 22, 23), days: 8, bad: 0, cells: 1 },
    tpl: 1,
    period: 30,
  },
  {
    name: 'many bad bars, around Christmas',
    o: { seed: 6, tick: 0.25, from: Date.UTC(2026, 11, 20, 23), days: 9, bad: 0.02, cells: 0.5 },
    tpl: 0,
    period: 30,
  },
];

function configOf(tick: number, tpl: number, period: number, vap?: VapSource): Partial<ZevirovConfig> {
  return {
    tickSize: tick,
    pricePrecision: 2,
    periodMinutes: period,
    ticksPerLevel: tpl,
    valueAreaPercent: 0.7,
    vap,
  };
}

describe('the profile engine gives the frozen reference results', { timeout: 120_000 }, () => {
  it.each(CASES)('$name: day lists, session bars, profiles and composites', ({ o, tpl, period }) => {
    const h = history({ ...o, degenerate: false });
    const sorted = [...h.bars].sort((a, b) => a.time - b.time);
    for (const [cfg, roll] of [
      [{}, 960],
      [{}, undefined],
      [{ sessionStartMinuteUtc: 570, sessionEndMinuteUtc: 960, sessionZone: 'America/New_York' }, undefined],
      [{ sessionStartMinuteUtc: 1080, sessionEndMinuteUtc: 180, sessionZone: 'America/New_York' }, undefined],
      [
        { sessionStartMinuteUtc: 600, sessionEndMinuteUtc: 300, sessionZone: 'Australia/Adelaide' },
        undefined,
      ],
    ] as const) {
      expectSame(
        now.groupSessions(h.bars, cfg, roll),
        refSession.groupSessions(h.bars, cfg, roll),
        `groupSessions ${JSON.stringify(cfg)} ${roll}`,
      );
    }
    const days = now.groupSessions(sorted, {}, 960);
    const refDays = refSession.groupSessions(sorted, {}, 960);
    expectSame(days, refDays, 'day list');
    const vapNow = o.cells > 0 ? h.vap : undefined;
    for (const [start, end] of WINDOWS) {
      const members: now.Zevirov[] = [];
      const refMembers: ReturnType<typeof refBuilder.buildZevirov>[] = [];
      for (let i = 0; i < days.length; i++) {
        for (const zone of SESSION_ZONES) {
          for (const skip of [false, true]) {
            const got = now.sessionBars(days, i, start, end, zone, skip);
            const want = refSession.sessionBars(refDays, i, start, end, zone, skip);
            expectSame(got, want, `sessionBars day ${i} ${start}–${end} in ${zone} skip ${skip}`);
            expect(now.sessionBars(days, i, start, end, zone, skip)).toBe(got);
          }
        }
        const bars = now.sessionBars(days, i, start, end, 'America/New_York', true);
        const config = {
          ...configOf(o.tick, tpl, period, vapNow),
          sessionStartMinuteUtc: start,
          sessionEndMinuteUtc: end,
          sessionZone: 'America/New_York',
        };
        const z = now.cachedZevirov(bars, config, 'Set');
        const ref = refBuilder.cachedZevirov(bars, config, 'Set');
        expectSame(z, ref, `profile of day ${i} ${start}–${end}`);
        expect(now.cachedZevirov(bars, config, 'Set')).toBe(z);
        expectSame(
          now.pocMigration(z),
          refBuilder.pocMigration(ref),
          `POC migration of day ${i} ${start}–${end}`,
        );
        members.push(z);
        refMembers.push(ref);
      }
      expectSame(
        now.buildComposite(members, { valueAreaPercent: 0.68, valueAreaMetric: 'volume' }),
        refComposite.buildComposite(refMembers, { valueAreaPercent: 0.68, valueAreaMetric: 'volume' }),
        `composite ${start}–${end}`,
      );
    }
  });

  it.each(CASES)('$name: whole histories in any order, in other zones and settings', ({ o, tpl, period }) => {
    const h = history({ ...o, days: 3, degenerate: false });
    const variants: Partial<ZevirovConfig>[] = [
      {},
      { valueAreaMetric: 'volume', valueAreaExpansion: 'single', valueAreaPercent: 0.5 },
      { sessionStartMinuteUtc: 840, sessionEndMinuteUtc: 1260 },
      { sessionStartMinuteUtc: 1320, sessionEndMinuteUtc: 300, sessionZone: 'Australia/Adelaide' },
      { sessionStartMinuteUtc: 570, sessionEndMinuteUtc: 570, sessionZone: 'America/New_York' },
      { sessionStartMinuteUtc: 1080, sessionEndMinuteUtc: 1020, sessionZone: 'No/Such_Zone' },
      { tpoCharacters: 'AB', initialBalancePeriods: 0 },
      { tpoCharacters: '', initialBalancePeriods: 3.5, periodMinutes: 2 },
    ];
    for (const v of variants) {
      for (const vap of [undefined, h.vap]) {
        const config = { ...configOf(o.tick, tpl, period, vap), ...v };
        expectSame(
          now.buildZevirov(h.bars, config),
          refBuilder.buildZevirov(h.bars, config),
          `build ${JSON.stringify(v)} vap ${!!vap}`,
        );
      }
    }
    expectSame(
      now.filterOutlierBars(h.bars, o.tick),
      refBuilder.filterOutlierBars(h.bars, o.tick),
      'filterOutlierBars',
    );
    for (const b of h.bars.slice(0, 400)) {
      expect(now.isSaneBar(b, o.tick)).toBe(refBuilder.isSaneBar(b, o.tick));
      expectSame(
        now.vwapSumsOfBar(b, o.tick, h.vap.at(b.time)),
        refBuilder.vwapSumsOfBar(b, o.tick, h.vap.at(b.time)),
        'vwapSumsOfBar',
      );
    }
  });

  it.each(CASES)(
    '$name: unusable bar volumes count as 0, as if the bars had said so',
    ({ o, tpl, period }) => {
      const h = history({ ...o, days: 3, degenerate: true });
      const said = h.bars.map((b) => (b.volume >= 0 && b.volume < Infinity ? b : { ...b, volume: 0 }));
      expect(said.some((b, i) => b !== h.bars[i])).toBe(true);
      for (const vap of [undefined, h.vap]) {
        const config = {
          ...configOf(o.tick, tpl, period, vap),
          sessionStartMinuteUtc: 1080,
          sessionEndMinuteUtc: 1020,
          sessionZone: 'America/New_York',
        };
        expectSame(
          now.buildZevirov(h.bars, config),
          refBuilder.buildZevirov(said, config),
          `build vap ${!!vap}`,
        );
      }
    },
  );

  it('keeps the clock: minutes of day, trading days, stubs and market status', () => {
    const zones = [
      undefined,
      'America/New_York',
      'Australia/Adelaide',
      'Asia/Kolkata',
      'Europe/London',
      'Bad/Zone',
    ];
    const r = random(9);
    for (let k = 0; k < 3000; k++) {
      const t = Date.UTC(2026, 0, 1) + Math.floor(r() * 730) * DAY + Math.floor(r() * 1440) * MIN;
      for (const z of zones) expect(now.minuteOfDay(t, z)).toBe(refSession.minuteOfDay(t, z));
      expect(now.tradingDayKey(t, 960)).toBe(refSession.tradingDayKey(t, 960));
      expect(now.tradingDayKey(t)).toBe(refSession.tradingDayKey(t));
      expect(now.newYorkOffsetMs(t)).toBe(refSession.newYorkOffsetMs(t));
      expectSame(now.marketClosedStatus(t), refCalendar.marketClosedStatus(t), `market status at ${t}`);
    }
    const h = history({
      seed: 11,
      tick: 0.25,
      from: Date.UTC(2026, 11, 17, 23),
      days: 21,
      bad: 0,
      cells: 0,
      degenerate: false,
    });
    for (const d of now.groupSessions(h.bars, {}, 960))
      expect(now.isClosedDayStub(d)).toBe(refSession.isClosedDayStub(d));
  });

  it('labels periods as before', () => {
    for (const n of [0, 1, 47, 48, 49, 95, 96, 2351, 2352, 1e5, -1, 0.5, 3.9]) {
      for (const abc of [undefined, '', 'AB', now.DEFAULT_TPO_CHARACTERS]) {
        expect(now.periodLabel(n, abc)).toBe(refBuilder.periodLabel(n, abc));
      }
    }
  });
});
