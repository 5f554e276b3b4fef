import { describe, expect, it } from 'vitest';
import { barChartLayout, priceToY, slotToX } from '../layout';
import { recordingContext } from '../paint/recordingContext';
import type { Bar } from '../types';
import type { BarDrawing, DrawingPoint } from './contract';
import {
  anchorAt,
  hitDataOf,
  hitTopDown,
  movePlacing,
  moveBody,
  plotBounds,
  pointerToPoint,
  pressPlacing,
  projectionOf,
  releasePlacing,
  startPlacing,
  type Magnet,
  type Placing,
  type PointEnv,
} from './interaction';
import { paintDrawings } from './paint';

const MIN = 60_000;
const T0 = Date.UTC(2026, 2, 2, 14, 30);
const bars: Bar[] = Array.from({ length: 100 }, (_, i) => ({
  time: T0 + i * MIN,
  open: 100 + i * 0.1,
  high: 101 + i * 0.1,
  low: 99 + i * 0.1,
  close: 100.5 + i * 0.1,
  volume: 10,
}));
const layout = barChartLayout({
  width: 800,
  height: 500,
  view: { first: 0, count: 110 },
  lo: 95,
  hi: 115,
  scale: { log: false, axisLeft: false },
  polish: { marginTop: 0, marginBottom: 0 },
});
const env = (magnet: Magnet = 'off'): PointEnv => ({ layout, bars, interval: MIN, maxIndex: 109, magnet });
const proj = projectionOf(layout, bars, MIN);
const X = (slot: number) => slotToX(layout, slot);
const Y = (price: number) => priceToY(layout, price);
const at = (slot: number, price: number): DrawingPoint => ({ time: T0 + slot * MIN, price });

describe('pointer to point', () => {
  it('a weak magnet keeps the price 12 px from every OHLC price; a strong one snaps', () => {
    // Bar 10: open 101, high 102, low 100, close 101.5; high is the nearest.
    const y = Y(102) - 12;
    expect(pointerToPoint(env('weak'), X(10), y).price).toBeCloseTo(
      102 + (Y(102) - y) / (Y(101) - Y(102)),
      6,
    );
    expect(pointerToPoint(env('strong'), X(10), y).price).toBe(102);
    expect(pointerToPoint(env('weak'), X(10), Y(102) - 8).price).toBe(102);
  });

  it('clamps the slot to the future slots and snaps nothing there', () => {
    const p = pointerToPoint(env('strong'), X(150), Y(105));
    expect(p.time).toBe(T0 + 109 * MIN);
    expect(p.price).toBeCloseTo(105, 6);
    expect(pointerToPoint(env(), 0, Y(105)).time).toBe(T0);
  });

  it('projects a point back onto its slot centre', () => {
    expect(proj.x(at(20, 0).time)).toBeCloseTo(X(20));
    expect(proj.x(at(105, 0).time)).toBeCloseTo(X(105));
  });
});

describe('placement', () => {
  const px = (slot: number, price: number) => ({ x: X(slot), y: Y(price) });

  it('a two-point click without a drag creates nothing and keeps the tool', () => {
    const s = startPlacing('trendline', at(5, 100), px(5, 100), 0)!;
    expect(releasePlacing(s.placing!)).toEqual({ placing: null });
    const moved = movePlacing(s.placing!, at(9, 104), px(9, 104));
    const r = releasePlacing(moved);
    expect(r.done).toBe(true);
    expect(r.commit!.points).toEqual([at(5, 100), at(9, 104)]);
  });

  it('a pitchfork takes three presses, the pointer moving the next point', () => {
    let pl = startPlacing('pitchfork', at(1, 100), px(1, 100), 0)!.placing!;
    expect(pl.draft.points).toHaveLength(3);
    pl = movePlacing(pl, at(3, 103), px(3, 103));
    expect(pl.draft.points[1]).toEqual(at(3, 103));
    pl = releasePlacing(pl).placing!;
    let s = pressPlacing(pl, at(3, 103), px(3, 103), 1000);
    expect(s.commit).toBeUndefined();
    s = pressPlacing(s.placing!, at(4, 99), px(4, 99), 2000);
    expect(s.done).toBe(true);
    expect(s.commit!.points).toEqual([at(1, 100), at(3, 103), at(4, 99)]);
  });

  it('a polyline double press at its start creates nothing; on its second point two points', () => {
    const first = startPlacing('polyline', at(1, 100), px(1, 100), 0)!.placing!;
    const atStart = pressPlacing(first, at(1, 100), px(1, 100), 200);
    expect(atStart).toEqual({ placing: null, done: true });

    let pl: Placing = movePlacing(first, at(6, 104), px(6, 104));
    pl = pressPlacing(pl, at(6, 104), px(6, 104), 1000).placing!;
    expect(pl.draft.points).toHaveLength(3);
    const end = pressPlacing(pl, at(6, 104), { x: X(6) + 3, y: Y(104) + 3 }, 1300);
    expect(end.commit!.points).toEqual([at(1, 100), at(6, 104)]);
    // The same press later than 350 ms adds a point instead.
    expect(pressPlacing(pl, at(6, 104), px(6, 104), 1400).placing!.draft.points).toHaveLength(4);
  });

  it('a freehand stroke samples every 2 px and a one-point stroke is discarded', () => {
    let pl = startPlacing('brush', at(1, 100), { x: 100, y: 100 }, 0)!.placing!;
    expect(releasePlacing(pl)).toEqual({ placing: null });
    pl = movePlacing(pl, at(1, 100), { x: 101.5, y: 100 });
    expect(pl.draft.points).toHaveLength(1);
    pl = movePlacing(pl, at(2, 101), { x: 102.5, y: 100 });
    pl = movePlacing(pl, at(3, 102), { x: 103, y: 100 });
    expect(pl.draft.points).toHaveLength(2);
    expect(releasePlacing(pl).commit!.points).toHaveLength(2);
  });

  it('one-point tools commit at once; picture tools are not placed by pressing', () => {
    const s = startPlacing('hline', at(4, 100), px(4, 100), 0)!;
    expect([s.placing, s.done, s.editText, s.commit!.points]).toEqual([null, true, false, [at(4, 100)]]);
    expect(startPlacing('image', at(4, 100), px(4, 100), 0)).toBeNull();
    expect(startPlacing('rocket', at(4, 100), px(4, 100), 0)).toBeNull();
  });
});

const line = (id: string, a: DrawingPoint, b: DrawingPoint, extra: Partial<BarDrawing> = {}): BarDrawing => ({
  id,
  tool: 'trendline',
  points: [a, b],
  style: { color: '#e8b04b', width: 1.5, dash: 'solid' },
  ...extra,
});

describe('hit testing and dragging', () => {
  const data = hitDataOf(bars, MIN);
  const bounds = plotBounds(layout);

  it('finds the topmost drawing, skipping hidden and locked ones', () => {
    const a = line('a', at(10, 100), at(30, 100));
    const b = line('b', at(10, 100), at(30, 100));
    const x = X(20);
    const y = Y(100);
    expect(hitTopDown([a, b], x, y, proj, bounds, data)?.id).toBe('b');
    expect(hitTopDown([a, { ...b, hidden: true }], x, y, proj, bounds, data)?.id).toBe('a');
    expect(
      hitTopDown(
        [
          { ...a, locked: true },
          { ...b, hidden: true },
        ],
        x,
        y,
        proj,
        bounds,
        data,
      ),
    ).toBeUndefined();
  });

  it('grabs an anchor within 7 px; a brush offers none', () => {
    const a = line('a', at(10, 100), at(30, 105));
    expect(anchorAt(a, X(30) + 4, Y(105) + 5, proj)).toBe(1);
    expect(anchorAt(a, X(30) + 6, Y(105) + 6, proj)).toBe(-1);
    expect(anchorAt({ ...a, tool: 'brush' }, X(10), Y(100), proj)).toBe(-1);
  });

  it('a body drag moves in whole slots, clamped to the last slot', () => {
    const moved = moveBody(env(), [at(10, 100), at(105, 101)], 3, 2);
    expect(moved).toEqual([at(13, 102), at(108, 103)]);
    expect(moveBody(env(), [at(100, 100)], 50, 0)).toEqual([at(109, 100)]);
  });
});

describe('painting the layer', () => {
  const base = {
    proj,
    bounds: plotBounds(layout),
    bars,
    indexForTime: hitDataOf(bars, MIN).indexForTime,
    background: '#0a0e17',
    muted: '#8a97ab',
    getImage: () => undefined,
  };

  it('a colour the canvas cannot read takes the tool default, not the previous drawing colour', () => {
    // Like a canvas, the context below ignores colours it cannot parse.
    const { ctx, ops } = recordingContext();
    const real = ctx as unknown as Record<string, unknown>;
    let stroke = '#000000';
    const guarded = new Proxy(real, {
      get: (t, k) =>
        k === 'strokeStyle'
          ? stroke
          : typeof t[k as string] === 'function'
            ? (t[k as string] as () => void).bind(t)
            : t[k as string],
      set: (t, k, v) => {
        if (k === 'strokeStyle') {
          if (/^#[0-9a-f]{6}$/i.test(String(v))) stroke = String(v);
          t[k] = stroke;
        } else t[k as string] = v;
        return true;
      },
    }) as unknown as CanvasRenderingContext2D;
    paintDrawings(guarded, {
      ...base,
      drawings: [
        line('a', at(10, 100), at(30, 105), { style: { color: '#3ecf8e', width: 2, dash: 'dashed' } }),
        line('b', at(10, 101), at(30, 106), {
          tool: 'infoline',
          style: { color: 'nonsense', width: 1, dash: 'solid' },
        }),
      ],
    });
    const strokes = ops.filter((o) => o.op === 'stroke');
    expect(strokes.map((o) => [o.stroke, o.dash.length])).toEqual([
      ['#3ecf8e', 2],
      ['#35c5d8', 0],
    ]);
    // The info line's label is drawn in its default colour too.
    expect(ops.filter((o) => o.op === 'fillText').map((o) => o.fill)).toEqual(['#35c5d8']);
  });

  it('hides hidden drawings, shows a selected hidden one faintly with passive handles', () => {
    const { ctx, ops } = recordingContext();
    const d = line('a', at(10, 100), at(30, 105), { hidden: true });
    paintDrawings(ctx, { ...base, drawings: [d] });
    expect(ops.filter((o) => o.op === 'stroke')).toHaveLength(0);
    paintDrawings(ctx, { ...base, drawings: [d], selectedId: 'a' });
    const strokes = ops.filter((o) => o.op === 'stroke');
    expect(strokes.map((o) => o.alpha)).toEqual([0.38]);
    expect(ops.filter((o) => o.op === 'strokeRect').map((o) => [o.args[2], o.stroke])).toEqual([
      [7, '#8a97ab'],
      [7, '#8a97ab'],
    ]);
  });

  it('draws live handles for a selected drawing, none for a brush, and merges the working copy', () => {
    const { ctx, ops } = recordingContext();
    const d = line('a', at(10, 100), at(30, 105));
    const brush: BarDrawing = { ...line('b', at(10, 100), at(30, 105)), tool: 'brush' };
    paintDrawings(ctx, {
      ...base,
      drawings: [d, brush],
      selectedId: 'a',
      working: { ...d, points: [at(1, 99), at(2, 99)] },
    });
    expect(ops.filter((o) => o.op === 'strokeRect').map((o) => [o.args[0], o.args[2], o.stroke])).toEqual([
      [X(1) - 3, 6, '#e8b04b'],
      [X(2) - 3, 6, '#e8b04b'],
    ]);
    ops.length = 0;
    paintDrawings(ctx, { ...base, drawings: [brush], selectedId: 'b' });
    expect(ops.filter((o) => o.op === 'strokeRect')).toHaveLength(0);
  });
});
