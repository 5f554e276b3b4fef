import { describe, expect, it } from 'vitest';
import { recordingContext } from '../paint/recordingContext';
import type { DrawingStyle } from './contract';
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
  strokeLine,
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
