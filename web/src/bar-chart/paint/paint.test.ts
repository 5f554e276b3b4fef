import { afterEach, describe, expect, it, vi } from 'vitest';
import { parseColor } from '../../zevirov-chart/colors';
import { buildScene } from '../demo/scene';
import { barChartLayout, priceToY, slotToX, yToPrice } from '../layout';
import type { Bar } from '../types';
import { paintChart, FOOTPRINT_NOTICE, JOIN_TEXT } from './paintChart';
import { paintCrosshair } from './crosshair';
import { PANE_NOTICE } from './panes';
import { RectBatch } from './draw';
import { recordingContext } from './recordingContext';

const MIN = 60_000;
const TF = { id: '1m', label: '1m', kind: 'intraday', minutes: 1 };

function walk(n: number, start = Date.UTC(2026, 2, 2, 14, 30)): Bar[] {
  const out: Bar[] = [];
  let p = 5300;
  for (let i = 0; i < n; i++) {
    const c = p + ((i * 7919) % 11) * 0.25 - 1.25;
    out.push({
      time: start + i * MIN,
      open: p,
      high: Math.max(p, c) + 0.5,
      low: Math.min(p, c) - 0.5,
      close: c,
      volume: 100 + (i % 13) * 10,
    });
    p = c;
  }
  return out;
}

function paint(opts: Partial<Parameters<typeof buildScene>[0]> & { bars: Bar[] }) {
  const { ctx, ops } = recordingContext();
  const s = buildScene({ type: 'candles', width: 800, height: 500, timeframe: TF, ...opts });
  paintChart(ctx, s.input);
  return { ops, s };
}

describe('main layer', () => {
  it.each([
    [{ bgColor: '#101820' }, false],
    [{ bgType: 'gradient', bgColor: '#101820', bgColor2: '#203040' }, false],
    [{ bgColor: 'rgba(16, 24, 32, 0.5)' }, true],
    [{ bgType: 'gradient', bgColor: '#101820', bgColor2: 'rgba(0, 0, 0, 0.2)' }, true],
  ] as const)('background %o clears the last frame first: %s', (appearance, clears) => {
    const { ops } = paint({ bars: walk(50), appearance });
    expect(ops.some((o) => o.op === 'clearRect')).toBe(clears);
  });

  it('outlines a rising hollow candle even with borders off, and fills no rising body', () => {
    const bars: Bar[] = [
      { time: 0, open: 10, high: 16, low: 9, close: 15, volume: 1 },
      { time: MIN, open: 15, high: 16, low: 9, close: 10, volume: 1 },
    ];
    const { ops, s } = paint({
      bars,
      type: 'hollow',
      appearance: { candleBorders: false, candleWick: false },
    });
    const up = s.look.candles.borderUp;
    const rising = ops.filter((o) => o.op === 'fillRect' && o.fill === up);
    // Four edges of one outline: two rows one pixel high, two columns one pixel wide.
    expect(rising.filter((o) => o.args[3] === 1)).toHaveLength(2);
    expect(rising.filter((o) => o.args[2] === 1)).toHaveLength(2);
    expect(rising.some((o) => o.args[2] > 1 && o.args[3] > 1)).toBe(false);
    expect(ops.some((o) => o.op === 'fillRect' && o.fill === s.look.candles.bodyDown && o.args[3] > 1)).toBe(
      true,
    );
  });

  it('draws the last-price tag without its line', () => {
    const bars = walk(50);
    const last = bars[49].close.toFixed(2);
    const on = paint({ bars });
    const off = paint({ bars, appearance: { lastPriceLine: false } });
    const dashed = (ops: typeof on.ops) =>
      ops.filter((o) => o.op === 'stroke' && o.dash.join() === '4,3').length;
    expect(dashed(on.ops)).toBe(1);
    expect(dashed(off.ops)).toBe(0);
    expect(off.ops.some((o) => o.op === 'fillText' && o.text === last && o.fill === '#0a0e17')).toBe(true);
  });

  it('Renko: no time axis, no overlays and the notice in every pane', () => {
    const bars = walk(300);
    const { ops, s } = paint({
      bars,
      type: 'renko',
      overlays: ['vwap', 'ema9'],
      panes: ['volume', 'rsi'],
      height: 600,
    });
    expect(s.layout.panes).toHaveLength(2);
    expect(ops.filter((o) => o.op === 'fillText' && o.text === PANE_NOTICE)).toHaveLength(2);
    expect(ops.some((o) => o.op === 'fillText' && o.args[1] === s.layout.axisBottom + 3)).toBe(false);
    expect(ops.some((o) => o.op === 'stroke' && (o.stroke === '#ffa500' || o.stroke === '#35c5d8'))).toBe(
      false,
    );
    // The same request on candles draws both overlays.
    const c = paint({ bars, overlays: ['vwap', 'ema9'], panes: ['volume', 'rsi'], height: 600 });
    expect(c.ops.some((o) => o.op === 'stroke' && o.stroke === '#35c5d8')).toBe(true);
  });

  it('footprint draws candles with its notice; the join line carries its text', () => {
    const { ops } = paint({ bars: walk(80), type: 'footprint', joinIndex: 40 });
    const texts = ops.filter((o) => o.op === 'fillText').map((o) => o.text);
    expect(texts).toContain(FOOTPRINT_NOTICE);
    expect(texts).toContain(JOIN_TEXT);
  });

  it.each([
    [1200, 4, 1],
    [1400, 0.5, 3],
  ])('labels half-hour marks of %i one-minute bars at %d px slots every %i', (n, slotW, every) => {
    const bars = walk(n, Date.UTC(2026, 2, 2, 14, 0));
    const count = slotW < 1 ? n : 200;
    const { ops, s } = paint({ bars, width: 62 + slotW * count, count });
    expect(s.layout.slotW).toBeCloseTo(slotW, 6);
    const labels = ops
      .filter((o) => o.op === 'fillText' && o.args[1] === s.layout.axisBottom + 3)
      .map((o) => o.text!);
    const minutes = labels.map((t) => Number(t.slice(0, 2)) * 60 + Number(t.slice(3)));
    expect(labels.length).toBeGreaterThan(2);
    for (let i = 1; i < minutes.length; i++)
      expect((minutes[i] - minutes[i - 1] + 1440) % 1440).toBe(30 * every);
  });

  it.each([
    [0.08, 2],
    [0.001, 1],
  ])('pane scales at fraction %s carry %i labels each, never one over another', (fraction, want) => {
    const ids = ['volumeDelta', 'cvd', 'rsi', 'stoch', 'macd', 'atr'];
    const { ops, s } = paint({
      bars: walk(300),
      panes: ids,
      height: 900,
      paneFractions: Object.fromEntries(ids.map((id) => [id, fraction])),
    });
    expect(s.layout.panes.map((p) => p.id)).toEqual(ids);
    const axisX = s.layout.plotRight + 4;
    for (const pane of s.layout.panes) {
      const ys = ops
        .filter(
          (o) =>
            o.op === 'fillText' && o.args[0] === axisX && o.args[1] >= pane.top && o.args[1] <= pane.bottom,
        )
        .map((o) => o.args[1]);
      expect(ys, pane.id).toHaveLength(want);
      // A top label hangs 9 px below its y, a bottom one stands 9 px above it.
      if (want === 2) expect(ys[1] - ys[0]).toBeGreaterThanOrEqual(18);
    }
  });

  it('grey mode converts every colour it paints, indicator and level colours included', () => {
    const bars = walk(400);
    const { ctx, ops } = recordingContext();
    const s = buildScene({
      bars,
      type: 'candles',
      width: 900,
      height: 600,
      timeframe: TF,
      appearance: { mode: 'grey', preset: 'cb', bgType: 'gradient' },
      overlays: ['vwap', 'ema9', 'bb', 'st'],
      panes: ['volume', 'volumeDelta', 'macd'],
      levels: [{ price: bars[399].close, label: 'OPEN', color: '#e8b04b', dash: 'dashed', width: 1 }],
      symbol: 'ES',
    });
    paintChart(ctx, s.input);
    paintCrosshair(ctx, {
      layout: s.layout,
      series: s.series,
      look: s.look,
      precision: 2,
      timeframe: TF,
      panes: s.input.panes,
      local: { x: 400, y: 200 },
      group: { price: bars[399].close, color: '#35c5d8', label: 'NQ' },
    });
    const colours = new Set(ops.flatMap((o) => [o.fill, o.stroke]).filter((c) => c !== 'gradient'));
    expect(colours.size).toBeGreaterThan(5);
    for (const c of colours) {
      const rgba = parseColor(c);
      expect(rgba, c).not.toBeNull();
      expect(rgba!.r === rgba!.g && rgba!.g === rgba!.b, c).toBe(true);
    }
  });
});

describe('crosshair layer', () => {
  it.each([
    ['right', 0, 60],
    ['right', 240, 60],
    ['left', 0, 60],
    ['left', 240, 60],
  ] as const)(
    'with the axis on the %s and %i slots left of the view, a pointer over the axis reads a bar in view',
    (axisSide, first, count) => {
      const bars = walk(300);
      const s = buildScene({
        bars,
        type: 'candles',
        width: 800,
        height: 500,
        timeframe: TF,
        view: { first, count },
        appearance: { axisSide },
      });
      const L = s.layout;
      const { ctx, ops } = recordingContext(true);
      paintCrosshair(ctx, {
        layout: L,
        series: s.series,
        look: s.look,
        precision: 2,
        timeframe: TF,
        local: { x: axisSide === 'left' ? L.plotLeft - 20 : L.plotRight + 20, y: 200 },
      });
      // The vertical line runs from the plot top, at the centre of the bar at the plot's edge.
      const vertical = ops.find((o) => o.op === 'moveTo' && o.args[1] === L.plotTop)!;
      expect(vertical.args[0]).toBeGreaterThanOrEqual(L.plotLeft);
      expect(vertical.args[0]).toBeLessThanOrEqual(L.plotRight);
      const edgeBar = bars[axisSide === 'left' ? first : first + count - 1];
      const readout = ops.filter((o) => o.op === 'fillText').map((o) => o.text);
      expect(readout).toContain(edgeBar.close.toFixed(2));
    },
  );
});

describe('projections', () => {
  const base = {
    width: 800,
    height: 500,
    view: { first: 0, count: 100 },
    scale: { log: false, axisLeft: false },
    polish: { marginTop: 0, marginBottom: 0 },
  };
  it.each([
    ['linear', false, 90, 110, [90, 95.5, 110]],
    ['log', true, 10, 1000, [10, 31.6, 1000]],
    ['flat', false, 50, 50, [50, 49.5]],
    ['log, flat', true, 50, 50, [50]],
  ] as const)('round-trips prices on a %s scale', (_n, log, lo, hi, prices) => {
    const L = barChartLayout({ ...base, lo, hi, scale: { log, axisLeft: false } });
    for (const p of prices) {
      const y = priceToY(L, p);
      expect(Number.isFinite(y)).toBe(true);
      expect(yToPrice(L, y)).toBeCloseTo(p, 6);
    }
  });

  it('never takes the logarithm of a value below 1e-6', () => {
    const L = barChartLayout({ ...base, lo: 0, hi: 100, scale: { log: true, axisLeft: false } });
    expect(Number.isFinite(priceToY(L, 0))).toBe(true);
    expect(priceToY(L, -5)).toBe(priceToY(L, 1e-6));
  });
});

describe('VWAP bands worked out for the slots in view', () => {
  it('paint the same as bands over the whole series, whichever views came first', () => {
    const bars = walk(3000);
    const indicators = [{ id: 'v', type: 'vwap', bands: [1, 2] }];
    const views = [
      { first: 1200, count: 100 },
      { first: 1000, count: 150 },
      { first: 1400, count: 300 },
      { first: 0, count: 3000 },
      { first: 500, count: 60 },
    ];
    const once = buildScene({ type: 'candles', width: 800, height: 500, timeframe: TF, bars, indicators });
    const values = { overlays: once.input.overlays!, panes: once.input.panes! };
    for (const view of views) {
      const shared = recordingContext(true);
      paintChart(
        shared.ctx,
        buildScene(
          { type: 'candles', width: 800, height: 500, timeframe: TF, bars, indicators, view },
          values,
        ).input,
      );
      const fresh = recordingContext(true);
      paintChart(
        fresh.ctx,
        buildScene({ type: 'candles', width: 800, height: 500, timeframe: TF, bars, indicators, view }).input,
      );
      expect(shared.ops).toEqual(fresh.ops);
    }
  });
});

describe('value lines off the plot', () => {
  const BAND = '#ff8800';
  const LINE = '#ffaa00';
  // A flat VWAP in the middle of the price range with σ bands `dev` price units wide.
  function bandOps(count: number, dev: (span: number) => number) {
    const bars = walk(3000);
    const base = buildScene({ type: 'candles', width: 800, height: 500, timeframe: TF, bars, count });
    const { pMin, pMax } = base.layout;
    const mid = (pMin + pMax) / 2;
    const vwap = {
      vwap: new Float64Array(bars.length).fill(mid),
      dev: new Float64Array(bars.length).fill(dev(pMax - pMin)),
      bands: [1, 2],
      line: { color: LINE, width: 1.5, dash: 'solid' as const },
      band: { color: BAND, width: 1, dash: 'solid' as const },
    };
    const { ctx, ops } = recordingContext();
    const s = buildScene(
      { type: 'candles', width: 800, height: 500, timeframe: TF, bars, count },
      { overlays: { vwap }, panes: {} },
    );
    paintChart(ctx, s.input);
    return {
      bandStrokes: ops.filter((o) => o.op === 'stroke' && o.stroke === BAND).length,
      fills: ops.filter((o) => o.op === 'fill' && o.fill === BAND).length,
      vwapStrokes: ops.filter((o) => o.op === 'stroke' && o.stroke === LINE).length,
    };
  }

  it.each([
    // σ as a share of the price range: every band line inside, the 2σ lines out, all out.
    ['inside', 0.1, 4, 1],
    ['2σ beyond the edges', 0.3, 2, 1],
    ['all beyond the edges, fill covering the plot', 2, 0, 1],
    // Just past the edge by less than a line reaches: still drawn.
    ['1σ on the edges', 0.5, 2, 1],
  ] as const)('bands %s: band strokes and fill as their place asks', (_name, share, strokes, fills) => {
    for (const count of [150, 3000]) {
      const got = bandOps(count, (span) => span * share);
      expect(got).toEqual({ bandStrokes: strokes, fills, vwapStrokes: 1 });
    }
  });

  it('fills bands covering the plot as one rectangle from the first to the last slot filled, past its top and bottom', () => {
    for (const count of [150, 3000]) {
      const bars = walk(3000);
      const L = buildScene({ type: 'candles', width: 800, height: 500, timeframe: TF, bars, count }).layout;
      const dev = new Float64Array(bars.length).fill(2 * (L.pMax - L.pMin));
      // No bands before slot 2950 in the wide view, none before 2960 in the narrow one.
      const from = count === 150 ? 2960 : 2950;
      const vwap = {
        vwap: new Float64Array(bars.length).map((_, i) => (i < from ? NaN : (L.pMin + L.pMax) / 2)),
        dev,
        bands: [1],
        line: { color: LINE, width: 1.5, dash: 'solid' as const },
        band: { color: BAND, width: 1, dash: 'solid' as const },
      };
      const { ctx, ops } = recordingContext(true);
      const s = buildScene(
        { type: 'candles', width: 800, height: 500, timeframe: TF, bars, count },
        { overlays: { vwap }, panes: {} },
      );
      paintChart(ctx, s.input);
      const at = ops.findIndex((o) => o.op === 'fill' && o.fill === BAND);
      const rect = ops.slice(0, at).findLast((o) => o.op === 'rect')!;
      const [x, y, w, h] = rect.args;
      // Slot centres, or in a crowded view the centres of their pixel columns.
      const centre = (i: number) =>
        s.layout.slotW < 1 ? Math.floor(slotToX(s.layout, i)) + 0.5 : slotToX(s.layout, i);
      expect(x).toBeCloseTo(centre(from), 9);
      expect(x + w).toBeCloseTo(centre(2999), 9);
      expect(y).toBeLessThan(s.layout.plotTop);
      expect(y + h).toBeGreaterThan(s.layout.plotBottom);
    }
  });

  it('leaves out a band fill wholly above or below the plot', () => {
    for (const count of [150, 3000]) {
      // Bands centred far above the plot: VWAP itself off the plot too.
      const bars = walk(3000);
      const base = buildScene({ type: 'candles', width: 800, height: 500, timeframe: TF, bars, count });
      const { pMin, pMax } = base.layout;
      const vwap = {
        vwap: new Float64Array(bars.length).fill(pMax + 10 * (pMax - pMin)),
        dev: new Float64Array(bars.length).fill(pMax - pMin),
        bands: [1],
        line: { color: LINE, width: 1.5, dash: 'solid' as const },
        band: { color: BAND, width: 1, dash: 'solid' as const },
      };
      const { ctx, ops } = recordingContext();
      paintChart(
        ctx,
        buildScene(
          { type: 'candles', width: 800, height: 500, timeframe: TF, bars, count },
          { overlays: { vwap }, panes: {} },
        ).input,
      );
      expect(ops.filter((o) => o.fill === BAND || o.stroke === BAND || o.stroke === LINE)).toEqual([]);
    }
  });
});

describe('batched rectangles', () => {
  it('draw whole-pixel rectangles one pixel across as lines through the pixel centres at unit scale', () => {
    const batch = new RectBatch();
    const run = (scale: number) => {
      const { ctx, ops } = recordingContext(true);
      Object.assign(ctx, { getTransform: () => ({ a: scale, b: 0, c: 0, d: scale, e: 0, f: 0 }) });
      batch.rect('#111', 10, 20, 1, 30);
      batch.rect('#111', 5, 7, 40, 1);
      batch.rect('#111', 3, 4, 6, 8);
      batch.rect('#111', 2.5, 4, 1, 8);
      batch.rect('#222', 0, 0, 1, 1);
      batch.flush(ctx);
      return ops.map((o) => [o.op, ...o.args, o.op === 'stroke' ? `${o.stroke} ${o.width}` : o.fill]);
    };
    expect(run(1)).toEqual([
      ['fillRect', 3, 4, 6, 8, '#111'],
      ['fillRect', 2.5, 4, 1, 8, '#111'],
      ['beginPath', '#111'],
      ['moveTo', 10.5, 20, '#111'],
      ['lineTo', 10.5, 50, '#111'],
      ['moveTo', 5, 7.5, '#111'],
      ['lineTo', 45, 7.5, '#111'],
      ['stroke', '#111 1'],
      ['beginPath', '#222'],
      ['moveTo', 0.5, 0, '#222'],
      ['lineTo', 0.5, 1, '#222'],
      ['stroke', '#222 1'],
    ]);
    // Scaled for the device pixel ratio, a pixel of the layout is no longer one device pixel.
    expect(run(2).every((o) => o[0] === 'fillRect')).toBe(true);
  });

  describe('crowded over most of their box', () => {
    afterEach(() => vi.unstubAllGlobals());
    class FakeImage {
      readonly data: Uint8ClampedArray;
      constructor(
        readonly width: number,
        readonly height: number,
      ) {
        this.data = new Uint8ClampedArray(4 * width * height);
      }
    }
    /** The pixels put on the surface, as 0xRRGGBBAA by row, w wide. */
    let put: { w: number; h: number; px: number[] } | null = null;
    class FakeSurface {
      constructor(
        readonly width: number,
        readonly height: number,
      ) {}
      getContext() {
        return {
          putImageData: (
            img: FakeImage,
            _x: number,
            _y: number,
            sx: number,
            sy: number,
            w: number,
            h: number,
          ) => {
            const px: number[] = [];
            for (let y = sy; y < sy + h; y++)
              for (let x = sx; x < sx + w; x++) {
                const i = 4 * (y * img.width + x);
                const d = img.data;
                px.push(((d[i] << 24) | (d[i + 1] << 16) | (d[i + 2] << 8) | d[i + 3]) >>> 0);
              }
            put = { w, h, px };
          },
        };
      }
    }

    /** Volume-like columns, one per pixel from x = 10, up from y = 300, two colours. */
    const columns = (batch: RectBatch, n: number, up: string, down: string) => {
      for (let i = 0; i < n; i++)
        batch.rect(i % 3 === 0 ? down : up, 10 + i, 300 - 100 - (i % 7), 1, 100 + (i % 7));
    };

    const flush = (batch: RectBatch, state: Record<string, unknown> = {}) => {
      const { ctx, ops } = recordingContext(true);
      const drawn: number[][] = [];
      Object.assign(ctx, {
        getTransform: () => ({ a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 }),
        globalCompositeOperation: 'source-over',
        drawImage: (_s: unknown, ...a: number[]) => drawn.push(a),
        ...state,
      });
      put = null;
      batch.flush(ctx);
      return { ops, drawn };
    };

    it('go through one image holding the same pixels, later colours over earlier', () => {
      vi.stubGlobal('ImageData', FakeImage);
      vi.stubGlobal('OffscreenCanvas', FakeSurface);
      const batch = new RectBatch();
      columns(batch, 400, '#00c853', 'rgb(255, 23, 68)');
      batch.rect('#0000ff', 12, 150, 5, 60);
      const { ops, drawn } = flush(batch);
      expect(ops.filter((o) => o.op === 'stroke' || o.op === 'fillRect')).toEqual([]);
      // The box: x 10..410, y 150 (the wide rectangle) to 300.
      expect(drawn).toEqual([[0, 0, 400, 150, 10, 150, 400, 150]]);
      const want = new Array<number>(400 * 150).fill(0);
      const paint = (x: number, y: number, w: number, h: number, c: number) => {
        for (let yy = y; yy < y + h; yy++)
          for (let xx = x; xx < x + w; xx++) want[(yy - 150) * 400 + xx - 10] = c;
      };
      for (let i = 0; i < 400; i++)
        paint(10 + i, 200 - (i % 7), 1, 100 + (i % 7), i % 3 === 0 ? 0xff1744ff : 0x00c853ff);
      paint(12, 150, 5, 60, 0x0000ffff);
      expect(put!.w).toBe(400);
      expect(put!.px).toEqual(want);
      // The image is reused for the next frame and starts clear again.
      columns(batch, 340, '#00c853', '#ff1744');
      expect(flush(batch).drawn).toEqual([[0, 0, 340, 106, 10, 194, 340, 106]]);
      expect(put!.px.filter((p) => p !== 0 && p !== 0xff1744ff && p !== 0x00c853ff)).toEqual([]);
    });

    it.each([
      ['a translucent canvas', { globalAlpha: 0.85 }, '#00c853', 400],
      ['another blend', { globalCompositeOperation: 'lighter' }, '#00c853', 400],
      ['a translucent colour', {}, 'rgba(0, 200, 83, 0.5)', 400],
      ['too few pixels', {}, '#00c853', 100],
    ])('stay lines over %s', (_name, state, up, n) => {
      vi.stubGlobal('ImageData', FakeImage);
      vi.stubGlobal('OffscreenCanvas', FakeSurface);
      const batch = new RectBatch();
      columns(batch, n, up, '#ff1744');
      const { ops, drawn } = flush(batch, state);
      expect(drawn).toEqual([]);
      expect(ops.filter((o) => o.op === 'stroke').length).toBe(2);
    });

    it('stay lines where a rectangle leaves whole pixels or the box is mostly empty', () => {
      vi.stubGlobal('ImageData', FakeImage);
      vi.stubGlobal('OffscreenCanvas', FakeSurface);
      const batch = new RectBatch();
      columns(batch, 400, '#00c853', '#ff1744');
      batch.rect('#00c853', 10.5, 20, 1, 30);
      expect(flush(batch).drawn).toEqual([]);
      columns(batch, 400, '#00c853', '#ff1744');
      batch.rect('#00c853', 10, 900, 1, 1);
      expect(flush(batch).drawn).toEqual([]);
    });
  });
});
