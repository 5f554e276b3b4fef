import { describe, expect, it } from 'vitest';
import {
  addIndicator,
  INDICATOR_PALETTE,
  indicatorLabel,
  normalizeIndicators,
  overlayIndicators,
  paneIndicators,
  resolveLineStyle,
  sanitizeStyles,
  type IndicatorInstance,
} from './catalog';
import { dragPaneDivider, layoutPanes } from './panes';

describe('stored indicator lists repaired on load', () => {
  it('turns the legacy names and bad parameters into a valid list', () => {
    const out = normalizeIndicators([
      'ema9',
      'vwap',
      { type: 'rsi', length: 5000 },
      { type: 'rsi' },
      { type: 'macd', params: { fast: 0 } },
    ]);
    expect(out.map((i) => i.type)).toEqual(['ema', 'vwap', 'rsi', 'macd']);
    expect(out[0]).toMatchObject({ length: 9, color: INDICATOR_PALETTE[0] });
    expect(out[0].id).toMatch(/^ema-\d+$/);
    expect(out[1]).toMatchObject({ id: 'vwap', bands: [1, 2] });
    expect(out[2]).toMatchObject({ id: 'rsi', length: 1000 });
    expect(out[3].params).toMatchObject({ fast: 12, slow: 26, signal: 9 });
  });

  it.each([
    ['an EMA above its limit takes the default', { type: 'ema', length: 6000 }, { length: 9 }],
    ['an RSI above its limit is capped', { type: 'rsi', length: 5000 }, { length: 1000 }],
    ['a fractional length is rounded', { type: 'sma', length: 20.6 }, { length: 21 }],
    [
      'a step-0.5 multiplier is kept unrounded',
      { type: 'bollinger', params: { mult: 2.3 } },
      { params: { mult: 2.3 } },
    ],
    [
      'a multiplier over its limit is capped',
      { type: 'supertrend', params: { mult: 99 } },
      { params: { mult: 20 } },
    ],
    [
      'bands: distinct integers 1–5, ascending',
      { type: 'vwap', bands: [3, 1, 3, 7, 2.5, 0] },
      { bands: [1, 3] },
    ],
    ['an empty band list stays empty', { type: 'vwap', bands: [] }, { bands: [] }],
    ['bands that are not a list take [1, 2]', { type: 'vwap', bands: 'x' }, { bands: [1, 2] }],
    [
      'levels keep known keys in catalog order',
      { type: 'levels', levels: ['ibh', 'pdh', 'zz'] },
      { levels: ['pdh', 'ibh'] },
    ],
  ])('%s', (_, stored, want) => {
    expect(normalizeIndicators([stored])[0]).toMatchObject(want);
  });

  it('keeps a single-instance type once, drops unknown entries and shapes', () => {
    const out = normalizeIndicators([
      'volume',
      { type: 'volume' },
      'rsi',
      { type: 'rsi' },
      'bogus',
      7,
      null,
      { type: 'x' },
    ]);
    expect(out.map((i) => i.id)).toEqual(['volume', 'rsi']);
    expect(normalizeIndicators('ema9')).toEqual([]);
    // Multi-instance types may repeat and get fresh ids.
    const two = normalizeIndicators([
      { type: 'ema', length: 9 },
      { type: 'ema', length: 9 },
    ]);
    expect(two[0].id).not.toBe(two[1].id);
    expect(two.map((i) => i.color)).toEqual(INDICATOR_PALETTE.slice(0, 2));
  });

  it('sanitises line styles field by field', () => {
    expect(
      sanitizeStyles({
        line: { color: '#fff', dash: 'wavy', width: 21 },
        band: { dash: 'dotted', width: 20 },
        bad: { width: 0 },
        junk: 3,
      }),
    ).toEqual({ line: { color: '#fff' }, band: { dash: 'dotted', width: 20 } });
    expect(sanitizeStyles({ a: {} })).toBeUndefined();
    expect(sanitizeStyles([1])).toBeUndefined();
  });
});

describe('adding and reading instances', () => {
  it('keeps single types once, colours the multi ones in turn and wraps the palette at eight', () => {
    let list: readonly IndicatorInstance[] = addIndicator([], 'volume');
    expect(addIndicator(list, 'volume')).toBe(list);
    expect(addIndicator(list, 'nope')).toBe(list);
    list = addIndicator(list, 'ema');
    list = addIndicator(list, 'ema');
    expect(list.slice(1).map((i) => i.color)).toEqual(INDICATOR_PALETTE.slice(0, 2));
    for (let k = 0; k < 6; k++) list = addIndicator(list, 'sma');
    list = addIndicator(list, 'bollinger');
    expect(list[list.length - 1]).toMatchObject({ type: 'bollinger', length: 20, params: { mult: 2 } });
    expect(list[list.length - 1].color).toBe(INDICATOR_PALETTE[0]);
    // Supertrend and VWAP take no colour.
    const st = addIndicator(addIndicator([], 'supertrend'), 'vwap');
    expect(st.map((i) => i.color)).toEqual([undefined, undefined]);
    expect(st[1].bands).toEqual([1, 2]);
    expect(addIndicator([], 'levels')[0].levels).toEqual(['pdh', 'pdl', 'pdc', 'open']);
  });

  it('labels, kinds and resolved styles', () => {
    const list = normalizeIndicators(['ema9', 'volumeDelta', 'bollinger', 'macd', { type: 'zz' }]);
    expect(list.map(indicatorLabel)).toEqual(['EMA 9', 'Δ vol', 'BB 20', 'MACD']);
    expect(overlayIndicators(list).map((i) => i.type)).toEqual(['ema', 'bollinger']);
    expect(paneIndicators([...list, { id: 'q', type: 'unknown' }]).map((i) => i.type)).toEqual([
      'volumeDelta',
      'macd',
      'unknown',
    ]);
    const inst = { id: 'e', type: 'ema', styles: { line: { width: 3 } } };
    expect(resolveLineStyle(inst, 'line', { color: '#111', dash: 'solid', width: 1.5 })).toEqual({
      color: '#111',
      dash: 'solid',
      width: 3,
    });
  });
});

describe('indicator panes', () => {
  it('lays out panes at the default share 0.5 with scaling, and 0.7 once a fraction is stored', () => {
    // 3 panes of 0.2 × 500 = 300 px want more than 0.5 × 500 − 24 = 226: scaled to 75.33 each.
    const a = layoutPanes(0, 500, ['volume', 'rsi', 'macd']);
    expect(a.panes.map((p) => p.bottom - p.top)).toEqual([75, 75, 75]);
    expect(a.plotBottom).toBe(500 - 3 * (75 + 8));
    expect(a.panes[0].top).toBe(a.plotBottom + 8);
    expect(a.panes[2].bottom).toBe(500);
    // Stored: 0.3 + 0.2 + 0.2 = 350 px over 0.7 × 500 − 24 = 326: scaled.
    const b = layoutPanes(0, 500, ['volume', 'rsi', 'macd'], { volume: 0.3 });
    expect(b.panes.map((p) => p.bottom - p.top)).toEqual([139, 93, 93]);
    // Small panes stay at least 24 px; nothing to lay out gives the whole area to the plot.
    expect(layoutPanes(0, 100, ['rsi']).panes[0]).toEqual({ id: 'rsi', top: 76, bottom: 100 });
    expect(layoutPanes(0, 100, [])).toEqual({ plotBottom: 100, panes: [] });
  });

  it('drags divider 0 against the plot and the others between two panes, clamped', () => {
    const ids = ['volume', 'rsi'];
    // Upper bound 0.7 − 16/400 − 0.2 = 0.46.
    expect(dragPaneDivider(400, ids, [0.2, 0.2], 0, -0.9).volume).toBeCloseTo(0.46, 12);
    expect(dragPaneDivider(400, ids, [0.2, 0.2], 0, 0.9).volume).toBeCloseTo(24 / 400, 12);
    // Others already over the share: the minimum wins.
    expect(dragPaneDivider(400, ids, [0.2, 0.69], 0, -0.1).volume).toBeCloseTo(24 / 400, 12);
    const d = dragPaneDivider(400, ids, [0.2, 0.2], 1, 0.5);
    expect(d.volume).toBeCloseTo(0.4 - 24 / 400, 12);
    expect(d.volume + d.rsi).toBeCloseTo(0.4, 12);
    expect(dragPaneDivider(400, ids, [0.2, 0.2], 1, -0.5).volume).toBeCloseTo(24 / 400, 12);
  });
});
