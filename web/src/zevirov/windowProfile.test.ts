import { describe, expect, it } from 'vitest';
import { windowZevirov } from './windowProfile';
import { groupSessions } from './session';
import type { Bar } from './types';

const MIN = 60_000;

describe('windowZevirov', () => {
  it('hands a profile under another label with every field, those made on first read included', () => {
    const bars: Bar[] = [];
    // Monday 2026-01-05, 09:30–10:30 New York.
    for (let m = 0; m < 60; m++) {
      const t = Date.UTC(2026, 0, 5, 14, 30) + m * MIN;
      bars.push({ time: t, open: 10, high: 11 + (m % 3), low: 10 - (m % 2), close: 11, volume: 5 + m });
    }
    const days = groupSessions(bars, {}, 960);
    const config = {
      tickSize: 1,
      sessionStartMinuteUtc: 570,
      sessionEndMinuteUtc: 960,
      sessionZone: 'America/New_York',
    };
    const plain = windowZevirov(days, 0, config, false);
    const named = windowZevirov(days, 0, config, false, 'RTH');
    expect(named).not.toBe(plain);
    expect(named.label).toBe('RTH');
    expect(named.levels).toBe(plain.levels);
    expect(named.periods).toBe(plain.periods);
    expect(named.poc).toBe(plain.poc);
    expect(named.periodVolumes).toHaveLength(2);
    expect(named.periodVolumes).toBe(plain.periodVolumes);
    expect(named.periodVolumes[0].byTick.get(10)).toBeGreaterThan(0);
  });
});
