import { describe, expect, it } from 'vitest';
import { recordingContext } from '../paint/recordingContext';
import type { DrawingStyle, Pt } from './contract';
import { arcThrough, clipSegment, withinBounds } from './geometry';
import {
  doubleArrow,
  estimateTextBox,
  fillPolygon,
  formatChange,
  formatDrawingPrice,
  formatDuration,
  levelPercent,
  percentChangeLabel,
  resolveStyle,
  strokeCurve,
  strokeLine,
  strokePolyline,
  strokeSector,
  textBox,
} from './primitives';

const S: DrawingStyle = { color: '#e8b04b', width: 2, dash: 'dashed' };

describe('number texts', () => {
  it.each([
    [90_061_000, '1d 1h'],
    [59_000, '59s'],
    [2 * 86_400_000, '2d'],
    [-(4 * 3_600_000 + 15 * 60_000), '4h 15m'],
    [3 * 3_600_000, '3h'],
    [45 * 60_000 + 20_000, '45m'],
  ])('formatDuration(%d) = %s', (ms, want) => expect(formatDuration(ms)).toBe(want));

  it.each([
    [formatChange(1.5), '+1.50'],
    [formatChange(-0.5), '-0.5000'],
    [formatChange(0), '+0.0000'],
    [formatDrawingPrice(5312.25), '5312.3'],
    [formatDrawingPrice(12.345), '12.35'],
    [formatDrawingPrice(0.12345), '0.1235'],
    [percentChangeLabel(200, 210), '+10.00  +5.00%'],
    [percentChangeLabel(-50, -60), '-10.00  -20.00%'],
    [percentChangeLabel(0, 3), '+3.00  +0.00%'],
    [levelPercent(0.5), '50%'],
    [levelPercent(0.236), '23.6%'],
  ])('%s = %s', (got, want) => expect(got).toBe(want));

  it('estimateTextBox counts 7 px a character, at least 24, and 2 characters when empty', () => {
    expect([estimateTextBox(''), estimateTextBox('abc'), estimateTextBox('abcdefghij')]).toEqual([
      36, 36, 82,
    ]);
  });
});

describe('painting leaves no settings behind', () => {
  it('a stroke resets its dash and a fill restores the opacity', () => {
    const { ctx, ops } = recordingContext();
    ctx.globalAlpha = 0.5;
    strokeLine(ctx, S, { x: 0, y: 0 }, { x: 5, y: 5 });
    fillPolygon(
      ctx,
      '#fff',
      [
        { x: 0, y: 0 },
        { x: 5, y: 0 },
        { x: 0, y: 5 },
      ],
      0.1,
    );
    doubleArrow(ctx, S, { x: 0, y: 0 }, { x: 50, y: 0 });
    expect(ops.find((o) => o.op === 'stroke')?.dash).toEqual([6, 4]);
    expect(ops.find((o) => o.op === 'fill')?.alpha).toBeCloseTo(0.05);
    expect(ctx.globalAlpha).toBe(0.5);
    // Whatever strokes next starts without the dash.
    ctx.stroke();
    expect(ops[ops.length - 1].dash).toEqual([]);
  });

  it('textBox is at least 24 px of text plus 12', () => {
    const { ctx, ops } = recordingContext();
    expect(textBox(ctx, 10, 50, 'a', '#fff')).toBe(36);
    expect(ops.find((o) => o.op === 'fillRect')?.args).toEqual([10, 39, 36, 22]);
  });

  it('a colour the canvas cannot read falls back to the tool default', () => {
    // A canvas ignores colour texts it cannot parse; this stand-in does the same.
    let stroke = '#000000';
    const ctx = {
      get strokeStyle() {
        return stroke;
      },
      set strokeStyle(v: string) {
        if (/^#[0-9a-f]{6}$/i.test(v)) stroke = v.toLowerCase();
      },
    } as unknown as CanvasRenderingContext2D;
    const fallback: DrawingStyle = { color: '#35c5d8', width: 1, dash: 'solid' };
    expect(resolveStyle(ctx, { ...S, color: '#3ECF8E' }, fallback).color).toBe('#3ecf8e');
    expect(resolveStyle(ctx, { ...S, color: 'nonsense' }, fallback).color).toBe('#35c5d8');
  });
});

describe('a polyline cut to the plot', () => {
  const plot = { left: 10, right: 590, top: 12, bottom: 288 };
  const P = (x: number, y: number) => ({ x, y });

  /** The dash pieces the canvas would stroke for the recorded paths, each subpath dashed from its start. */
  function dashPieces(ops: { op: string; args: number[]; dash: number[] }[]): [Pt, Pt][] {
    const out: [Pt, Pt][] = [];
    let subs: Pt[][] = [];
    const walk = (sub: Pt[], pattern: readonly number[]) => {
      let k = 0;
      let left = pattern.length ? pattern[0] : Infinity;
      for (let i = 1; i < sub.length; i++) {
        const a = sub[i - 1];
        const b = sub[i];
        const len = Math.hypot(b.x - a.x, b.y - a.y);
        let at = 0;
        while (at < len) {
          const step = Math.min(left, len - at);
          const p = (t: number) => P(a.x + ((b.x - a.x) * t) / len, a.y + ((b.y - a.y) * t) / len);
          if (k % 2 === 0) out.push([p(at), p(at + step)]);
          at += step;
          left -= step;
          if (left <= 1e-9) {
            k = (k + 1) % pattern.length;
            left = pattern[k];
          }
        }
      }
    };
    for (const o of ops) {
      if (o.op === 'moveTo') subs.push([P(o.args[0], o.args[1])]);
      else if (o.op === 'lineTo') subs[subs.length - 1].push(P(o.args[0], o.args[1]));
      else if (o.op === 'stroke') {
        for (const sub of subs) walk(sub, o.dash);
        subs = [];
      }
    }
    return out;
  }

  /** The parts of the pieces within reach of the plot, rounded, in order. */
  function visible(pieces: [Pt, Pt][], reach: number): string[] {
    const out: string[] = [];
    for (const [a, b] of pieces) {
      const c = clipSegment(a, b, plot, reach);
      if (!c || Math.hypot(c.b.x - c.a.x, c.b.y - c.a.y) < 1e-6) continue;
      out.push([c.a.x, c.a.y, c.b.x, c.b.y].map((v) => v.toFixed(4)).join(' '));
    }
    return out.sort();
  }

  const arc = arcThrough(P(-400, 150), P(300, 60), P(1000, 120));
  const zig = [P(30, 40), P(200, -300), P(260, 150), P(900, 120), P(420, 260), P(380, 700), P(20, 280)];
  it.each([
    ['a wide arc, dashed', arc, 'dashed', 1.5],
    ['a wide arc, dotted', arc, 'dotted', 3],
    ['a polyline out through every side and back, dashed', zig, 'dashed', 1.5],
    ['the same starting outside, dotted', zig.slice(1), 'dotted', 1],
    ['the same, solid', zig, 'solid', 2],
    ['one wholly inside', [P(20, 20), P(300, 200), P(500, 30)], 'dashed', 1.5],
    ['one wholly outside', [P(-50, -50), P(700, -40), P(800, 500)], 'dashed', 1.5],
    ['one through a corner', [P(-100, 100), P(100, -100), P(300, 100)], 'dashed', 1.5],
  ] as const)('%s strokes within the plot what the whole one strokes', (_n, pts, dash, width) => {
    const style: DrawingStyle = { color: '#fff', width, dash };
    const whole = recordingContext(true);
    strokePolyline(whole.ctx, style, pts);
    const cut = recordingContext(true);
    strokePolyline(cut.ctx, style, pts, false, plot);
    // Half the width and a pixel of antialiasing past the plot's edges still shows.
    const reach = width / 2 + 1;
    expect(visible(dashPieces(cut.ops), reach)).toEqual(visible(dashPieces(whole.ops), reach));
    // Everything stroked lies within reach of the plot, but for the pieces' lead-ins.
    const out = cut.ops.filter((o) => o.op === 'lineTo' || o.op === 'moveTo');
    expect(out.every((o) => withinBounds(P(o.args[0], o.args[1]), plot, 4 + 5 * width + 10))).toBe(true);
    expect(cut.ops.filter((o) => o.op === 'stroke')).toHaveLength(1);
  });

  // A closed outline's dashes run from its first corner round and back to it, where the canvas
  // joins a last dash reaching it to the first one: stroked as a solid piece of its own.
  const P0 = P(100, 200);
  it.each([
    ['first corner inside, the last dash reaching it', [P0, P(2000, 230), P(1900, 256)], 'dashed', 1.5, 2],
    ['first corner inside, the outline ending in a gap', [P0, P(2000, 230), P(1900, 262)], 'dashed', 1.5, 2],
    ['first corner outside', [P(-900, 100), P(400, 150), P(-900, 135)], 'dotted', 2, 1],
    [
      'a rotated box, its first corner inside',
      [P(200, 100), P(1800, 140), P(1790, 540), P(190, 500)],
      'dotted',
      1,
      2,
    ],
  ] as const)(
    'a closed outline, %s, strokes within the plot what the whole one strokes',
    (_n, pts, dash, width, strokes) => {
      const style: DrawingStyle = { color: '#fff', width, dash };
      const whole = recordingContext(true);
      strokePolyline(whole.ctx, style, [...pts, pts[0]]);
      const cut = recordingContext(true);
      strokePolyline(cut.ctx, style, pts, true, plot);
      const reach = width / 2 + 1;
      expect(visible(dashPieces(cut.ops), reach)).toEqual(visible(dashPieces(whole.ops), reach));
      expect(cut.ops.filter((o) => o.op === 'stroke')).toHaveLength(strokes);
      expect(cut.ops.some((o) => o.op === 'closePath')).toBe(false);
    },
  );

  // Zoomed in, a dashed curve far longer than the plot's edge is stroked along chords near the
  // plot only; a solid one, or one of a size with the plot, is left to the canvas whole.
  it.each([
    [
      'a curve',
      'dashed',
      (ctx: CanvasRenderingContext2D, st: DrawingStyle) =>
        strokeCurve(ctx, st, [P(-90000, 60000), P(600, -59700), P(90000, 60000)], 'quad', plot),
    ],
    [
      'a smoothed path',
      'dotted',
      (ctx: CanvasRenderingContext2D, st: DrawingStyle) =>
        strokeCurve(ctx, st, [P(-2500, 250), P(-400, 60), P(900, 240), P(4000, -2000)], 'smooth', plot),
    ],
    [
      'a sector',
      'dashed',
      (ctx: CanvasRenderingContext2D, st: DrawingStyle) =>
        strokeSector(ctx, st, P(300, -250000), 250150, 1.2, 0.8, plot),
    ],
  ] as const)('%s far longer than the plot is stroked near it only', (_n, dash, paint) => {
    const cut = recordingContext(true);
    paint(cut.ctx, { color: '#fff', width: 1.5, dash });
    const path = cut.ops.filter((o) => o.op === 'lineTo' || o.op === 'moveTo');
    expect(path.length).toBeGreaterThan(2);
    expect(path.every((o) => withinBounds(P(o.args[0], o.args[1]), plot, 4 + 5 * 1.5 + 10))).toBe(true);
    const whole = recordingContext(true);
    paint(whole.ctx, { color: '#fff', width: 1.5, dash: 'solid' });
    expect(whole.ops.filter((o) => o.op === 'lineTo').length).toBeLessThanOrEqual(1);
  });
});
