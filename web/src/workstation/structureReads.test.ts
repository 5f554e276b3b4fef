// @vitest-environment jsdom
import { renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { day, periodBars, MIN, STEP_UP, T0 } from '../structure/testFixtures';
import { buildZevirov } from '../zevirov/builder';
import type { Bar, TradingDay } from '../zevirov/types';
import type { DayGroup } from '../zevirov-chart/layout';
import { chipChanges, ownWatchRow, readChips, readInputsOf, useStructureReads } from './structureReads';

function session(label: string, bars: Bar[]): { day: TradingDay; group: DayGroup } {
  const zevirov = buildZevirov(bars, { tickSize: 0.25, periodMinutes: 30, initialBalancePeriods: 2 });
  return { day: { key: label, label, bars }, group: { label, cols: [{ zevirov }] } };
}

describe('chart reads wiring', () => {
  const prior = session(
    'Mon',
    periodBars(
      [
        [4990, 5004],
        [4990, 5004],
      ],
      { start: T0 - 24 * 60 * MIN },
    ),
  );
  const overnight = Array.from({ length: 30 }, (_, m) => ({
    time: T0 - (30 - m) * MIN,
    open: 5000,
    high: 5001,
    low: 4999,
    close: 5000,
    volume: 5,
  }));
  const todayBars = periodBars(STEP_UP);
  // A five-minute hole in D.
  const holed = todayBars.filter((b) => b.time < T0 + 100 * MIN || b.time >= T0 + 105 * MIN);
  const today = session('Tue', holed);
  const sessions = [prior.day, { ...today.day, bars: [...overnight, ...holed] }];
  const groups = [prior.group, today.group];

  it('splits the selected day into overnight and window bars and orders the chips', () => {
    const inputs = readInputsOf(sessions, groups, 999);
    expect(inputs.selected).toBe(1);
    expect(inputs.overnightBars).toHaveLength(30);
    expect(inputs.selectedBars).toHaveLength(holed.length);
    const chips = readChips({ ...inputs, calibration: {}, instrument: 'ES' }, { current: null });
    expect(chips.map((c) => c.id).slice(0, 2)).toEqual(['data-gap', 'otf-up']);
    expect(chips[0].text).toBe('Data gap: 5 min missing');
    // An earlier day selected: no gap or tempo chips, the latest day's own chips stay.
    const earlier = readChips(
      { ...readInputsOf(sessions, groups, 0), calibration: {}, instrument: 'ES' },
      { current: null },
    );
    expect(earlier.map((c) => c.id)).not.toContain('data-gap');
  });

  it('publishes each new chip id once and gives the own row', () => {
    const chips = readChips(
      { ...readInputsOf(sessions, groups, 1), calibration: {}, instrument: 'ES' },
      { current: null },
    );
    const ctx = { at: 1, day: '2026-03-02', symbol: 'ESM6' };
    const first = chipChanges(new Set(), chips, ctx);
    expect(first[0]).toMatchObject({
      kind: 'chip-change',
      label: 'Data gap: 5 min missing',
      meta: { chipId: 'data-gap', tone: 'warn' },
    });
    expect(chipChanges(new Set(chips.map((c) => c.id)), chips, ctx)).toEqual([]);
    const row = ownWatchRow([prior.group.cols[0].zevirov, today.group.cols[0].zevirov]);
    expect(row.status).toBe('active');
    expect(row.glance).toMatchObject({
      last: 5017,
      dayType: { text: 'Range-Ext up' },
      valuePos: { text: 'Above yday range' },
    });
  });
});

describe('the day read of the selected day', () => {
  const at = (days: number) => T0 - days * 24 * 60 * MIN;
  // Earlier days whose POCs sit at 5040 and 4950, out of every later range, and one at 5010
  // that the selected day trades through; the prior day's POC (4997, mid-range of even
  // letters) lies under the selected day's low of 4999.
  const above = day([[5035, 5045]], { start: at(4) });
  const below = day([[4945, 4955]], { start: at(3) });
  const traded = day([[5008, 5012]], { start: at(2) });
  const prior = day(
    [
      [4990, 5004],
      [4990, 5004],
    ],
    { start: at(1) },
  );
  const today = day(STEP_UP, { open: 5000 });
  const profiles = [above, below, traded, prior, today];
  const overnight = day([[4999, 5001]], { start: T0 - 60 * MIN });
  const inputs = {
    profiles,
    selected: 4,
    selectedBars: periodBars(STEP_UP, { open: 5000 }),
    overnightBars: [],
  };
  const hookOf = (o: Record<string, unknown>) =>
    renderHook(() =>
      useStructureReads({
        inputs,
        sessions: [],
        groups: [],
        selIndex: 4,
        instrument: 'ES',
        ibSymbol: 'ESM6',
        composite: false,
        developing: false,
        openFramework: 'tovrin',
        cessationOn: false,
        cessationColor: '#fff',
        ...o,
      }),
    ).result.current;
  const readOf = (o: { overnight?: typeof overnight | null }) => hookOf(o).read!;

  it("names the earlier days' naked POCs above and below the range", () => {
    const read = readOf({});
    expect(read.levels.filter((l) => l.kind === 'naked')).toEqual([
      { label: 'Naked POC', price: 5040, kind: 'naked', note: 'Untested POC above (unfilled magnet)' },
      { label: 'Naked POC', price: 4997, kind: 'naked', note: 'Untested POC below (unfilled magnet)' },
      { label: 'Naked POC', price: 4950, kind: 'naked', note: 'Untested POC below (unfilled magnet)' },
    ]);
    // Trending up, the nearest naked POC above is the next reference.
    expect(read.structures.map((s) => s.label)).toContainEqual(
      expect.stringMatching(/^Naked POC .+ above \(5040\.00\)$/),
    );
  });

  it('draws the cessation line across the chart with its own label colour', () => {
    const on = { cessationOn: true, cessationColor: '#a855f7' };
    expect(hookOf({ ...on, cessationTextColor: '#00ff00' }).cessation).toMatchObject({
      color: '#a855f7',
      textColor: '#00ff00',
      label: 'Cessation',
      full: true,
    });
    expect(hookOf(on).cessation).toMatchObject({ textColor: '#a855f7' });
  });

  it('narrows the chop zone to the overnight range inside the prior range', () => {
    expect(readOf({}).chopZone).toMatchObject({ low: 4990, high: 5004 });
    expect(readOf({ overnight }).chopZone).toMatchObject({ low: 4999, high: 5001 });
    // An overnight profile without levels leaves the prior range.
    expect(readOf({ overnight: { ...overnight, levels: [] } }).chopZone).toMatchObject({
      low: 4990,
      high: 5004,
    });
  });
});
