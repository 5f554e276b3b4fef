// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { anchorRegistry, cameraMemoryKey, cameraRegistry, fitRecent, type Camera } from '../camera';
import { setHoverCardsEnabled } from '../hoverCards';
import { layoutGroups, multiViewMargins, type DayGroup } from '../layout';
import { recordingContext, type RecordingContext } from '../painter/recordingContext';
import { level, periods, profile } from '../testFixtures';
import type { ChartLevelDrawing } from './hover';
import { plotBox } from './view';
import { ZevirovChart, type ZevirovChartProps } from './ZevirovChart';

const W = 868;
const H = 446;
const PXP = 40;
const M = multiViewMargins('top');

class FakePointerEvent extends MouseEvent {
  pointerId: number;
  constructor(type: string, init: MouseEventInit & { pointerId?: number } = {}) {
    super(type, init);
    this.pointerId = init.pointerId ?? 1;
  }
}

const contexts = new Map<HTMLCanvasElement, RecordingContext>();

beforeEach(() => {
  vi.stubGlobal('PointerEvent', FakePointerEvent);
  vi.stubGlobal(
    'ResizeObserver',
    class {
      observe() {}
      disconnect() {}
    },
  );
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(
    () =>
      ({
        left: 0,
        top: 0,
        right: W,
        bottom: H,
        width: W,
        height: H,
        x: 0,
        y: 0,
        toJSON: () => ({}),
      }) as DOMRect,
  );
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    let rec = contexts.get(this);
    if (!rec) {
      rec = recordingContext().rec;
      (rec as unknown as { arcTo(): void }).arcTo = () => {};
      contexts.set(this, rec);
    }
    return rec as unknown as CanvasRenderingContext2D;
  } as never);
  cameraRegistry.clear();
  anchorRegistry.clear();
});

afterEach(() => {
  cleanup();
  contexts.clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  setHoverCardsEnabled(true);
});

/** `n` day groups, the first dated March 2 + `from`. */
function days(n: number, from = 0): DayGroup[] {
  return Array.from({ length: n }, (_, i) => ({
    label: `Day ${i}`,
    date: `3/${2 + from + i}/26`,
    cols: [
      {
        zevirov: profile({
          levels: [level(20_000 + 8 * i, 'AB'), level(20_040 + 8 * i, 'A')],
          periods: periods(2),
        }),
        style: { showTpo: true, showExpanded: i === 1 },
        setId: 'rth',
      },
    ],
  }));
}

const GROUPS = days(8);
const LAYOUT = layoutGroups(GROUPS);
const FIT = fitRecent(LAYOUT, W, H, PXP, M);
const KEY = cameraMemoryKey('multi', 'ds');

function mount(props: Partial<ZevirovChartProps> = {}) {
  const utils = render(<ZevirovChart camKey="multi" datasetKey="ds" groups={GROUPS} {...props} />);
  const box = utils.container.firstChild as HTMLElement;
  return { ...utils, box };
}

const cam = () => cameraRegistry.get(KEY) as Camera;
const screenX = (c: Camera, x: number) => x * c.scale + c.tx;
const screenY = (c: Camera, price: number) => c.ty - price * PXP * c.scale;
/** Screen x inside the given day group's span. */
const dayX = (i: number) => screenX(FIT, (LAYOUT.groupSpans[i].x0 + LAYOUT.groupSpans[i].x1) / 2);

function press(box: HTMLElement, x: number, y: number, path: [number, number][], cancel = false) {
  fireEvent.pointerDown(box, { clientX: x, clientY: y, button: 0, pointerId: 1 });
  for (const [px, py] of path) fireEvent.pointerMove(box, { clientX: px, clientY: py, pointerId: 1 });
  const [ex, ey] = path.length ? path[path.length - 1] : [x, y];
  if (cancel) fireEvent.pointerCancel(box, { clientX: ex, clientY: ey, pointerId: 1 });
  else fireEvent.pointerUp(box, { clientX: ex, clientY: ey, pointerId: 1 });
}

describe('ZevirovChart camera', () => {
  it('fits the last five days on the first paint, paints the frame and remembers the camera', () => {
    const { container } = mount();
    expect(cam()).toEqual(FIT);
    const frame = container.querySelector('canvas[data-layer="frame"]') as HTMLCanvasElement;
    const calls = contexts.get(frame)!.calls;
    expect(calls.some((c) => c.op === 'fillText')).toBe(true);
    expect(anchorRegistry.get(KEY)?.date).toBeTruthy();
  });

  it('a remount starts from the remembered camera', () => {
    const { box, unmount } = mount();
    fireEvent.wheel(box, { clientX: 300, clientY: 200, deltaY: -100 });
    const zoomed = cam();
    expect(zoomed.scale / FIT.scale).toBeCloseTo(Math.exp(0.15), 9);
    unmount();
    mount();
    expect(cam()).toEqual(zoomed);
  });

  it('new groups for the same data set refit an untouched view, also across a remount', () => {
    const one = days(1);
    const ten = days(10);
    const want = fitRecent(layoutGroups(ten), W, H, PXP, M);
    const { rerender, unmount } = mount({ groups: one });
    rerender(<ZevirovChart camKey="multi" datasetKey="ds" groups={ten} />);
    expect(cam()).toEqual(want);
    unmount();
    cameraRegistry.clear();

    // The chart goes away (no profiles for a moment) and comes back on the grown data; the
    // fit it left behind had been moved by auto-centre, which keeps it an automatic fit.
    const first = mount({ groups: one, autoCenter: true, currentPrice: 20_400 });
    expect(cam()).not.toEqual(fitRecent(layoutGroups(one), W, H, PXP, M));
    first.unmount();
    mount({ groups: ten });
    expect(cam()).toEqual(want);
  });

  it('a zoomed view remounting on more days keeps its centre day where it was', () => {
    const { box, unmount } = mount();
    fireEvent.wheel(box, { clientX: 300, clientY: 200, deltaY: -100 });
    const zoomed = cam();
    const anchor = anchorRegistry.get(KEY)!;
    unmount();
    // An older day arrives in front, moving every later day to the right.
    const more = days(9, -1);
    mount({ groups: more });
    const moved = layoutGroups(more).groupSpans.find((s) => s.date === anchor.date)!;
    expect(moved.x0).toBeGreaterThan(anchor.x0);
    expect(cam().scale).toBe(zoomed.scale);
    expect(screenX(cam(), moved.x0)).toBeCloseTo(screenX(zoomed, anchor.x0), 6);
  });

  it('reports its price axis width as the zoom widens it, and again when it narrows', () => {
    const onAxisWidth = vi.fn();
    const { box } = mount({ onAxisWidth });
    const axisNow = () => plotBox(LAYOUT, cam(), W, H, M, undefined).axisWidth;
    expect(onAxisWidth).toHaveBeenLastCalledWith(axisNow());
    for (let i = 0; i < 8; i++) fireEvent.wheel(box, { clientX: 300, clientY: 200, deltaY: -400 });
    const wide = onAxisWidth.mock.lastCall![0] as number;
    expect(wide).toBe(axisNow());
    expect(wide).toBeGreaterThan(60);
    fireEvent.doubleClick(box, { clientX: 300, clientY: 200 });
    expect(onAxisWidth).toHaveBeenLastCalledWith(axisNow());
    expect(onAxisWidth.mock.lastCall![0]).toBeLessThan(wide);
  });

  it('wheel zoom is limited per step and double click refits (Shift: everything)', () => {
    const { box } = mount();
    fireEvent.wheel(box, { clientX: 300, clientY: 200, deltaY: 1000 });
    expect(cam().scale / FIT.scale).toBeCloseTo(1 / 1.5, 9);
    fireEvent.doubleClick(box, { clientX: 300, clientY: 200 });
    expect(cam()).toEqual(FIT);
    fireEvent.doubleClick(box, { clientX: 300, clientY: 200, shiftKey: true });
    expect(cam().scale).toBeLessThan(FIT.scale);
  });
});

describe('ZevirovChart pointer', () => {
  it.each([
    [3, true],
    [5, false],
  ])('a click that moves %d px picks the day: %s', (d, picks) => {
    const onPickColumn = vi.fn();
    const { box } = mount({ onPickColumn });
    const x = dayX(6);
    press(box, x, 200, [[x + d, 200]]);
    expect(onPickColumn).toHaveBeenCalledTimes(picks ? 1 : 0);
    if (picks) expect(onPickColumn).toHaveBeenCalledWith('3/8/26');
    // Every movement pans, picked or not.
    expect(cam().tx - FIT.tx).toBeCloseTo(d, 9);
  });

  it('a drag past the threshold turns auto-centre off', () => {
    const onAutoCenterOff = vi.fn();
    const { box } = mount({ autoCenter: true, currentPrice: 5005, onAutoCenterOff });
    press(box, 300, 200, [
      [302, 200],
      [310, 200],
    ]);
    expect(onAutoCenterOff).toHaveBeenCalledTimes(1);
  });

  it('with a place tool armed, a press places a level at the price under it and nothing else', () => {
    const onPlaceLevel = vi.fn();
    const onPickColumn = vi.fn();
    const { box } = mount({ placeTool: 'hline', onPlaceLevel, onPickColumn });
    press(box, 300, 200, [[340, 240]]);
    expect(onPlaceLevel).toHaveBeenCalledTimes(1);
    const price = -((200 - FIT.ty) / FIT.scale) / PXP;
    expect(onPlaceLevel.mock.calls[0][0]).toBeCloseTo(Math.round(price * 4) / 4, 9);
    expect(cam()).toEqual(FIT);
    expect(onPickColumn).not.toHaveBeenCalled();
    expect(box.style.cursor).toBe('crosshair');
  });

  const line = (price: number, extra: Partial<ChartLevelDrawing> = {}): ChartLevelDrawing => ({
    id: 'd:1',
    tool: 'hline',
    points: [{ xf: 0, price }],
    color: '#ff9e1b',
    ...extra,
  });

  it('drags an unlocked line to the tick under the pointer; a cancel or a locked line sends nothing', () => {
    const onUpdateDrawing = vi.fn();
    const ly = screenY(FIT, 5012);
    const { box, rerender } = mount({ levelDrawings: [line(5012)], onUpdateDrawing });
    fireEvent.pointerMove(box, { clientX: 300, clientY: ly + 3 });
    expect(box.style.cursor).toBe('ns-resize');
    press(box, 300, ly + 3, [
      [300, ly - 20],
      [300, ly - 40],
    ]);
    expect(onUpdateDrawing).toHaveBeenCalledTimes(1);
    const [id, changes] = onUpdateDrawing.mock.calls[0];
    expect(id).toBe('d:1');
    const want = Math.round((5012 + 40 / (PXP * FIT.scale)) * 4) / 4;
    expect(changes.points[0]).toEqual({ xf: 0, price: want });
    expect(cam()).toEqual(FIT);

    press(box, 300, ly + 3, [[300, ly - 40]], true);
    expect(onUpdateDrawing).toHaveBeenCalledTimes(1);

    rerender(
      <ZevirovChart
        camKey="multi"
        datasetKey="ds"
        groups={GROUPS}
        levelDrawings={[line(5012, { locked: true })]}
        onUpdateDrawing={onUpdateDrawing}
      />,
    );
    press(box, 300, ly + 3, [[300, ly - 40]]);
    expect(onUpdateDrawing).toHaveBeenCalledTimes(1);
    // A locked line does not hold the press: it pans.
    expect(cam().ty).toBeCloseTo(FIT.ty - 43, 9);
  });

  it('context menu: a line (locked too) opens its own menu, elsewhere the price and column', () => {
    const onDrawingContext = vi.fn();
    const onContextAt = vi.fn();
    const ly = screenY(FIT, 5012);
    const { box } = mount({ levelDrawings: [line(5012, { locked: true })], onDrawingContext, onContextAt });
    fireEvent.contextMenu(box, { clientX: 300, clientY: ly - 4 });
    expect(onDrawingContext).toHaveBeenCalledWith('d:1', 300, ly - 4);

    const x = dayX(4);
    const y = screenY(FIT, 5013);
    fireEvent.contextMenu(box, { clientX: x, clientY: y });
    expect(onContextAt).toHaveBeenLastCalledWith({
      x,
      y,
      price: 5013,
      col: { setId: 'rth', date: '3/6/26', expanded: false },
    });
    fireEvent.contextMenu(box, { clientX: x, clientY: 5 });
    expect(onContextAt.mock.calls[1][0]).toMatchObject({ price: null });
  });

  it('reports the tick-rounded hover price, and nothing on leaving and on unmount', () => {
    const onHoverPrice = vi.fn();
    const { box, unmount } = mount({ onHoverPrice });
    const y = screenY(FIT, 5014) + 1;
    fireEvent.pointerMove(box, { clientX: 300, clientY: y });
    expect(onHoverPrice).toHaveBeenLastCalledWith(5014);
    fireEvent.pointerOut(box, { clientX: 300, clientY: y });
    expect(onHoverPrice).toHaveBeenLastCalledWith(null);
    fireEvent.pointerMove(box, { clientX: 300, clientY: y });
    unmount();
    expect(onHoverPrice).toHaveBeenLastCalledWith(null);
  });
});

describe('ZevirovChart hover cards and bars', () => {
  const refs = [
    {
      id: 'auto:vwap',
      price: 5014,
      color: '#ffa500',
      label: 'VWAP',
      cardLines: ['Volume-weighted average price.'],
    },
    { id: 'u:1', price: 5018, color: '#35c5d8', label: 'My line', cardLines: ['Your line.'] },
  ];

  it('a reference card shows at once; the VWAP line waits 600 ms on its key', () => {
    vi.useFakeTimers();
    const { box } = mount({ references: refs });
    fireEvent.pointerMove(box, { clientX: 300, clientY: screenY(FIT, 5018) + 3 });
    expect(screen.getByText('My line · 5018.00')).toBeTruthy();
    fireEvent.pointerMove(box, { clientX: 300, clientY: screenY(FIT, 5014) - 2 });
    expect(screen.queryByText('My line · 5018.00')).toBeNull();
    expect(screen.queryByText('VWAP · 5014.00')).toBeNull();
    act(() => vi.advanceTimersByTime(590));
    expect(screen.queryByText('VWAP · 5014.00')).toBeNull();
    act(() => vi.advanceTimersByTime(20));
    expect(screen.getByText('VWAP · 5014.00')).toBeTruthy();
  });

  it('with hover cards off the VWAP line offers no card while other references still do', () => {
    vi.useFakeTimers();
    const { box } = mount({ references: refs, newHoverCards: false });
    fireEvent.pointerMove(box, { clientX: 300, clientY: screenY(FIT, 5014) });
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.queryByText(/^VWAP/)).toBeNull();
    fireEvent.pointerMove(box, { clientX: 300, clientY: screenY(FIT, 5018) });
    expect(screen.getByText('My line · 5018.00')).toBeTruthy();
  });

  it('shows Keep and Undo over a pending expand, and hides them once the column is 40 px off the plot', () => {
    const onExpandKeep = vi.fn();
    const onExpandUndo = vi.fn();
    const onPickColumn = vi.fn();
    const pending = { setId: 'rth', date: '3/8/26' };
    const { box, unmount } = mount({ pendingExpand: pending, onExpandKeep, onExpandUndo, onPickColumn });
    const keep = screen.getByRole('button', { name: 'Keep' });
    expect(keep.title).toBe('Keep this profile as it is now');
    expect(screen.getByRole('button', { name: 'Undo' }).title).toBe('Put this profile back the way it was');
    fireEvent.pointerDown(keep, { clientX: 10, clientY: 10, button: 0 });
    fireEvent.pointerUp(keep, { clientX: 10, clientY: 10 });
    fireEvent.click(keep);
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    expect(onExpandKeep).toHaveBeenCalledTimes(1);
    expect(onExpandUndo).toHaveBeenCalledTimes(1);
    expect(onPickColumn).not.toHaveBeenCalled();
    expect(box.querySelector('[data-role="expand-bar"]')).toBeTruthy();
    unmount();

    // A remembered camera that puts the column's centre 41 px left of the plot.
    const col = LAYOUT.cols[6];
    const centre = col.x + col.w / 2;
    const at = (px: number): Camera => ({ ...FIT, tx: px - centre * FIT.scale });
    cameraRegistry.set(KEY, at(M.left - 41));
    const far = mount({ pendingExpand: pending });
    expect(far.box.querySelector('[data-role="expand-bar"]')).toBeNull();
    far.unmount();
    cameraRegistry.set(KEY, at(M.left - 39));
    expect(mount({ pendingExpand: pending }).box.querySelector('[data-role="expand-bar"]')).toBeTruthy();
  });
});

describe('ZevirovChart without groups', () => {
  it('paints the column view and pans its price window by the dragged share of the plot', () => {
    const onPan = vi.fn();
    const z = profile({ levels: [level(20_000, 'AB'), level(20_001, 'A')], poc: 5000 });
    const { container } = render(
      <ZevirovChart profiles={[z]} viewMin={4990} viewMax={5010} panEnabled onPan={onPan} />,
    );
    const box = container.firstChild as HTMLElement;
    const frame = container.querySelector('canvas[data-layer="frame"]') as HTMLCanvasElement;
    expect(contexts.get(frame)!.calls.some((c) => c.op === 'fillText' && c.args[0] === '5010.00')).toBe(true);
    press(box, 200, 100, [[200, 140]]);
    // The plot is 446 − 30 − 16 = 400 high and the window 20 wide.
    expect(onPan).toHaveBeenCalledWith(2);
    expect(box.style.cursor).toBe('grab');
  });
});
