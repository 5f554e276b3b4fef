import { describe, expect, it } from 'vitest';
import {
  baseRateText,
  carryLvns,
  cessationOutcome,
  clusterWeak,
  dropExtremesAtWeak,
  dropWeakAtPoor,
  dropWeakOwnAtPoor,
  earlierSetsOf,
  findLvns,
  joinLetters,
  labelUnlessNewest,
  nakedPocLines,
  openId,
  poorCardLines,
  poorReferences,
  sessionExtremes,
  singlePrintFillStats,
  weakCardLines,
  weakReferences,
  type RefDay,
  type RefSet,
} from '.';
import { buildZevirov } from '../zevirov/builder';
import { bar, day, periodBars } from './testFixtures';

function set(setId: string, ranges: [number, number][], o: Partial<RefSet> = {}): RefSet {
  return {
    setId,
    generates: true,
    letter: 0.25,
    open: ranges[0][0],
    high: Math.max(...ranges.map((r) => r[1])),
    low: Math.min(...ranges.map((r) => r[0])),
    close: ranges[ranges.length - 1][0],
    periods: ranges.map(([low, high]) => ({ low, high })),
    endTime: 1,
    ...o,
  };
}

const any = { mode: 'any' };
const same = { mode: 'same' };
// The session high comes first, B stops one letter above yesterday's high, C stays below.
const REVERSAL: [number, number][] = [
  [5000, 5011],
  [5004, 5010.25],
  [5003, 5008],
];

describe('weak references', () => {
  it('anchors a period high one letter above yesterday high at that high', () => {
    const days: RefDay[] = [
      { date: 'd1', sets: [set('rth', REVERSAL, { priorHigh: 5010, priorLow: 4990 })] },
    ];
    const weak = weakReferences(days, any);
    expect(weak).toMatchObject([
      {
        type: 'high',
        anchor: 5010,
        period: 'B',
        reason: "yesterday's high",
        ownPrice: 5010.25,
        letter: 0.25,
      },
    ]);
    expect(weakCardLines(clusterWeak(weak)[0])).toEqual(["Reversed at yesterday's high"]);
  });

  it('gives equal distances to the first point collected: the set own open', () => {
    const days: RefDay[] = [{ date: 'd1', sets: [set('rth', REVERSAL, { open: 5010.5, priorHigh: 5010 })] }];
    expect(weakReferences(days, any)).toMatchObject([{ anchor: 5010.5, reason: "today's open" }]);
  });

  it('keeps the first of equal distances on a decimal tick, wherever it was collected', () => {
    // In doubles 1000.2 − 1000.1 > 1000.3 − 1000.2 and 2000.4 − 2000.3 > 2000.3 − 2000.2: still ties.
    const dime = { letter: 0.1 };
    const cases: { name: string; days: RefDay[]; period: string; anchor: number; reason: string }[] = [
      {
        name: 'own open before the prior high',
        days: [
          {
            date: 'd1',
            sets: [
              set(
                'rth',
                [
                  [999.9, 1000.6],
                  [999.6, 1000.2],
                  [999.6, 999.9],
                ],
                { ...dime, open: 1000.1, priorHigh: 1000.3 },
              ),
            ],
          },
        ],
        period: 'B',
        anchor: 1000.1,
        reason: "today's open",
      },
      {
        name: 'an earlier high before a later low',
        days: [
          {
            date: 'd1',
            sets: [
              set(
                'rth',
                [
                  [2000, 2000.4],
                  [2000.2, 2000.4],
                  [2000, 2000.3],
                ],
                dime,
              ),
            ],
          },
        ],
        period: 'C',
        anchor: 2000.4,
        reason: 'earlier period high',
      },
      {
        name: 'own open before a carried poor low',
        days: [
          {
            date: 'd1',
            sets: [
              set(
                'rth',
                [
                  [2000.2, 2001],
                  [2000.2, 2000.8],
                ],
                dime,
              ),
            ],
          },
          {
            date: 'd2',
            sets: [
              set(
                'rth',
                [
                  [2000.1, 2000.6],
                  [2000.1, 2000.3],
                  [2000.1, 2000.2],
                ],
                { ...dime, open: 2000.4 },
              ),
            ],
          },
        ],
        period: 'B',
        anchor: 2000.4,
        reason: "today's open",
      },
    ];
    for (const c of cases) {
      const weak = weakReferences(c.days, any).filter((w) => w.period === c.period && w.type === 'high');
      expect(
        weak.map((w) => [w.anchor, w.reason]),
        c.name,
      ).toEqual([[c.anchor, c.reason]]);
    }
  });

  it('skips the extreme when a later period of the set trades two letters through', () => {
    const ranges: [number, number][] = [...REVERSAL, [5006, 5010.5]];
    const weak = weakReferences([{ date: 'd1', sets: [set('rth', ranges, { priorHigh: 5010 })] }], any);
    // B is gone; D stops one letter above B and is weak against it.
    expect(weak).toMatchObject([{ anchor: 5010.25, period: 'D', reason: 'earlier period high' }]);
    expect(weakCardLines(clusterWeak(weak)[0])).toEqual(['Reversed at an earlier period high']);
  });

  it('lets the same day RTH set repair an overnight weak high only when the scope allows it', () => {
    const days: RefDay[] = [
      {
        date: 'd1',
        sets: [
          set('on', REVERSAL, { priorHigh: 5010, endTime: 100 }),
          set('rth', [[5005, 5012]], { generates: false, endTime: 200 }),
        ],
      },
    ];
    expect(weakReferences(days, any)).toEqual([]);
    expect(weakReferences(days, same)).toMatchObject([{ setId: 'on', anchor: 5010 }]);
    // A later day of the same set repairs it in the walk.
    const later = [
      ...days,
      { date: 'd2', sets: [set('on', [[5008, 5010.5]], { generates: false, endTime: 300 })] },
    ];
    expect(weakReferences(later, same)).toEqual([]);
  });

  it('shows a poor high as poor only, and as a session high only when marked', () => {
    const ranges: [number, number][] = [
      [5000, 5010],
      [5004, 5010],
      [5002, 5006],
    ];
    const days: RefDay[] = [{ date: 'd1', sets: [set('rth', ranges, { priorHigh: 5009.75 })] }];
    const poor = poorReferences(days, any);
    expect(poor).toMatchObject([{ type: 'high', anchor: 5010, period: '' }]);
    const weak = clusterWeak(weakReferences(days, any));
    expect(weak).toMatchObject([{ type: 'high', anchor: 5009.75, ownPrice: 5010, periods: ['A'] }]);
    expect(dropWeakAtPoor(weak, poor)).toHaveLength(1);
    expect(dropWeakOwnAtPoor(weak, poor)).toEqual([]);
    expect(sessionExtremes(days, any).map((r) => [r.type, r.anchor])).toEqual([['low', 5000]]);
    const marked: RefDay[] = [{ date: 'd1', sets: [set('rth', ranges, { markPoor: true })] }];
    expect(sessionExtremes(marked, any).map((r) => [r.type, r.anchor])).toEqual([
      ['high', 5010],
      ['low', 5000],
    ]);
    expect(dropExtremesAtWeak(sessionExtremes(marked, any), weak).map((r) => r.type)).toEqual(['low']);
    expect(poorCardLines('high')).toEqual(['Session high revisited by a later period.', 'No clean tail.']);
  });

  it('clusters references within one letter and keeps the earliest member', () => {
    const base = { date: 'd1', setId: 's', type: 'low' as const, period: '', letter: 0.25, originEndTime: 1 };
    const clusters = clusterWeak([
      { ...base, anchor: 5000.25, seq: 1, period: 'C', reason: 'single-print base', ownPrice: 5000.5 },
      { ...base, anchor: 5000, seq: 0, period: 'B', reason: "yesterday's low", ownPrice: 5000.25 },
      { ...base, anchor: 5002, seq: 2, period: 'D', ownPrice: 5002.25 },
    ]);
    expect(clusters).toMatchObject([
      {
        anchor: 5000,
        periods: ['B', 'C'],
        reasons: ["yesterday's low", 'single-print base'],
        ownPrice: 5000.25,
      },
      { anchor: 5002, periods: ['D'], reasons: [''] },
    ]);
    expect(weakCardLines(clusters[0])).toEqual([
      'Reversed at:',
      "B: yesterday's low",
      'C: single-print base',
    ]);
    expect(weakCardLines(clusters[1])).toEqual([]);
  });

  it('finds the sets that traded entirely before another began', () => {
    const p = (startTime: number, endTime: number, low: number, high: number) => ({
      startTime,
      endTime,
      low,
      high,
    });
    const map = earlierSetsOf([
      { setId: 'on', startTime: 0, endTime: 100, periods: [p(0, 50, 4990, 5000), p(50, 100, 4995, 5004)] },
      { setId: 'rth', startTime: 100, endTime: 200, periods: [p(100, 200, 5000, 5010)] },
      { setId: 'late', startTime: 150, endTime: 250, periods: [p(150, 250, 5000, 5010)] },
    ]);
    expect(map.get('rth')).toEqual([{ setId: 'on', high: 5004, low: 4990 }]);
    // The RTH set is still trading when the late set begins.
    expect(map.get('late')).toEqual([{ setId: 'on', high: 5004, low: 4990 }]);
    expect(map.has('on')).toBe(false);
  });
});

describe('low-volume nodes and naked POCs', () => {
  const lv = (vols: number[]) => vols.map((volume, i) => ({ price: 5000 + i * 0.25, volume }));

  it.each([
    ['a run touching both ends', [50, 50, 50], []],
    ['two levels', [500, 10], []],
    ['least volume, ties nearest the middle', [500, 120, 150, 180, 120, 150, 160, 500], [['interior', 5001]]],
    ['an edge run at the bottom anchors at its top', [50, 80, 300, 400, 300], [['edge', 5000.25]]],
    ['an edge run at the top anchors at its bottom', [300, 400, 90, 60], [['edge', 5000.5]]],
  ])('%s', (_, vols, want) => {
    expect(findLvns(lv(vols)).map((n) => [n.kind, n.anchor])).toEqual(want);
  });

  it('carries nodes until a matching set trades their anchor', () => {
    const node = { kind: 'interior' as const, anchor: 5001, runLow: 5000.5, runHigh: 5001.5 };
    const days = [
      { date: 'd1', sets: [{ setId: 'rth', generates: true, nodes: [node], high: 5010, low: 4990 }] },
      { date: 'd2', sets: [{ setId: 'on', generates: false, nodes: [], high: 5003, low: 4999 }] },
    ];
    expect(carryLvns(days, same)).toMatchObject([{ date: 'd1', setId: 'rth', anchor: 5001 }]);
    expect(carryLvns(days, { mode: 'specific', setIds: ['on'] })).toEqual([]);
  });

  it('keeps a POC naked until a later range touches it', () => {
    const d1 = { poc: 5010, rangeLow: 5000, rangeHigh: 5020, label: 'Mon' };
    const d2 = { poc: 5000, rangeLow: 4990, rangeHigh: 5009.75, label: 'Tue' };
    const d3 = { poc: 5008, rangeLow: 5005, rangeHigh: 5010, label: 'Wed' };
    expect(nakedPocLines([d1, d2])).toEqual([
      {
        id: 'auto:nakedPoc:Mon',
        price: 5010,
        label: 'nPOC Mon',
        color: '#ff8c42',
        style: 'dashed',
        source: 'auto',
        kind: 'nakedPoc',
        startIndex: 0,
      },
    ]);
    expect(nakedPocLines([d1, d2, d3]).map((l) => l.id)).toEqual(['auto:nakedPoc:Tue']);
    expect(nakedPocLines([d1, d2, d3], 1).map((l) => l.id)).toEqual(['auto:nakedPoc:Mon']);
    expect(nakedPocLines([{ ...d1, label: undefined }, d2])[0]).toMatchObject({
      id: 'auto:nakedPoc:0',
      label: 'nPOC',
    });
  });
});

describe('session statistics', () => {
  it('counts a single-print tail, its fill and whether the fill held', () => {
    const ranges: [number, number][] = [
      [5000, 5005],
      [5004, 5010],
      [5005, 5008],
      [5006, 5009],
      [5009, 5015],
    ];
    const stats = singlePrintFillStats(day(ranges), periodBars(ranges));
    // B's tail runs 5005.25–5010 (base 5005.25), C trades back to it and closes at 5006.50;
    // E's tail has no period after it.
    expect(stats).toEqual({
      samples: 2,
      fill1: { n: 1, hits: 1 },
      fill2: { n: 1, hits: 1 },
      held: { n: 1, hits: 1 },
    });
    expect(singlePrintFillStats(day(ranges.slice(0, 1)), [])).toMatchObject({ samples: 0, fill1: { n: 0 } });
  });

  it('reads whether a ceased trend resumed and whether the POC was traded', () => {
    const ranges: [number, number][] = [
      [5000, 5005],
      [5000, 5005],
      [5004, 5010],
      [5007, 5012],
      [5003, 5008],
      [5008, 5013],
      [5010, 5014],
    ];
    expect(cessationOutcome(day(ranges))).toEqual({ dir: 'up', resumed: true, pocTouched: true });
    expect(cessationOutcome(day(ranges.slice(0, 6)))).toMatchObject({ dir: 'up', resumed: false });
    expect(cessationOutcome(day(ranges.slice(0, 2)))).toBeNull();
  });

  it("reads the cessation after the profile's own initial balance", () => {
    // One bar a period. A one-period IB 100-101: B breaks out two rows up, C trades two rows
    // under B's low, D holds the POC.
    const ranges: [number, number][] = [
      [100, 101],
      [101.5, 103],
      [101, 102],
      [101.75, 102.5],
      [101.5, 102],
    ];
    const bars = ranges.map(([lo, hi], i) => bar(i * 30, lo, hi, lo));
    const of = (ib: number) => buildZevirov(bars, { tickSize: 0.25, initialBalancePeriods: ib });
    expect(cessationOutcome(of(1))).toEqual({ dir: 'up', resumed: false, pocTouched: true });
    expect(cessationOutcome(of(2))).toBeNull();
  });
});

describe('base-rate and card wording', () => {
  it.each([
    [7, 9, '7 of 9'],
    [7, 10, '70% (7/10)'],
    [0, 0, ''],
  ])('%i hits in %i samples', (hits, n, text) => {
    expect(baseRateText(hits, n)).toBe(text);
  });

  it('joins letters, names open types and labels old origins', () => {
    expect([[], ['C'], ['C', 'E'], ['C', 'E', 'G']].map(joinLetters)).toEqual([
      '',
      'C',
      'C & E',
      'C, E, & G',
    ]);
    expect(openId(' Open-Drive  (up) ')).toBe('open-drive-up');
    expect(labelUnlessNewest('Mon', 1, 2)).toBe('Mon');
    expect(labelUnlessNewest('Mon', 2, 2)).toBe('');
  });

  it.each([
    ['single-print base', 'Reversed at a single-print base'],
    ['gap-fill level', 'Reversed at the gap-fill level'],
    ["today's open", "Reversed at today's open"],
    ['earlier poor low', 'Reversed at an earlier poor low'],
  ])('one reason %s', (reason, line) => {
    expect(weakCardLines({ periods: ['B', 'C'], reasons: [reason, reason] })).toEqual([line]);
  });

  it('calls more than six periods of mixed reasons mixed', () => {
    const periods = ['B', 'C', 'D', 'E', 'F', 'G', 'H'];
    expect(
      weakCardLines({
        periods,
        reasons: ['gap-fill level', ...periods.slice(1).map(() => 'single-print base')],
      }),
    ).toEqual(['Mixed references']);
  });
});
