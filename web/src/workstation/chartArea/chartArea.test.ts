import { describe, expect, it } from 'vitest';
import { drawerWidth, manualLineAt, menuItems, menuPosition, roundToTick } from './contextMenu';
import { anchorPrice, autoPriceBounds, panWindow, zoomAroundMiddle, zoomWindow } from './priceWindow';

const T = 0.25;

describe('price window', () => {
  it('pads by 16 % of the span or 4 ticks and allows three spans around the middle', () => {
    const wide = autoPriceBounds(
      [{ rangeLow: 100, rangeHigh: 150 }, null, { rangeLow: 90, rangeHigh: 140 }],
      T,
    )!;
    expect([wide.low, wide.high]).toEqual([80.4, 159.6]);
    expect(wide.outerLow).toBeCloseTo(1.2);
    expect(wide.outerHigh).toBeCloseTo(238.8);
    const narrow = autoPriceBounds([{ rangeLow: 100, rangeHigh: 101 }], T)!;
    expect([narrow.low, narrow.high, narrow.outerLow, narrow.outerHigh]).toEqual([99, 102, 96, 105]);
    expect(autoPriceBounds([], T)).toBeNull();
    expect(autoPriceBounds([{ rangeLow: NaN, rangeHigh: NaN }], T)).toBeNull();
  });

  const bounds = { low: 96, high: 104, outerLow: 88, outerHigh: 112 };
  it.each([
    ['zoom in around the anchor', { low: 96, high: 104 }, 102, 0.5, { low: 99, high: 103 }],
    ['zoom out clamps each edge', { low: 96, high: 104 }, 100, 4, { low: 88, high: 112 }],
    ['under 8 ticks keeps the window', { low: 100, high: 102 }, 101, 0.87, { low: 100, high: 102 }],
    ['exactly 8 ticks is allowed', { low: 100, high: 104 }, 100, 0.5, { low: 100, high: 102 }],
  ])('%s', (_n, win, anchor, factor, out) => {
    const next = zoomWindow(win, anchor, factor, bounds, T);
    expect(next).toEqual(out);
    if (out.low === win.low && out.high === win.high) expect(next).toBe(win);
  });

  it('keyboard zoom works around the middle', () => {
    expect(zoomAroundMiddle({ low: 96, high: 104 }, 0.7, bounds, T)).toEqual({ low: 97.2, high: 102.8 });
  });

  it.each([
    [5, { low: 101, high: 109 }],
    [20, { low: 104, high: 112 }],
    [-30, { low: 88, high: 96 }],
  ])('pan by %d keeps the height and stops at the limit', (delta, out) => {
    expect(panWindow({ low: 96, high: 104 }, delta, bounds)).toEqual(out);
  });

  it.each([
    [16, 104],
    [216, 100],
    [416, 96],
    [0, 104],
    [999, 96],
  ])('cursor at y=%d anchors at %d', (y, price) => {
    expect(anchorPrice(y, 440, { top: 16, bottom: 24 }, { low: 96, high: 104 })).toBeCloseTo(price);
  });
});

describe('context menu', () => {
  it.each([
    [100, 120, { left: 100, top: 120 }],
    [1270, 790, { left: 1048, top: 610 }],
    [-5, 1, { left: 4, top: 4 }],
  ])('a click at (%d, %d) opens at %o', (x, y, at) => expect(menuPosition(x, y, 1280, 800)).toEqual(at));

  it('keeps 4 px inside a window too small for the menu', () => {
    expect(menuPosition(100, 100, 200, 150)).toEqual({ left: 4, top: 4 });
  });

  it.each([
    [4500.13, 0.25, 4500.25],
    [4500.12, 0.25, 4500.0],
    [4500.34, 0.1, 4500.3],
    [1.23456, 0.0001, 1.2346],
    [NaN, 0.25, null],
    [Infinity, 0.25, null],
  ])('%d on tick %d rounds to %s', (price, tick, out) => expect(roundToTick(price, tick)).toBe(out));

  it('"Add line at" makes a custom manual line and ignores a non-finite price', () => {
    expect(manualLineAt(4500.13, T, '#abcdef')).toEqual({
      price: 4500.25,
      label: 'Line',
      color: '#abcdef',
      style: 'solid',
      source: 'manual',
      kind: 'custom',
    });
    expect(manualLineAt(NaN, T, '#abcdef')).toBeNull();
  });

  it('lists column, price and fit items in order', () => {
    const texts = (t: Parameters<typeof menuItems>[0]) =>
      menuItems(t, T, 2).map((i) => (i.kind === 'item' ? i.text : '—'));
    expect(texts({ price: 4500.1, col: { setId: 'a', date: '6/1/26', expanded: false } })).toEqual([
      'Expand this profile',
      '—',
      'Add line at 4500.00',
      'Add alert at 4500.00',
      '—',
      'Fit recent days',
      'Fit all days',
      '—',
      'Export PNG',
    ]);
    expect(texts({ price: null })).toEqual(['Fit recent days', 'Fit all days', '—', 'Export PNG']);
  });

  it.each([
    [288, 500, 100, 560],
    [288, 500, 480, 308],
    [288, 500, 900, 240],
  ])('drawer from %d dragged %d→%d is %d wide', (w, x0, x, out) => expect(drawerWidth(w, x0, x)).toBe(out));
});
