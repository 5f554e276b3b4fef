// Geometry the drawing tools share, all in CSS pixels.

import { FAR, HIT_TOLERANCE, type PlotBounds, type Pt } from './contract';

export function distanceToSegment(p: Pt, a: Pt, b: Pt): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const len2 = dx * dx + dy * dy;
  if (len2 === 0) return Math.hypot(p.x - a.x, p.y - a.y);
  const t = Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2));
  return Math.hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

export function nearSegment(p: Pt, a: Pt, b: Pt, tol = HIT_TOLERANCE): boolean {
  return distanceToSegment(p, a, b) <= tol;
}

/** Near any segment between consecutive points (closed adds the last-to-first side). */
export function nearPolyline(p: Pt, pts: readonly Pt[], tol = HIT_TOLERANCE, closed = false): boolean {
  for (let i = 1; i < pts.length; i++) if (distanceToSegment(p, pts[i - 1], pts[i]) <= tol) return true;
  if (closed && pts.length > 2 && distanceToSegment(p, pts[pts.length - 1], pts[0]) <= tol) return true;
  return false;
}

/** Inside the rectangle, or within the hit tolerance of one of its edges. */
export function hitRect(p: Pt, x: number, y: number, w: number, h: number): boolean {
  const x0 = Math.min(x, x + w);
  const x1 = Math.max(x, x + w);
  const y0 = Math.min(y, y + h);
  const y1 = Math.max(y, y + h);
  const t = HIT_TOLERANCE;
  return p.x >= x0 - t && p.x <= x1 + t && p.y >= y0 - t && p.y <= y1 + t;
}

/** The box spanned by two points. */
export function spanBox(a: Pt, b: Pt): { x: number; y: number; w: number; h: number } {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(b.x - a.x), h: Math.abs(b.y - a.y) };
}

/** Inside or on an edge: the three edge cross products never have both signs. */
export function inTriangle(p: Pt, a: Pt, b: Pt, c: Pt): boolean {
  const d1 = (p.x - b.x) * (a.y - b.y) - (a.x - b.x) * (p.y - b.y);
  const d2 = (p.x - c.x) * (b.y - c.y) - (b.x - c.x) * (p.y - c.y);
  const d3 = (p.x - a.x) * (c.y - a.y) - (c.x - a.x) * (p.y - a.y);
  const neg = d1 < 0 || d2 < 0 || d3 < 0;
  const pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

export function unitDirection(a: Pt, b: Pt): Pt {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const len = Math.hypot(dx, dy);
  return len < 1e-9 ? { x: 1, y: 0 } : { x: dx / len, y: dy / len };
}

export function midpoint(a: Pt, b: Pt): Pt {
  return { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
}

export function add(a: Pt, v: Pt, k = 1): Pt {
  return { x: a.x + v.x * k, y: a.y + v.y * k };
}

export function lerp(a: Pt, b: Pt, t: number): Pt {
  return { x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t };
}

/** The far end of the ray from a in the direction of b. */
export function rayEnd(a: Pt, b: Pt, len = FAR): Pt {
  return add(a, unitDirection(a, b), len);
}

/** The line through a and b reaching the far length both ways. */
export function extendedLine(a: Pt, b: Pt): [Pt, Pt] {
  const u = unitDirection(a, b);
  return [add(a, u, -FAR), add(a, u, FAR)];
}

/** The vector that moves line p0–p1 onto p2: sideways for a vertical line, else vertical. */
export function channelOffset(p0: Pt, p1: Pt, p2: Pt): Pt {
  const dx = p1.x - p0.x;
  if (Math.abs(dx) < 1e-6) return { x: p2.x - p0.x, y: 0 };
  const slope = (p1.y - p0.y) / dx;
  return { x: 0, y: p2.y - (p0.y + slope * (p2.x - p0.x)) };
}

/** Corners p0, p1, p1 + g·n, p0 + g·n of the box with side p0–p1 reaching p2. */
export function rotatedRect(p0: Pt, p1: Pt, p2: Pt): [Pt, Pt, Pt, Pt] {
  const dx = p1.x - p0.x;
  const dy = p1.y - p0.y;
  const len = Math.hypot(dx, dy) || 1;
  const n = { x: -dy / len, y: dx / len };
  const g = (p2.x - p0.x) * n.x + (p2.y - p0.y) * n.y;
  return [p0, p1, add(p1, n, g), add(p0, n, g)];
}

export const ARC_STEPS = 40;

/** The arc of the circle through three points, from p0 to p2 passing p1; collinear points give the polyline. */
export function arcThrough(p0: Pt, p1: Pt, p2: Pt): Pt[] {
  const area2 = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
  if (Math.abs(area2) < 1e-6) return [p0, p1, p2];
  const a2 = p0.x * p0.x + p0.y * p0.y;
  const b2 = p1.x * p1.x + p1.y * p1.y;
  const c2 = p2.x * p2.x + p2.y * p2.y;
  const d = 2 * (p0.x * (p1.y - p2.y) + p1.x * (p2.y - p0.y) + p2.x * (p0.y - p1.y));
  const cx = (a2 * (p1.y - p2.y) + b2 * (p2.y - p0.y) + c2 * (p0.y - p1.y)) / d;
  const cy = (a2 * (p2.x - p1.x) + b2 * (p0.x - p2.x) + c2 * (p1.x - p0.x)) / d;
  const r = Math.hypot(p0.x - cx, p0.y - cy);
  const TAU = Math.PI * 2;
  const mod = (v: number) => ((v % TAU) + TAU) % TAU;
  const a = Math.atan2(p0.y - cy, p0.x - cx);
  const s1 = mod(Math.atan2(p1.y - cy, p1.x - cx) - a);
  const s2 = mod(Math.atan2(p2.y - cy, p2.x - cx) - a);
  const sweep = s1 <= s2 ? s2 : s2 - TAU;
  const out: Pt[] = [];
  for (let i = 0; i <= ARC_STEPS; i++) {
    const t = a + (sweep * i) / ARC_STEPS;
    out.push({ x: cx + r * Math.cos(t), y: cy + r * Math.sin(t) });
  }
  return out;
}

export interface PitchforkLines {
  /** From the pivot, from a and from b, each the far length along the median direction. */
  lines: [Pt, Pt][];
  /** The dashed line a–b. */
  base: [Pt, Pt];
}

export function pitchforkLines(pivot: Pt, a: Pt, b: Pt): PitchforkLines {
  const u = unitDirection(pivot, midpoint(a, b));
  return {
    lines: [pivot, a, b].map((p) => [p, add(p, u, FAR)] as [Pt, Pt]),
    base: [a, b],
  };
}

/** A point of the quadratic curve from a with control c to b. */
export function quadAt(a: Pt, c: Pt, b: Pt, t: number): Pt {
  const u = 1 - t;
  return { x: u * u * a.x + 2 * u * t * c.x + t * t * b.x, y: u * u * a.y + 2 * u * t * c.y + t * t * b.y };
}

/** The curve as n equal-parameter chords (n + 1 points). */
export function quadChords(a: Pt, c: Pt, b: Pt, n = 20): Pt[] {
  const out: Pt[] = [];
  for (let i = 0; i <= n; i++) out.push(quadAt(a, c, b, i / n));
  return out;
}

/**
 * The part of segment a–b inside the bounds grown by `margin` (Liang–Barsky), with the distance
 * from a to where it starts; null when none of it is inside.
 */
export function clipSegment(a: Pt, b: Pt, r: PlotBounds, margin = 4): { a: Pt; b: Pt; from: number } | null {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  let t0 = 0;
  let t1 = 1;
  const edges: [number, number][] = [
    [-dx, a.x - (r.left - margin)],
    [dx, r.right + margin - a.x],
    [-dy, a.y - (r.top - margin)],
    [dy, r.bottom + margin - a.y],
  ];
  for (const [p, q] of edges) {
    if (p === 0) {
      if (q < 0) return null;
      continue;
    }
    const t = q / p;
    if (p < 0) {
      if (t > t1) return null;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return null;
      if (t < t1) t1 = t;
    }
  }
  return {
    a: { x: a.x + t0 * dx, y: a.y + t0 * dy },
    b: { x: a.x + t1 * dx, y: a.y + t1 * dy },
    from: t0 * Math.hypot(dx, dy),
  };
}

/** Drops points closer than `min` px to the last one kept; the first and last always stay. */
export function thinPoints(pts: readonly Pt[], min = 1): Pt[] {
  if (pts.length <= 2) return pts.slice();
  const out: Pt[] = [pts[0]];
  let last = pts[0];
  for (let i = 1; i < pts.length - 1; i++) {
    const p = pts[i];
    if (Math.abs(p.x - last.x) + Math.abs(p.y - last.y) >= min) {
      out.push(p);
      last = p;
    }
  }
  out.push(pts[pts.length - 1]);
  return out;
}

/** Whether p lies inside the bounds grown by `margin` (edges included). */
export function withinBounds(p: Pt, r: PlotBounds, margin: number): boolean {
  return (
    p.x >= r.left - margin && p.x <= r.right + margin && p.y >= r.top - margin && p.y <= r.bottom + margin
  );
}

/** A piece of a polyline inside the bounds, with the distance along the polyline to its start. */
export interface PolylineRun {
  pts: Pt[];
  from: number;
}

/**
 * The pieces of an open polyline inside the bounds grown by `margin`: each run of consecutive
 * segments that stays inside, cut where it leaves and enters. A polyline wholly inside is one run.
 */
export function clipPolyline(pts: readonly Pt[], r: PlotBounds, margin = 4): PolylineRun[] {
  const runs: PolylineRun[] = [];
  let run: PolylineRun | null = null;
  let along = 0;
  let a = pts[0];
  let aIn = a !== undefined && withinBounds(a, r, margin);
  for (let i = 1; i < pts.length; i++) {
    const b = pts[i];
    const bIn = withinBounds(b, r, margin);
    if (aIn) {
      if (!run) {
        run = { pts: [a], from: along };
        runs.push(run);
      }
      // From inside, the cut segment starts at a itself.
      run.pts.push(bIn ? b : (clipSegment(a, b, r, margin)?.b ?? b));
    } else {
      const c = clipSegment(a, b, r, margin);
      if (c) {
        run = { pts: [c.a, bIn ? b : c.b], from: along + c.from };
        runs.push(run);
      }
    }
    if (!bIn) run = null;
    along += Math.hypot(b.x - a.x, b.y - a.y);
    a = b;
    aIn = bIn;
  }
  return runs;
}

const TAU = Math.PI * 2;

/**
 * The angle ranges [from, to], 0 ≤ from < to ≤ 2π in the direction the canvas's ellipse() runs,
 * where the axis-aligned ellipse about (cx, cy) lies inside the bounds grown by `margin`. A range
 * through angle 0 comes as two, split where a whole ellipse's stroke starts and ends (its dashes
 * start afresh there). The whole ellipse inside is [[0, 2π]]; none inside gives none.
 */
export function ellipseArcsWithin(
  cx: number,
  cy: number,
  rx: number,
  ry: number,
  r: PlotBounds,
  margin: number,
): [number, number][] {
  const left = r.left - margin;
  const right = r.right + margin;
  const top = r.top - margin;
  const bottom = r.bottom + margin;
  const cuts = [0, TAU];
  const mod = (t: number) => ((t % TAU) + TAU) % TAU;
  for (const x of [left, right]) {
    const c = (x - cx) / rx;
    if (c > -1 && c < 1) cuts.push(Math.acos(c), TAU - Math.acos(c));
  }
  for (const y of [top, bottom]) {
    const s = (y - cy) / ry;
    if (s > -1 && s < 1) cuts.push(mod(Math.asin(s)), Math.PI - Math.asin(s));
  }
  cuts.sort((a, b) => a - b);
  const out: [number, number][] = [];
  for (let i = 1; i < cuts.length; i++) {
    const a = cuts[i - 1];
    const b = cuts[i];
    if (!(b > a)) continue;
    const t = (a + b) / 2;
    const x = cx + rx * Math.cos(t);
    const y = cy + ry * Math.sin(t);
    if (x < left || x > right || y < top || y > bottom) continue;
    const last = out[out.length - 1];
    if (last && last[1] === a) last[1] = b;
    else out.push([a, b]);
  }
  return out;
}

// Eight-point Gauss–Legendre nodes and weights on [-1, 1].
const GL_X = [
  -0.9602898564975363, -0.7966664774136267, -0.525532409916329, -0.1834346424956498, 0.1834346424956498,
  0.525532409916329, 0.7966664774136267, 0.9602898564975363,
];
const GL_W = [
  0.1012285362903763, 0.2223810344533745, 0.3137066458778873, 0.362683783378362, 0.362683783378362,
  0.3137066458778873, 0.2223810344533745, 0.1012285362903763,
];
// Panels per quarter turn, fixed in angle (so a range's length moves smoothly with its end) and
// crowded towards the quarter's ends, where the speed of a flat ellipse turns sharply.
const ARC_PANELS = 64;
const QUARTER = Math.PI / 2;
const PANEL_EDGES = Array.from({ length: ARC_PANELS + 1 }, (_, i) => {
  const s = i / ARC_PANELS;
  return QUARTER * s * s * (3 - 2 * s);
});

/** The length of the axis-aligned ellipse's arc from angle 0 to angle t (t ≥ 0). */
export function ellipseArcLength(rx: number, ry: number, t: number): number {
  if (rx === ry) return rx * t;
  const speed = (u: number) => Math.hypot(rx * Math.sin(u), ry * Math.cos(u));
  const panel = (a: number, b: number) => {
    const h = (b - a) / 2;
    const m = (a + b) / 2;
    let sum = 0;
    for (let i = 0; i < 8; i++) sum += GL_W[i] * speed(m + h * GL_X[i]);
    return sum * h;
  };
  // Every quarter turn has the same speeds, mirrored in the odd ones, as its panels are.
  const panels: number[] = [];
  let quarter = 0;
  for (let i = 0; i < ARC_PANELS; i++) {
    panels.push(panel(PANEL_EDGES[i], PANEL_EDGES[i + 1]));
    quarter += panels[i];
  }
  const q = Math.floor(t / QUARTER);
  const base = q * QUARTER;
  const local = t - base;
  let len = q * quarter;
  let j = 0;
  while (j < ARC_PANELS && PANEL_EDGES[j + 1] <= local) {
    len += panels[q % 2 === 0 ? j : ARC_PANELS - 1 - j];
    j++;
  }
  return len + panel(base + PANEL_EDGES[j], t);
}

/**
 * Appends to `out` the ends of equal-parameter chords of the quadratic curve from a with control
 * c to b (not a itself), enough of them to keep within `tol` px of the curve.
 */
export function quadChordsWithin(a: Pt, c: Pt, b: Pt, tol: number, out: Pt[]): void {
  // A chord over a parameter step h strays at most |a − 2c + b|·h² / 4 from the curve.
  const bend = Math.hypot(a.x - 2 * c.x + b.x, a.y - 2 * c.y + b.y);
  const n = Math.min(16384, Math.max(1, Math.ceil(Math.sqrt(bend / (4 * tol)))));
  for (let i = 1; i < n; i++) out.push(quadAt(a, c, b, i / n));
  out.push(b);
}

/**
 * The smoothed path through `pts` as the canvas traces it (see `traceSmooth`: a quadratic curve
 * through each middle point's neighbours' midpoints, straight at both ends) as chords within
 * `tol` px of it.
 */
export function smoothChords(pts: readonly Pt[], tol: number): Pt[] {
  if (pts.length <= 2) return pts.slice();
  const out: Pt[] = [pts[0]];
  for (let i = 1; i < pts.length - 1; i++)
    quadChordsWithin(out[out.length - 1], pts[i], midpoint(pts[i], pts[i + 1]), tol, out);
  out.push(pts[pts.length - 1]);
  return out;
}

/** The length of the polyline through `pts`. */
export function polylineLength(pts: readonly Pt[]): number {
  let len = 0;
  for (let i = 1; i < pts.length; i++) len += Math.hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
  return len;
}

/**
 * Points along the circle's arc about c from angle `start` through `sweep` (negative runs
 * anticlockwise on screen, as the canvas's arc() with anticlockwise set), both ends included,
 * as chords within `tol` px of it.
 */
export function arcChords(c: Pt, r: number, start: number, sweep: number, tol: number): Pt[] {
  // A chord over angle φ strays r·(1 − cos φ/2) ≈ r·φ²/8 from the arc.
  const step = Math.sqrt((8 * tol) / Math.max(r, tol));
  const n = Math.min(16384, Math.max(1, Math.ceil(Math.abs(sweep) / step)));
  const out: Pt[] = [];
  for (let i = 0; i <= n; i++) {
    const t = start + (sweep * i) / n;
    out.push({ x: c.x + r * Math.cos(t), y: c.y + r * Math.sin(t) });
  }
  return out;
}
