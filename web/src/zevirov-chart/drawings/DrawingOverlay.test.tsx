// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChartLayout } from '../layout';
import { CHART_THEMES } from '../themes';
import { DrawingOverlay } from './DrawingOverlay';
import type { ZevirovDrawing } from './model';

class FakePointerEvent extends MouseEvent {
  pointerId: number;
  constructor(type: string, init: MouseEventInit & { pointerId?: number } = {}) {
    super(type, init);
    this.pointerId = init.pointerId ?? 1;
  }
}

beforeEach(() => {
  vi.stubGlobal('PointerEvent', FakePointerEvent);
  vi.stubGlobal('requestAnimationFrame', (f: FrameRequestCallback) => setTimeout(() => f(0), 0));
  vi.stubGlobal('cancelAnimationFrame', (id: number) => clearTimeout(id));
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const LAYOUT = {
  groupSpans: [{ label: 'd1', date: 'd1', x0: 0, x1: 1000, comp: false }],
  cols: [{ date: 'd1', setId: 'rth', x: 0, w: 1000, composite: false }],
  totalW: 1000,
  priceMin: 0,
  priceMax: 0,
} as unknown as ChartLayout;

// Screen y = 1000 − price; x = xf.
const CAMERA = { scale: 1, tx: 0, ty: 1000 };
const PLOT = { left: 0, right: 800, top: 0, bottom: 800 };

interface Seen {
  drawings: ZevirovDrawing[];
  tool: string;
  menus: string[];
}

function Host({ tool: first, initial = [], seen }: { tool: string; initial?: ZevirovDrawing[]; seen: Seen }) {
  const [drawings, setDrawings] = useState(initial);
  const [tool, setTool] = useState(first);
  const [selected, setSelected] = useState<string | null>(null);
  seen.drawings = drawings;
  seen.tool = tool;
  return (
    <>
      <input data-testid="other" />
      <DrawingOverlay
        camera={CAMERA}
        pxp={1}
        plot={PLOT}
        tickSize={0.25}
        precision={2}
        theme={CHART_THEMES.dark}
        tool={tool}
        color="#e8b04b"
        drawings={drawings}
        selectedId={selected}
        layout={LAYOUT}
        dayBounds={LAYOUT.groupSpans}
        labelSize={12}
        measuring={false}
        onCreate={(d) => {
          setDrawings((l) => [...l, d]);
          setSelected(d.id);
        }}
        onUpdate={(id, patch) => setDrawings((l) => l.map((d) => (d.id === id ? { ...d, ...patch } : d)))}
        onSelect={setSelected}
        onDelete={(id) => setDrawings((l) => l.filter((d) => d.id !== id))}
        onToolDone={() => setTool('cursor')}
        onContext={(id) => seen.menus.push(id)}
        onMeasureEnd={() => {}}
      />
    </>
  );
}

function setup(tool: string, initial?: ZevirovDrawing[]) {
  const seen: Seen = { drawings: [], tool, menus: [] };
  const view = render(<Host tool={tool} initial={initial} seen={seen} />);
  const surface = () => view.container.querySelector('[data-role="draw-surface"]') as Element;
  return { seen, view, surface };
}

function press(el: Element, x: number, y: number, button = 0) {
  fireEvent.pointerDown(el, { clientX: x, clientY: y, button, pointerId: 1 });
}
function moveTo(el: Element, x: number, y: number) {
  fireEvent.pointerMove(el, { clientX: x, clientY: y, pointerId: 1 });
}
function lift(el: Element, x: number, y: number) {
  fireEvent.pointerUp(el, { clientX: x, clientY: y, pointerId: 1 });
}

describe('creating drawings', () => {
  it.each([
    ['a trend line dragged 3 px', 'trendline', [103, 900], 0],
    ['a trend line dragged 40 px', 'trendline', [140, 900], 1],
    ['a rotated rectangle base of 2 px', 'rotrect', [102, 900], 0],
  ])('%s', (_name, tool, end, count) => {
    const { seen, surface } = setup(tool);
    press(surface(), 100, 900);
    moveTo(surface(), end[0], end[1]);
    lift(surface(), end[0], end[1]);
    expect(seen.drawings).toHaveLength(count);
    expect(seen.tool).toBe('cursor');
  });

  it('makes a long position through its third click, the stop mirrored until then', () => {
    const { seen, surface, view } = setup('long');
    press(surface(), 100, 900); // entry 100
    moveTo(surface(), 200, 880); // target 120
    expect(view.container.textContent).toContain('S 80.00');
    lift(surface(), 200, 880);
    expect(seen.tool).toBe('long');
    moveTo(surface(), 200, 910); // stop follows: 90
    expect(view.container.textContent).toContain('S 90.00');
    press(surface(), 200, 910);
    expect(seen.tool).toBe('cursor');
    expect(seen.drawings).toHaveLength(1);
    expect(seen.drawings[0].points.map((p) => p.price)).toEqual([100, 120, 90]);
    expect(seen.drawings[0].points.every((p) => p.pin?.date === 'd1')).toBe(true);
    expect(seen.drawings[0].color).toBe('#3ecf8e');
  });

  it('keeps a new note as "Note" on Escape and deletes it when cleared and saved', async () => {
    for (const [keys, left] of [
      [['Escape'], 'Note'],
      [['clear', 'Enter'], null],
    ] as const) {
      const { seen, surface, view } = setup('note');
      press(surface(), 100, 900);
      const editor = view.container.querySelector('[data-role="drawing-editor"]') as HTMLInputElement;
      expect(editor.value).toBe('Note');
      await act(() => new Promise((r) => setTimeout(r, 5)));
      for (const k of keys) {
        if (k === 'clear') fireEvent.change(editor, { target: { value: '  ' } });
        else fireEvent.keyDown(editor, { key: k });
      }
      expect(seen.drawings.map((d) => d.text)).toEqual(left ? [left] : []);
      expect(seen.tool).toBe('cursor');
      cleanup();
    }
  });
});

describe('editing drawings', () => {
  const hline = (over: Partial<ZevirovDrawing>): ZevirovDrawing => ({
    id: 'cd:1:1',
    tool: 'hray',
    color: '#e8b04b',
    points: [{ xf: 100, price: 500 }],
    ...over,
  });

  it('a locked line does not move but opens its menu', () => {
    const { seen, view } = setup('cursor', [hline({ locked: true })]);
    const chart = view.container;
    press(chart, 300, 500);
    moveTo(window as unknown as Element, 300, 450);
    lift(window as unknown as Element, 300, 450);
    expect(seen.drawings[0].points[0].price).toBe(500);
    fireEvent.contextMenu(chart, { clientX: 300, clientY: 500 });
    expect(seen.menus).toEqual(['cd:1:1']);
  });

  it('finds a line by its geometry: 5 px off it takes it, 7 px does not', () => {
    const { seen, view } = setup('cursor', [hline({})]);
    press(view.container, 300, 507);
    lift(window as unknown as Element, 300, 507);
    expect(seen.menus).toEqual([]);
    fireEvent.contextMenu(view.container, { clientX: 300, clientY: 507 });
    expect(seen.menus).toEqual([]);
    fireEvent.contextMenu(view.container, { clientX: 300, clientY: 505 });
    expect(seen.menus).toEqual(['cd:1:1']);
  });

  it('moves an unlocked line by the pointer and re-pins it', () => {
    const { seen, view } = setup('cursor', [hline({})]);
    press(view.container, 300, 500);
    moveTo(window as unknown as Element, 320, 450);
    lift(window as unknown as Element, 320, 450);
    expect(seen.drawings[0].points[0]).toMatchObject({ xf: 120, price: 550, pin: { date: 'd1', ddx: 120 } });
  });

  it('saves a note edited after its day moved where it shows, on the same day', async () => {
    // Pinned 300 px into its day's column; the stored xf is from a layout that put the day elsewhere.
    const note = hline({
      tool: 'note',
      text: 'first',
      points: [{ xf: 100, price: 500, pin: { date: 'd1', ddx: 300, setId: 'rth', dx: 300 } }],
    });
    const { seen, view } = setup('cursor', [note]);
    press(view.container, 300, 500);
    lift(window as unknown as Element, 300, 500);
    const editor = view.container.querySelector('[data-role="drawing-editor"]') as HTMLInputElement;
    expect(editor.value).toBe('first');
    await act(() => new Promise((r) => setTimeout(r, 5)));
    fireEvent.change(editor, { target: { value: 'first edited' } });
    fireEvent.keyDown(editor, { key: 'Enter' });
    expect(seen.drawings[0]).toMatchObject({
      text: 'first edited',
      points: [{ xf: 300, price: 500, pin: { date: 'd1', ddx: 300, setId: 'rth', dx: 300 } }],
    });
  });

  it('Backspace deletes the selected drawing, but not while typing in an input', () => {
    const { seen, view } = setup('cursor', [hline({})]);
    press(view.container, 300, 500);
    lift(window as unknown as Element, 300, 500);
    const other = view.getByTestId('other');
    other.focus();
    fireEvent.keyDown(window, { key: 'Backspace' });
    expect(seen.drawings).toHaveLength(1);
    other.blur();
    fireEvent.keyDown(window, { key: 'Backspace' });
    expect(seen.drawings).toHaveLength(0);
  });
});

describe('the canvas layer painted by a worker', () => {
  class FakeWorker {
    static all: FakeWorker[] = [];
    sent: { kind: string; seq?: number; drawings?: unknown[] }[] = [];
    onmessage: ((e: { data: unknown }) => void) | null = null;
    onerror: (() => void) | null = null;
    ended = false;
    constructor() {
      FakeWorker.all.push(this);
    }
    postMessage(m: { kind: string }) {
      this.sent.push(m);
    }
    terminate() {
      this.ended = true;
    }
    reply(data: unknown) {
      act(() => this.onmessage?.({ data }));
    }
  }
  const layers = (el: HTMLElement) =>
    [...el.querySelectorAll('canvas')].map((c) => `${c.dataset.painter ?? 'page'}:${c.dataset.layer ?? '-'}`);

  beforeEach(() => {
    FakeWorker.all = [];
    vi.stubGlobal('Worker', FakeWorker);
    HTMLCanvasElement.prototype.transferControlToOffscreen = function () {
      return {} as OffscreenCanvas;
    };
  });
  afterEach(() => {
    delete (HTMLCanvasElement.prototype as Partial<HTMLCanvasElement>).transferControlToOffscreen;
  });

  // Screen y = 1000 − price: line 'a' runs from (10, 100) to (90, 50), each further one 200 px lower.
  const line = (id: string, lower = 0): ZevirovDrawing => ({
    id,
    tool: 'trendline',
    color: '#e8b04b',
    points: [
      { xf: 10, price: 900 - lower },
      { xf: 90, price: 950 - lower },
    ],
  });

  it('hands the layer over after its first picture and sends the list only when it changes', () => {
    const { view } = setup('cursor', [line('a'), line('b', 200)]);
    const w = FakeWorker.all[0];
    expect(w.sent.map((m) => m.kind)).toEqual(['canvas', 'drawings', 'frame']);
    expect(w.sent[1].drawings).toHaveLength(2);
    // Until the worker's first picture the page keeps painting its own canvas on top.
    expect(layers(view.container)).toEqual(['worker:-', 'page:drawing-canvas']);
    w.reply({ kind: 'painted', seq: 1 });
    expect(layers(view.container)).toEqual(['worker:drawing-canvas']);
    const layer = view.container.querySelector('canvas') as HTMLCanvasElement;
    expect(layer.dataset.drawn).toBe('2');
    expect(layer.dataset.shown).toBe('1');
    expect(layer.getAttribute('data-frame')).toBe(String(w.sent.at(-1)?.seq));
    // A drawing picked up leaves the layer: the list goes again, without it.
    const lists = () => w.sent.filter((m) => m.kind === 'drawings');
    press(view.container.querySelector('svg')!, 50, 75);
    expect(lists()).toHaveLength(2);
    expect((lists()[1].drawings as ZevirovDrawing[]).map((d) => d.id)).toEqual(['b']);
    expect(w.sent.at(-1)?.kind).toBe('frame');
    view.unmount();
    expect(w.ended).toBe(true);
  });

  it.each([
    ['the worker fails to run', (w: FakeWorker) => act(() => w.onerror?.())],
    ['the worker has no 2-D canvas', (w: FakeWorker) => w.reply({ kind: 'failed' })],
  ])('paints the layer on the page when %s', (_name, breakIt) => {
    const { view } = setup('cursor', [line('a')]);
    const w = FakeWorker.all[0];
    w.reply({ kind: 'painted', seq: 1 });
    breakIt(w);
    expect(w.ended).toBe(true);
    expect(layers(view.container)).toEqual(['page:drawing-canvas']);
    expect((view.container.querySelector('canvas') as HTMLCanvasElement).dataset.drawn).toBe('1');
  });
});
