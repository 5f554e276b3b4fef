import { describe, expect, it } from 'vitest';
import { minuteOfDay, newYorkSpan, zoneOffsetMinutes, zoneSpan } from './clock';
import { groupSessions, inSessionWindow, newYorkOffsetMs, sessionBars, tradingDayKey } from './session';
import type { Bar } from './types';

const MIN = 60_000;
const HOUR = 60 * MIN;

describe('offset spans', () => {
  it.each([
    ['New York, March', 'America/New_York', Date.UTC(2026, 2, 8, 7), -300, -240],
    ['New York, November', 'America/New_York', Date.UTC(2026, 10, 1, 6), -240, -300],
    ['Adelaide, April (half-hour zone)', 'Australia/Adelaide', Date.UTC(2026, 3, 4, 16, 30), 630, 570],
    ['Adelaide, October', 'Australia/Adelaide', Date.UTC(2026, 9, 3, 16, 30), 570, 630],
    ['Kolkata, no change', 'Asia/Kolkata', NaN, 330, 330],
  ])('%s', (_, zone, change, before, after) => {
    const at = Number.isNaN(change) ? Date.UTC(2026, 2, 8, 7) : change;
    const early = zoneSpan(zone, at - 5 * HOUR - 7 * MIN);
    expect(early.offsetMs).toBe(before * MIN);
    if (!Number.isNaN(change)) {
      expect(early.until).toBe(change);
      expect(zoneSpan(zone, change).offsetMs).toBe(after * MIN);
      expect(zoneSpan(zone, change - 1).until).toBe(change);
    }
    // Every minute around the change: the span's offset is the zone's.
    for (let t = at - 6 * HOUR; t < at + 6 * HOUR; t += 7 * MIN) {
      const span = zoneSpan(zone, t);
      expect(t >= span.from && t < span.until).toBe(true);
      expect(span.offsetMs).toBe(zoneOffsetMinutes(zone, t) * MIN);
      expect(minuteOfDay(t, zone)).toBe(((Math.floor((t + span.offsetMs) / MIN) % 1440) + 1440) % 1440);
      if (zone === 'America/New_York') expect(newYorkSpan(t)).toEqual(span);
    }
  });

  it('answers the fallback for an unknown zone and for no time at all', () => {
    expect(zoneSpan('No/Such_Zone', Date.UTC(2026, 0, 1)).offsetMs).toBe(0);
    expect(newYorkSpan(NaN).offsetMs).toBe(-300 * MIN);
  });
});

describe('trading days across the clock changes', () => {
  // Every 5 minutes over both New York changes of 2026, weekends included.
  const bars: Bar[] = [];
  for (const start of [Date.UTC(2026, 2, 6, 12), Date.UTC(2026, 9, 30, 12)]) {
    for (let t = start; t < start + 4 * 24 * HOUR; t += 5 * MIN) {
      bars.push({ time: t, open: 1, high: 2, low: 1, close: 2, volume: 1 });
    }
  }

  it('keys every bar by its own trading day', () => {
    const days = groupSessions(bars, {}, 960);
    expect(days.reduce((n, d) => n + d.bars.length, 0)).toBe(bars.length);
    for (const d of days) for (const b of d.bars) expect(tradingDayKey(b.time, 960)).toBe(d.key);
  });

  it('takes the "Full day" bars of a session spanning a change, bar by bar as the rule says', () => {
    const days = groupSessions(bars, {}, 960);
    for (let i = 0; i < days.length; i++) {
      const midnight = Date.parse(`${days[i].key}T00:00:00Z`);
      const lo = midnight - 360 * MIN;
      const hi = midnight + 1020 * MIN;
      const want = [days[i - 1], days[i], days[i + 1]].flatMap((d) =>
        (d?.bars ?? []).filter((b) => {
          const local = b.time + newYorkOffsetMs(b.time);
          return local >= lo && local < hi && inSessionWindow(b.time, 1080, 1020, 'America/New_York');
        }),
      );
      expect(sessionBars(days, i, 1080, 1020, 'America/New_York')).toEqual(want);
    }
  });
});
