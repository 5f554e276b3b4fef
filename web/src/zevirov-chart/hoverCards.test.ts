import { describe, expect, it } from 'vitest';
import {
  HOVER_CARD_DELAY_MS,
  balanceHoverCard,
  columnHoverText,
  hoverCardReady,
  ibZoneHoverCard,
  nearestHoverCard,
  nextHoverRest,
  vwapHoverCard,
  type HoverFrame,
  type VwapSeries,
} from './hoverCards';
import { layoutGroups } from './layout';
import { level, periods, profile } from './testFixtures';

// scale 1, pxp 1: price p sits at y = 1000 − p; content x = screen x
const at = (x: number, y: number): HoverFrame => ({ camera: { scale: 1, tx: 0, ty: 1000 }, pxp: 1, x, y });

describe('VWAP card', () => {
  const z = profile({ periods: periods(3) });
  const col = { x: 100, w: 30, zevirov: z };
  const series: VwapSeries = {
    steps: [
      { endTime: z.periods[0].endTime, vwap: 500 },
      { endTime: z.periods[2].endTime, vwap: 510 },
    ],
    current: 512,
    sd: 4,
  };
  const bands = [
    { mult: 1, color: '#111111' },
    { mult: 2, color: '#222222' },
  ];

  it('explains the step of the period under the pointer', () => {
    const card = vwapHoverCard(at(105, 1000 - 503), col, series, { color: '#ffa500', bands })!;
    expect(card).toMatchObject({
      price: 500,
      d: 3,
      title: 'VWAP · 500.00',
      lines: ['Volume-weighted average price.', 'Through the A period.'],
      accent: '#ffa500',
      key: 'path|0',
    });
  });

  it.each([
    [1000 - 512 - 1, 'VWAP · 512.00', 'path|2'],
    [1000 - 516, 'VWAP +1 SD · 516.00', 'band|1|up'],
    [1000 - 504.5, 'VWAP -2 SD · 504.00', 'band|2|down'],
  ])('offers the current VWAP and its bands on the last period (y %s)', (y, title, key) => {
    const card = vwapHoverCard(at(125, y), col, series, { bands })!;
    expect(card.title).toBe(title);
    expect(card.key).toBe(key);
  });

  it('words the band lines by multiple and side', () => {
    expect(vwapHoverCard(at(125, 1000 - 516), col, series, { bands })!.lines).toEqual([
      '1 standard deviation above VWAP.',
    ]);
    const low = vwapHoverCard(at(125, 1000 - 504), col, series, { bands })!;
    expect(low.lines).toEqual(['2 standard deviations below VWAP.']);
    expect(low.accent).toBe('#222222');
  });

  it('offers nothing outside the column, beyond reach, or on a period without a step', () => {
    expect(vwapHoverCard(at(131, 1000 - 512), col, series, { bands })).toBeNull();
    expect(vwapHoverCard(at(125, 1000 - 540), col, series, { bands })).toBeNull();
    expect(vwapHoverCard(at(115, 1000 - 500), col, series)).toBeNull();
    expect(vwapHoverCard(at(105, 1000 - 500), { ...col, zevirov: profile() }, series)).toBeNull();
  });
});

describe('IB extension card', () => {
  const zones = { up: { mid: 520, stretch: 540 }, down: { mid: 480, stretch: 460 } };
  const colors = { up: '#00c853', down: '#ff1744' };
  const seg = { x0: 100, x1: 130 };

  it.each([
    [110, 1000 - 522, 'IB extension above · 520.00 to 540.00', 2],
    [110, 1000 - 530, 'IB extension above · 520.00 to 540.00', 7.99],
    [96, 1000 - 465, 'IB extension below · 480.00 to 460.00', 5],
  ])('at x %s y %s: %s', (x, y, title, d) => {
    const card = ibZoneHoverCard(at(x, y), seg, zones, colors, 2)!;
    expect(card.title).toBe(title);
    expect(card.d).toBeCloseTo(d, 6);
    expect(card.lines).toEqual(['History, not a target.']);
  });

  it('stays off beyond the widened TPO segment and away from the zones', () => {
    expect(ibZoneHoverCard(at(95, 1000 - 530), seg, zones, colors, 2)).toBeNull();
    expect(ibZoneHoverCard(at(110, 1000 - 500), seg, zones, colors, 2)).toBeNull();
  });

  it('loses to a nearer line elsewhere', () => {
    const ib = ibZoneHoverCard(at(110, 1000 - 530), seg, zones, colors, 2);
    const near = { price: 530.5, d: 0.5, title: 'x', lines: [] };
    expect(nearestHoverCard([ib, near, null])).toBe(near);
  });
});

describe('balance-area card', () => {
  const areas = [
    {
      id: 'old',
      x0: 0,
      x1: 200,
      valueLow: 500,
      valueHigh: 520,
      priceLow: 490,
      priceHigh: 530,
      active: false,
    },
    {
      id: 'new',
      x0: 150,
      x1: 300,
      valueLow: 505,
      valueHigh: 515,
      priceLow: 495,
      priceHigh: 531,
      active: true,
    },
  ];
  const both = { showRange: true, showBox: true, rangeColor: '#rrr', fillColor: '#fff' };

  it.each([
    [
      50,
      1000 - 529,
      'Balance area upper range extreme · 530.00',
      'An earlier balance area.',
      'balance|old|upper',
    ],
    [50, 1000 - 501, 'Balance area · 500.00 to 520.00', 'An earlier balance area.', 'balance|old|box'],
    [
      250,
      1000 - 496,
      'Balance area lower range extreme · 495.00',
      'The current balance area.',
      'balance|new|lower',
    ],
    [
      175,
      1000 - 530.6,
      'Balance area upper range extreme · 531.00',
      'The current balance area.',
      'balance|new|upper',
    ],
  ])('at x %s y %s: %s', (x, y, title, line, key) => {
    const card = balanceHoverCard(at(x, y), areas, both, 2)!;
    expect([card.title, card.lines[0], card.key]).toEqual([title, line, key]);
  });

  it('offers only the parts that are shown', () => {
    expect(balanceHoverCard(at(50, 1000 - 529), areas, { showRange: false, showBox: true }, 2)).toBeNull();
    expect(balanceHoverCard(at(50, 1000 - 501), areas, { showRange: true, showBox: false }, 2)).toBeNull();
    expect(balanceHoverCard(at(400, 1000 - 530), areas, both, 2)).toBeNull();
  });
});

describe('show delay', () => {
  it('waits 600 ms on the same key and shows keyless cards at once', () => {
    const keyed = { price: 1, d: 0, title: 't', lines: [], key: 'a' };
    let rest = nextHoverRest(null, keyed, 1000);
    expect(hoverCardReady(keyed, rest, 1000 + HOVER_CARD_DELAY_MS - 1)).toBe(false);
    rest = nextHoverRest(rest, keyed, 1300);
    expect(hoverCardReady(keyed, rest, 1600)).toBe(true);
    const other = { ...keyed, key: 'b' };
    rest = nextHoverRest(rest, other, 1700);
    expect(hoverCardReady(other, rest, 1800)).toBe(false);
    expect(hoverCardReady({ ...keyed, key: undefined }, null, 0)).toBe(true);
    expect(hoverCardReady(null, rest, 9999)).toBe(false);
  });
});

describe('column hover text', () => {
  const letters = 'ABCDEFGHIJKLMNOPQRST';
  const z = profile({
    label: 'RTH',
    levels: [level(20000, 'ABC', 1_234_567), level(20001, letters, 2345), level(20003, 'B', 999)],
    periods: periods(20),
  });
  const [col] = layoutGroups([
    { label: '3/2/26', date: '3/2/26', cols: [{ zevirov: z, style: { showTpo: true, showExpanded: true } }] },
  ]).cols;
  const tpo = col.segs.tpo!;
  const exp = col.segs.expanded!;

  it('shows the first 14 letters of a long row', () => {
    expect(columnHoverText(col, 5000.25, -1)).toBe('3/2/26 · RTH · 20 TPO ABCDEFGHIJKLMN… · 2.3K');
  });

  it.each([
    [5000.1, '3/2/26 · RTH · 3 TPO ABC · 1.23M'],
    [5000.75, '3/2/26 · RTH · 1 TPO B · 999'],
    [5000.5, '3/2/26 · RTH'],
    [5001, null],
    [4999, null],
  ])('at price %s', (price, text) => {
    expect(columnHoverText(col, price, -1)).toBe(text);
  });

  it('names the period under the pointer in the hover clock', () => {
    // third letter of the row (C): 14:30 UTC + 60 min
    const x = tpo.x0 + 2 * 6 + 1;
    expect(columnHoverText(col, 5000, x, { offsetMin: -300, abbr: 'ET' })).toBe(
      '3/2/26 · RTH · 3 TPO ABC · 1.23M · C 10:30-11:00 ET',
    );
    expect(columnHoverText(col, 5000, x, { zone: 'America/New_York' })).toBe(
      '3/2/26 · RTH · 3 TPO ABC · 1.23M · C 10:30-11:00',
    );
    // past the row's letters names nothing
    expect(columnHoverText(col, 5000.75, tpo.x0 + 7)).toBe('3/2/26 · RTH · 1 TPO B · 999');
    // the expanded view names the period at its slot
    expect(columnHoverText(col, 5000.75, exp.x0 + 19 * 6)).toBe('3/2/26 · RTH · 1 TPO B · 999 · T 0:00-0:30');
  });

  it('leaves out what the column lacks', () => {
    const bare = { ...col, date: undefined, zevirov: { ...z, label: undefined } };
    expect(columnHoverText(bare, 5000.75, -1)).toBe('1 TPO B · 999');
    expect(columnHoverText(bare, 5000.5, -1)).toBeNull();
  });
});
