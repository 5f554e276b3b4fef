// The drawing page (barchart.html?draw): one interactive bar chart on the sample session with a
// tool picker, the magnet and the rail switches above it. Query: tf (1m, 5m; default 5m), w, h.

import '@fontsource/jetbrains-mono/400.css';
import '@fontsource/inter/400.css';
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import { sampleSessions } from '../../data/sample';
import { BarChart } from '../component/BarChart';
import { bucketBars } from '../demo/scene';
import type { Timeframe } from '../paint/paintChart';
import type { BarDrawing } from './contract';
import { fitImageForStorage } from './image';
import { keepRasters } from './keptRaster';
import { paintDrawings } from './paint';
import { cutToPlot } from './primitives';
import type { Magnet } from './interaction';
import { DrawingToolPicker } from './ui/DrawingToolPicker';

const q = new URLSearchParams(location.search);
const minutes = q.get('tf') === '1m' ? 1 : 5;
const tf: Timeframe = { id: `${minutes}m`, label: `${minutes}m`, kind: 'intraday', minutes };
const bars = bucketBars(
  sampleSessions(42, Date.UTC(2026, 5, 19)).flatMap((s) => s.bars),
  minutes,
);

interface Hooks {
  drawings: readonly BarDrawing[];
  toolDone: number;
  bars: typeof bars;
  fitImageForStorage: typeof fitImageForStorage;
  keptStrokePixels: typeof keptStrokePixels;
  cutPolylinePixels: typeof cutPolylinePixels;
  cutCurvePixels: typeof cutCurvePixels;
}

/**
 * Freehand strokes over translucent drawings on a clear layer (as the drawing layer holds them) painted plainly and from their kept bitmaps at a
 * device scale: how many pixels differ and by how much at most, and what the last kept paint did.
 */
function keptStrokePixels(scale: number) {
  const W = 600;
  const H = 300;
  const wave = (n: number, y: number, amp: number) =>
    Array.from({ length: n }, (_, j) => ({ time: 20 + (j * 560) / n, price: y + Math.sin(j / 9) * amp }));
  const style = { color: '#35c5d8', width: 2, dash: 'solid' as const };
  const drawings: BarDrawing[] = [
    { id: 'b', tool: 'brush', points: wave(900, 100, 30), style },
    { id: 'h', tool: 'highlighter', points: wave(700, 180, 50), style: { ...style, color: '#e8b04b' } },
    // Over the plot's lower edge.
    { id: 'c', tool: 'brush', points: wave(300, 260, 60), style: { ...style, width: 3.5 } },
  ];
  const paint = (kept: boolean) => {
    keepRasters(kept);
    const c = document.createElement('canvas');
    c.width = W * scale;
    c.height = H * scale;
    const g = c.getContext('2d')!;
    g.setTransform(scale, 0, 0, scale, 0, 0);
    const calls = { drawImage: 0, stroke: 0 };
    const input = {
      proj: { x: (t: number) => t + 0.3, y: (p: number) => p + 0.7 },
      bounds: { left: 10, right: 590, top: 12, bottom: 288 },
      bars: [],
      indexForTime: () => 0,
      drawings,
      background: '#0a0e17',
      muted: '#8a97ab',
      getImage: () => undefined,
    };
    for (let i = 0; i < 3; i++) {
      g.clearRect(0, 0, W, H);
      g.fillStyle = 'rgba(53,197,216,0.12)';
      g.fillRect(0, 150, W, 90);
      g.fillStyle = 'rgba(199,125,255,0.4)';
      g.fillRect(40, 60, 300, 160);
      if (i === 2)
        for (const k of ['drawImage', 'stroke'] as const) {
          const own = g[k].bind(g) as (...a: unknown[]) => void;
          (g as unknown as Record<string, unknown>)[k] = (...a: unknown[]) => {
            calls[k] += 1;
            own(...a);
          };
        }
      paintDrawings(g, input);
    }
    // Shown as the page shows the layer: over the chart.
    g.save();
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.globalCompositeOperation = 'destination-over';
    g.fillStyle = '#0a0e17';
    g.fillRect(0, 0, c.width, c.height);
    g.restore();
    return { pixels: g.getImageData(0, 0, c.width, c.height).data, calls };
  };
  const plain = paint(false);
  const kept = paint(true);
  let differing = 0;
  let max = 0;
  for (let i = 0; i < plain.pixels.length; i += 4) {
    let d = 0;
    for (let k = i; k < i + 4; k++) d = Math.max(d, Math.abs(plain.pixels[k] - kept.pixels[k]));
    if (d) differing++;
    max = Math.max(max, d);
  }
  return { differing, max, kept: kept.calls, plain: plain.calls };
}

const CUT_BOUNDS = { left: 10, right: 590, top: 12, bottom: 288 };

/**
 * Paints drawings on a fresh 600 × 300 layer at a device scale, cut to the plot or whole, the
 * view moved by (dx, dy).
 */
function paintCutScene(
  drawings: BarDrawing[],
  scale: number,
  cut: boolean,
  selectedId: string | null,
  dx = 0,
  dy = 0,
): CanvasRenderingContext2D {
  cutToPlot(cut);
  const c = document.createElement('canvas');
  c.width = 600 * scale;
  c.height = 300 * scale;
  const g = c.getContext('2d')!;
  g.setTransform(scale, 0, 0, scale, 0, 0);
  paintDrawings(g, {
    proj: { x: (t: number) => t + 0.3 + dx, y: (p: number) => p + 0.7 + dy },
    bounds: CUT_BOUNDS,
    bars: [],
    indexForTime: () => 0,
    drawings,
    selectedId,
    background: '#0a0e17',
    muted: '#8a97ab',
    getImage: () => undefined,
  });
  cutToPlot(true);
  return g;
}

/**
 * Arcs, polylines and closed outlines reaching far beyond the plot, solid, dashed and dotted,
 * painted whole and cut to the plot at a device scale, over the chart's background: how many
 * pixels are painted, how many differ, how many by more than 16 levels and by how much at most.
 */
function cutPolylinePixels(scale: number) {
  const pt = (time: number, price: number) => ({ time, price });
  const dashes = ['solid', 'dashed', 'dotted'] as const;
  const drawings: BarDrawing[] = [
    // Wide arcs: most of each circle lies outside.
    [pt(40, 200), pt(300, 230), pt(560, 190)],
    [pt(-400, 150), pt(300, 60), pt(1000, 120)],
    [pt(100, 280), pt(250, -200), pt(500, 285)],
  ].map((points, i) => ({
    id: `a${i}`,
    tool: 'arc',
    points,
    style: { color: '#e8b04b', width: [1.5, 1, 3][i], dash: dashes[i] },
  }));
  // Polylines leaving and coming back through every side, and one crossing itself outside.
  const zig = [
    pt(30, 40),
    pt(200, -300),
    pt(260, 150),
    pt(900, 120),
    pt(420, 260),
    pt(380, 700),
    pt(20, 280),
  ];
  const cross = [pt(-200, 100), pt(700, 200), pt(650, -100), pt(100, 260), pt(120, 20)];
  for (const [i, points] of [zig, cross, zig.slice(1)].entries())
    for (const [k, dash] of dashes.entries())
      drawings.push({
        id: `p${i}${k}`,
        tool: 'polyline',
        points: points.map((p) => pt(p.time + k * 7, p.price + k * 11)),
        style: { color: ['#35c5d8', '#e86f5f', '#c77dff'][k], width: [1.5, 2, 1][i], dash },
      });
  // Dashed and dotted slivers of triangles and rotated boxes reaching out, their first corner
  // inside or not (their fills kept small beside the lines).
  const closed: [string, number[][], number][] = [
    [
      'triangle',
      [
        [100, 200],
        [2000, 230],
        [1900, 256],
      ],
      1.5,
    ],
    [
      'triangle',
      [
        [-900, 100],
        [400, 150],
        [-900, 135],
      ],
      2,
    ],
    [
      'rrect',
      [
        [200, 100],
        [1800, 140],
        [1799, 165],
      ],
      1,
    ],
  ];
  for (const [i, [tool, corners, width]] of closed.entries())
    drawings.push({
      id: `c${i}`,
      tool,
      points: corners.map(([t, p]) => pt(t, p)),
      style: { color: '#e8b04b', width, dash: dashes[1 + (i % 2)] },
    });
  // A hidden one, selected, paints faintly: where its pieces cross it still covers once.
  drawings.push({ ...drawings[4], id: 'h', hidden: true, style: { ...drawings[4].style, width: 4 } });
  const paint = (cut: boolean) => {
    const g = paintCutScene(drawings, scale, cut, 'h');
    const c = g.canvas;
    // Shown as the page shows the layer: over the chart.
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.globalCompositeOperation = 'destination-over';
    g.fillStyle = '#0a0e17';
    g.fillRect(0, 0, c.width, c.height);
    return g.getImageData(0, 0, c.width, c.height).data;
  };
  const plain = paint(false);
  const cut = paint(true);
  let differing = 0;
  let over16 = 0;
  let max = 0;
  let painted = 0;
  for (let i = 0; i < plain.length; i += 4) {
    let d = 0;
    for (let k = i; k < i + 3; k++) d = Math.max(d, Math.abs(plain[k] - cut[k]));
    if (d) differing++;
    if (d > 16) over16++;
    if (plain[i] !== 10 || plain[i + 1] !== 14 || plain[i + 2] !== 23) painted++;
    max = Math.max(max, d);
  }
  return { differing, over16, max, painted };
}

/**
 * Dashed and dotted ellipses, circles, curves and a sector many times the plot's size, so that
 * only arcs of them show (one through angle 0, one over a corner), each painted whole and cut to
 * the plot at a device scale on a clear canvas, and cut again with the view moved by a few pixels.
 * Reports the cut ones' ink beside the whole ones', its pixels off the whole solid stroke, and
 * how many pixels of the moved painting differ from the first one moved alike.
 */
function cutCurvePixels(scale: number) {
  const W = 600;
  const H = 300;
  const bounds = CUT_BOUNDS;
  const pt = (time: number, price: number) => ({ time, price });
  const curves: [string, number[][], number, 'dashed' | 'dotted'][] = [
    [
      'circle',
      [
        [300, -1500],
        [300, 250],
      ],
      1.5,
      'dashed',
    ],
    [
      'ellipse',
      [
        [-2600, 20],
        [3000, 330],
      ],
      3,
      'dotted',
    ],
    [
      'circle',
      [
        [-900, 150],
        [300, 150],
      ],
      1,
      'dotted',
    ],
    [
      'ellipse',
      [
        [200, 0],
        [2200, 1800],
      ],
      2,
      'dashed',
    ],
    [
      'curve',
      [
        [-3000, 900],
        [300, -700],
        [3500, 1000],
      ],
      1.5,
      'dashed',
    ],
    [
      'path',
      [
        [-2500, 250],
        [-400, 60],
        [900, 240],
        [4000, -2000],
      ],
      2,
      'dotted',
    ],
    [
      'sector',
      [
        [300, -2400],
        [-200, 100],
        [900, 100],
      ],
      1.5,
      'dashed',
    ],
  ];
  const paint = (list: BarDrawing[], cut: boolean, dx = 0, dy = 0) => {
    const g = paintCutScene(list, scale, cut, null, dx, dy);
    const c = g.canvas;
    const px = g.getImageData(0, 0, c.width, c.height).data;
    return (x: number, y: number) =>
      x < 0 || y < 0 || x >= c.width || y >= c.height ? 0 : px[(y * c.width + x) * 4 + 3];
  };
  // The shapes' see-through fill lies under everything alike; ink is what the strokes add.
  const FILL = 26;
  const [dx, dy] = [6, 4];
  let wholeInk = 0;
  let cutInk = 0;
  let stray = 0;
  let differing = 0;
  let compared = 0;
  const edge = 20 * scale;
  for (const [tool, corners, width, dash] of curves) {
    const points = corners.map(([t, p]) => pt(t, p));
    const drawing = (d: 'solid' | 'dashed' | 'dotted'): BarDrawing[] => [
      { id: 'e', tool, points, style: { color: '#e8b04b', width, dash: d } },
    ];
    const solid = paint(drawing('solid'), false);
    const whole = paint(drawing(dash), false);
    const cut = paint(drawing(dash), true);
    const moved = paint(drawing(dash), true, dx, dy);
    for (let y = 0; y < H * scale; y++)
      for (let x = 0; x < W * scale; x++) {
        const a = cut(x, y);
        wholeInk += Math.max(0, whole(x, y) - FILL);
        cutInk += Math.max(0, a - FILL);
        if (a > FILL + 32) {
          let near = 0;
          for (let j = -1; j <= 1; j++)
            for (let i = -1; i <= 1; i++) near = Math.max(near, solid(x + i, y + j));
          if (near <= FILL) stray++;
        }
        const inside =
          x >= bounds.left * scale + edge &&
          x < bounds.right * scale - edge &&
          y >= bounds.top * scale + edge &&
          y < bounds.bottom * scale - edge;
        if (inside && a > FILL + 32) {
          compared++;
          if (Math.abs(moved(x + dx * scale, y + dy * scale) - a) > 16) differing++;
        }
      }
  }
  return { wholeInk, cutInk, stray, differing, compared };
}

const hooks: Hooks = {
  drawings: [],
  toolDone: 0,
  bars,
  fitImageForStorage,
  keptStrokePixels,
  cutPolylinePixels,
  cutCurvePixels,
};
(window as unknown as { __draw: Hooks }).__draw = hooks;

const LABEL = { color: '#8a97ab', font: '11px JetBrains Mono, ui-monospace, monospace' };

function Page() {
  const w = Number(q.get('w')) || undefined;
  const h = Number(q.get('h')) || undefined;
  const [tool, setTool] = useState('cursor');
  const [magnet, setMagnet] = useState<Magnet>('off');
  const [drawings, setDrawings] = useState<BarDrawing[]>([]);
  const [flags, setFlags] = useState({ lockAll: false, hideAll: false, stayInMode: false });
  hooks.drawings = drawings;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', width: w ?? '100vw', height: h ?? '100vh' }}>
      <div style={{ display: 'flex', gap: 10, alignItems: 'center', padding: '4px 8px', flex: 'none' }}>
        <DrawingToolPicker tool={tool} onTool={setTool} />
        <label style={LABEL}>
          magnet{' '}
          <select name="magnet" value={magnet} onChange={(e) => setMagnet(e.target.value as Magnet)}>
            <option value="off">off</option>
            <option value="weak">weak</option>
            <option value="strong">strong</option>
          </select>
        </label>
        {(['lockAll', 'hideAll', 'stayInMode'] as const).map((k) => (
          <label key={k} style={LABEL}>
            <input
              type="checkbox"
              name={k}
              checked={flags[k]}
              onChange={(e) => setFlags({ ...flags, [k]: e.target.checked })}
            />
            {k}
          </label>
        ))}
        <span data-tool-now style={LABEL}>
          {tool}
        </span>
      </div>
      <div data-cell="draw" style={{ flex: 1, minHeight: 0 }}>
        <BarChart
          bars={bars}
          cellId="draw"
          symbol="ES"
          syncGroup={0}
          kind="candles"
          tf={tf}
          tz="America/New_York"
          tzAbbr="ET"
          tool={tool}
          magnet={magnet}
          drawings={drawings}
          onDrawingsChange={setDrawings}
          {...flags}
          onToolDone={() => {
            hooks.toolDone += 1;
            setTool('cursor');
          }}
        />
      </div>
    </div>
  );
}

if (q.has('draw')) {
  document.getElementById('wrap')?.style.setProperty('display', 'none');
  void document.fonts
    .load('10px "JetBrains Mono"')
    .catch(() => undefined)
    .then(() => {
      createRoot(document.getElementById('root')!).render(<Page />);
      document.body.dataset.mounted = '1';
    });
}
