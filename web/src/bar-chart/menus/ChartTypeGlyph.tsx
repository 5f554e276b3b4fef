// 16 px outline glyphs of the chart types, stroked in the current colour.

import type { ReactNode } from 'react';

const F = { fill: 'currentColor', stroke: 'none' } as const;

const candle = (x: number, top: number, bottom: number, hi: number, lo: number, filled: boolean, w = 4) => (
  <g key={`${x}-${top}`}>
    <line x1={x} y1={hi} x2={x} y2={top} />
    <line x1={x} y1={bottom} x2={x} y2={lo} />
    <rect x={x - w / 2} y={top} width={w} height={bottom - top} {...(filled ? F : { fill: 'none' })} />
  </g>
);
const box = (x: number, y: number, w: number, h: number, filled: boolean) => (
  <rect key={`${x}-${y}`} x={x} y={y} width={w} height={h} {...(filled ? F : { fill: 'none' })} />
);
const ZIG = '2,12 6,7 9,10 14,4';

const GLYPHS: Record<string, ReactNode> = {
  bars: (
    <>
      <path d="M5 3v10M3 5h2M5 11h2M11 5v9M9 7h2M11 12h2" />
    </>
  ),
  candles: [candle(5, 5, 11, 2, 14, true), candle(11, 4, 9, 2, 12, true)],
  hollow: [candle(5, 5, 11, 2, 14, false), candle(11, 4, 9, 2, 12, true)],
  volCandles: [candle(5, 5, 11, 2, 14, true, 6), candle(12, 4, 9, 2, 12, true, 2)],
  line: <polyline points={ZIG} fill="none" />,
  lineMarkers: (
    <>
      <polyline points={ZIG} fill="none" />
      {[
        [2, 12],
        [6, 7],
        [9, 10],
        [14, 4],
      ].map(([x, y]) => (
        <circle key={x} cx={x} cy={y} r={1.3} {...F} />
      ))}
    </>
  ),
  stepLine: <polyline points="2,12 5,12 5,8 9,8 9,10 12,10 12,4 14,4" fill="none" />,
  area: (
    <>
      <polygon points={`${ZIG} 14,14 2,14`} fill="currentColor" fillOpacity={0.35} stroke="none" />
      <polyline points={ZIG} fill="none" />
    </>
  ),
  hlcArea: (
    <>
      <polygon
        points="2,9 6,4 9,7 14,2 14,8 9,12 6,9 2,14"
        fill="currentColor"
        fillOpacity={0.25}
        stroke="none"
      />
      <polyline points="2,9 6,4 9,7 14,2" fill="none" />
      <polyline points="2,14 6,9 9,12 14,8" fill="none" />
    </>
  ),
  baseline: (
    <>
      <line x1={1} y1={9} x2={15} y2={9} strokeDasharray="2 2" />
      <polyline points="2,12 6,5 10,11 14,3" fill="none" />
    </>
  ),
  columns: [
    box(2, 9, 2.5, 5, true),
    box(5.5, 6, 2.5, 8, true),
    box(9, 10, 2.5, 4, true),
    box(12.5, 4, 2.5, 10, true),
  ],
  highLow: (
    <>
      <line x1={5} y1={3} x2={5} y2={12} strokeWidth={2.4} />
      <line x1={11} y1={5} x2={11} y2={14} strokeWidth={2.4} />
    </>
  ),
  footprint: (
    <>
      {candle(8, 3, 13, 1, 15, false, 8)}
      <path d="M6 6h4M6 8h4M6 10h4" />
    </>
  ),
  tpo: [box(3, 3, 3, 2.5, true), box(3, 6, 7, 2.5, true), box(3, 9, 10, 2.5, true), box(3, 12, 5, 2.5, true)],
  volZevirov: [
    box(2, 2.5, 6, 2, true),
    box(2, 5.5, 11, 2, true),
    box(2, 8.5, 8, 2, true),
    box(2, 11.5, 4, 2, true),
  ],
  heikin: [candle(5, 6, 12, 3, 14, false), candle(11, 3, 8, 2, 10, true)],
  renko: [box(2, 10, 4, 4, false), box(6, 6, 4, 4, true), box(10, 2, 4, 4, false)],
  lineBreak: [box(2, 9, 4, 5, true), box(6, 6, 4, 5, false), box(10, 2, 4, 6, true)],
  kagi: (
    <>
      <polyline points="2,13 6,13 6,5" fill="none" strokeWidth={2.4} />
      <polyline points="6,5 10,5 10,10 14,10" fill="none" />
    </>
  ),
  pointFigure: (
    <>
      <path d="M2 3l3 3M5 3l-3 3M2 9l3 3M5 9l-3 3" />
      <circle cx={11} cy={5} r={2} fill="none" />
      <circle cx={11} cy={11} r={2} fill="none" />
    </>
  ),
  range: (
    <>
      <line x1={1} y1={3} x2={15} y2={3} />
      <line x1={1} y1={13} x2={15} y2={13} />
      {box(5, 5.5, 6, 5, true)}
    </>
  ),
};

export function ChartTypeGlyph({ type }: { type: string }) {
  return (
    <svg
      className="gl-ctype-ico"
      viewBox="0 0 16 16"
      width={16}
      height={16}
      fill="none"
      stroke="currentColor"
      strokeWidth={1.1}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {GLYPHS[type] ?? candle(8, 5, 11, 2, 14, true)}
    </svg>
  );
}
