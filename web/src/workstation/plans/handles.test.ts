import { describe, expect, it } from 'vitest';
import { newYorkOffsetMs } from '../../zevirov/session';
import type { Bar } from '../../zevirov/types';
import { DEFAULT_ZEVIROV_SET } from '../constants';
import { defaultSettings } from '../settings';
import { viewProfiles, type ViewSession, type ViewSettings } from '../viewProfiles';
import { planHandleValues } from './handles';
import { armScenario, makeDraft, type PlanHandle } from './model';

const MIN = 60_000;
const ny = (key: string, hh: number, mm = 0) => {
  const guess = Date.parse(`${key}T00:00:00Z`) + (hh * 60 + mm) * MIN;
  return guess - newYorkOffsetMs(guess);
};
/** Half-hour bars from `from` (New York hour on `key`), climbing one point a bar from `base`. */
function bars(key: string, from: number, count: number, base: number): Bar[] {
  return Array.from({ length: count }, (_, k) => {
    const lo = base + k;
    return {
      time: ny(key, from) + k * 30 * MIN,
      open: lo,
      high: lo + 2,
      low: lo,
      close: lo + 1,
      volume: 100,
    };
  });
}
const rth = { ...DEFAULT_ZEVIROV_SET, id: 'rth', name: 'RTH' };
function chart(sessions: ViewSession[]) {
  const v = viewProfiles({
    symbol: { name: 'ES', source: 'imported', instrument: 'ES', sessions },
    settings: { ...defaultSettings(), zevirovSets: [rth] } as ViewSettings,
    now: Date.parse('2026-04-01T00:00:00Z'),
  });
  return { v, value: planHandleValues(v.profiles, NaN, [], null, v.overnightZevirovs) };
}
const ON: PlanHandle[] = ['on-high', 'on-low', 'on-vah', 'on-val'];
const arm = (value: (h: PlanHandle) => number | undefined, handle: PlanHandle) =>
  armScenario(
    makeDraft('ES', 0, { trigger: [{ kind: 'cross', dir: 'above', level: { kind: 'handle', handle } }] }),
    value,
    0,
  );

describe('overnight handles', () => {
  const y = { key: '2026-03-10', label: 'Y', bars: bars('2026-03-10', 9.5, 13, 5000) };
  // Today's overnight: the evening before from 20:00 and this morning before the open, below yesterday.
  const night = [...bars('2026-03-10', 20, 4, 4980), ...bars('2026-03-11', 7, 4, 4985)];

  it('read the latest session’s overnight profile, from its bars outside the window or its own list', () => {
    const day = bars('2026-03-11', 9.5, 13, 4990);
    for (const today of [
      { key: '2026-03-11', label: 'T', bars: [...night, ...day] },
      { key: '2026-03-11', label: 'T', bars: day, overnight: night },
    ]) {
      const { v, value } = chart([y, today]);
      const on = v.overnightZevirovs[1]!;
      expect(on.rangeLow).toBe(4980);
      expect(on.rangeHigh).toBe(4990);
      expect(ON.map(value)).toEqual([on.rangeHigh, on.rangeLow, on.vah, on.val]);
      expect(on.vah).toBeGreaterThan(on.val);
      const r = arm(value, 'on-vah');
      expect(r.ok && r.scenario.runtime.levels).toEqual({ t0: on.vah });
    }
  });

  it('read this morning’s overnight before the session has levels of its own', () => {
    const { v, value } = chart([y, { key: '2026-03-11', label: 'T', bars: night }]);
    expect(v.profiles[1].levels).toHaveLength(0);
    expect(value('on-low')).toBe(4980);
    expect(value('vah')).toBe(v.profiles[0].vah);
  });

  it('have no value on a day without an overnight profile, and arming says so', () => {
    const { value } = chart([y, { key: '2026-03-11', label: 'T', bars: bars('2026-03-11', 9.5, 13, 4990) }]);
    expect(ON.map(value)).toEqual([undefined, undefined, undefined, undefined]);
    expect(arm(value, 'on-vah')).toEqual({ ok: false, error: 'Cannot arm yet: no value for on vah' });
  });
});
