// A grid's layout state: the reducer, the debounced write, the drawing undo and the saved layouts.

import { useCallback, useEffect, useRef, useState } from 'react';
import { notify, withdrawToast } from '../shell/ui';
import { gridReducer, newLayout, type GridAction, type GridLayout } from './layout';
import { createLayoutWriter, LAYOUT_WRITE_FAILED, readGridLayout } from './layoutStore';
import {
  emptyHistory,
  recordDrawingStep,
  redoDrawings,
  removeAllDrawings,
  undoDrawings,
  type DrawingHistory,
} from './drawingUndo';
import { deleteLayout, findLayout, readSavedLayouts, saveLayout, type SavedLayout } from './savedLayouts';

export interface GridLayoutState {
  layout: GridLayout;
  dispatch: (action: GridAction) => void;
  saved: SavedLayout[];
  save: (name: string) => void;
  load: (name: string) => boolean;
  remove: (name: string) => void;
  undo: () => void;
  redo: () => void;
  removeAll: () => void;
  canUndo: boolean;
  canRedo: boolean;
}

/**
 * `keepOnUnmount`: whether a change still waiting to be written is written when the grid goes. A
 * window's first tab keeps its state when closed; any other grid goes only when its tab is
 * closed, and its stored state goes with it (a page leaving writes through "pagehide").
 */
export function useGridLayout(instance: string, keepOnUnmount = true): GridLayoutState {
  const [layout, setLayout] = useState<GridLayout>(() => readGridLayout(instance));
  const [saved, setSaved] = useState<SavedLayout[]>(() => readSavedLayouts());
  const history = useRef<DrawingHistory>(emptyHistory());
  const [, setStacks] = useState(0);
  const latest = useRef(layout);
  latest.current = layout;
  const [writer] = useState(() =>
    createLayoutWriter(
      instance,
      (text) => notify(text, 'error', { persist: true }),
      undefined,
      () => withdrawToast(LAYOUT_WRITE_FAILED),
    ),
  );
  const first = useRef(true);

  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    writer.schedule(layout);
  }, [layout, writer]);
  useEffect(() => {
    const leave = () => writer.flush();
    window.addEventListener('pagehide', leave);
    return () => {
      window.removeEventListener('pagehide', leave);
      if (keepOnUnmount) writer.flush();
      else writer.cancel();
    };
  }, [writer, keepOnUnmount]);

  const setHistory = (h: DrawingHistory) => {
    history.current = h;
    setStacks((n) => n + 1);
  };

  const dispatch = useCallback((action: GridAction) => {
    const before = latest.current;
    const next = gridReducer(before, action);
    if (next === before) return;
    if (action.type === 'patchCell' && 'drawings' in action.patch) {
      setHistory(recordDrawingStep(history.current, before.cells[action.index]));
    }
    if (action.type === 'preset') setHistory(emptyHistory());
    latest.current = next;
    setLayout(next);
  }, []);

  const apply = useCallback((r: { layout: GridLayout; history: DrawingHistory } | null) => {
    if (!r) return;
    setHistory(r.history);
    latest.current = r.layout;
    setLayout(r.layout);
  }, []);

  // Stable callbacks, so that what takes them need not render again with every layout change.
  const save = useCallback((name: string) => setSaved(saveLayout(name, latest.current)), []);
  const load = useCallback((name: string) => {
    const found = findLayout(name);
    if (!found) return false;
    setHistory(emptyHistory());
    latest.current = found;
    setLayout(found);
    return true;
  }, []);
  const remove = useCallback((name: string) => setSaved(deleteLayout(name)), []);
  const undo = useCallback(() => apply(undoDrawings(latest.current, history.current)), [apply]);
  const redo = useCallback(() => apply(redoDrawings(latest.current, history.current)), [apply]);
  const removeAll = useCallback(() => apply(removeAllDrawings(latest.current, history.current)), [apply]);

  return {
    layout,
    dispatch,
    saved,
    save,
    load,
    remove,
    undo,
    redo,
    removeAll,
    canUndo: history.current.undo.length > 0,
    canRedo: history.current.redo.length > 0,
  };
}

export { newLayout };
