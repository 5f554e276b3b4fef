import { describe, expect, it } from 'vitest';
import { RectBatcher, type RectTarget } from './batch';
import { measureLabel, smoothPath } from './drawingAids';

function recorder() {
  const calls: string[] = [];
  const ctx: RectTarget = {
    fillStyle: '',
    globalAlpha: 1,
    beginPath: () => calls.push('begin'),
    rect: (x, y, w, h) => calls.push(`rect ${x},${y},${w},${h}`),
    fill: () => calls.push(`fill ${String(ctx.fillStyle)}@${ctx.globalAlpha}`),
  };
  return { ctx, calls };
}

describe('RectBatcher', () => {
  it('draws one path per colour and opacity, opacity 1 sharing the plain group', () => {
    const b = new RectBatcher();
    b.add(0, 0, 1, 1, '#f00');
    b.add(1, 0, 1, 1, '#0f0', 0.5);
    b.add(2, 0, 1, 1, '#f00', 1);
    b.add(3, 0, 1, 1, '#f00', 0.5);
    b.add(4, 0, 1, 1, '#0f0', 0.5);
    expect(b.size).toBe(5);
    const { ctx, calls } = recorder();
    ctx.globalAlpha = 0.8;
    b.flush(ctx);
    expect(calls).toEqual([
      'begin',
      'rect 0,0,1,1',
      'rect 2,0,1,1',
      'fill #f00@0.8',
      'begin',
      'rect 1,0,1,1',
      'rect 4,0,1,1',
      'fill #0f0@0.4',
      'begin',
      'rect 3,0,1,1',
      'fill #f00@0.4',
    ]);
    expect(ctx.globalAlpha).toBe(0.8);
    expect(b.size).toBe(0);
  });

  it('empties itself on flush and starts clean for the next frame', () => {
    const b = new RectBatcher();
    b.add(0, 0, 2, 2, '#abc');
    b.add(9, 9, 2, 2, '#abc');
    b.flush(recorder().ctx);
    b.add(5, 5, 1, 1, '#abc');
    const { ctx, calls } = recorder();
    b.flush(ctx);
    expect(calls).toEqual(['begin', 'rect 5,5,1,1', 'fill #abc@1']);
    b.flush(ctx);
    expect(calls).toHaveLength(3);
    b.add(1, 1, 1, 1, '#abc');
    b.clear();
    expect(b.size).toBe(0);
  });
});

describe('smoothPath', () => {
  it.each([
    [[], ''],
    [[{ x: 1, y: 2 }], 'M 1 2'],
    [
      [
        { x: 0, y: 0 },
        { x: 10, y: 5 },
      ],
      'M 0 0 L 10 5',
    ],
    [
      [
        { x: 0, y: 0 },
        { x: 10, y: 0 },
        { x: 20, y: 10 },
      ],
      'M 0 0 Q 10 0 15 5 L 20 10',
    ],
    [
      [
        { x: 0, y: 0 },
        { x: 10, y: 0 },
        { x: 20, y: 10 },
        { x: 30, y: 10 },
      ],
      'M 0 0 Q 10 0 15 5 Q 20 10 25 10 L 30 10',
    ],
  ])('%j', (pts, d) => {
    expect(smoothPath(pts)).toBe(d);
  });
});

describe('measureLabel', () => {
  const pts = [
    { price: 5010.5, xf: 300 },
    { price: 5000.25, xf: 100 },
  ];

  it.each([
    ['without days', undefined, '10.25 · 41t'],
    ['with days', (a: number, b: number) => (a === 100 && b === 300 ? 3 : 0), '10.25 · 41t · 3d'],
    ['when days answer nothing', () => null, '10.25 · 41t'],
  ])('%s', (_name, days, text) => {
    expect(measureLabel(pts, 0.25, 2, days)).toBe(text);
  });

  it('counts days only between two points or more', () => {
    expect(measureLabel([pts[0]], 0.25, 2, () => 1)).toBe('0.00 · 0t');
  });
});
