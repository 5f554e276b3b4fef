// 500 profile-chart drawings spread over the days of a layout: lines, boxes, positions,
// 40-point strokes and notes, every point pinned.
import type { ChartLayout } from '../src/zevirov-chart/layout.ts';
import type { ZevirovDrawing } from '../src/zevirov-chart/drawings/model.ts';
import { pinPoint } from '../src/zevirov-chart/drawings/pins.ts';

export function benchDrawings(
  layout: ChartLayout,
  count: number,
  lowPrice: number,
  highPrice: number,
): ZevirovDrawing[] {
  const spans = layout.groupSpans.filter((g) => !g.comp);
  const out: ZevirovDrawing[] = [];
  let seed = 7;
  const rnd = () => {
    seed = (seed * 16807) % 2147483647;
    return seed / 2147483647;
  };
  const pt = (xf: number, price: number) => {
    const pin = pinPoint(xf, layout);
    return pin ? { xf, price, pin } : { xf, price };
  };
  const tools = ['trendline', 'rect', 'long', 'pen', 'note'] as const;
  for (let i = 0; i < count; i++) {
    const g = spans[i % spans.length];
    const x = g.x0 + rnd() * (g.x1 - g.x0);
    const p = lowPrice + rnd() * (highPrice - lowPrice);
    const tool = tools[i % tools.length];
    const base = { id: `cd:${i}:1`, tool, color: '#e8b04b' } as const;
    if (tool === 'pen') {
      out.push({
        ...base,
        points: Array.from({ length: 40 }, (_, k) => pt(x + k * 2, p + Math.sin(k / 4) * 2)),
      });
    } else if (tool === 'note') {
      out.push({ ...base, text: `note ${i}`, points: [pt(x, p)] });
    } else if (tool === 'long') {
      out.push({ ...base, points: [pt(x, p), pt(x + 60, p + 4), pt(x + 60, p - 2)] });
    } else {
      out.push({ ...base, points: [pt(x, p), pt(x + 120, p + 6)] });
    }
  }
  return out;
}
