import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { buildZevirov, pocMigration } from '../../zevirov/builder';
import type { Bar, VapCell, Zevirov } from '../../zevirov/types';
import { DEFAULT_DISPLAY_OPTIONS, type SetStyle } from '../display';
import { layoutGroups, type DayGroup } from '../layout';
import { CHART_THEMES } from '../themes';
import { level, profile as handProfile } from '../testFixtures';
import { paintZevirovChart } from './paint';
import { recordingContext } from './recordingContext';
import type { LiveTail, RayRecord } from './types';

const THEME = CHART_THEMES.dark;
const PXP = 40;
const W = 1480;
const H = 920;
const NOW = Date.UTC(2026, 0, 5, 17, 0);
const T0 = Date.UTC(2026, 0, 5, 14, 30);

/** One bar per 30-minute period over the given ranges, with buyer-heavy volume at every tick. */
function session(ranges: readonly [number, number][], cells?: (t: number) => VapCell[]): Zevirov {
  const bars: Bar[] = [];
  const byMinute = new Map<number, VapCell[]>();
  ranges.forEach(([lo, hi], i) => {
    const time = T0 + i * 30 * 60_000;
    bars.push({ time, open: lo, high: hi, low: lo, close: hi, volume: 100 });
    const list: VapCell[] = [];
    for (let p = Math.round(lo / 0.25); p <= Math.round(hi / 0.25); p++)
      list.push({ p, v: 10, bv: 6, av: 4 });
    byMinute.set(time, cells ? cells(time) : list);
  });
  return buildZevirov(bars, { tickSize: 0.25, vap: { key: 'test', at: (t) => byMinute.get(t) } });
}

const RANGES: [number, number][] = [
  [100, 100.5],
  [100.25, 101.5],
  [101, 101.5],
  [101.25, 101.5],
];

function groupsOf(z: Zevirov, style: SetStyle, extra: Partial<DayGroup['cols'][number]> = {}): DayGroup[] {
  return [{ label: 'Jan 5', date: '1/5/26', cols: [{ zevirov: z, color: '#e8b04b', style, ...extra }] }];
}

function camera(scale: number, price = 100.75, tx = 100) {
  return { scale, tx, ty: H / 2 + price * PXP * scale };
}

interface Extras {
  liveTail?: LiveTail | null;
  virginRays?: RayRecord[];
  showLegend?: boolean;
  currentPrice?: number | null;
  tx?: number;
}

function paint(groups: DayGroup[], scale: number, extras: Extras = {}) {
  const { rec, ctx } = recordingContext();
  paintZevirovChart(
    ctx,
    groups,
    DEFAULT_DISPLAY_OPTIONS,
    W,
    H,
    THEME,
    camera(scale, 100.75, extras.tx),
    PXP,
    1,
    [],
    [],
    extras.showLegend ?? true,
    extras.virginRays ?? [],
    [],
    [],
    extras.currentPrice ?? null,
    [],
    null,
    null,
    null,
    extras.liveTail ?? null,
  );
  return rec;
}

const BASE: SetStyle = {
  showTpo: true,
  tpoColorScheme: 'classic',
  cLetter: '#cccccc',
  cOut: '#777777',
  cSingle: '#ffff00',
  tpocColor: '#00ff00',
  tpocTrailColor: '#ffd700',
  objectOrder: ['volume', 'tpo', 'cp', 'footprint'],
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

describe('the 3.5-pixel compact switch', () => {
  const z = session(RANGES);
  const style: SetStyle = {
    ...BASE,
    showCurrentVol: true,
    volumes: [
      {
        footprint: true,
        split: '30m',
        mode: 'total',
        cellNumbers: 'total',
        footerOn: true,
        pocOutline: true,
      },
    ],
  };
  const freshTail: LiveTail = {
    zevirov: z,
    get: () => ({ rows: [{ price: 102, volume: 5 }], lastAt: NOW - 1000 }),
  };
  const lastLetter = z.periods[z.periods.length - 1].letter;

  // One row is 0.25 × 40 = 10 content units: 3.5 px at scale 0.35.
  it.each([
    [1, false],
    [0.36, false],
    [0.34, true],
    [0.1, true],
  ])('at scale %s compact is %s', (scale, compact) => {
    const rec = paint(groupsOf(z, style), scale, { liveTail: freshTail });
    const texts = rec.texts();
    const letterTexts = texts.filter((t) => /^[A-D]+$/.test(t.text) && t.alpha === 1 && t.scale === scale);
    const ghost = texts.filter((t) => t.text === lastLetter && t.alpha === 0.4);
    const cellNumbers = texts.filter((t) => t.text === '10' || t.text === '20' || t.text === '30');
    const footer = texts.filter((t) => t.text === 'Volume');
    const blockFills = rec
      .ops('fill')
      .filter((c) => c.fillStyle === BASE.cLetter || c.fillStyle === THEME.poc);
    if (compact) {
      expect(letterTexts).toEqual([]);
      expect(ghost).toEqual([]);
      expect(cellNumbers).toEqual([]);
      expect(footer).toEqual([]);
      expect(blockFills.length).toBeGreaterThan(0);
    } else {
      expect(letterTexts.length).toBeGreaterThan(0);
      expect(blockFills).toEqual([]);
      expect(ghost).toHaveLength(1);
      if (scale === 1) {
        expect(cellNumbers.length).toBeGreaterThan(0);
        expect(footer).toHaveLength(1);
      }
    }
  });

  it('block mode draws blocks at any zoom, and no ghost letter', () => {
    const rec = paint(groupsOf(z, { ...style, blockMode: true }), 1, { liveTail: freshTail });
    expect(rec.texts().filter((t) => /^[A-D]+$/.test(t.text))).toEqual([]);
    expect(rec.ops('fill').some((c) => c.fillStyle === THEME.poc && c.globalAlpha === 0.95)).toBe(true);
  });

  it.each([
    ['fresh', NOW - 59_000, true],
    ['older than 60 s', NOW - 61_000, false],
  ])('a %s live tail %s the current-period column', (_name, lastAt, grows) => {
    const tail: LiveTail = { zevirov: z, get: () => ({ rows: [{ price: 102, volume: 5 }], lastAt }) };
    const rec = paint(groupsOf(z, style), 1, { liveTail: tail });
    const liveFill = rec.ops('fill').filter((c) => c.globalAlpha === 0.5 && c.fillStyle === THEME.volumeBar);
    expect(liveFill.length > 0).toBe(grows);
    expect(rec.texts().some((t) => t.alpha === 0.4)).toBe(grows);
  });
});

describe('letter colours', () => {
  const z = session(RANGES);
  const mig = pocMigration(z);

  function colourOfLetter(rec: ReturnType<typeof paint>, price: number, letter: string): string | undefined {
    // Runs of one colour are drawn as one text; find the run that holds the letter.
    const lv = z.levels.find((l) => Math.abs(l.price - price) < 1e-9)!;
    const at = lv.letters.indexOf(letter);
    const runs = rec
      .texts()
      .filter((t) => Math.abs(t.y + price * PXP) < 1e-6 && /^[A-Z]+$/.test(t.text) && t.alpha === 1);
    let pos = 0;
    for (const r of runs.sort((a, b) => a.x - b.x)) {
      if (at >= pos && at < pos + r.text.length) return r.color;
      pos += r.text.length;
    }
    return undefined;
  }

  it.each(['tovrin', 'classic', 'volume'])(
    'under "%s" the TPOC row and the trail keep their colours',
    (scheme) => {
      const rec = paint(groupsOf(z, { ...BASE, tpoColorScheme: scheme }), 1);
      const poc = z.levels.find((l) => Math.abs(l.price - mig.current) < 1e-9)!;
      for (const letter of poc.letters) expect(colourOfLetter(rec, poc.price, letter)).toBe('#00ff00');
      // Trail here: A at 100.25 and B at 100.5 (rows holding those letters), C at 100.5 (a row without C).
      const held = mig.trail.filter((t) =>
        z.levels.some((l) => Math.abs(l.price - t.price) < 1e-9 && l.letters.includes(t.letter)),
      );
      expect(held.map((t) => t.letter)).toEqual(['A', 'B']);
      for (const t of held) expect(colourOfLetter(rec, t.price, t.letter)).toBe('#ffd700');
      // B on the TPOC-free row 100.75 is not a trail letter there.
      expect(colourOfLetter(rec, 100.75, 'B')).not.toBe('#ffd700');
    },
  );

  it('classic: single prints, value area and outside rows; tovrin: one colour', () => {
    const noTpoc = { ...BASE, showTpoc: false };
    const classic = paint(groupsOf(z, noTpoc), 1);
    const tovrin = paint(groupsOf(z, { ...noTpoc, tpoColorScheme: 'tovrin' }), 1);
    for (const l of z.levels) {
      const want = l.tpoCount === 1 ? '#ffff00' : l.inValueArea ? '#cccccc' : '#777777';
      expect(colourOfLetter(classic, l.price, l.letters[0])).toBe(want);
      expect(colourOfLetter(tovrin, l.price, l.letters[0])).toBe('#cccccc');
    }
  });
});

describe('cell numbers', () => {
  // One minute: 999 sold and 1,200 bought at one price.
  const cells = () => [{ p: 400, v: 2199, bv: 1200, av: 999 }];
  const z = session([[100, 100]], cells);
  const style: SetStyle = {
    ...BASE,
    volumes: [{ footprint: true, split: '5m', mode: 'bidask', width: 1, cellNumbers: 'bidask' }],
  };

  it.each([
    [1, false],
    [2, true],
  ])('"999×1.2K" in a 28-unit sub-column at scale %s is drawn: %s', (scale, drawn) => {
    const rec = paint(groupsOf(z, style), scale);
    const hit = rec.texts().filter((t) => t.text === '999×1.2K');
    expect(hit.length > 0).toBe(drawn);
    // 0.92 × 28 ÷ (0.6 × 8) units, whatever the zoom.
    if (drawn) expect(hit[0].font).toMatch(/^5\.37px /);
  });
});

describe('legend', () => {
  const a = { ...session(RANGES), label: 'RTH' };
  const b = { ...session(RANGES), label: 'ETH' };
  const day = (z: Zevirov, color: string, date: string): DayGroup => ({
    label: date,
    date,
    cols: [{ zevirov: z, color, style: BASE }],
  });
  it.each([
    ['one pair twice', [day(a, '#e8b04b', '1/5/26'), day(a, '#e8b04b', '1/6/26')], []],
    ['two labels', [day(a, '#e8b04b', '1/5/26'), day(b, '#e8b04b', '1/6/26')], ['RTH', 'ETH']],
    ['two colours', [day(a, '#e8b04b', '1/5/26'), day(a, '#35c5d8', '1/6/26')], ['RTH', 'RTH']],
    [
      'a composite does not count',
      [
        day(a, '#e8b04b', '1/5/26'),
        { label: 'Comp', composite: true, cols: [{ zevirov: b, color: '#fff', style: BASE }] },
      ],
      [],
    ],
  ] as [string, DayGroup[], string[]][])('%s', (_name, groups, rows) => {
    const rec = paint(groups, 0.5);
    const legend = rec.texts().filter((t) => t.color === THEME.text && t.scale === 1);
    expect(legend.map((t) => t.text)).toEqual(rows);
    expect(
      paint(groups, 0.5, { showLegend: false })
        .texts()
        .filter((t) => t.color === THEME.text),
    ).toEqual([]);
  });
});

describe('rays', () => {
  const z = session(RANGES);
  const stranger = session(RANGES);
  it('a ray whose origin column is not laid out is skipped unless it is full width', () => {
    const rays: RayRecord[] = [
      { price: 100.5, originZevirov: stranger, color: '#123456', label: 'gone' },
      { price: 100.75, originZevirov: stranger, fullWidth: true, color: '#654321', label: 'kept' },
      { price: 101, originZevirov: z, color: '#abcdef', label: 'own' },
    ];
    const rec = paint(groupsOf(z, BASE), 1, { virginRays: rays });
    const strokes = (color: string) => rec.ops('stroke').filter((c) => c.strokeStyle === color);
    expect(strokes('#123456')).toEqual([]);
    expect(strokes('#654321')).toHaveLength(1);
    expect(strokes('#abcdef')).toHaveLength(1);
    const moves = rec.ops('moveTo').filter((c) => c.strokeStyle === '#654321');
    expect(moves.at(-1)?.args[0]).toBe(8);
    // The own ray starts at its column's screen x (content 0 → tx).
    expect(
      rec
        .ops('moveTo')
        .filter((c) => c.strokeStyle === '#abcdef')
        .at(-1)?.args[0],
    ).toBe(100);
    const labels = rec.texts().map((t) => t.text);
    expect(labels).toContain('kept');
    expect(labels).toContain('own');
    expect(labels).not.toContain('gone');
  });
});

describe('tails and single prints', () => {
  const style: SetStyle = {
    ...BASE,
    showBuyTail: true,
    cBuyTail: '#00aa00',
    showSellTail: true,
    cSellTail: '#aa0000',
    showSingles: true,
    cSingles: '#aaaa00',
  };
  const strokes = (rec: ReturnType<typeof paint>, color: string) =>
    rec.ops('stroke').filter((c) => c.strokeStyle === color);

  it('a profile of single prints only has no tail and no inner single print', () => {
    const z = handProfile({ levels: [level(400, 'A'), level(401, 'B'), level(402, 'C')], tpoc: 100.25 });
    const rec = paint(groupsOf(z, style), 1);
    expect(strokes(rec, '#00aa00')).toEqual([]);
    expect(strokes(rec, '#aa0000')).toEqual([]);
    expect(strokes(rec, '#aaaa00')).toEqual([]);
  });

  it('tails run from the extremes to the first row with more than one TPO; singles inside are marked', () => {
    // rows 400..406: counts 1 1 2 1 3 1 1
    const z = handProfile({
      levels: [
        level(400, 'A'),
        level(401, 'A'),
        level(402, 'AB'),
        level(403, 'B'),
        level(404, 'BCD'),
        level(405, 'D'),
        level(406, 'D'),
      ],
      tpoc: 101,
    });
    const rec = paint(groupsOf(z, style), 1);
    const half = 0.125;
    const ys = (color: string) =>
      rec
        .ops('lineTo')
        .filter((c) => c.strokeStyle === color)
        .map((c) => c.args[1] as number);
    const moves = (color: string) =>
      rec
        .ops('moveTo')
        .filter((c) => c.strokeStyle === color)
        .map((c) => c.args[1] as number);
    // Buying tail: top of row 401 down to the bottom of row 400.
    expect(moves('#00aa00')).toEqual([-(100.25 + half) * PXP]);
    expect(ys('#00aa00')).toEqual([-(100 - half) * PXP]);
    // Selling tail: top of row 406 down to the bottom of row 405.
    expect(moves('#aa0000')).toEqual([-(101.5 + half) * PXP]);
    expect(ys('#aa0000')).toEqual([-(101.25 - half) * PXP]);
    // The single print between the two multi rows: row 403.
    expect(moves('#aaaa00')).toEqual([-(100.75 + half) * PXP]);
  });
});

describe('date labels', () => {
  const day = session(RANGES);
  const days = (n: number): DayGroup[] =>
    Array.from({ length: n }, (_, i) => ({
      label: `Day Dec ${String(i + 1).padStart(2, '0')}`,
      date: `12/${i + 1}/25`,
      cols: [
        { zevirov: day, color: '#e8b04b', style: BASE },
        { zevirov: day, color: '#3a86ff', style: BASE },
      ],
    }));

  it.each([
    ['a few days, wide', 6, 4],
    ['a long history fitted', 120, 1],
  ])('never overlap and stay inside the plot (%s)', (_name, n, scale) => {
    const rec = paint(days(n), scale);
    const labels = rec
      .texts()
      .filter((t) => /^Day Dec \d\d$/.test(t.text))
      .map((t) => ({ left: t.x - t.text.length * 3, right: t.x + t.text.length * 3 }))
      .sort((a, b) => a.left - b.left);
    expect(labels.length).toBeGreaterThan(0);
    for (let i = 1; i < labels.length; i++) expect(labels[i].left).toBeGreaterThan(labels[i - 1].right);
    expect(labels[0].left).toBeGreaterThanOrEqual(8);
    expect(labels.at(-1)!.right).toBeLessThanOrEqual(W);
  });

  it.each([
    ['past the left edge', 'left'],
    ['past the right edge', 'right'],
  ] as const)('name the day under them when a day lies mostly %s', (_name, edge) => {
    const groups = days(6);
    const scale = 4;
    const spans = layoutGroups(groups).groupSpans;
    // 20 px of the edge day stay in the plot (the plot runs from 8 to W − 86 at this scale).
    const tx = edge === 'left' ? 8 + 20 - spans[0].x1 * scale : W - 86 - 20 - spans[5].x0 * scale;
    const rec = paint(groups, scale, { tx });
    const drawn = rec.texts().filter((t) => /^Day Dec \d\d$/.test(t.text));
    expect(drawn.length).toBeGreaterThan(0);
    for (const t of drawn) {
      const s = spans.find((g) => g.label === t.text)!;
      expect(t.x).toBeGreaterThanOrEqual(s.x0 * scale + tx);
      expect(t.x).toBeLessThanOrEqual(s.x1 * scale + tx);
    }
    const neighbour = edge === 'left' ? spans[1].label : spans[4].label;
    expect(drawn.map((t) => t.text)).toContain(neighbour);
  });
});

describe('visible range', () => {
  it('visits only rows within one row of the view and columns that overlap it', () => {
    const a = session(RANGES);
    const b = session(RANGES);
    const groups: DayGroup[] = [
      { label: 'Jan 5', date: '1/5/26', cols: [{ zevirov: a, style: BASE }] },
      { label: 'Jan 6', date: '1/6/26', cols: [{ zevirov: b, style: BASE }] },
    ];
    // Scale 40: the plot shows 100.48 to 101.02; one row of slack each side.
    const rec = paint(groups, 40);
    const rows = new Set(
      rec
        .texts()
        .filter((t) => t.scale === 40)
        .map((t) => -t.y / PXP),
    );
    expect([...rows].sort()).toEqual([100.25, 100.5, 100.75, 101, 101.25]);
    // Every letter drawn belongs to the first column (x inside its TPO segment).
    const xs = rec
      .texts()
      .filter((t) => t.scale === 40)
      .map((t) => t.x);
    expect(Math.max(...xs)).toBeLessThan(60);
  });
});

describe('VWAP staircase', () => {
  it('steps on the slots of their periods, the current VWAP on the last slot, bands across the column', () => {
    const z = session(RANGES);
    const ends = z.periods.map((p) => p.endTime);
    const { rec, ctx } = recordingContext();
    paintZevirovChart(
      ctx,
      groupsOf(z, BASE),
      DEFAULT_DISPLAY_OPTIONS,
      W,
      H,
      THEME,
      camera(1),
      PXP,
      1,
      [],
      [],
      true,
      [],
      [],
      [],
      null,
      [],
      null,
      null,
      null,
      null,
      [],
      null,
      {
        byZevirov: new Map([
          [
            z,
            {
              steps: [
                { endTime: ends[0], vwap: 100.5 },
                { endTime: ends[2], vwap: 101 },
              ],
              current: 101.25,
              sd: 0.5,
              live: true,
            },
          ],
        ]),
        color: '#ff00ff',
        bands: [{ mult: 2, color: '#00ffff' }],
      },
    );
    const col = { x: 0, w: 0 };
    // The one column starts at content 0; its width from the band lines' ends.
    const band = rec.ops('lineTo').filter((c) => c.strokeStyle === '#00ffff');
    col.w = band[0].args[0] as number;
    const slot = col.w / 4;
    const path = rec.calls
      .filter((c) => (c.op === 'moveTo' || c.op === 'lineTo') && c.strokeStyle === '#ff00ff')
      .map((c) => [c.op, c.args[0], -(c.args[1] as number) / PXP]);
    expect(path).toEqual([
      ['moveTo', 0, 100.5],
      ['lineTo', slot, 100.5],
      ['moveTo', 2 * slot, 100.5],
      ['lineTo', 2 * slot, 101],
      ['lineTo', 3 * slot, 101],
      ['moveTo', 3 * slot, 101.25],
      ['lineTo', 4 * slot, 101.25],
    ]);
    // The live current VWAP at half opacity; bands at ±2 SD, dashed, at 0.5.
    expect(
      rec
        .ops('stroke')
        .filter((c) => c.strokeStyle === '#ff00ff')
        .map((c) => c.globalAlpha),
    ).toEqual([1, 0.5]);
    expect(band.map((c) => -(c.args[1] as number) / PXP)).toEqual([102.25, 100.25]);
    expect(band.every((c) => c.globalAlpha === 0.5 && c.dash.join() === '3,4')).toBe(true);
  });
});

describe('balance areas', () => {
  const z = session(RANGES);
  const style = {
    fillColor: '#112233',
    fillOpacity: 0.2,
    edgeColor: '#445566',
    edgeWidth: 1,
    rangeColor: '#778899',
    rangeWidth: 1,
    fade: true,
  };
  const area = { dates: ['1/5/26'], valueLow: 100.5, valueHigh: 101, priceLow: 100, priceHigh: 101.5 };
  // active, closedRank, fade → value-box opacity, edge opacity, range opacity
  it.each([
    [true, 3, true, 0.2, 0.9, 0.4],
    [false, 1, true, 0.2 * 0.5 * 0.6, 0.55 * 0.6, 0.2 * 0.6],
    [false, 9, true, 0.2 * 0.5 * 0.15, 0.55 * 0.15, 0.2 * 0.15],
    [false, 9, false, 0.2 * 0.5, 0.55, 0.2],
  ])('active %s, closed rank %s, fading %s', (active, closedRank, fade, box, edge, range) => {
    const { rec, ctx } = recordingContext();
    paintZevirovChart(
      ctx,
      groupsOf(z, BASE),
      DEFAULT_DISPLAY_OPTIONS,
      W,
      H,
      THEME,
      camera(1),
      PXP,
      1,
      [],
      [],
      true,
      [],
      [],
      [],
      null,
      [],
      null,
      null,
      null,
      null,
      [{ ...area, active, closedRank }],
      { ...style, fade },
    );
    expect(rec.ops('fillRect').find((c) => c.fillStyle === '#112233')?.globalAlpha).toBeCloseTo(box, 9);
    expect(rec.ops('strokeRect').find((c) => c.strokeStyle === '#445566')?.globalAlpha).toBeCloseTo(edge, 9);
    const ranges = rec.ops('stroke').filter((c) => c.strokeStyle === '#778899');
    expect(ranges).toHaveLength(2);
    for (const r of ranges) expect(r.globalAlpha).toBeCloseTo(range, 9);
  });
});

describe('expanded view', () => {
  // Rows 100..101.5 with letters A; AB; AB; B; BC; BCD; BCD (periods A–D).
  const z = session(RANGES);
  const style: SetStyle = {
    ...BASE,
    showTpo: false,
    showExpanded: true,
    tpoColorScheme: 'classic',
    showTpoc: false,
    expandHalfback: true,
    cHalfback: '#0000ff',
  };

  it('puts each letter at its period slot', () => {
    const rec = paint(groupsOf(z, style), 1);
    const at = (price: number) =>
      rec
        .texts()
        .filter((t) => Math.abs(t.y + price * PXP) < 1e-6 && t.scale === 1 && /^[A-D]$/.test(t.text))
        .map((t) => [t.text, t.x]);
    // Slots are 6 units wide from the segment's left edge (content 0).
    expect(at(101.25)).toEqual([
      ['B', 9],
      ['C', 15],
      ['D', 21],
    ]);
    expect(at(100)).toEqual([['A', 3]]);
    // One halfback per period, across its slot.
    expect(rec.ops('stroke').filter((c) => c.strokeStyle === '#0000ff')).toHaveLength(4);
  });

  it('zoomed out, draws one block per row from its first to its last period', () => {
    const rec = paint(groupsOf(z, style), 0.2);
    // Blocks are max(0.8, row − 0.6) = 9.4 high, centred on the row.
    const top = -101.25 * PXP - 9.4 / 2;
    const block = rec
      .ops('rect')
      .find((c) => c.scale === 0.2 && Math.abs((c.args[1] as number) - top) < 1e-6);
    // Row 101.25 holds B, C and D: slots 1 to 3 of 6 units.
    expect(block?.args).toEqual([6, top, 18, 9.4]);
    expect(block?.fillStyle).toBe(
      z.levels.find((l) => l.price === 101.25)!.inValueArea ? '#cccccc' : '#777777',
    );
  });
});
