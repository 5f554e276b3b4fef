import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryStorage } from '../state/testStorage';
import {
  beginGutterDrag,
  gridReducer,
  moveGutter,
  newLayout,
  validateLayout,
  type GridLayout,
} from './layout';
import { deleteLayout, readSavedLayouts, saveLayout } from './savedLayouts';
import { decideFeed } from './feedDecision';
import { closeTab, defaultTabs, openGridTab, restoreTabs, type TabsState } from './tabs';
import {
  emptyHistory,
  recordDrawingStep,
  redoDrawings,
  removeAllDrawings,
  undoDrawings,
} from './drawingUndo';
import { createLayoutWriter, LAYOUT_WRITE_FAILED } from './layoutStore';

let store: MemoryStorage;
beforeEach(() => {
  store = new MemoryStorage();
  vi.stubGlobal('localStorage', store);
});
afterEach(() => vi.unstubAllGlobals());

const cell = (extra: Record<string, unknown> = {}) => ({ symbol: 'ES', ...extra });
const stored = (extra: Record<string, unknown> = {}, cells = [cell(), cell()]) => ({
  rows: 1,
  cols: 2,
  rowFr: [1],
  colFr: [1, 1],
  cells,
  ...extra,
});

describe('layout validation', () => {
  it.each([
    ['9 rows', stored({ rows: 9, rowFr: Array(9).fill(1), cells: Array(18).fill(cell()) })],
    ['3 fractions for 2 columns', stored({ colFr: [1, 1, 1] })],
    ['a zero fraction', stored({ colFr: [1, 0] })],
    ['a cell without symbol', stored({}, [cell(), { feedId: 'ib' } as never])],
    ['too few cells', stored({}, [cell()])],
    ['not an object', 'grid'],
  ])('rejects %s as a whole', (_, raw) => {
    expect(validateLayout(raw)).toBeNull();
  });

  it('reads each cell field leniently and gives new ids', () => {
    const l = validateLayout(
      stored({}, [
        cell({
          syncGroup: 7,
          timeframeMin: 60,
          paneHeights: { a: 0.5, b: 0.97 },
          feedId: 'sample',
          type: 'nope',
        }),
        cell({ syncGroup: -2, timeframe: '1D', paneHeights: { b: 0.99 }, feedId: 3, type: 'renko' }),
      ]),
    );
    expect(l).not.toBeNull();
    const [a, b] = l!.cells;
    expect([a.syncGroup, a.timeframe, a.paneHeights, a.feedId, a.type]).toEqual([
      3,
      '1h',
      { a: 0.5 },
      'ib',
      'candles',
    ]);
    expect([b.syncGroup, b.timeframe, b.paneHeights, b.feedId, b.type]).toEqual([
      0,
      '1D',
      undefined,
      'ib',
      'renko',
    ]);
    expect(a.id).not.toBe(b.id);
  });
});

describe('grid reducer', () => {
  it('3×3 → 1×2 keeps the first two cells; back to 3×3 refills with defaults', () => {
    let l = newLayout(3, 3);
    l = gridReducer(l, { type: 'patchCell', index: 0, patch: { symbol: 'CL' } });
    l = gridReducer(l, { type: 'preset', rows: 1, cols: 2 });
    expect(l.cells.map((c) => c.symbol)).toEqual(['CL', 'NQ']);
    l = gridReducer(l, { type: 'preset', rows: 3, cols: 3 });
    expect(l.cells.map((c) => c.symbol)).toEqual(['CL', 'NQ', 'YM', 'RTY', 'CL', 'GC', 'SI', 'ZB', 'ZN']);
    expect(l.colFr).toEqual([1, 1, 1]);
  });

  it('patches and matches only when something differs', () => {
    const l = newLayout(1, 2);
    expect(gridReducer(l, { type: 'patchCell', index: 0, patch: { symbol: 'ES' } })).toBe(l);
    expect(gridReducer(l, { type: 'patchCell', index: 5, patch: { symbol: 'NQ' } })).toBe(l);
    expect(gridReducer(l, { type: 'matchAll', index: 0 })).toBe(l);
    const withView = gridReducer(l, {
      type: 'patchCell',
      index: 1,
      patch: { view: { first: 1, count: 9, vScale: 1 } },
    });
    const tf = gridReducer(withView, { type: 'patchCell', index: 0, patch: { timeframe: '1h' } });
    const matched = gridReducer(tf, { type: 'matchAll', index: 0 });
    expect(matched.cells[1].timeframe).toBe('1h');
    expect(matched.cells[1].view).toBeUndefined();
  });

  it('a gutter dragged far past its neighbour stops at 0.2', () => {
    const drag = beginGutterDrag([1, 1, 1], 0, 606);
    expect(drag.pxPerFr).toBe(198);
    expect(moveGutter(drag, 99)).toEqual([1.5, 0.5, 1]);
    const far = moveGutter(drag, 5000);
    expect(far[0]).toBeCloseTo(1.8);
    expect(far[1]).toBeCloseTo(0.2);
    expect(moveGutter(drag, -5000)[0]).toBeCloseTo(0.2);
  });
});

describe('saved layouts', () => {
  it('replaces a name, keeps the list sorted and skips broken entries', () => {
    saveLayout('zeta', newLayout(1, 1), 1);
    saveLayout('alpha', newLayout(2, 2), 2);
    const list = saveLayout('  zeta ', newLayout(3, 3), 3);
    expect(list.map((e) => [e.name, e.layout.rows, e.savedAt])).toEqual([
      ['alpha', 2, 2],
      ['zeta', 3, 3],
    ]);
    expect(saveLayout('   ', newLayout(1, 1))).toHaveLength(2);
    store.setItem(
      'tp:grid:layouts',
      JSON.stringify([
        ...JSON.parse(store.getItem('tp:grid:layouts')!),
        { name: 'bad', layout: { rows: 9 } },
        { name: 'old', layout: newLayout(1, 1) },
      ]),
    );
    expect(readSavedLayouts().map((e) => [e.name, e.savedAt])).toEqual([
      ['alpha', 2],
      ['old', 0],
      ['zeta', 3],
    ]);
    expect(deleteLayout('alpha').map((e) => e.name)).toEqual(['old', 'zeta']);
  });
});

describe('feed decision', () => {
  it.each([
    [
      'no choice, Databento and Rithmic up: the feed order wins',
      { choice: null, up: ['databento', 'rithmic'], lastRead: null, order: ['rithmic', 'ib'] },
      { lane: 'rithmic', reading: 'rithmic', waitingFor: null, switchTo: [] },
    ],
    [
      'no choice, the feed read last still up',
      { choice: null, up: ['databento', 'rithmic'], lastRead: 'databento', order: ['rithmic'] },
      { lane: 'databento', reading: 'databento', waitingFor: null, switchTo: [] },
    ],
    [
      'IB chosen and down, two others up',
      { choice: 'ib', up: ['databento', 'rithmic'], lastRead: null, order: [] },
      { lane: 'ib', reading: null, waitingFor: 'ib', switchTo: ['databento', 'rithmic'] },
    ],
    [
      'IB chosen and nothing up',
      { choice: 'ib', up: [], lastRead: null, order: [] },
      { lane: 'ib', reading: null, waitingFor: null, switchTo: [] },
    ],
    [
      'nothing chosen, nothing up',
      { choice: null, up: [], lastRead: null, order: [] },
      { lane: 'none', reading: null, waitingFor: null, switchTo: [] },
    ],
  ] as const)('%s', (_, input, want) => {
    expect(decideFeed({ ...input, up: [...input.up], order: [...input.order] })).toMatchObject(want);
  });
});

describe('tabs', () => {
  it('restores: valid entries only, main first, next past the highest tab, hand-offs for chart tabs', () => {
    const r = restoreTabs(
      {
        tabs: [
          { id: 'tab-7', label: 'NQ', root: ' nq ', source: 'rithmic' },
          { id: 'tab-7', label: 'again' },
          { id: 'other-3', label: 'x' },
          { id: 'tab-4', label: 'Grid 4', kind: 'grid', root: 'ES' },
          { id: 'tab-5', label: '' },
        ],
        active: 'tab-9',
        next: 2,
      },
      1000,
    );
    expect(r!.state).toEqual({
      tabs: [
        { id: 'main', label: 'Chart 1' },
        { id: 'tab-7', label: 'NQ', root: 'NQ', source: 'rithmic' },
        { id: 'tab-4', label: 'Grid 4', kind: 'grid' },
      ],
      active: 'main',
      next: 8,
    });
    expect(r!.handoffs).toEqual([
      {
        key: 'tp:boot:tab-7',
        text: '{"root":"NQ","fillDays":null,"at":1000,"source":"rithmic","restore":true}',
      },
    ]);
    expect(restoreTabs({ tabs: [{ id: 'x' }] }, 0)).toBeNull();
  });

  it('closing the active tab activates the one before it', () => {
    const s: TabsState = {
      tabs: [
        { id: 'main', label: 'Chart 1' },
        { id: 'tab-3', label: 'ES' },
        { id: 'tab-4', label: 'NQ' },
      ],
      active: 'tab-3',
      next: 5,
    };
    expect(closeTab(s, 'tab-3').active).toBe('main');
    expect(closeTab({ ...s, tabs: s.tabs.slice(0, 1), active: 'main' }, 'main').tabs).toHaveLength(1);
  });

  it('a second window never shares a tab instance with main, and closing its tab keeps main’s state', () => {
    const main = openGridTab(defaultTabs(), 'main');
    const other = openGridTab(defaultTabs('grid'), 'chart-2');
    expect(main.id).toBe('tab-2');
    expect(other.id).toBe('chart-2-tab-2');
    store.setItem('tp:grid:tab-2', 'main layout');
    store.setItem('tp:grid-feed:tab-2', 'ib');
    store.setItem('tp:grid:chart-2-tab-2', 'chart-2 layout');
    closeTab(other.state, other.id);
    expect(store.getItem('tp:grid:tab-2')).toBe('main layout');
    expect(store.getItem('tp:grid-feed:tab-2')).toBe('ib');
    expect(store.getItem('tp:grid:chart-2-tab-2')).toBeNull();
    // What a previous run of chart-2 left under the same number does not leak into the new tab.
    store.setItem('tp:grid:chart-2-tab-2', 'stale');
    openGridTab(defaultTabs('grid'), 'chart-2');
    expect(store.getItem('tp:grid:chart-2-tab-2')).toBeNull();
    expect(store.getItem('tp:grid:tab-2')).toBe('main layout');
  });
});

describe('drawing undo', () => {
  const drawing = (id: string) => ({
    id,
    tool: 'trendline',
    points: [],
    style: { color: '#e8b04b', width: 2, dash: 'solid' as const },
  });
  const withDrawing = (l: GridLayout, index: number, id: string) => {
    const before = l.cells[index];
    return {
      layout: gridReducer(l, {
        type: 'patchCell',
        index,
        patch: { drawings: [...(before.drawings ?? []), drawing(id)] },
      }),
      before,
    };
  };

  it('undo restores only the drawings: a later timeframe change in another cell stays', () => {
    let l = newLayout(1, 2);
    let h = emptyHistory();
    const step = withDrawing(l, 0, 'd1');
    h = recordDrawingStep(h, step.before);
    l = gridReducer(step.layout, { type: 'patchCell', index: 1, patch: { timeframe: '1h' } });
    const undone = undoDrawings(l, h)!;
    expect(undone.layout.cells[0].drawings).toBeUndefined();
    expect(undone.layout.cells[1].timeframe).toBe('1h');
    const redone = redoDrawings(undone.layout, undone.history)!;
    expect(redone.layout.cells[0].drawings).toEqual([drawing('d1')]);
    expect(redone.layout.cells[1].timeframe).toBe('1h');
    expect(undoDrawings(redone.layout, emptyHistory())).toBeNull();
  });

  it('"Remove all drawings" is one step per cell, and the stack keeps 60', () => {
    let l = newLayout(1, 3);
    let h = emptyHistory();
    for (const [i, id] of [
      [0, 'a'],
      [2, 'b'],
    ] as const) {
      const s = withDrawing(l, i, id);
      h = recordDrawingStep(h, s.before);
      l = s.layout;
    }
    const removed = removeAllDrawings(l, h);
    expect(removed.layout.cells.every((c) => !c.drawings)).toBe(true);
    expect(removed.history.undo).toHaveLength(4);
    const once = undoDrawings(removed.layout, removed.history)!;
    expect(once.layout.cells.map((c) => c.drawings?.length ?? 0)).toEqual([0, 0, 1]);
    let deep = emptyHistory();
    for (let i = 0; i < 70; i++) deep = recordDrawingStep(deep, l.cells[0]);
    expect(deep.undo).toHaveLength(60);
  });
});

describe('layout writer', () => {
  it('writes 300 ms after the last change and says a refused write once until one succeeds, then takes it back', () => {
    vi.useFakeTimers();
    try {
      const warn = vi.fn();
      const recovered = vi.fn();
      const w = createLayoutWriter('main', warn, undefined, recovered);
      w.schedule(newLayout(1, 1));
      vi.advanceTimersByTime(200);
      w.schedule(newLayout(2, 2));
      vi.advanceTimersByTime(299);
      expect(store.getItem('tp:grid:main')).toBeNull();
      vi.advanceTimersByTime(1);
      expect(JSON.parse(store.getItem('tp:grid:main')!).rows).toBe(2);
      store.faults.failSet = true;
      for (let i = 0; i < 3; i++) {
        w.schedule(newLayout(1, 2));
        vi.advanceTimersByTime(300);
      }
      expect(warn).toHaveBeenCalledTimes(1);
      expect(warn).toHaveBeenCalledWith(LAYOUT_WRITE_FAILED);
      expect(recovered).not.toHaveBeenCalled();
      store.faults.failSet = false;
      w.schedule(newLayout(1, 2));
      w.flush();
      // The write that succeeds again takes the warning down, once.
      w.schedule(newLayout(2, 1));
      w.flush();
      expect(recovered).toHaveBeenCalledTimes(1);
      store.faults.failSet = true;
      w.schedule(newLayout(1, 1));
      w.flush();
      expect(warn).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });
});
