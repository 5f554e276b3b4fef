import { describe, expect, it } from 'vitest';
import {
  autoCentreTx,
  autoCentreTy,
  cameraAction,
  cameraMemoryKey,
  centreDay,
  chartDateOrdinal,
  fitAll,
  fitDay,
  fitRecent,
  reanchorCamera,
  zoomCamera,
  type Camera,
} from './camera';
import { layoutGroups, multiViewMargins, type DayGroup } from './layout';
import { level, periods, profile } from './testFixtures';

const M = multiViewMargins('top');
const W = 868; // plot 800 wide
const H = 446; // plot 400 high

function groups(dates: string[], composite = false): DayGroup[] {
  const out: DayGroup[] = dates.map((date, i) => ({
    label: date,
    date,
    cols: [
      {
        zevirov: profile({
          levels: [level(400 + 4 * i, 'AB'), level(440 + 4 * i, 'A')],
          periods: periods(2),
        }),
        style: { showTpo: true },
      },
    ],
  }));
  if (composite) {
    out.push({
      label: 'Composite',
      composite: true,
      cols: [{ zevirov: profile({ levels: [level(0, 'A'), level(2000, 'A')] }), style: { showTpo: true } }],
    });
  }
  return out;
}

/** Screen x of a content x. */
const sx = (c: Camera, x: number) => x * c.scale + c.tx;
/** Screen y of a price at pxp 1. */
const sy = (c: Camera, p: number) => -p * c.scale + c.ty;

describe('fits', () => {
  it('fitAll scales to the tighter side and centres both ways', () => {
    const l = layoutGroups(groups(['3/2/26', '3/3/26']));
    // totalW 44, prices 100..111 (pxp 1 → span 11)
    const c = fitAll(l, W, H, 1, M);
    expect(c.scale).toBeCloseTo(0.96 * Math.min(800 / 44, 400 / 11), 10);
    expect((sx(c, 0) + sx(c, l.totalW)) / 2).toBeCloseTo(8 + 400, 6);
    expect((sy(c, l.priceMin) + sy(c, l.priceMax)) / 2).toBeCloseTo(30 + 200, 6);
  });

  it('fitAll goes below the zoom limit for a very long layout, down to 0.01', () => {
    const l = { ...layoutGroups(groups(['3/2/26'])), totalW: 50_000 };
    expect(fitAll(l, W, H, 1, M).scale).toBeCloseTo(0.96 * (800 / 50_000), 10);
    expect(fitAll({ ...l, totalW: 1e7 }, W, H, 1, M).scale).toBe(0.01);
  });

  it('fitAll of nothing is a plain camera', () => {
    const c = fitAll(layoutGroups([]), W, H, 1, M);
    expect(c.scale).toBe(1);
    expect(Number.isFinite(c.tx) && Number.isFinite(c.ty)).toBe(true);
  });

  it('fitRecent equals fitAll with up to five day groups, composites not counted', () => {
    const l = layoutGroups(groups(['3/2/26', '3/3/26', '3/4/26'], true));
    expect(fitRecent(l, W, H, 1, M)).toEqual(fitAll(l, W, H, 1, M));
  });

  it('fitRecent puts the last five days against the plot right edge', () => {
    const dates = ['3/2/26', '3/3/26', '3/4/26', '3/5/26', '3/6/26', '3/9/26', '3/10/26'];
    const l = layoutGroups(groups(dates));
    const c = fitRecent(l, W, H, 1, M);
    const last5 = l.groupSpans.slice(-5);
    const spanW = last5[4].x1 - last5[0].x0;
    // prices of days 3..7: 102..116; the width is the tighter side here
    expect(c.scale).toBeCloseTo(0.94 * (800 / spanW), 10);
    expect(sx(c, last5[4].x1)).toBeCloseTo(808, 6);
    expect((sy(c, 102) + sy(c, 116)) / 2).toBeCloseTo(230, 6);
  });

  it('fitRecent clamps to the zoom limits', () => {
    const dates = ['3/2/26', '3/3/26', '3/4/26', '3/5/26', '3/6/26', '3/9/26'];
    const l = layoutGroups(groups(dates));
    expect(fitRecent(l, 100_000, 100_000, 1, M).scale).toBe(60);
  });

  it('fitDay centres one day; an unknown date falls back to fitRecent', () => {
    const l = layoutGroups(groups(['3/2/26', '3/3/26', '3/4/26']));
    const c = fitDay(l, '3/3/26', W, H, 1, M);
    const s = l.groupSpans[1];
    expect((sx(c, s.x0) + sx(c, s.x1)) / 2).toBeCloseTo(408, 6);
    expect((sy(c, 101) + sy(c, 111)) / 2).toBeCloseTo(230, 6);
    expect(c.scale).toBeCloseTo(0.94 * Math.min(800 / 12, 400 / 10), 10);
    expect(fitDay(l, '1/1/20', W, H, 1, M)).toEqual(fitRecent(l, W, H, 1, M));
  });
});

describe('zoom', () => {
  it.each([
    [1, 1.25, 1.25],
    [59, 1.25, 60],
    [0.021, 0.8, 0.02],
    // below the limit after a fit of everything: no further out, no jump in
    [0.012, 0.8, 0.012],
    [0.012, 1.25, 0.015],
  ])('scale %s by %s gives %s', (scale, f, want) => {
    expect(zoomCamera({ scale, tx: 0, ty: 0 }, f, 0, 0).scale).toBeCloseTo(want, 10);
  });

  it('keeps the point under the pointer in place', () => {
    const c = { scale: 2, tx: 10, ty: -40 };
    const z = zoomCamera(c, 1.5, 300, 120);
    expect((300 - z.tx) / z.scale).toBeCloseTo((300 - c.tx) / c.scale, 10);
    expect((120 - z.ty) / z.scale).toBeCloseTo((120 - c.ty) / c.scale, 10);
    expect(zoomCamera({ scale: 60, tx: 0, ty: 0 }, 2, 1, 1).scale).toBe(60);
  });
});

describe('re-anchoring', () => {
  it.each([
    [true, { date: '3/2/26', x0: 0 }, 'refit'],
    [false, { date: '3/2/26', x0: 0 }, 'reanchor'],
    [false, null, 'keep'],
  ] as const)('auto %s, anchor %j → %s', (auto, anchor, want) => {
    expect(cameraAction(auto, anchor)).toBe(want);
  });

  const cam = { scale: 2, tx: 100, ty: 5 };

  it('keeps the anchor day on screen when days are added before it', () => {
    const before = layoutGroups(groups(['3/3/26', '3/4/26']));
    const after = layoutGroups(groups(['3/2/26', '3/3/26', '3/4/26']));
    const anchor = { date: '3/4/26', x0: before.groupSpans[1].x0 };
    const moved = reanchorCamera(cam, anchor, after)!;
    expect(sx(moved, after.groupSpans[2].x0)).toBeCloseTo(sx(cam, anchor.x0), 10);
    expect(moved.ty).toBe(5);
    expect(moved.scale).toBe(2);
  });

  it('falls back to the latest earlier day, else the earliest later one', () => {
    const l = layoutGroups(groups(['2/27/26', '3/2/26', '3/5/26']));
    const to = (date: string) => reanchorCamera(cam, { date, x0: 500 }, l)!.tx;
    expect(to('3/4/2026')).toBe(100 + (500 - l.groupSpans[1].x0) * 2);
    expect(to('2/1/26')).toBe(100 + (500 - l.groupSpans[0].x0) * 2);
    expect(reanchorCamera(cam, { date: '3/2/26', x0: l.groupSpans[1].x0 }, l)).toBeNull();
    expect(reanchorCamera(cam, { date: 'junk', x0: 1 }, l)).toBeNull();
  });

  it('compares dates as year, month, day', () => {
    expect(chartDateOrdinal('12/31/25')).toBeLessThan(chartDateOrdinal('1/2/26'));
    expect(chartDateOrdinal('3/4/2026')).toBe(chartDateOrdinal('3/4/26'));
    expect(chartDateOrdinal('3-4-26')).toBeNaN();
  });

  it('finds the day at the plot centre, or the nearest one', () => {
    const l = layoutGroups(groups(['3/2/26', '3/3/26'], true));
    const s = l.groupSpans[1];
    // put the middle of 3/3/26 at the plot centre (x = 408 for width 868)
    const c = { scale: 1, tx: 408 - (s.x0 + 2), ty: 0 };
    expect(centreDay(l, c, W)).toEqual({ date: '3/3/26', x0: s.x0 });
    // looking at the composite: the nearest dated day
    expect(centreDay(l, { scale: 1, tx: 408 - l.groupSpans[2].x0, ty: 0 }, W)).toEqual({
      date: '3/3/26',
      x0: s.x0,
    });
    expect(centreDay(layoutGroups([]), c, W)).toBeNull();
  });

  it('keys camera memory by chart and data set', () => {
    expect(cameraMemoryKey('multi', 'sample:ES')).toBe('multi|sample:ES');
    expect(cameraMemoryKey('composite')).toBe('composite|');
  });
});

describe('auto-centre', () => {
  const c = { scale: 1, tx: 0, ty: 300 };

  it('stays while the price is within a sixth of the plot of its target', () => {
    // plot 30..430, bias 0.5 → target 230; price 100 at y 200 (30 away, under 400 / 6)
    expect(autoCentreTy(c, 100, 1, 30, 400, 0.5)).toBe(300);
    // price 0 at y 300: 70 away → moves so it sits on the target
    const ty = autoCentreTy(c, 0, 1, 30, 400, 0.5);
    expect(ty).toBe(230);
    expect(autoCentreTy(c, 0, 1, 30, 400, 7)).toBe(430);
  });

  it('leaves room on the right by the clamped share', () => {
    expect(autoCentreTx(c, 500, 808, 800, 0.12)).toBeCloseTo(808 - 96 - 500, 10);
    expect(autoCentreTx({ ...c, scale: 2 }, 500, 808, 800, 5)).toBeCloseTo(808 - 720 - 1000, 10);
  });
});
