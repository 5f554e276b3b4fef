import { describe, expect, it } from 'vitest';
import { MIN, T0, periodBars } from '../../structure/testFixtures';
import { buildZevirov } from '../../zevirov/builder';
import { nakedVpocs } from '../../zevirov/priorLevels';
import type { Bar } from '../../zevirov/types';
import { defaultSettings } from '../settings';
import type { ViewDayGroup } from '../viewProfiles';
import {
  anchoredVwap,
  anchorPeriodOf,
  levelList,
  overlays,
  vwapLine,
  vwapSeriesOf,
  vwapSteps,
  type OverlaySettings,
  type VwapSteps,
} from './overlays';

const DAY = 24 * 60 * MIN;
const THEME = { up: '#00c853', down: '#ff1744', vwap: '#ffa500' };

function group(i: number, ranges: [number, number][], open?: number): ViewDayGroup {
  const bars = periodBars(ranges, { start: T0 + i * DAY, open });
  const zevirov = buildZevirov(bars, { tickSize: 0.25, periodMinutes: 30, initialBalancePeriods: 2 });
  const date = `3/${2 + i}/26`;
  return { key: date, label: date, date, bars, cols: [{ zevirov, setId: 'rth', bars, color: '#3a86ff' }] };
}

function settings(p: Partial<OverlaySettings>): OverlaySettings {
  return { ...defaultSettings(), autoRefsOn: false, ...p };
}

const on = { weakGenSets: ['rth'], poorGenSets: ['rth'], sessionHiLoGenSets: ['rth'] };

describe('reference overlays', () => {
  // Day 1 has a poor high at 5010 (two periods there); day 2 rallies back to it and fails.
  const days = [
    group(0, [
      [5000, 5010],
      [5000, 5010],
    ]),
    group(1, [
      [5000, 5010],
      [4995, 5005],
    ]),
  ];

  it('draws a poor high with its card and leaves out a weak high at its own price', () => {
    const o = overlays({
      groups: days,
      settings: settings({ ...on, weakRefsOn: true, poorRefsOn: true }),
      theme: THEME,
    });
    const poorHigh = o.lines.find((l) => l.meta?.kind === 'poor' && l.meta.side === 'high');
    expect(poorHigh).toMatchObject({
      price: 5010,
      label: '3/2/26 RTH Poor High 5010.00',
      textColor: THEME.up,
      cardLines: ['Session high revisited by a later period.', 'No clean tail.'],
    });
    expect(o.lines.filter((l) => l.meta?.kind === 'weak' && l.linePrice === 5010)).toEqual([]);
    expect(o.records.find((r) => r.kind === 'poor' && r.side === 'high')?.key).toBe(
      'poor|rth|high|5010.0000',
    );
  });

  it('drops a session high at a weak price', () => {
    // Day 1's high is clean here, so day 2's failed retest is a weak high.
    const clean = [
      group(0, [
        [5000, 5010],
        [5000, 5008],
      ]),
      days[1],
    ];
    const o = overlays({
      groups: clean,
      settings: settings({ ...on, weakRefsOn: true, sessionHiLoOn: true }),
      theme: THEME,
    });
    const weak = o.lines.filter((l) => l.meta?.kind === 'weak' && l.meta.side === 'high');
    expect(weak.map((l) => l.linePrice)).toContain(5010);
    const highs = o.lines.filter((l) => l.meta?.kind === 'sessionhilo' && l.meta.side === 'high');
    expect(highs.map((l) => l.price)).not.toContain(5010);
    const withoutWeak = overlays({
      groups: clean,
      settings: settings({ ...on, sessionHiLoOn: true }),
      theme: THEME,
    });
    expect(withoutWeak.lines.filter((l) => l.meta?.kind === 'sessionhilo').map((l) => l.label)).toContain(
      '3/3/26 RTH High 5010.00',
    );
  });

  it('reads a weak high against the overnight set of the same day', () => {
    // The overnight set tops at 5010; the RTH high stops a tick short of it.
    const cfg = { tickSize: 0.25, periodMinutes: 30, initialBalancePeriods: 2 };
    const nightBars = periodBars([
      [5000, 5010],
      [5001, 5006],
    ]);
    const rthBars = periodBars(
      [
        [5000, 5008],
        [5002, 5009.75],
        [4995, 5004],
      ],
      { start: T0 + 60 * MIN },
    );
    const date = '3/2/26';
    const g: ViewDayGroup = {
      key: date,
      label: date,
      date,
      bars: [...nightBars, ...rthBars],
      cols: [
        { zevirov: buildZevirov(nightBars, cfg), setId: 'on', bars: nightBars, color: '#888888' },
        { zevirov: buildZevirov(rthBars, cfg), setId: 'rth', bars: rthBars, color: '#3a86ff' },
      ],
    };
    const o = overlays({
      groups: [g],
      settings: settings({ weakRefsOn: true, weakGenSets: ['rth'] }),
      theme: THEME,
    });
    expect(o.lines.map((l) => [l.label, l.price, l.linePrice])).toEqual([
      ['3/2/26 Weak B High 5009.75', 5010, 5009.75],
    ]);
  });

  it('shows an open gap as a zone, or as a fill line with the opposite colour', () => {
    const gapped = [
      group(0, [
        [5000, 5010],
        [5000, 5010],
      ]),
      group(1, [
        [5020, 5030],
        [5020, 5030],
      ]),
    ];
    const zoned = overlays({ groups: gapped, settings: settings({ gapsOn: true }), theme: THEME });
    expect(zoned.gapZones).toMatchObject([
      { dir: 'up', top: 5020, bottom: 5010, label: '3/3/26 Gap Up 5010.00' },
    ]);
    expect(zoned.gapFillLines).toEqual([]);
    expect(levelList(zoned.records)).toEqual([
      { key: 'gap|rth|gapUp|5010.0000', kind: 'gap', price: 5010, label: '3/3/26 Gap Up 5010.00' },
    ]);
    const rayed = overlays({
      groups: gapped,
      settings: settings({ gapsOn: true, gapIncludeRay: true }),
      theme: THEME,
    });
    expect(rayed.gapZones[0].label).toBeUndefined();
    expect(rayed.gapFillLines).toMatchObject([
      { price: 5010, textColor: THEME.down, label: '3/3/26 Gap Fill 5010.00' },
    ]);
  });

  it('carries a single-print base until a later day trades back to it', () => {
    const thin = group(0, [
      [5000, 5004],
      [5000, 5004],
      [5004, 5014],
      [5010, 5014],
    ]);
    const sp = settings({ singlePrintsOn: true, spGenSets: ['rth'] });
    const above = group(1, [
      [5012, 5020],
      [5012, 5020],
    ]);
    const o = overlays({ groups: [thin, above], settings: sp, theme: THEME });
    const base = o.lines.filter((l) => l.meta?.kind === 'singleprint');
    expect(base.map((l) => [l.label, l.meta?.side])).toEqual([
      ['3/2/26 RTH Base of C Single Prints Up 5004.25', 'spUp'],
    ]);
    const back = group(1, [
      [5001, 5008],
      [5001, 5008],
    ]);
    expect(overlays({ groups: [thin, back], settings: sp, theme: THEME }).lines).toEqual([]);
  });

  it('draws the same as a first reading while the newest day, the settings or the theme change', () => {
    let seed = 11;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const walked = (i: number, from: number): ViewDayGroup => {
      const bars: Bar[] = Array.from({ length: 240 }, (_, m) => {
        const open = from;
        from += Math.floor(random() * 9) - 4;
        return {
          time: T0 + i * DAY + m * MIN,
          open: open / 4,
          high: Math.max(open, from) / 4 + Math.floor(random() * 3) / 4,
          low: Math.min(open, from) / 4 - Math.floor(random() * 3) / 4,
          close: from / 4,
          volume: 1 + Math.floor(random() * 50),
        };
      });
      const zevirov = buildZevirov(bars, { tickSize: 0.25, periodMinutes: 30, initialBalancePeriods: 2 });
      const date = `3/${2 + i}/26`;
      return {
        key: date,
        label: date,
        date,
        bars,
        cols: [{ zevirov, setId: 'rth', bars, color: '#3a86ff' }],
      };
    };
    const closed = Array.from({ length: 12 }, (_, i) => walked(i, 20000 + (i % 4) * 30 - (i % 3) * 25));
    const quiet = walked(12, 20150);
    const through = walked(12, 19950);
    // Copies of every column and profile: nothing kept for the originals applies to them.
    const fresh = (groups: ViewDayGroup[]) =>
      groups.map((g) => ({
        ...g,
        cols: g.cols.map((c) => ({
          ...c,
          zevirov: Object.assign(Object.create(Object.getPrototypeOf(c.zevirov) as object), c.zevirov),
        })),
      }));
    const all = settings({
      ...on,
      autoRefsOn: true,
      weakRefsOn: true,
      poorRefsOn: true,
      sessionHiLoOn: true,
      singlePrintsOn: true,
      spGenSets: ['rth'],
      lvnOn: true,
      lvnGenSets: ['rth'],
      gapsOn: true,
      gapIncludeRay: true,
    });
    const cases: [ViewDayGroup, OverlaySettings, typeof THEME][] = [
      [quiet, all, THEME],
      [through, all, THEME],
      [quiet, all, THEME],
      [quiet, all, { ...THEME, up: '#010101', down: '#020202' }],
      [quiet, { ...all, gapIncludeRay: false, refTextColors: { weak: '#030303' } }, THEME],
      [through, { ...all, weakScope: 'any', virginScope: 'any' }, THEME],
    ];
    for (const [newest, s, theme] of cases) {
      const groups = [...closed, newest];
      const drawn = overlays({ groups, settings: s, theme });
      expect(drawn).toEqual(overlays({ groups: fresh(groups), settings: s, theme }));
      // The naked VPOCs as one reading of all the days finds them.
      const naked = nakedVpocs(groups, { mode: s.virginScope, setIds: s.virginRepairSets });
      expect(drawn.lines.filter((l) => l.meta?.kind === 'virgin').map((l) => l.price)).toEqual(
        naked.map((n) => n.price),
      );
    }
  });

  it('labels a naked VPOC with its date and set in the column colour', () => {
    const apart = [
      group(0, [
        [5000, 5010],
        [5000, 5010],
      ]),
      group(1, [
        [5020, 5030],
        [5020, 5030],
      ]),
    ];
    const o = overlays({ groups: apart, settings: settings({ autoRefsOn: true }), theme: THEME });
    const first = o.lines.find((l) => l.meta?.kind === 'virgin' && l.meta.originDate === '3/2/26');
    expect(first?.label).toMatch(/^3\/2\/26 RTH Naked VPOC 50\d\d\.\d\d$/);
    expect(first).toMatchObject({ lineColor: '#3a86ff', textColor: '#3a86ff', lineWidth: 1.5 });
  });
});

describe('VWAP', () => {
  const flat = (m: number, price: number, volume: number): Bar => ({
    time: T0 + m * MIN,
    open: price,
    high: price,
    low: price,
    close: price,
    volume,
  });

  it.each([
    ['from the second period', 2, 12, 2],
    ['clamped below to the first', 0, 34 / 3, 1],
    ['clamped above to the last', 9, 12, 2],
  ])('anchors the VWAP %s', (_, anchor, vwap, shown) => {
    // Period A trades 10 on one bar, period B 12 on two.
    const bars = [flat(0, 10, 100), flat(30, 12, 100), flat(31, 12, 100)];
    const z = buildZevirov(bars, { tickSize: 0.25, periodMinutes: 30, initialBalancePeriods: 2 });
    expect(anchoredVwap(z, bars, anchor)).toBeCloseTo(vwap, 9);
    expect(anchorPeriodOf(z, anchor)).toBe(shown);
    expect(vwapLine(true, vwap, `aVWAP·P${shown}`)?.label).toBe(`aVWAP·P${shown}`);
  });

  it('anchors the VWAP on the window bars only', () => {
    // The window's profile ends after period B; the session trades on at 20 after it.
    const inside = [flat(0, 10, 100), flat(30, 12, 100), flat(31, 12, 100)];
    const z = buildZevirov(inside, { tickSize: 0.25, periodMinutes: 30, initialBalancePeriods: 2 });
    expect(anchoredVwap(z, [...inside, flat(90, 20, 1000)], 2)).toBeCloseTo(12, 9);
  });

  it('measures the deviation on price squared times volume', () => {
    const bars = [flat(0, 10, 100), flat(1, 12, 100)];
    const z = buildZevirov(bars, { tickSize: 0.25, periodMinutes: 30, initialBalancePeriods: 2 });
    const s = vwapSeriesOf(z, bars);
    expect(s.current).toBe(11);
    expect(s.sd).toBeCloseTo(1, 12);
  });

  it('steps at each period end once a later bar has come, with bands and a live newest day', () => {
    const g = group(0, [
      [5000, 5010],
      [5010, 5020],
      [5020, 5030],
    ]);
    const s = settings({ vwapBandCount: 5 });
    const last = g.cols[0].zevirov.periods.at(-1)!.endTime;
    const view = vwapSteps({ groups: [g], settings: s, theme: THEME, live: true, now: last + 60_000 })!;
    const series = view.byZevirov.get(g.cols[0].zevirov) as VwapSteps;
    expect(series.steps.map((x) => x.letter)).toEqual(['A', 'B']);
    expect(series.steps[0].vwap).toBeCloseTo(5005, 9);
    expect(series.live).toBe(true);
    expect(view.bands?.map((b) => b.mult)).toEqual([1, 2, 3]);
    expect(
      vwapSteps({ groups: [g], settings: settings({ showVwap: false }), theme: THEME, live: false, now: 0 }),
    ).toBeNull();
    expect(vwapLine(true, 5012.5)).toMatchObject({ id: 'auto:vwap', label: 'VWAP', color: '#ffa500' });
    expect(vwapLine(true, NaN)).toBeNull();
  });
});
