import { describe, expect, it } from 'vitest';
import type { Bar } from '../../zevirov/types';
import { groupSessions } from '../../zevirov/session';
import { RTH_WINDOW, type SessionWindow } from '../sources';
import {
  dayNumberOfKey,
  keyOfDayNumber,
  sessionWindowFilter,
  tradingDayKey,
  weekdayOfDayNumber,
} from '../../zevirov/clock';
import { firstChangedRecord } from '../../bar-chart/indicators/runs';
import { columnsOf, isColumnBars } from '../../bar-chart/columns';
import { chartBarsOf, seriesForTimeframe, timeframeOf, type IntradayResult } from './timeframes';

const MIN = 60_000;
const bar = (time: number, o: number, h: number, l: number, c: number, v = 10): Bar => ({
  time,
  open: o,
  high: h,
  low: l,
  close: c,
  volume: v,
});
const resultOf = (bars: Bar[], extra: Partial<IntradayResult> = {}): IntradayResult => ({
  name: 'ES · IB',
  sessions: groupSessions(bars, {}, 960),
  warnings: [],
  ...extra,
});

/** A seeded walk with gaps, repeats, swapped and stray minutes, flat and missing prices. */
function seededWalk(): { sorted: Bar[]; swapped: Bar[] } {
  let seed = 7;
  const rnd = () => (seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648) / 2_147_483_648;
  // Twelve days over a month's end and the night New York moves its clocks.
  const start = Date.UTC(2026, 1, 27, 20, 0);
  const walk: Bar[] = [];
  for (let i = 0, p = 100; i < 12 * 1440; i++) {
    if (rnd() < 0.2) continue;
    const o = p;
    p += Math.round((rnd() - 0.5) * 8) / 4;
    walk.push(
      bar(
        start + i * MIN + (rnd() < 0.05 ? 17_123.5 : 0),
        o,
        Math.max(o, p) + (rnd() < 0.1 ? 0 : 0.25),
        Math.min(o, p),
        p,
        Math.floor(rnd() * 50),
      ),
    );
  }
  // In time order with repeated times, then with neighbours swapped here and there.
  const sorted = walk.flatMap((b, i) => (i % 53 === 0 ? [b, { ...b, close: b.low, volume: 3 }] : [b]));
  const swapped = [...sorted];
  for (let i = 3; i + 1 < swapped.length; i += 37)
    [swapped[i], swapped[i + 1]] = [swapped[i + 1], swapped[i]];
  return { sorted, swapped };
}

describe('seriesForTimeframe', () => {
  it('buckets minutes with the first open, extremes, last close, summed volume and a delta bar', () => {
    const t = Date.UTC(2026, 5, 16, 14, 0);
    const minutes = resultOf([
      bar(t, 10, 12, 9, 12),
      bar(t + MIN, 12, 13, 8, 8),
      bar(t + 5 * MIN, 8, 9, 7, 9),
    ]);
    const s = seriesForTimeframe(minutes, '5m');
    expect(s.bars).toEqual([bar(t, 10, 13, 8, 8, 20), bar(t + 5 * MIN, 8, 9, 7, 9, 10)]);
    // +10 (close at the high), then -10 (close at the low): peak 10, trough 0, total 0.
    expect(s.deltas[0]).toEqual({ open: 0, high: 10, low: 0, close: 0 });
    // The day's delta bar runs on through the third minute (+10).
    expect(seriesForTimeframe(minutes, '1D').deltas).toEqual([{ open: 0, high: 10, low: 0, close: 10 }]);
    expect(s.label).toBe('Jun 16');
    expect(s.windowed).toBe(false);
  });

  it.each([
    ['summer', Date.UTC(2026, 5, 14, 22, 0)],
    ['winter', Date.UTC(2026, 0, 11, 23, 0)],
  ])('starts "2h" bars of a Sunday evening at even UTC hours (%s)', (_, sunday) => {
    // 18:00 New York
    const bars = Array.from({ length: 300 }, (_, i) => bar(sunday + i * MIN, 1, 2, 0, 1));
    const s = seriesForTimeframe(resultOf(bars), '2h');
    expect(s.bars.map((b) => new Date(b.time).getUTCHours() % 2)).toEqual([0, 0, 0]);
    expect(s.bars[0].time).toBe(Math.floor(sunday / (120 * MIN)) * 120 * MIN);
  });

  it('times a bar at the start of its bucket, also when its first minutes are missing', () => {
    const t = Date.UTC(2026, 5, 16, 14, 0);
    const s = seriesForTimeframe(resultOf([3, 4, 6].map((m) => bar(t + m * MIN, 1, 2, 0, 1))), '5m');
    expect(s.bars.map((b) => (b.time - t) / MIN)).toEqual([0, 5]);
  });

  it('keeps only the session window when the result has one', () => {
    const t = Date.UTC(2026, 5, 16, 13, 0); // 09:00 New York
    const s = seriesForTimeframe(
      resultOf([bar(t, 1, 1, 1, 1), bar(t + 30 * MIN, 2, 2, 2, 2)], { window: RTH_WINDOW }),
      '1m',
    );
    expect(s.bars.map((b) => b.close)).toEqual([2]);
    expect(s.windowed).toBe(true);
  });

  it('joins a bucket shared by two trading days as one bar', () => {
    // Winter: the roll is 21:00 UTC, inside the 20:00-24:00 bucket.
    const t = Date.UTC(2026, 0, 13, 20, 30);
    const s = seriesForTimeframe(resultOf([bar(t, 5, 6, 4, 5), bar(t + 60 * MIN, 5, 9, 5, 9)]), '4h');
    expect(s.bars).toEqual([bar(Date.UTC(2026, 0, 13, 20, 0), 5, 9, 4, 9, 20)]);
    expect(s.label).toBe('2 days');
  });

  it('buckets minutes kept out of time order in their order, one bar per change of bucket', () => {
    const t = Date.UTC(2026, 5, 16, 14, 0);
    const plain = (bs: readonly Bar[]) => bs.map((b) => ({ ...b }));
    for (const offsets of [
      [0, 6, 1, 7, 2],
      [9, 8, 2, 1],
      [0, 1, 5, 3, 6],
    ]) {
      const bars = offsets.map((o, i) => bar(t + o * MIN, i, i + 2, i - 1, i + 1));
      const s = seriesForTimeframe(resultOf(bars), '5m');
      const want: Bar[] = [];
      let key = NaN;
      for (const b of bars) {
        const k = Math.floor(b.time / (5 * MIN));
        const last = want[want.length - 1];
        if (k !== key) want.push({ ...b, time: k * 5 * MIN });
        else {
          last.high = Math.max(last.high, b.high);
          last.low = Math.min(last.low, b.low);
          last.close = b.close;
          last.volume += b.volume;
        }
        key = k;
      }
      expect(plain(s.bars)).toEqual(want);
      const c = columnsOf(s.bars);
      expect(Array.from(c.close)).toEqual(want.map((b) => b.close));
      expect(Array.from(c.time)).toEqual(want.map((b) => b.time));
      expect(s.deltas).toHaveLength(want.length);
    }
  });

  it('lays out the same bars and delta bars as a plain walk of every minute, on odd minutes too', () => {
    // The plain walk: within a session a bar per change of bucket number, every pick a
    // comparison, the running delta step by step; a session's first bucket joins the bar
    // before when it is the same bucket, its delta continued from that bar's total.
    type Row = { bar: Bar; d: { open: number; high: number; low: number; close: number }; k: number };
    const plainWalk = (days: Bar[][], minutes: number, w?: SessionWindow): Row[] => {
      const keep = w
        ? sessionWindowFilter(w.sessionStartMinuteUtc, w.sessionEndMinuteUtc, w.sessionZone)
        : null;
      const out: Row[] = [];
      let lastKey = NaN;
      for (const day of days) {
        const own: Row[] = [];
        for (const b of day) {
          if (keep && !keep(b.time)) continue;
          const k = Math.floor(b.time / (minutes * MIN));
          let r = own[own.length - 1];
          if (!r || r.k !== k) {
            own.push(
              (r = { bar: { ...b, time: k * minutes * MIN }, d: { open: 0, high: 0, low: 0, close: 0 }, k }),
            );
          } else {
            r.bar.high = b.high > r.bar.high ? b.high : r.bar.high;
            r.bar.low = b.low < r.bar.low ? b.low : r.bar.low;
            r.bar.close = b.close;
            r.bar.volume += b.volume;
          }
          const range = b.high - b.low;
          if (range > 0) r.d.close += ((b.close - b.low - (b.high - b.close)) / range) * b.volume;
          r.d.high = r.d.close > r.d.high ? r.d.close : r.d.high;
          r.d.low = r.d.close < r.d.low ? r.d.close : r.d.low;
        }
        const [first] = own;
        if (first && first.k === lastKey) {
          const p = out[out.length - 1];
          if (first.bar.high > p.bar.high) p.bar.high = first.bar.high;
          if (first.bar.low < p.bar.low) p.bar.low = first.bar.low;
          p.bar.close = first.bar.close;
          p.bar.volume += first.bar.volume;
          p.d.high = Math.max(p.d.high, p.d.close + first.d.high);
          p.d.low = Math.min(p.d.low, p.d.close + first.d.low);
          p.d.close += first.d.close;
          own.shift();
        }
        out.push(...own);
        if (own.length) lastKey = own[own.length - 1].k;
      }
      return out;
    };
    const { sorted, swapped } = seededWalk();
    const t = Date.UTC(2026, 5, 16, 14, 0);
    const odd = [
      bar(t, 1, 2, 0, 1),
      bar(NaN, 2, 3, 1, 2),
      bar(t + MIN, NaN, 4, 1, 3),
      bar(t + 2 * MIN, 3, NaN, 2, 3),
      bar(t + 3 * MIN, 3, 5, NaN, 4),
      bar(t + 4 * MIN, 4, 5, 3, NaN),
      bar(t + 5 * MIN, -0, 0, -0, 0, NaN),
      bar(t + 6 * MIN, 0, 0, -0, -0, 0),
      bar(Infinity, 1, 2, 0, 1),
      bar(Infinity, 1, 3, 0, 3),
      bar(t + 7 * MIN, 2, 2, 2, 2),
      bar(-Infinity, 1, 2, 0, 1),
      bar(t + 7 * MIN + 0.5, 2, 4, 1, 3),
      bar(t + 9 * MIN, 2, 3, 1, 3),
    ];
    const cases: { days: Bar[][]; w?: SessionWindow }[] = [
      { days: groupSessions(sorted, {}, 960).map((d) => d.bars) },
      { days: groupSessions(sorted, {}, 960).map((d) => d.bars), w: RTH_WINDOW },
      { days: groupSessions(swapped, {}, 960).map((d) => d.bars) },
      { days: groupSessions(swapped, {}, 960).map((d) => d.bars), w: RTH_WINDOW },
      { days: [odd, [], odd.slice(3), [bar(t + 9 * MIN, 1, 9, 0, 9)], odd.slice(0, 2)] },
      {
        days: [
          [
            bar(-Infinity, 1, 2, 0, 1),
            ...odd.slice(10, 11),
            bar(Infinity, 1, 2, 0, 1),
            bar(Infinity, 2, 3, 1, 3),
          ],
        ],
      },
    ];
    for (const { days, w } of cases)
      for (const tf of ['1m', '2m', '5m', '15m', '1h', '4h']) {
        const r: IntradayResult = {
          name: 'x',
          sessions: days.map((bars, i) => ({ key: `d${i}`, label: `d${i}`, bars })),
          warnings: [],
          ...(w ? { window: w } : {}),
        };
        const s = seriesForTimeframe(r, tf);
        const want = plainWalk(days, timeframeOf(tf).minutes!, w);
        expect(s.bars.map((b) => ({ ...b }))).toEqual(want.map((x) => x.bar));
        expect(s.deltas).toEqual(want.map((x) => x.d));
        const c = columnsOf(s.bars);
        for (const f of ['time', 'open', 'high', 'low', 'close', 'volume'] as const)
          expect(Array.from(c[f])).toEqual(want.map((x) => x.bar[f]));
      }
  });

  it('groups minutes into days, weeks and months as their trading-day keys do', () => {
    const { sorted, swapped } = seededWalk();
    const keyOf = (t: number, tf: string) => {
      const day = tradingDayKey(t, 17 * 60);
      if (tf === '1D') return day;
      if (tf === '1M') return `${day.slice(0, 8)}01`;
      const n = dayNumberOfKey(day);
      return keyOfDayNumber(n - ((weekdayOfDayNumber(n) + 6) % 7));
    };
    // Minutes going back over New York's change of clocks, across the roll's hour.
    const back = [Date.UTC(2026, 2, 8, 8, 0), Date.UTC(2026, 2, 7, 21, 30), Date.UTC(2026, 2, 7, 20, 0)];
    for (const [bars, w] of [
      [sorted, undefined],
      [swapped, undefined],
      [sorted, RTH_WINDOW],
      [back.map((t, i) => bar(t, i, i + 1, i - 1, i)), undefined],
    ] as const) {
      const keep = w
        ? sessionWindowFilter(w.sessionStartMinuteUtc, w.sessionEndMinuteUtc, w.sessionZone)
        : null;
      const r = resultOf(bars, w ? { window: w } : {});
      for (const tf of ['1D', '1W', '1M']) {
        const want: Bar[] = [];
        let key = '';
        for (const day of r.sessions)
          for (const b of day.bars) {
            if (keep && !keep(b.time)) continue;
            const k = keyOf(b.time, tf);
            const last = want[want.length - 1];
            if (k !== key) want.push({ ...b, time: dayNumberOfKey(k) * 86_400_000 + 12 * 3_600_000 });
            else {
              if (b.high > last.high) last.high = b.high;
              if (b.low < last.low) last.low = b.low;
              last.close = b.close;
              last.volume += b.volume;
            }
            key = k;
          }
        const s = seriesForTimeframe(r, tf);
        expect(s.bars).toEqual(want);
        expect(s.deltas).toHaveLength(want.length);
      }
    }
  });

  it('gives the same series after changes to the last session as a fresh build', () => {
    const t = Date.UTC(2026, 0, 12, 20, 30); // winter: 4-hour buckets straddle the 21:00 UTC roll
    const bars = Array.from({ length: 4 * 1440 }, (_, i) =>
      bar(t + i * MIN, 5 + (i % 7), 9 + (i % 5), 1, 5 + (i % 3)),
    );
    for (const tf of ['5m', '4h']) {
      // Live minutes into the last session, one after another, then a session that starts anew;
      // each state keeps the unchanged sessions of the one before.
      // A series handed out stays as it was (charts keep it by identity).
      let live = resultOf(bars.slice(0, 3 * 1440 - 30));
      let last = seriesForTimeframe(live, tf);
      for (const upTo of [3 * 1440 - 29, 3 * 1440 - 25, 3 * 1440 - 24, 3 * 1440 + 40, 3 * 1440 + 41]) {
        const kept = structuredClone(last);
        const next = groupSessions(bars.slice(0, upTo), {}, 960);
        const keep = live.sessions.length - 1;
        live = { ...live, sessions: [...live.sessions.slice(0, keep), ...next.slice(keep)] };
        const carried = seriesForTimeframe(live, tf);
        const fresh: IntradayResult = { ...live, sessions: live.sessions.map((d) => ({ ...d })) };
        const cold = seriesForTimeframe(fresh, tf);
        expect(carried).toEqual(cold);
        // The columns a fresh build hands the chart read as its records.
        const cols = columnsOf(cold.bars);
        for (const f of ['time', 'open', 'high', 'low', 'close', 'volume'] as const)
          expect(Array.from(cols[f])).toEqual(cold.bars.map((b) => b[f]));
        expect(last).toEqual(kept);
        // What the series says it kept from the one before is really the same records.
        for (const k of ['bars', 'deltas'] as const) {
          let same = 0;
          while (same < carried[k].length && carried[k][same] === last[k][same]) same++;
          expect(firstChangedRecord(last[k], carried[k])).toBe(same);
        }
        last = carried;
      }
    }
  });

  it('makes the delta bars when first read, the same records on every read, also read after later builds', () => {
    const t = Date.UTC(2026, 0, 12, 20, 30);
    const bars = Array.from({ length: 3 * 1440 }, (_, i) =>
      bar(t + i * MIN, 5 + (i % 7), 9 + (i % 5), 1 + (i % 2), 5 + (i % 3), 3 + (i % 11)),
    );
    const eager = (r: IntradayResult) => {
      const fresh = { ...r, sessions: r.sessions.map((d) => ({ ...d })) };
      return seriesForTimeframe(fresh, '5m').deltas;
    };
    const sameFrom = (a: readonly object[], b: readonly object[]) => {
      let same = 0;
      while (same < b.length && b[same] === a[same]) same++;
      expect(firstChangedRecord(a, b)).toBe(same);
      return same;
    };
    const shared = (readFirst: boolean, readBetween: boolean) => {
      const first = resultOf(bars.slice(0, 2 * 1440 + 7));
      const cold = seriesForTimeframe(first, '5m');
      if (readFirst) void cold.deltas;
      const keep = first.sessions.length - 1;
      const liveTo = (upTo: number): IntradayResult => {
        const next = groupSessions(bars.slice(0, upTo), {}, 960);
        return { ...first, sessions: [...first.sessions.slice(0, keep), ...next.slice(keep)] };
      };
      // Two live minutes, the delta bars of the one between read at once or only afterwards.
      const between = seriesForTimeframe(liveTo(2 * 1440 + 8), '5m');
      if (readBetween) void between.deltas;
      const live = liveTo(2 * 1440 + 9);
      const carried = seriesForTimeframe(live, '5m');
      expect(carried.deltas).toBe(carried.deltas);
      expect(cold.deltas).toBe(cold.deltas);
      expect(cold.deltas).toEqual(eager(first));
      expect(carried.deltas).toEqual(eager(live));
      expect(between.deltas).toEqual(eager(liveTo(2 * 1440 + 8)));
      expect(sameFrom(between.deltas, carried.deltas)).toBeGreaterThan(100);
      return sameFrom(cold.deltas, carried.deltas);
    };
    // The earlier sessions' delta bars are shared whether or not they were read before.
    const same = shared(false, false);
    expect(same).toBeGreaterThan(100);
    for (const [readFirst, readBetween] of [
      [true, false],
      [false, true],
      [true, true],
    ])
      expect(shared(readFirst, readBetween)).toBe(same);
  });

  it('makes the bar records of a series laid out whole when first read, once, and shares them with the next build', () => {
    const t = Date.UTC(2026, 0, 12, 20, 30);
    const bars = Array.from({ length: 3 * 1440 }, (_, i) =>
      bar(t + i * MIN, 5 + (i % 7), 9 + (i % 5), 1 + (i % 2), 5 + (i % 3), 3 + (i % 11)),
    );
    const first = resultOf(bars.slice(0, 2 * 1440 + 7));
    const cold = seriesForTimeframe(first, '5m');
    // The chart is handed the columns; nothing is made until a reader asks for records.
    const input = chartBarsOf(cold);
    if (!isColumnBars(input)) throw new Error('a series laid out whole is handed over as records');
    expect(input.columns).toBe(cold.columns);
    expect(input.madeRecords()).toBeNull();
    const made = cold.bars;
    expect(cold.bars).toBe(made);
    expect(input.records()).toBe(made);
    expect(input.madeRecords()).toBe(made);
    expect(columnsOf(made)).toBe(cold.columns);
    for (const f of ['time', 'open', 'high', 'low', 'close', 'volume'] as const)
      expect(Array.from(cold.columns[f])).toEqual(made.map((b) => b[f]));
    expect(structuredClone(cold).bars).toEqual(made);

    // A live build on an unread series makes its records and shares them; it hands over records.
    const next = groupSessions(bars.slice(0, 2 * 1440 + 9), {}, 960);
    const keep = first.sessions.length - 1;
    const live = seriesForTimeframe(
      { ...first, sessions: [...first.sessions.slice(0, keep), ...next.slice(keep)] },
      '5m',
    );
    expect(chartBarsOf(live)).toBe(live.bars);
    let same = 0;
    while (cold.bars[same] === live.bars[same]) same++;
    expect(same).toBeGreaterThan(100);
    expect(firstChangedRecord(cold.bars, live.bars)).toBe(same);
    const fresh = seriesForTimeframe(
      { ...first, sessions: [...first.sessions.slice(0, keep), ...next.slice(keep)].map((d) => ({ ...d })) },
      '5m',
    );
    expect(live).toEqual(fresh);
    expect(Array.from(live.columns.close)).toEqual(Array.from(fresh.columns.close));
  });

  it('puts a bar at 17:30 New York on Tuesday in Wednesday’s daily bar and keys weeks by Monday', () => {
    const tue = Date.UTC(2026, 5, 16, 21, 30); // 17:30 New York
    const bars = [bar(tue - 60 * MIN, 1, 1, 1, 1), bar(tue, 2, 2, 2, 2), bar(tue + 86_400_000, 3, 3, 3, 3)];
    const days = seriesForTimeframe(resultOf(bars), '1D');
    expect(days.bars.map((b) => [new Date(b.time).toISOString(), b.close])).toEqual([
      ['2026-06-16T12:00:00.000Z', 1],
      ['2026-06-17T12:00:00.000Z', 2],
      ['2026-06-18T12:00:00.000Z', 3],
    ]);
    const weeks = seriesForTimeframe(resultOf(bars), '1W');
    expect(weeks.bars.map((b) => new Date(b.time).toISOString())).toEqual(['2026-06-15T12:00:00.000Z']);
    expect(weeks.label).toBe('1 weeks');
  });

  it('groups daily bars into months by their date', () => {
    const d = (m: number, day: number, c: number) => bar(Date.UTC(2026, m, day), c, c, c, c);
    const s = seriesForTimeframe(null, '1M', [d(5, 30, 3), d(4, 29, 1), d(5, 1, 2)]);
    expect(s.bars.map((b) => [new Date(b.time).toISOString().slice(0, 10), b.open, b.close])).toEqual([
      ['2026-05-01', 1, 1],
      ['2026-06-01', 2, 3],
    ]);
    expect(s.label).toBe('2 months');
  });

  it('reads an unknown timeframe as 5m and an empty result as empty', () => {
    expect(timeframeOf('7m').id).toBe('5m');
    expect(seriesForTimeframe(null, '1m')).toMatchObject({ bars: [], deltas: [], tf: '1m' });
  });
});
