import { describe, expect, it } from 'vitest';
import { MIN, T0, periodBars } from '../../structure/testFixtures';
import { buildZevirov } from '../../zevirov/builder';
import { drawerReadsOf, type DrawerReadInput } from './drawerReads';

const DAY = 24 * 60 * MIN;
const ranges: [number, number][][] = [
  [
    [5000, 5010],
    [5000, 5010],
  ],
  [
    [5020, 5030],
    [5022, 5034],
  ],
  [
    [5030, 5036],
    [5031, 5040],
  ],
];
const bars = ranges.map((r, i) => periodBars(r, { start: T0 + i * DAY }));
const profiles = bars.map((b) =>
  buildZevirov(b, { tickSize: 0.25, periodMinutes: 30, initialBalancePeriods: 2 }),
);

const input = (p: Partial<DrawerReadInput> = {}): DrawerReadInput => ({
  profiles,
  bars,
  selectedIndex: 2,
  developing: false,
  composite: false,
  hasDayRead: true,
  openFramework: 'classic',
  lvnInteriorMax: 200,
  lvnEdgeMax: 100,
  weakStacks: [],
  livePrice: null,
  shown: profiles[2],
  tickSize: 0.25,
  ticksPerLevel: 1,
  decimals: 2,
  priorCandidates: [],
  overlayReferences: [],
  chartReferences: [],
  priorLevels: [{ key: 'pdH', price: 5034, label: 'pdH 5034.00' }],
  ...p,
});

describe('drawer reads', () => {
  it('finds the gap and naked POC below as magnets and sweep candidates', () => {
    const r = drawerReadsOf(input());
    expect(r.magnets.below.length).toBeGreaterThan(0);
    expect(r.sweepCandidates.some((c) => c.kind === 'gap' || c.kind === 'virgin')).toBe(true);
    expect(r.sweepLevels.at(-1)).toEqual({ key: 'pdH', kind: 'prior', price: 5034, label: 'pdH 5034.00' });
    expect(r.vwapSentence).toMatch(/^VWAP 50\d\d\.\d\d sits /);
    expect(r.analogs?.targetIndex).toBe(2);
    expect(r.statistics.sessions).toBeGreaterThan(0);
  });

  it('leaves the day-bound reads out of the composite view', () => {
    const r = drawerReadsOf(input({ composite: true }));
    expect([r.whatNext, r.analogs, r.vwapSentence]).toEqual([[], null, null]);
    expect(r.magnets.below.length).toBeGreaterThan(0);
  });
});
