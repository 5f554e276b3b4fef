import { describe, expect, it } from 'vitest';
import { centreDay, fitAll, fitDay, fitRecent, type Camera } from '../camera';
import { layoutGroups, multiViewMargins, type DayGroup } from '../layout';
import { level, periods, profile } from '../testFixtures';
import {
  chartPxp,
  initialCameraState,
  isDrag,
  plotBox,
  priceAtY,
  resolveCamera,
  wheelFactor,
  withRefit,
  withUserCamera,
  type CameraInputs,
  type CameraState,
} from './view';

const M = multiViewMargins('top');
const W = 868;
const H = 446;
const PXP = 40;

function days(n: number, first = 2, base = 20_000): DayGroup[] {
  return Array.from({ length: n }, (_, i) => ({
    label: `Day ${i}`,
    date: `3/${first + i}/26`,
    cols: [
      {
        zevirov: profile({
          levels: [level(base + 8 * i, 'AB'), level(base + 8 * i + 40, 'A')],
          periods: periods(2),
        }),
        style: { showTpo: true },
        setId: 'rth',
      },
    ],
  }));
}

function inputs(groups: DayGroup[], over: Partial<CameraInputs> = {}): CameraInputs {
  return {
    groups,
    layout: layoutGroups(groups),
    datasetKey: 'ds',
    width: W,
    height: H,
    pxp: PXP,
    margins: M,
    ...over,
  };
}

function start(inp: CameraInputs): CameraState {
  return resolveCamera(initialCameraState(null, null, inp.datasetKey, inp.camCmd), inp);
}

const zoomedBy = (c: Camera, f: number): Camera => ({ scale: c.scale * f, tx: c.tx - 37, ty: c.ty + 11 });

describe('gesture rules', () => {
  it.each([
    [100, 0, Math.exp(-0.15)],
    [-100, 0, Math.exp(0.15)],
    [1000, 0, 1 / 1.5],
    [-1000, 0, 1.5],
    [1, 1, Math.exp(-0.06)],
    [1, 2, 1 / 1.5],
    [-0.5, 2, Math.exp(0.3)],
  ])('wheel %d in mode %d zooms by %f', (delta, mode, factor) => {
    expect(wheelFactor(delta, mode)).toBeCloseTo(factor, 12);
  });

  it.each([
    [3, 0, false],
    [4, 0, false],
    [5, 0, true],
    [0, -5, true],
    [3, 3, true],
  ])('a press moved by (%d, %d) is a drag: %s', (dx, dy, drag) => {
    expect(isDrag(dx, dy)).toBe(drag);
  });

  it.each([
    [{}, 40],
    [{ vScale: 0.5 }, 20],
    [{ vScale: 0.1 }, 10],
    [{ vScale: 3 }, 40],
    [{ tickMult: 2 }, 20],
    [{ tickMult: 2.6, vScale: 0.5 }, 20 / 3],
    [{ tickMult: 0 }, 40],
  ])('pxp of %o is %f', (opts, pxp) => {
    expect(chartPxp(opts)).toBeCloseTo(pxp, 12);
  });

  it('rounds the price under a screen y to the tick', () => {
    const cam = { scale: 1, tx: 0, ty: 100 * 40 + 200 };
    // y 200 is price 100; 7 px up is 100.175 → 100.25 at tick 0.25.
    expect(priceAtY(193, cam, 40, 0.25)).toBe(100.25);
    expect(priceAtY(200, cam, 40, 0.1)).toBe(100);
    expect(priceAtY(203, cam, 40, 0)).toBe(100);
  });
});

describe('camera policy', () => {
  it('first frame fits the last five days as an automatic camera', () => {
    const inp = inputs(days(8));
    const st = start(inp);
    expect(st.camera).toEqual(fitRecent(inp.layout, W, H, PXP, M));
    expect(st.fromFit).toBe(true);
    expect(st.anchor).toEqual(centreDay(inp.layout, st.camera!, W));
  });

  it('refits against the wider axis when the fitted zoom widens it', () => {
    // Two narrow days with a short range fit far above scale 1, so the axis grows.
    const g = days(2).map((d, i) => ({
      ...d,
      cols: [
        { ...d.cols[0], zevirov: profile({ levels: [level(20_000 + i, 'A'), level(20_002 + i, 'A')] }) },
      ],
    }));
    const inp = inputs(g);
    const first = fitAll(inp.layout, W, H, PXP, M);
    const axis = plotBox(inp.layout, first, W, H, M, 1).axisWidth;
    expect(axis).toBeGreaterThan(M.axis);
    expect(start(inp).camera).toEqual(fitAll(inp.layout, W, H, PXP, { ...M, axis }));
  });

  it('answers the same state when nothing changed', () => {
    const inp = inputs(days(8));
    const st = start(inp);
    expect(resolveCamera(st, inp)).toBe(st);
    expect(resolveCamera(st, { ...inp })).toBe(st);
  });

  it('a new data set refits even after the user zoomed', () => {
    const inp = inputs(days(8));
    const st = withUserCamera(start(inp), zoomedBy(start(inp).camera!, 3));
    const next = resolveCamera(st, inputs(days(8, 2, 30_000), { datasetKey: 'other' }));
    const layout = layoutGroups(next.groups!);
    expect(next.camera).toEqual(fitRecent(layout, W, H, PXP, M));
    expect(next.fromFit).toBe(true);
  });

  it('new groups refit an untouched view and keep a zoomed view on its centre day', () => {
    const before = inputs(days(8));
    const auto = start(before);
    const more = inputs(days(9));
    expect(resolveCamera(auto, more).camera).toEqual(fitRecent(more.layout, W, H, PXP, M));

    // Wider columns on the new layout shift every day right; the anchor day keeps its screen x.
    const wider = days(8).map((d) => ({ ...d, cols: [...d.cols, { ...d.cols[0], setId: 'eth' }] }));
    const user = resolveCamera(withUserCamera(auto, zoomedBy(auto.camera!, 2)), before);
    const anchor = user.anchor!;
    const next = resolveCamera(user, inputs(wider));
    const span = layoutGroups(wider).groupSpans.find((s) => s.date === anchor.date)!;
    const oldSpan = before.layout.groupSpans.find((s) => s.date === anchor.date)!;
    expect(span.x0 * next.camera!.scale + next.camera!.tx).toBeCloseTo(
      oldSpan.x0 * user.camera!.scale + user.camera!.tx,
      9,
    );
    expect(next.camera!.scale).toBe(user.camera!.scale);
    expect(next.fromFit).toBe(false);
  });

  it('framing a day fits it, another date refits, and clearing returns the exact camera from before', () => {
    const inp = inputs(days(8));
    const user = withUserCamera(start(inp), zoomedBy(start(inp).camera!, 1.7));
    const settled = resolveCamera(user, inp);
    const framed = resolveCamera(settled, { ...inp, frameDay: '3/4/26' });
    expect(framed.camera).toEqual(fitDay(inp.layout, '3/4/26', W, H, PXP, M));
    expect(framed.fromFit).toBe(false);
    const other = resolveCamera(framed, { ...inp, frameDay: '3/7/26' });
    expect(other.camera).toEqual(fitDay(inp.layout, '3/7/26', W, H, PXP, M));
    const back = resolveCamera(other, { ...inp, frameDay: null });
    expect(back.camera).toBe(settled.camera);
    expect(back.fromFit).toBe(false);
  });

  it('runs each command number once: zoom steps about the plot centre, reset and reset-all', () => {
    const inp = inputs(days(8));
    const st = start({ ...inp, camCmd: { n: 1, dir: 'in' } });
    // The number seen at mount does not run.
    expect(st.camera).toEqual(fitRecent(inp.layout, W, H, PXP, M));
    const zin = resolveCamera(st, { ...inp, camCmd: { n: 2, dir: 'in' } });
    expect(zin.camera!.scale / st.camera!.scale).toBeCloseTo(1.25, 12);
    expect(zin.fromFit).toBe(false);
    expect(resolveCamera(zin, { ...inp, camCmd: { n: 2, dir: 'in' } })).toBe(zin);
    const zout = resolveCamera(zin, { ...inp, camCmd: { n: 3, dir: 'out' } });
    expect(zout.camera!.scale).toBeCloseTo(st.camera!.scale, 12);
    const all = resolveCamera(zout, { ...inp, camCmd: { n: 4, dir: 'reset-all' } });
    expect(all.camera).toEqual(fitAll(inp.layout, W, H, PXP, M));
    const reset = resolveCamera(all, { ...inp, camCmd: { n: 5, dir: 'reset' } });
    expect(reset.camera).toEqual(fitRecent(inp.layout, W, H, PXP, M));
    expect(reset.fromFit).toBe(true);
  });

  it('a refit request fits on the next frame', () => {
    const inp = inputs(days(8));
    const user = withUserCamera(start(inp), zoomedBy(start(inp).camera!, 2));
    expect(resolveCamera(withRefit(user, true), inp).camera).toEqual(fitAll(inp.layout, W, H, PXP, M));
    expect(resolveCamera(withRefit(user, false), inp).camera).toEqual(fitRecent(inp.layout, W, H, PXP, M));
  });

  it('a pxp change keeps the price at the plot middle in place', () => {
    const inp = inputs(days(8));
    const st = start(inp);
    const mid = M.top + (H - M.top - M.bottom) / 2;
    const priceAtMid = (c: Camera, pxp: number) => (c.ty - mid) / (pxp * c.scale);
    const next = resolveCamera(st, { ...inp, pxp: 20 });
    expect(priceAtMid(next.camera!, 20)).toBeCloseTo(priceAtMid(st.camera!, PXP), 9);
  });

  it('auto-centre puts the layout end near the right edge and ignores sub-pixel moves', () => {
    const inp = inputs(days(8), { autoCenter: true, autoCenterRightPct: 0.2, currentPrice: 5000 });
    const st = start(inp);
    const plot = plotBox(inp.layout, st.camera, W, H, M, undefined);
    const c = st.camera!;
    expect(c.tx).toBeCloseTo(plot.right - 0.2 * (plot.right - plot.left) - inp.layout.totalW * c.scale, 9);
    const target = plot.top + 0.5 * (plot.bottom - plot.top);
    expect(c.ty - 5000 * PXP * c.scale).toBeCloseTo(target, 9);
    const nudged = withUserCamera(st, { ...c, tx: c.tx + 0.3 });
    const next = resolveCamera(nudged, { ...inp, currentPrice: 5000.25 });
    expect(next.camera!.tx).toBe(c.tx + 0.3);
  });

  it('waits for a size and for groups before fitting', () => {
    const inp = inputs(days(3), { width: 0 });
    expect(start(inp).camera).toBeNull();
    expect(start(inputs([])).camera).toBeNull();
  });
});
