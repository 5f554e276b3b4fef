// One drawing as SVG, in screen space.
import { memo } from 'react';
import type { Camera } from '../camera';
import type { GroupSpan } from '../layout';
import type { ChartTheme } from '../themes';
import { smoothPath } from '../drawingAids';
import { boxStats, positionPrices, riskReward, rotatedCorners, toScreen, type Pt } from './geometry';
import { labelApplies, labelGeometry, labelPlace, labelSide, labelText } from './labels';
import { strokeWidth, type ZevirovDrawing } from './model';

export const MONO = 'JetBrains Mono, ui-monospace, monospace';

export interface ShapeEnv {
  cam: Camera;
  pxp: number;
  plot: { left: number; right: number; top: number; bottom: number };
  tick: number;
  precision: number;
  theme: ChartTheme;
  dayBounds: readonly GroupSpan[];
  labelSize: number;
}

function Label({
  text,
  x0,
  x1,
  y,
  d,
  env,
}: {
  text: string;
  x0: number;
  x1: number;
  y: number;
  d: ZevirovDrawing;
  env: ShapeEnv;
}) {
  if (!text) return null;
  const z = env.labelSize;
  const g = labelGeometry(text, labelSide(d), labelPlace(d), x0, x1, y, z);
  return (
    <g>
      <rect
        x={g.box.x}
        y={g.box.y}
        width={g.box.w}
        height={g.box.h}
        rx={2}
        fill={env.theme.bg}
        opacity={0.75}
      />
      <text x={g.x} y={g.y} fontSize={z} textAnchor={g.anchor} fill={d.color} fontFamily={MONO}>
        {text}
      </text>
    </g>
  );
}

function shapeFill(d: ZevirovDrawing): { fill: string; opacity: number } {
  return { fill: d.fillColor ?? d.color, opacity: d.fillOpacity ?? 0.1 };
}

export function screenPoints(d: ZevirovDrawing, env: ShapeEnv): Pt[] {
  return d.points.map((p) => toScreen(p, env.cam, env.pxp));
}

function ShapeImpl({ d, env }: { d: ZevirovDrawing; env: ShapeEnv }) {
  const pts = screenPoints(d, env);
  const { plot, theme } = env;
  const w = strokeWidth(d);
  const dash = d.dash ? '6 4' : undefined;
  const c = d.color;
  const p0 = pts[0];
  const p1 = pts[1] ?? p0;
  const price = d.points[0].price.toFixed(env.precision);
  const s = d.fontSize ?? 1;
  switch (d.tool) {
    case 'hline':
      return (
        <g>
          <line
            x1={plot.left}
            x2={plot.right}
            y1={p0.y}
            y2={p0.y}
            stroke={c}
            strokeWidth={w}
            strokeDasharray={dash}
          />
          {labelApplies(d) ? (
            <Label text={labelText(d, price)} x0={plot.left} x1={plot.right} y={p0.y} d={d} env={env} />
          ) : (
            <text x={plot.left + 5} y={p0.y - 4} fontSize={10} fill={c} fontFamily={MONO}>
              {price}
            </text>
          )}
        </g>
      );
    case 'hray':
      return (
        <g>
          <line
            x1={p0.x}
            x2={plot.right}
            y1={p0.y}
            y2={p0.y}
            stroke={c}
            strokeWidth={w}
            strokeDasharray={dash}
          />
          <circle cx={p0.x} cy={p0.y} r={3} fill={c} />
          {labelApplies(d) && (
            <Label text={labelText(d, price)} x0={p0.x} x1={plot.right} y={p0.y} d={d} env={env} />
          )}
        </g>
      );
    case 'trendline':
      return (
        <line x1={p0.x} y1={p0.y} x2={p1.x} y2={p1.y} stroke={c} strokeWidth={w} strokeDasharray={dash} />
      );
    case 'ray': {
      const ex = p0.x + (p1.x - p0.x) * 100;
      const ey = p0.y + (p1.y - p0.y) * 100;
      return <line x1={p0.x} y1={p0.y} x2={ex} y2={ey} stroke={c} strokeWidth={w} strokeDasharray={dash} />;
    }
    case 'arrow': {
      const a = Math.atan2(p0.y - p1.y, p0.x - p1.x);
      const head = [a - 0.4, a + 0.4].map(
        (t) => `M ${p1.x} ${p1.y} L ${p1.x + 9 * Math.cos(t)} ${p1.y + 9 * Math.sin(t)}`,
      );
      return (
        <g>
          <line x1={p0.x} y1={p0.y} x2={p1.x} y2={p1.y} stroke={c} strokeWidth={w} strokeDasharray={dash} />
          <path d={head.join(' ')} stroke={c} strokeWidth={2} fill="none" />
        </g>
      );
    }
    case 'arrowUp':
    case 'arrowDown': {
      const k = d.width ?? 1;
      const dir = d.tool === 'arrowUp' ? -1 : 1;
      const tip = p0.y + dir * 9 * k;
      const path = `M ${p0.x} ${p0.y - dir * 9 * k} L ${p0.x} ${tip} M ${p0.x - 5 * k * 0.7} ${tip - dir * 5 * k * 0.7} L ${p0.x} ${tip} L ${p0.x + 5 * k * 0.7} ${tip - dir * 5 * k * 0.7}`;
      return <path d={path} stroke={c} strokeWidth={2 * k} fill="none" strokeLinecap="round" />;
    }
    case 'rect': {
      const x = Math.min(p0.x, p1.x);
      const y = Math.min(p0.y, p1.y);
      const bw = Math.abs(p1.x - p0.x);
      const bh = Math.abs(p1.y - p0.y);
      const f = shapeFill(d);
      const stats = boxStats(d.points, env.tick, env.precision, env.dayBounds);
      const boxed = labelApplies(d);
      return (
        <g>
          <rect
            x={x}
            y={y}
            width={bw}
            height={bh}
            stroke={c}
            strokeWidth={w}
            strokeDasharray={dash}
            fill={f.fill}
            fillOpacity={f.opacity}
          />
          {boxed ? (
            <Label
              text={labelText(d, stats)}
              x0={x}
              x1={x + bw}
              y={labelPlace(d) === 'below' ? y + bh : y}
              d={d}
              env={env}
            />
          ) : (
            <text x={x + 4} y={y - 4} fontSize={9} fill={c} fontFamily={MONO}>
              {stats}
            </text>
          )}
        </g>
      );
    }
    case 'rotrect': {
      if (pts.length < 3) {
        return (
          <line x1={p0.x} y1={p0.y} x2={p1.x} y2={p1.y} stroke={c} strokeWidth={1.25} strokeDasharray="4 3" />
        );
      }
      const q = rotatedCorners(p0, p1, pts[2]);
      const f = shapeFill(d);
      const top = q.reduce((m, p) => (p.y < m.y || (p.y === m.y && p.x < m.x) ? p : m), q[0]);
      return (
        <g>
          <polygon
            points={q.map((p) => `${p.x},${p.y}`).join(' ')}
            stroke={c}
            strokeWidth={w}
            strokeDasharray={dash}
            fill={f.fill}
            fillOpacity={f.opacity}
          />
          <text x={top.x + 4} y={top.y - 4} fontSize={9} fill={c} fontFamily={MONO}>
            {boxStats(d.points, env.tick, env.precision, env.dayBounds)}
          </text>
        </g>
      );
    }
    case 'long':
    case 'short': {
      const { entry, target, stop } = positionPrices(d.points);
      const ye = p0.y;
      const yt = -target * env.pxp * env.cam.scale + env.cam.ty;
      const ys = -stop * env.pxp * env.cam.scale + env.cam.ty;
      const left = Math.min(p0.x, p1.x);
      const bw = Math.max(40, Math.abs(p1.x - p0.x));
      const pr = env.precision;
      const box = (ya: number, yb: number, col: string) => (
        <rect
          x={left}
          y={Math.min(ya, yb)}
          width={bw}
          height={Math.abs(yb - ya)}
          fill={col}
          fillOpacity={0.14}
          stroke={col}
          strokeWidth={1}
        />
      );
      return (
        <g fontFamily={MONO}>
          {box(ye, yt, theme.up)}
          {box(ye, ys, theme.down)}
          <line x1={left} x2={left + bw} y1={ye} y2={ye} stroke={theme.text} strokeWidth={1.25} />
          <text x={left + 2} y={Math.min(ye, yt, ys) - 3} fontSize={9} fill={theme.text}>
            {`${d.tool === 'long' ? 'LONG' : 'SHORT'} ${entry.toFixed(pr)}`}
          </text>
          <text
            x={left + bw / 2}
            y={(ye + yt) / 2 + 4}
            fontSize={10}
            fontWeight="bold"
            textAnchor="middle"
            fill={theme.text}
          >
            {`${riskReward(entry, target, stop)}R`}
          </text>
          <text x={left + bw + 4} y={yt + 4} fontSize={9} fill={theme.up}>
            {`T ${target.toFixed(pr)} · ${Math.abs(target - entry).toFixed(pr)}pt`}
          </text>
          <text x={left + bw + 4} y={ys + 4} fontSize={9} fill={theme.down}>
            {`S ${stop.toFixed(pr)} · ${Math.abs(stop - entry).toFixed(pr)}pt`}
          </text>
        </g>
      );
    }
    case 'pen':
    case 'highlighter':
      return (
        <path
          d={smoothPath(pts)}
          stroke={c}
          strokeWidth={w}
          fill="none"
          strokeLinecap="round"
          strokeLinejoin="round"
          strokeDasharray={dash}
          opacity={d.tool === 'highlighter' ? 0.35 : 1}
        />
      );
    case 'priceNote': {
      const text = (d.text ?? '').trim() || price;
      const tw = text.length * 6.4 * s + 10 * s;
      const th = 16 * s;
      return (
        <g>
          <line
            x1={p0.x}
            x2={plot.right}
            y1={p0.y}
            y2={p0.y}
            stroke={c}
            strokeDasharray="2 2"
            opacity={0.6}
          />
          <rect x={plot.right - tw} y={p0.y - th / 2} width={tw} height={th} fill={c} rx={2} />
          <text
            x={plot.right - tw / 2}
            y={p0.y + 3.5 * s}
            fontSize={10 * s}
            fontWeight="bold"
            textAnchor="middle"
            fill={theme.bg}
            fontFamily={MONO}
          >
            {text}
          </text>
        </g>
      );
    }
    case 'text':
      return (
        <text x={p0.x} y={p0.y} fontSize={12 * s} fill={c} fontFamily={MONO}>
          {d.text ?? ''}
        </text>
      );
    case 'note':
    case 'comment': {
      const text = d.text ?? '';
      const bw = (text.length || 4) * 6.4 * s + 14 * s;
      const bh = 18 * s;
      const bottom = p0.y + 5 * s;
      const y = bottom - bh;
      return (
        <g>
          <rect
            x={p0.x}
            y={y}
            width={bw}
            height={bh}
            rx={3}
            fill={d.fillColor ?? theme.panel}
            fillOpacity={d.fillOpacity ?? 1}
            stroke={c}
            strokeWidth={d.width ?? 1}
          />
          {d.tool === 'comment' && (
            <path
              d={`M ${p0.x + 6 * s} ${bottom} L ${p0.x + 8 * s} ${bottom + 6 * s} L ${p0.x + 14 * s} ${bottom}`}
              fill={d.fillColor ?? theme.panel}
              stroke={c}
              strokeWidth={d.width ?? 1}
            />
          )}
          <text x={p0.x + 7 * s} y={y + 12.5 * s} fontSize={11 * s} fill={theme.text} fontFamily={MONO}>
            {text}
          </text>
        </g>
      );
    }
    default:
      return null;
  }
}

export const DrawingShape = memo(ShapeImpl);
