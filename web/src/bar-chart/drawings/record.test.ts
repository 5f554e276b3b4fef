import { describe, expect, it } from 'vitest';
import type { BarDrawing } from './contract';
import {
  drawingTitle,
  moveDrawing,
  moveDrawingTo,
  newDrawing,
  newDrawingId,
  putDrawing,
  removeDrawing,
  setDrawingFlag,
} from './record';
import { anchorsOf, drawingRegistry, PENDING_TOOL_IDS } from './registry';
import { DrawingToolMenu, menuEntryEnabled } from './ui/DrawingToolMenu';
import { validateDrawings, validTable } from './validate';

const P = (n: number) => Array.from({ length: n }, (_, i) => ({ time: 1000 + i, price: 10 + i }));
const D = (id: string, extra: Partial<BarDrawing> = {}): BarDrawing => ({
  id,
  tool: 'trendline',
  points: P(2),
  style: { color: '#fff', width: 1, dash: 'solid' },
  ...extra,
});

describe('validateDrawings', () => {
  const good = {
    id: 'a',
    tool: 'trendline',
    points: P(2),
    style: { color: '#123456', width: 2, dash: 'dotted' },
  };

  it.each([
    ['not a list', { tools: [] }, 0],
    ['not an object', [7, null, 'x'], 0],
    ['unknown tool', [{ ...good, tool: 'rocket' }], 0],
    ['no points list', [{ ...good, points: undefined }], 0],
    ['a 3-point trendline', [{ ...good, points: P(3) }], 0],
    ['a 2,001-point polyline', [{ ...good, tool: 'polyline', points: P(2001) }], 0],
    ['a 2,000-point polyline', [{ ...good, tool: 'polyline', points: P(2000) }], 1],
    ['a 2-point brush', [{ ...good, tool: 'brush', points: P(2) }], 1],
    ['a 1-point brush', [{ ...good, tool: 'brush', points: P(1) }], 0],
    ['a point with a text time', [{ ...good, points: [{ time: '1', price: 2 }, P(1)[0]] }], 0],
    ['a point with an infinite price', [{ ...good, points: [{ time: 1, price: Infinity }, P(1)[0]] }], 0],
  ])('%s', (_n, value, kept) => expect(validateDrawings(value)).toHaveLength(kept));

  it('keeps good fields, only time and price of points, and true flags', () => {
    const [d] = validateDrawings([
      {
        ...good,
        points: [
          { time: 1, price: 2, x: 9 },
          { time: 3, price: 4 },
        ],
        hidden: true,
        locked: 'yes',
        text: 'hi',
      },
    ]);
    expect(d).toEqual({
      id: 'a',
      tool: 'trendline',
      points: [
        { time: 1, price: 2 },
        { time: 3, price: 4 },
      ],
      style: { color: '#123456', width: 2, dash: 'dotted' },
      text: 'hi',
      hidden: true,
    });
  });

  it.each([
    ['width 12', { color: '#fff', width: 12, dash: 'solid' }, { color: '#fff', width: 1.5, dash: 'solid' }],
    [
      'width 0 and a bad dash',
      { color: '#fff', width: 0, dash: 'wavy' },
      { color: '#fff', width: 1.5, dash: 'solid' },
    ],
    ['no style at all', undefined, { color: '#e8b04b', width: 1.5, dash: 'solid' }],
    [
      'a numeric colour',
      { color: 7, width: 10, dash: 'dashed' },
      { color: '#e8b04b', width: 10, dash: 'dashed' },
    ],
  ])('%s takes the defaults', (_n, style, want) => {
    expect(validateDrawings([{ ...good, style }])[0].style).toEqual(want);
  });

  it('gives an id to entries without one', () => {
    const [a, b] = validateDrawings([
      { ...good, id: '' },
      { ...good, id: 5 },
    ]);
    expect(a.id).toMatch(/^dr[0-9a-z]+$/);
    expect(b.id).not.toBe(a.id);
  });

  it('keeps only picture data as src', () => {
    const src = (v: unknown) => validateDrawings([{ ...good, src: v }])[0].src;
    expect(src('data:image/png;base64,AAAA')).toBe('data:image/png;base64,AAAA');
    expect(src('https://example.com/pixel.png')).toBeUndefined();
    expect(src('javascript:alert(1)')).toBeUndefined();
    expect(src('')).toBeUndefined();
    expect(src(`data:image/png;base64,${'A'.repeat(2_000_001)}`)).toBeUndefined();
  });

  it.each([
    ['13 rows', { rows: 13, cols: 2, cells: [] }, { rows: 3, cols: 3, cells: Array(9).fill('') }],
    ['9 columns', { rows: 1, cols: 9, cells: [] }, { rows: 3, cols: 3, cells: Array(9).fill('') }],
    ['fractional rows', { rows: 1.5, cols: 2, cells: [] }, { rows: 3, cols: 3, cells: Array(9).fill('') }],
    ['no table', undefined, { rows: 3, cols: 3, cells: Array(9).fill('') }],
    [
      '2 × 2 with three cells',
      { rows: 2, cols: 2, cells: ['a', 'b', 'c'] },
      { rows: 2, cols: 2, cells: ['a', 'b', 'c', ''] },
    ],
    [
      'cells that are not text',
      { rows: 1, cols: 3, cells: ['a', 7, null, 'x'] },
      { rows: 1, cols: 3, cells: ['a', '', ''] },
    ],
  ])('a stored table with %s', (_n, table, want) => expect(validTable(table)).toEqual(want));

  it('keeps the stored order', () => {
    expect(validateDrawings([{ ...good, id: 'x' }, 3, { ...good, id: 'y' }]).map((d) => d.id)).toEqual([
      'x',
      'y',
    ]);
  });
});

describe('list operations', () => {
  const list = [D('a'), D('b'), D('c')];
  const ids = (l: readonly BarDrawing[]) => l.map((d) => d.id).join('');

  it.each([
    ['front', 'a', 'bca'],
    ['back', 'c', 'cab'],
    ['forward', 'a', 'bac'],
    ['backward', 'c', 'acb'],
  ] as const)('moveDrawing %s %s', (where, id, want) => expect(ids(moveDrawing(list, id, where))).toBe(want));

  it('gives the same list when nothing changes', () => {
    expect(moveDrawing(list, 'c', 'forward')).toBe(list);
    expect(moveDrawing(list, 'a', 'back')).toBe(list);
    expect(moveDrawing(list, 'zz', 'front')).toBe(list);
    expect(moveDrawingTo(list, 'b', 1)).toBe(list);
    expect(moveDrawingTo(list, 'zz', 0)).toBe(list);
    expect(setDrawingFlag(list, 'a', 'hidden', false)).toBe(list);
    expect(setDrawingFlag(list, 'zz', 'hidden', true)).toBe(list);
    expect(removeDrawing(list, 'zz')).toBe(list);
  });

  it('moves to a clamped index, sets and clears flags, removes and replaces', () => {
    expect(ids(moveDrawingTo(list, 'a', 99))).toBe('bca');
    const hidden = setDrawingFlag(list, 'b', 'hidden', true);
    expect(hidden[1].hidden).toBe(true);
    expect('hidden' in setDrawingFlag(hidden, 'b', 'hidden', false)[1]).toBe(false);
    expect(ids(removeDrawing(list, 'b'))).toBe('ac');
    expect(ids(putDrawing(list, D('d')))).toBe('abcd');
    const b2 = D('b', { tool: 'ray' });
    expect(putDrawing(list, b2)[1]).toBe(b2);
  });
});

describe('making drawings and their titles', () => {
  it('newDrawing copies points and style, else the tool default', () => {
    const pts = P(2);
    const d = newDrawing('ray', pts);
    expect(d.points).toEqual(pts);
    expect(d.points[0]).not.toBe(pts[0]);
    expect(d.style).toEqual({ color: '#e8b04b', width: 1.5, dash: 'solid' });
    const s = { color: '#000', width: 3, dash: 'dotted' as const };
    expect(newDrawing('ray', pts, s).style).not.toBe(s);
    expect(newDrawingId()).not.toBe(newDrawingId());
  });

  it.each([
    [undefined, 'Trendline'],
    ['   ', 'Trendline'],
    [' exactly eighteen c ', 'Trendline: exactly eighteen c'],
    ['a text of thirty-three characters', 'Trendline: a text of thirty-…'],
  ])('title with text %j', (text, want) => expect(drawingTitle(D('a', { text }))).toBe(want));

  it('an unknown tool is titled by its id, and its points are its anchors', () => {
    const d = D('a', { tool: 'rocket' });
    expect(drawingTitle(d)).toBe('rocket');
    expect(anchorsOf(d)).toBe(d.points);
  });
});

describe('registry and menu', () => {
  it('holds all 73 tools, none pending', () => {
    expect(drawingRegistry.ids()).toHaveLength(73);
    expect(PENDING_TOOL_IDS).toHaveLength(0);
  });

  it('lists every tool once, known or pending, with placeholders disabled', () => {
    const entries = DrawingToolMenu.flatMap((c) => c.groups.flatMap((g) => g.tools));
    const ids = entries.flatMap((e) => (e.id ? [e.id] : []));
    expect(new Set(ids).size).toBe(ids.length);
    expect([...ids].sort()).toEqual([...drawingRegistry.ids(), ...PENDING_TOOL_IDS].sort());
    expect(DrawingToolMenu.map((c) => c.key)).toEqual([
      'lines',
      'fib',
      'patterns',
      'forecast',
      'text',
      'shapes',
      'stickers',
    ]);
    const placeholders = entries.filter((e) => !e.id).map((e) => e.label);
    expect(placeholders).toEqual(['Social post', 'Published idea']);
    expect(entries.filter(menuEntryEnabled)).toHaveLength(73);
  });
});
