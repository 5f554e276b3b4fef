import { describe, expect, it } from 'vitest';
import type { Bar, TradingDay, ZevirovConfig } from './types';
import { dayNumberOfKey, keyOfDayNumber, newYorkOffsetMinutes } from './clock';
import {
  dayLabel,
  groupSessions,
  inSessionWindow,
  isClosedDayStub,
  minuteOfDay,
  sessionBars,
  sessionWindowFilter,
  tradingDayKey,
  tradingDayNumbers,
  utcDayKey,
  wallClockMs,
  zoneOffsetMinutes,
} from './session';

const NY = 'America/New_York';
const MIN = 60_000;
const at = (iso: string) => Date.parse(iso);
const bar = (time: number): Bar => ({ time, open: 1, high: 1, low: 1, close: 1, volume: 1 });

/** One bar every `stepMin` minutes over [from, to). */
function barsBetween(from: string, to: string, stepMin = 30): Bar[] {
  const out: Bar[] = [];
  for (let t = at(from); t < at(to); t += stepMin * MIN) out.push(bar(t));
  return out;
}

describe('zone offsets', () => {
  it.each([
    ['New York in winter', NY, '2026-01-15T12:00:00Z', -300],
    ['New York in summer', NY, '2026-07-15T12:00:00Z', -240],
    // Midnight in New York, which the formatter reports as hour "24".
    ['New York at its midnight', NY, '2026-01-15T05:00:00Z', -300],
    ['half-hour zone', 'Asia/Kolkata', '2026-01-15T12:00:00Z', 330],
    ['UTC', 'UTC', '2026-01-15T12:00:00Z', 0],
    ['an unknown zone', 'Mars/Olympus_Mons', '2026-01-15T12:00:00Z', 0],
  ])('%s', (_name, zone, iso, expected) => {
    expect(zoneOffsetMinutes(zone, at(iso))).toBe(expected);
  });

  it('answers the fallback for an unknown zone or an unusable instant', () => {
    expect(zoneOffsetMinutes('Not/AZone', 0, -300)).toBe(-300);
    expect(zoneOffsetMinutes(NY, NaN, 7)).toBe(7);
  });

  it('reads an hour of "24" as midnight of the same date', () => {
    const parts: Intl.DateTimeFormatPart[] = [
      { type: 'month', value: '03' },
      { type: 'literal', value: '/' },
      { type: 'day', value: '05' },
      { type: 'literal', value: '/' },
      { type: 'year', value: '2026' },
      { type: 'literal', value: ', ' },
      { type: 'hour', value: '24' },
      { type: 'literal', value: ':' },
      { type: 'minute', value: '00' },
      { type: 'literal', value: ':' },
      { type: 'second', value: '00' },
    ];
    expect(wallClockMs(parts)).toBe(Date.UTC(2026, 2, 5, 0, 0, 0));
  });
});

describe('minute of day', () => {
  it.each([
    // UTC 02:00 minus five hours is −180 before normalising.
    ['a negative sum wraps to the evening', at('2026-01-15T02:00:00Z'), NY, 1260],
    ['an instant before 1970', -MIN, undefined, 1439],
    ['UTC without a zone', at('2026-01-15T13:45:00Z'), undefined, 825],
    ['summer New York', at('2026-07-15T13:30:00Z'), NY, 570],
    ['an unknown zone reads as UTC', at('2026-01-15T13:45:00Z'), 'Nowhere/Land', 825],
  ])('%s', (_name, instant, zone, expected) => {
    expect(minuteOfDay(instant, zone)).toBe(expected);
  });
});

describe('session windows', () => {
  // Winter New York wall-clock times on 2026-01-15.
  const et = (hhmm: string) => at(`2026-01-15T${hhmm}:00-05:00`);
  it.each([
    [960, 570, '23:00', true],
    [960, 570, '03:00', true],
    [960, 570, '16:00', true],
    [960, 570, '12:00', false],
    [960, 570, '09:30', false],
    [570, 960, '09:30', true],
    [570, 960, '15:59', true],
    [570, 960, '16:00', false],
    [570, 570, '09:30', false],
    [570, 570, '03:00', false],
    [570, 570, '23:00', false],
  ])('%i–%i at %s → %s', (start, end, hhmm, expected) => {
    expect(inSessionWindow(et(hhmm), start, end, NY)).toBe(expected);
    expect(sessionWindowFilter(start, end, NY)(et(hhmm))).toBe(expected);
  });
});

describe('trading-day keys', () => {
  it.each([
    ['15:59 winter', '2026-01-15T15:59:00-05:00', 960, '2026-01-15'],
    ['16:00 winter', '2026-01-15T16:00:00-05:00', 960, '2026-01-16'],
    ['15:59 summer', '2026-07-15T15:59:00-04:00', 960, '2026-07-15'],
    ['16:00 summer', '2026-07-15T16:00:00-04:00', 960, '2026-07-16'],
    ['Friday 16:30 files under Saturday', '2026-01-16T16:30:00-05:00', 960, '2026-01-17'],
    ['New York evening past UTC midnight', '2026-01-15T20:30:00-05:00', 960, '2026-01-16'],
    ['after midnight before the roll', '2026-01-16T00:30:00-05:00', 960, '2026-01-16'],
    ['no roll: the UTC date', '2026-01-15T20:30:00-05:00', undefined, '2026-01-16'],
  ])('%s', (_name, iso, roll, expected) => {
    expect(tradingDayKey(at(iso), roll)).toBe(expected);
  });

  it('labels keys as month abbreviation and day number', () => {
    expect(dayLabel('2026-03-05')).toBe('Mar 5');
    expect(dayLabel('2026-12-25')).toBe('Dec 25');
    expect(utcDayKey(at('2026-12-31T23:59:59Z'))).toBe('2026-12-31');
  });
});

describe('groupSessions', () => {
  it('sorts days by key and keeps the input order inside a day', () => {
    const a = bar(at('2026-01-15T10:00:00-05:00'));
    const b = bar(at('2026-01-15T09:00:00-05:00'));
    const c = bar(at('2026-01-14T10:00:00-05:00'));
    const d = bar(at('2026-01-14T17:00:00-05:00'));
    const days = groupSessions([a, b, c, d], {}, 960);
    expect(days.map((x) => [x.key, x.label])).toEqual([
      ['2026-01-14', 'Jan 14'],
      ['2026-01-15', 'Jan 15'],
    ]);
    expect(days[1].bars).toEqual([a, b, d]);
    expect(days[0].bars).toEqual([c]);
  });

  it.each([
    ['UTC', '2026-01-15T22:00:00Z', '2026-01-16T01:00:00Z', '2026-01-16T12:00:00Z'],
    [NY, '2026-01-15T19:00:00-05:00', '2026-01-16T01:00:00-05:00', '2026-01-16T12:00:00-05:00'],
  ])('with a 1080–180 window in %s keys an after-midnight bar 24 h earlier', (zone, evening, night, noon) => {
    const bars = [bar(at(evening)), bar(at(night)), bar(at(noon))];
    const days = groupSessions(bars, {
      sessionStartMinuteUtc: 1080,
      sessionEndMinuteUtc: 180,
      sessionZone: zone,
    });
    const nightBar = bars[1];
    const dayOfNight = days.find((d) => d.bars.includes(nightBar))!;
    expect(dayOfNight.key).toBe(utcDayKey(nightBar.time - 86_400_000));
    // The noon bar lies outside the window.
    expect(days.flatMap((d) => d.bars)).not.toContain(bars[2]);
  });

  it('keeps the after-midnight bars of a UTC window with the evening that opened them', () => {
    const bars = [bar(at('2026-01-15T22:00:00Z')), bar(at('2026-01-16T01:00:00Z'))];
    const days = groupSessions(bars, {
      sessionStartMinuteUtc: 1080,
      sessionEndMinuteUtc: 180,
      sessionZone: 'UTC',
    });
    expect(days.map((d) => [d.key, d.bars.length])).toEqual([['2026-01-15', 2]]);
  });
});

describe('closed-day stubs', () => {
  const day = (key: string, ...iso: string[]): TradingDay => ({
    key,
    label: dayLabel(key),
    bars: iso.map((s) => bar(at(s))),
  });
  it.each([
    [
      'Friday evening filed under Saturday',
      day('2026-01-17', '2026-01-16T16:00:00-05:00', '2026-01-16T16:59:00-05:00'),
      true,
    ],
    ['Christmas Eve evening filed under Christmas Day', day('2026-12-25', '2026-12-24T16:30:00-05:00'), true],
    [
      'a Saturday holding a bar of its own date',
      day('2026-01-17', '2026-01-16T16:30:00-05:00', '2026-01-17T10:00:00-05:00'),
      false,
    ],
    ['an ordinary Tuesday evening', day('2026-01-14', '2026-01-13T18:00:00-05:00'), false],
    ['an empty Saturday', day('2026-01-17'), false],
    ['a day without a key', day('', '2026-01-16T16:30:00-05:00'), false],
  ])('%s → %s', (_name, d, expected) => {
    expect(isClosedDayStub(d)).toBe(expected);
  });

  it('is left out of session bars only when stubs are skipped', () => {
    const days = groupSessions(
      barsBetween('2026-01-16T15:00:00-05:00', '2026-01-16T17:00:00-05:00', 15),
      {},
      960,
    );
    expect(days.map((d) => d.key)).toEqual(['2026-01-16', '2026-01-17']);
    expect(sessionBars(days, 1, undefined, undefined, undefined, false)).toBe(days[1].bars);
    expect(sessionBars(days, 1, undefined, undefined, undefined, true)).toEqual([]);
    expect(sessionBars(days, 0, undefined, undefined, undefined, true)).toBe(days[0].bars);
  });
});

describe('sessionBars', () => {
  // Tuesday evening to Friday noon, winter, one bar every 30 minutes.
  const all = barsBetween('2026-01-13T16:00:00-05:00', '2026-01-16T12:00:00-05:00');
  const days = groupSessions(all, {}, 960);
  const k = days.findIndex((d) => d.key === '2026-01-15');
  const timesIn = (from: string, to: string) =>
    all.filter((b) => b.time >= at(from) && b.time < at(to)).map((b) => b.time);

  it('assembles "Full day" from the evening before, the day and the next group', () => {
    const got = sessionBars(days, k, 1080, 1020, NY);
    expect(got.map((b) => b.time)).toEqual(timesIn('2026-01-14T18:00:00-05:00', '2026-01-15T17:00:00-05:00'));
    // The 16:00–17:00 bars come from the next day's group, the 17:00–18:00 hour from nowhere.
    expect(got.some((b) => days[k + 1].bars.includes(b))).toBe(true);
    expect(got.some((b) => b.time >= at('2026-01-15T17:00:00-05:00'))).toBe(false);
  });

  it('takes the tail of a non-wrapping window past 16:00 from the next group', () => {
    const got = sessionBars(days, k, 570, 1020, NY);
    expect(got.map((b) => b.time)).toEqual(timesIn('2026-01-15T09:30:00-05:00', '2026-01-15T17:00:00-05:00'));
  });

  it.each([
    ['RTH', 570, 960],
    ['Overnight', 960, 570],
    ['Asian', 1080, 180],
    ['the whole day', 0, 1440],
    ['no window', undefined, undefined],
  ])('leaves %s to the builder: the day’s own list', (_name, start, end) => {
    expect(sessionBars(days, k, start, end, NY)).toBe(days[k].bars);
  });

  it('answers nothing past the list', () => {
    expect(sessionBars(days, days.length, 1080, 1020, NY)).toEqual([]);
    expect(sessionBars(days, -1)).toEqual([]);
  });

  it('answers the identical list on repeat calls with unchanged inputs', () => {
    for (const [start, end] of [
      [1080, 1020],
      [570, 1020],
    ]) {
      const first = sessionBars(days, k, start, end, NY);
      expect(sessionBars(days, k, start, end, NY)).toBe(first);
      // A new day list over the same bar lists still reuses the joined list.
      expect(sessionBars([...days], k, start, end, NY)).toBe(first);
    }
    // The last day has no next group: one filtered piece, still the same object each time.
    const last = days.length - 1;
    const single = sessionBars(days, last, 570, 1020, NY);
    expect(single.length).toBeGreaterThan(0);
    expect(sessionBars(days, last, 570, 1020, NY)).toBe(single);
    const other = groupSessions(all.slice(), {}, 960);
    expect(sessionBars(other, k, 1080, 1020, NY)).not.toBe(sessionBars(days, k, 1080, 1020, NY));
  });

  it('works from each day’s current list: a copy of a day answers alike, a replaced list is read anew', () => {
    const own = groupSessions(all, {}, 960);
    const first = sessionBars(own, k, 1080, 1020, NY);
    expect(
      sessionBars(
        own.map((d) => ({ ...d })),
        k,
        1080,
        1020,
        NY,
      ),
    ).toEqual(first);
    const onTheHour = (b: Bar) => b.time % (60 * MIN) === 0;
    own[k].bars = own[k].bars.filter(onTheHour);
    const got = sessionBars(own, k, 1080, 1020, NY);
    expect(got).not.toEqual(first);
    expect(got.map((b) => b.time)).toEqual(
      first.filter((b) => onTheHour(b) || b.time >= at('2026-01-15T16:00:00-05:00')).map((b) => b.time),
    );
  });

  it('assembles "Full day" across a summer-time change', () => {
    // New York moves its clocks forward on Sunday 2026-03-08.
    const spring = barsBetween('2026-03-06T12:00:00-05:00', '2026-03-10T12:00:00-04:00');
    const sd = groupSessions(spring, {}, 960);
    const monday = sd.findIndex((d) => d.key === '2026-03-09');
    const got = sessionBars(sd, monday, 1080, 1020, NY).map((b) => b.time);
    const want = spring
      .filter((b) => b.time >= at('2026-03-08T18:00:00-04:00') && b.time < at('2026-03-09T17:00:00-04:00'))
      .map((b) => b.time);
    expect(got).toEqual(want);
  });
});

// Plain bar-by-bar readings of the grouping and of the bars a profile set takes, with no spans,
// runs or bisection: the fast paths above must answer exactly these lists.
const DAY = 86_400_000;
const holds = (m: number, start: number, end: number) =>
  start < end ? m >= start && m < end : start > end ? m >= start || m < end : false;

function plainGroups(bars: readonly Bar[], config: WindowConfig, roll?: number): [string, Bar[]][] {
  const { sessionStartMinuteUtc: start, sessionEndMinuteUtc: end, sessionZone: zone } = config;
  const groups = new Map<string, Bar[]>();
  for (const b of bars) {
    let t = b.time;
    if (start !== undefined && end !== undefined) {
      const m = minuteOfDay(t, zone);
      if (!holds(m, start, end)) continue;
      if (start > end && m < end) t -= DAY;
    }
    const key = tradingDayKey(t, roll);
    const group = groups.get(key);
    if (group) group.push(b);
    else groups.set(key, [b]);
  }
  return [...groups].sort(([a], [b]) => (a < b ? -1 : 1));
}

function plainSessionBars(
  days: readonly TradingDay[],
  i: number,
  start: number,
  end: number,
  zone: string | undefined,
  skip: boolean,
): Bar[] {
  const day = days[i];
  if (!day || (skip && isClosedDayStub(day))) return [];
  const midnight = Date.parse(`${day.key}T00:00:00Z`);
  const take = (from: number, to: number, lo: number, hi: number) =>
    days.slice(Math.max(0, from), to + 1).flatMap((d) =>
      d.bars.filter((b) => {
        const local = b.time + newYorkOffsetMinutes(b.time) * MIN;
        return holds(minuteOfDay(b.time, zone), start, end) && local >= lo && local < hi;
      }),
    );
  if (start > end && end > 960) {
    return take(i - 1, i + 1, midnight - (1440 - start) * MIN, midnight + end * MIN);
  }
  if (start >= end || end <= 960 || (start <= 0 && end >= 1440)) return day.bars;
  return take(i, i + 1, midnight, midnight + DAY);
}

type WindowConfig = Pick<
  Partial<ZevirovConfig>,
  'sessionStartMinuteUtc' | 'sessionEndMinuteUtc' | 'sessionZone'
>;

/** One-minute bars of the futures week (Sunday 18:00 to Friday 17:00 New York, pause 17–18) over [from, to). */
function globexMinutes(from: string, to: string, skip: (t: number) => boolean = () => false): Bar[] {
  const out: Bar[] = [];
  for (let t = at(from); t < at(to); t += MIN) {
    const m = minuteOfDay(t, NY);
    const weekday = new Date(t + newYorkOffsetMinutes(t) * MIN).getUTCDay();
    if (m >= 1020 && m < 1080) continue;
    if (weekday === 6 || (weekday === 5 && m >= 1020) || (weekday === 0 && m < 1080)) continue;
    if (!skip(t)) out.push(bar(t));
  }
  return out;
}

/** `sessions` weekday sessions of 23 hours opening 23:00 UTC, from Monday 2026-01-05 (a page's year). */
function utcEveningSessions(sessions: number): Bar[] {
  const out: Bar[] = [];
  for (let d = at('2026-01-05T00:00:00Z'), made = 0; made < sessions; d += DAY) {
    const weekday = new Date(d).getUTCDay();
    if (weekday === 0 || weekday === 6) continue;
    for (let i = 0; i < 23 * 60; i++) out.push(bar(d - 3_600_000 + i * MIN));
    made++;
  }
  return out;
}

function expectSameBars(got: readonly Bar[], want: readonly Bar[], what: string) {
  const first = got.findIndex((b, i) => b !== want[i]);
  expect({ what, length: got.length, firstDifferent: first }).toEqual({
    what,
    length: want.length,
    firstDifferent: got.length > want.length ? want.length : -1,
  });
}

describe('groupSessions and sessionBars against a bar-by-bar reading', { timeout: 60_000 }, () => {
  const onDate = (key: string) => (t: number) => tradingDayKey(t, 960) === key;
  const shuffled = (bars: Bar[]) => {
    const out = bars.slice();
    for (let k = 7; k < out.length; k += 613) [out[k - 1], out[k]] = [out[k], out[k - 1]];
    out.push(out[3]);
    return out;
  };
  const FIXTURES: [string, Bar[]][] = [
    ['a year of sessions opening 23:00 UTC', utcEveningSessions(250)],
    ['the March clock change', globexMinutes('2026-03-04T12:00:00Z', '2026-03-12T12:00:00Z')],
    ['the November clock change', globexMinutes('2026-10-28T12:00:00Z', '2026-11-05T12:00:00Z')],
    [
      'a closed day and a quiet afternoon',
      globexMinutes(
        '2026-01-14T12:00:00Z',
        '2026-01-23T12:00:00Z',
        (t) =>
          onDate('2026-01-19')(t) ||
          (t >= at('2026-01-21T13:00:00-05:00') && t < at('2026-01-21T19:00:00-05:00')),
      ),
    ],
    [
      'round the clock over both clock changes',
      [
        ...barsBetween('2026-03-07T12:00:00Z', '2026-03-09T12:00:00Z', 7),
        ...barsBetween('2026-10-31T12:00:00Z', '2026-11-02T12:00:00Z', 7),
      ],
    ],
    [
      'data ending on the first minute of a summer session',
      globexMinutes('2026-06-08T12:00:00Z', '2026-06-10T22:01:00Z'),
    ],
    ['bars out of order, one twice', shuffled(globexMinutes('2026-03-05T12:00:00Z', '2026-03-11T12:00:00Z'))],
  ];
  const GROUPINGS: [WindowConfig, number | undefined][] = [
    [{}, 960],
    [{}, undefined],
    [{ sessionStartMinuteUtc: 570, sessionEndMinuteUtc: 960, sessionZone: NY }, undefined],
    [{ sessionStartMinuteUtc: 1080, sessionEndMinuteUtc: 180, sessionZone: NY }, undefined],
    [{ sessionStartMinuteUtc: 600, sessionEndMinuteUtc: 300, sessionZone: 'Australia/Adelaide' }, undefined],
    [{ sessionStartMinuteUtc: 1320, sessionEndMinuteUtc: 300 }, undefined],
  ];
  const WINDOWS = [
    [1080, 1020],
    [570, 1020],
    [1020, 1200],
    [570, 960],
    [0, 1440],
  ] as const;

  it.each(FIXTURES)('%s: the days', (_name, bars) => {
    for (const [config, roll] of GROUPINGS) {
      const what = `${JSON.stringify(config)} roll ${roll}`;
      const days = groupSessions(bars, config, roll);
      const want = plainGroups(bars, config, roll);
      expect(
        days.map((d) => d.key),
        what,
      ).toEqual(want.map(([key]) => key));
      days.forEach((d, i) => expectSameBars(d.bars, want[i][1], `${what} ${d.key}`));
    }
  });

  it.each(FIXTURES)('%s: the bars each set takes', (name, bars) => {
    const days = groupSessions(bars, {}, 960);
    const zones = name.startsWith('a year') ? [NY] : [NY, 'Europe/London', undefined];
    for (const [start, end] of WINDOWS) {
      for (const zone of zones) {
        for (const skip of [false, true]) {
          for (let i = 0; i < days.length; i++) {
            const what = `${days[i].key} ${start}–${end} in ${zone} skip ${skip}`;
            expectSameBars(
              sessionBars(days, i, start, end, zone, skip),
              plainSessionBars(days, i, start, end, zone, skip),
              what,
            );
          }
        }
      }
    }
  });
});

describe('trading-day numbers', () => {
  it('answer the trading day of each instant in any order, across rolls and clock changes', () => {
    const instants = [
      '2026-03-06T15:59:59.999-05:00',
      '2026-03-06T16:00:00-05:00',
      '2026-03-08T01:59:00-05:00',
      '2026-03-08T03:00:00-04:00',
      '2026-03-08T15:59:00-04:00',
      '2026-03-08T16:00:00-04:00',
      '2026-11-01T01:30:00-04:00',
      '2026-11-01T01:30:00-05:00',
      '2026-11-01T16:00:00-05:00',
      '2026-11-01T15:59:00-05:00',
      '2026-03-06T16:00:00-05:00',
      '2026-01-01T00:00:00Z',
    ].map(at);
    for (const roll of [960, 1020, 0]) {
      const dayOf = tradingDayNumbers(roll);
      const got = instants.map((t) => keyOfDayNumber(dayOf(t)));
      expect(got).toEqual(instants.map((t) => tradingDayKey(t, roll)));
      expect(got.map(dayNumberOfKey).every(Number.isFinite)).toBe(true);
    }
  });
});
