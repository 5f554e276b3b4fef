// The pattern tools: harmonic and Elliott patterns on one shared painter, head and shoulders,
// and the cycle tools (cyclic lines, time cycles, the sine line).

import { HIT_TOLERANCE, project, type DrawingStyle, type DrawingTool, type Pt } from '../contract';
import { extendedLine, midpoint, nearSegment } from '../geometry';
import { cycleDistance, cycleLines, formatRatio, legRatio, sineY } from '../patternMath';
import { fillPolygon, labelBox, strokeLine, strokePolyline } from '../primitives';

const GOLD = '#e8b04b';
const CYAN = '#35c5d8';
const VIOLET = '#c77dff';
const MUTED = '#8a97ab';

const POINT_FONT = '11px Inter, ui-sans-serif, sans-serif';

const style = (color: string, width = 1.5, dash: DrawingStyle['dash'] = 'solid'): DrawingStyle => ({
  color,
  width,
  dash,
});

function nearLegs(p: Pt, pts: readonly Pt[]): boolean {
  for (let i = 1; i < pts.length; i++) if (nearSegment(p, pts[i - 1], pts[i])) return true;
  return false;
}

function pointLabel(ctx: CanvasRenderingContext2D, text: string, x: number, y: number, color: string): void {
  ctx.font = POINT_FONT;
  ctx.textBaseline = 'middle';
  ctx.textAlign = 'left';
  ctx.fillStyle = color;
  ctx.fillText(text, x, y);
}

/** The ratio label of each leg from the second on, at the leg's middle: [leg index, text]. */
export function ratioLabels(prices: readonly number[]): [number, string][] {
  const out: [number, string][] = [];
  for (let k = 2; k < prices.length; k++) {
    const r = legRatio(prices, k);
    if (r !== null) out.push([k, formatRatio(r)]);
  }
  return out;
}

interface PatternDef {
  id: string;
  label: string;
  points: number;
  labels: readonly string[];
  ratios: boolean;
  fill: boolean;
  color: string;
}

function patternTool(def: PatternDef): DrawingTool {
  return {
    id: def.id,
    label: def.label,
    category: 'patterns',
    points: def.points,
    defaultStyle: style(def.color),
    render(d, { ctx, proj, bounds, style: s }) {
      const pts = project(d, proj);
      if (def.fill && pts.length >= 3) fillPolygon(ctx, s.color, pts, 0.06);
      strokePolyline(ctx, s, pts, false, bounds);
      if (def.ratios) {
        for (const [k, text] of ratioLabels(d.points.map((p) => p.price))) {
          const m = midpoint(pts[k - 1], pts[k]);
          labelBox(ctx, m.x + 4, m.y, text, s.color);
        }
      }
      const n = Math.min(def.labels.length, pts.length);
      for (let i = 0; i < n; i++) pointLabel(ctx, def.labels[i], pts[i].x - 5, pts[i].y - 12, s.color);
    },
    hitTest(d, x, y, proj) {
      return nearLegs({ x, y }, project(d, proj));
    },
  };
}

const PATTERNS: readonly PatternDef[] = [
  {
    id: 'elliottImpulse',
    label: 'Elliott impulse (1-2-3-4-5)',
    points: 6,
    labels: ['0', '1', '2', '3', '4', '5'],
    ratios: false,
    fill: false,
    color: GOLD,
  },
  {
    id: 'elliottCorrection',
    label: 'Elliott correction (A-B-C)',
    points: 4,
    labels: ['0', 'A', 'B', 'C'],
    ratios: false,
    fill: false,
    color: GOLD,
  },
  {
    id: 'abcd',
    label: 'ABCD pattern',
    points: 4,
    labels: ['A', 'B', 'C', 'D'],
    ratios: true,
    fill: true,
    color: CYAN,
  },
  {
    id: 'xabcd',
    label: 'XABCD pattern',
    points: 5,
    labels: ['X', 'A', 'B', 'C', 'D'],
    ratios: true,
    fill: true,
    color: CYAN,
  },
  {
    id: 'cypher',
    label: 'Cypher pattern',
    points: 5,
    labels: ['X', 'A', 'B', 'C', 'D'],
    ratios: true,
    fill: true,
    color: VIOLET,
  },
  {
    id: 'threeDrives',
    label: 'Three drives (0-A-1-B-2-3)',
    points: 6,
    labels: ['0', 'A', '1', 'B', '2', '3'],
    ratios: true,
    fill: false,
    color: CYAN,
  },
  {
    id: 'trianglePattern',
    label: 'Triangle pattern',
    points: 4,
    labels: [],
    ratios: false,
    fill: true,
    color: GOLD,
  },
  {
    id: 'elliottTriangle',
    label: 'Elliott triangle (A-B-C-D-E)',
    points: 6,
    labels: ['0', 'A', 'B', 'C', 'D', 'E'],
    ratios: false,
    fill: false,
    color: GOLD,
  },
  {
    id: 'elliottWxy',
    label: 'Elliott double combo (W-X-Y)',
    points: 4,
    labels: ['0', 'W', 'X', 'Y'],
    ratios: false,
    fill: false,
    color: GOLD,
  },
  {
    id: 'elliottWxyxz',
    label: 'Elliott triple combo (W-X-Y-X-Z)',
    points: 6,
    labels: ['0', 'W', 'X', 'Y', 'X', 'Z'],
    ratios: false,
    fill: false,
    color: GOLD,
  },
];

function neckline(pts: readonly Pt[]): [Pt, Pt] {
  return extendedLine(pts[1], pts[3]);
}

const headShoulders: DrawingTool = {
  id: 'headShoulders',
  label: 'Head & shoulders',
  category: 'patterns',
  points: 5,
  defaultStyle: style(GOLD),
  render(d, { ctx, proj, bounds, style: s }) {
    const pts = project(d, proj);
    strokePolyline(ctx, s, pts, false, bounds);
    const [a, b] = neckline(pts);
    strokeLine(ctx, { ...s, dash: 'dashed' }, a, b, bounds);
    const names: [number, string][] = [
      [0, 'LS'],
      [2, 'H'],
      [4, 'RS'],
    ];
    for (const [i, text] of names) pointLabel(ctx, text, pts[i].x - 6, pts[i].y - 12, s.color);
  },
  hitTest(d, x, y, proj) {
    const pts = project(d, proj);
    const p = { x, y };
    const [a, b] = neckline(pts);
    return nearLegs(p, pts) || nearSegment(p, a, b);
  },
};

function cycleTool(id: string, label: string, color: string, forward: boolean): DrawingTool {
  return {
    id,
    label,
    category: 'patterns',
    points: 2,
    defaultStyle: forward ? style(color, 1, 'dashed') : style(color, 1),
    render(d, { ctx, proj, bounds, style: s }) {
      const [a, b] = project(d, proj);
      const xs = cycleLines(a.x, b.x, bounds.left, bounds.right, forward);
      xs.forEach((x) => strokeLine(ctx, s, { x, y: bounds.top }, { x, y: bounds.bottom }));
      if (forward) {
        const period = Math.abs(b.x - a.x);
        for (const x of xs) {
          const k = period >= 3 ? Math.round((x - a.x) / period) : 0;
          labelBox(ctx, x + 3, bounds.top + 8, String(k), s.color);
        }
      }
    },
    hitTest(d, x, _y, proj) {
      const [a, b] = project(d, proj);
      if (forward && x < a.x - HIT_TOLERANCE) return false;
      return cycleDistance(a.x, b.x, x, forward) <= HIT_TOLERANCE;
    },
  };
}

const SINE_STEP = 3;
const SINE_TOLERANCE = 8;

const sine: DrawingTool = {
  id: 'sine',
  label: 'Sine line',
  category: 'patterns',
  points: 2,
  defaultStyle: style(VIOLET),
  render(d, { ctx, proj, bounds, style: s }) {
    const [a, b] = project(d, proj);
    const pts: Pt[] = [];
    for (let x = bounds.left; ; x += SINE_STEP) {
      const cx = Math.min(x, bounds.right);
      pts.push({ x: cx, y: sineY(a.x, a.y, b.x, b.y, cx) });
      if (cx >= bounds.right) break;
    }
    strokePolyline(ctx, s, pts, false, bounds);
  },
  hitTest(d, x, y, proj) {
    const [a, b] = project(d, proj);
    return Math.abs(y - sineY(a.x, a.y, b.x, b.y, x)) <= SINE_TOLERANCE;
  },
};

export const PATTERN_TOOLS: readonly DrawingTool[] = [
  ...PATTERNS.map(patternTool),
  headShoulders,
  cycleTool('cyclic', 'Cyclic lines', MUTED, false),
  cycleTool('timecycles', 'Time cycles', CYAN, true),
  sine,
];
