import { describe, expect, it } from 'vitest';
import type { PlotBounds, Pt } from './contract';
import { LINE, MOVE, QUAD, smoothCommands, type PathCommands } from './freehand';

const P = (x: number, y: number) => ({ x, y });
const STEPS = 12;

/** Dense samples of the smoothed path through `pts`, piece by piece, as the canvas would trace it. */
function smoothSamples(pts: readonly Pt[]): Pt[] {
  const out: Pt[] = [pts[0]];
  if (pts.length === 2) return [pts[0], pts[1]];
  let s = pts[0];
  for (let i = 1; i < pts.length - 1; i++) {
    const c = pts[i];
    const e = P((c.x + pts[i + 1].x) / 2, (c.y + pts[i + 1].y) / 2);
    for (let k = 1; k <= STEPS; k++) out.push(quadAt(s, c, e, k / STEPS));
    s = e;
  }
  out.push(pts[pts.length - 1]);
  return out;
}

function quadAt(s: Pt, c: Pt, e: Pt, t: number): Pt {
  const u = 1 - t;
  return P(u * u * s.x + 2 * u * t * c.x + t * t * e.x, u * u * s.y + 2 * u * t * c.y + t * t * e.y);
}

/** The commands' subpaths, each densely sampled. */
function commandSamples(c: PathCommands): Pt[][] {
  const paths: Pt[][] = [];
  let at = P(0, 0);
  for (let i = 0; i < c.length;) {
    if (c[i] === MOVE) {
      at = P(c[i + 1], c[i + 2]);
      paths.push([at]);
      i += 3;
    } else if (c[i] === LINE) {
      const e = P(c[i + 1], c[i + 2]);
      for (let k = 1; k <= STEPS; k++)
        paths.at(-1)!.push(P(at.x + ((e.x - at.x) * k) / STEPS, at.y + ((e.y - at.y) * k) / STEPS));
      at = e;
      i += 3;
    } else {
      expect(c[i]).toBe(QUAD);
      const ctl = P(c[i + 1], c[i + 2]);
      const e = P(c[i + 3], c[i + 4]);
      for (let k = 1; k <= STEPS; k++) paths.at(-1)!.push(quadAt(at, ctl, e, k / STEPS));
      at = e;
      i += 5;
    }
  }
  return paths;
}

function distanceToSamples(p: Pt, paths: Pt[][]): number {
  let best = Infinity;
  for (const path of paths)
    for (let i = 1; i < path.length; i++) {
      const a = path[i - 1];
      const b = path[i];
      const dx = b.x - a.x;
      const dy = b.y - a.y;
      const len2 = dx * dx + dy * dy;
      const t = len2 ? Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2)) : 0;
      best = Math.min(best, Math.hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
    }
  return best;
}

const within = (p: Pt, v: PlotBounds, m: number) =>
  p.x >= v.left - m && p.x <= v.right + m && p.y >= v.top - m && p.y <= v.bottom + m;

// Points along bar slots: several samples share a slot's x, as strokes drawn over bars do.
const staircase = Array.from({ length: 160 }, (_, j) =>
  P(100 + Math.floor(j / 10) * 7, 300 + Math.sin(j / STEPS) * 90),
);
let seed = 7;
const rnd = () => ((seed = (seed * 16807) % 2147483647) - 1) / 2147483646;
const wiggle = Array.from({ length: 100 }, (_, j) =>
  P(j * 2 + rnd() * 3, 200 + Math.cos(j / 9) * 40 + rnd() * 2),
);

describe('smoothed stroke commands', () => {
  const TOL = 0.25;
  it.each([
    ['two points', [P(0, 0), P(30, 40)]],
    ['a sharp turn', [P(0, 0), P(50, 0), P(50, 50), P(0, 50)]],
    ['points along bar slots', staircase],
    ['an uneven hand', wiggle],
    ['a point repeated', [P(5, 5), P(5, 5), P(5, 5), P(20, 9)]],
  ])('%s: the path stays within the tolerance of the smoothed curve, both ways', (_n, pts) => {
    const c = smoothCommands(pts, TOL);
    const want = smoothSamples(pts);
    const got = commandSamples(c);
    expect(got).toHaveLength(1);
    expect(Math.max(...want.map((p) => distanceToSamples(p, got)))).toBeLessThanOrEqual(TOL + 1e-9);
    expect(Math.max(...got[0].map((p) => distanceToSamples(p, [want])))).toBeLessThanOrEqual(TOL + 1e-9);
    expect(got[0][0]).toEqual(pts[0]);
    expect(got[0].at(-1)).toEqual(pts.at(-1));
  });

  it('writes straight runs as single lines', () => {
    const column = Array.from({ length: 12 }, (_, k) => P(40, 10 + k * 3));
    expect(smoothCommands(column, TOL)).toEqual([MOVE, 40, 10, LINE, 40, 43]);
    // Bars wide enough for ten samples each leave a few pieces per bar.
    const c = smoothCommands(staircase, TOL);
    let pieces = 0;
    for (let i = 0; i < c.length; i += c[i] === QUAD ? 5 : 3) pieces++;
    expect(pieces).toBeLessThan(staircase.length / 2);
  });

  it('leaves out what cannot reach the view and keeps all that can', () => {
    const view = { left: 130, right: 170, top: 0, bottom: 1000 };
    const margin = 6;
    const all = smoothSamples(staircase);
    const got = commandSamples(smoothCommands(staircase, TOL, view, margin));
    const inView = all.filter((p) => within(p, view, margin));
    expect(inView.length).toBeGreaterThan(100);
    expect(Math.max(...inView.map((p) => distanceToSamples(p, got)))).toBeLessThanOrEqual(TOL + 1e-9);
    expect(got.flat().every((p) => within(p, view, margin + 10))).toBe(true);
    expect(smoothCommands(staircase, TOL, { left: 2000, right: 2100, top: 0, bottom: 50 }, margin)).toEqual(
      [],
    );
  });
});
