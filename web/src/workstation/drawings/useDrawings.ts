// The profile-chart drawings of one chart instance: both lists of the store symbol, their load,
// save and sync with other instances, the undo history, the chosen tool and colour, the
// selection and the operations the toolbar, the menu, the palette and the keys call.
import { useCallback, useEffect, useRef, useState } from 'react';
import { getText } from '../../state/storage';
import { writeSymbolStore } from '../../state/symbolStore';
import {
  cameraListKey,
  DEFAULT_DRAW_COLOR,
  DEFAULT_DRAW_TOOL,
  levelListKey,
  newDrawingId,
  parseDrawingList,
  type ZevirovDrawing,
} from '../../zevirov-chart/drawings/model';
import { freshHistory, recordChange, stepHistory, type DrawingHistory } from '../sync/history';
import type { StoreLoader } from '../sync/storeSync';

export type Lists = readonly [readonly ZevirovDrawing[], readonly ZevirovDrawing[]];
const NO_LISTS: Lists = [[], []];

/** How often a run of changes is written at most. */
export const SAVE_EVERY_MS = 150;

export type SetLists = (next: (d: readonly ZevirovDrawing[], cd: readonly ZevirovDrawing[]) => Lists) => void;

export interface DrawingsInput {
  /** The store symbol whose lists are shown. */
  sym: string;
  token: string;
  now?: () => number;
}

export type DrawingPatch = Partial<Omit<ZevirovDrawing, 'id'>>;

function patchIn(list: readonly ZevirovDrawing[], id: string, f: (d: ZevirovDrawing) => ZevirovDrawing) {
  return list.some((d) => d.id === id) ? list.map((d) => (d.id === id ? f(d) : d)) : list;
}

export function useDrawings({ sym, token, now = Date.now }: DrawingsInput) {
  const [lists, setListsState] = useState<Lists>(NO_LISTS);
  const [d, cd] = lists;
  const setLists: SetLists = useCallback(
    (next) =>
      setListsState((l) => {
        const n = next(l[0], l[1]);
        return n[0] === l[0] && n[1] === l[1] ? l : n;
      }),
    [],
  );
  const [tool, setTool] = useState<string>(DEFAULT_DRAW_TOOL);
  const [color, setColor] = useState(DEFAULT_DRAW_COLOR);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [measuring, setMeasuring] = useState(false);
  const [allHidden, setAllHidden] = useState(false);
  const history = useRef<DrawingHistory<ZevirovDrawing>>(freshHistory([], []));
  // The text each key last held as this instance knows it: a list equal to it is not written.
  const written = useRef<Record<string, string>>({});
  // The lists a load handed over, until the workstation shows them: older lists are not saved.
  const loading = useRef<Lists | null>(null);
  const stale = (dl: readonly ZevirovDrawing[], cl: readonly ZevirovDrawing[]) => {
    const l = loading.current;
    if (!l) return false;
    if (l[0] !== dl || l[1] !== cl) return true;
    loading.current = null;
    return false;
  };

  // Saves are gathered and written at most every SAVE_EVERY_MS, so that a drag writes the
  // lists a few times a second rather than on every step.
  const pending = useRef(new Map<string, readonly ZevirovDrawing[]>());
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const tokenRef = useRef(token);
  tokenRef.current = token;
  const flush = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    for (const [key, list] of pending.current) {
      const text = JSON.stringify(list);
      if (written.current[key] === text) continue;
      written.current[key] = text;
      writeSymbolStore(key, text, tokenRef.current);
    }
    pending.current.clear();
  }, []);
  const queue = (key: string, list: readonly ZevirovDrawing[]) => {
    if (written.current[key] === undefined) return;
    pending.current.set(key, list);
    timer.current ??= setTimeout(flush, SAVE_EVERY_MS);
  };

  useEffect(() => {
    window.addEventListener('pagehide', flush);
    return () => {
      window.removeEventListener('pagehide', flush);
      flush();
    };
  }, [flush]);

  const load = useCallback(() => {
    const dKey = levelListKey(sym);
    const cdKey = cameraListKey(sym);
    // What waits for another symbol is written; what waits for this one gives way to the stored lists.
    pending.current.delete(dKey);
    pending.current.delete(cdKey);
    flush();
    const nd = parseDrawingList(getText(dKey));
    const ncd = parseDrawingList(getText(cdKey));
    written.current = { [dKey]: JSON.stringify(nd), [cdKey]: JSON.stringify(ncd) };
    history.current = freshHistory(nd, ncd);
    setSelectedId(null);
    loading.current = [nd, ncd];
    setLists(() => [nd, ncd]);
  }, [sym, setLists, flush]);

  useEffect(() => {
    load();
  }, [load]);

  useEffect(() => {
    if (stale(d, cd)) return;
    queue(levelListKey(sym), d);
    queue(cameraListKey(sym), cd);
  }, [d, cd, sym]);

  const nowRef = useRef(now);
  nowRef.current = now;
  useEffect(() => {
    if (loading.current && (loading.current[0] !== d || loading.current[1] !== cd)) return;
    recordChange(history.current, d, cd, nowRef.current());
  }, [d, cd]);

  const step = useCallback(
    (dir: -1 | 1) => {
      const e = stepHistory(history.current, dir);
      if (!e) return false;
      setSelectedId(null);
      setLists(() => [[...e.d], [...e.cd]]);
      return true;
    },
    [setLists],
  );

  const ops = {
    addDrawing: (x: ZevirovDrawing) => {
      setLists((dl, cl) => [[...dl, x], cl]);
      setSelectedId(x.id);
    },
    addCameraDrawing: (x: ZevirovDrawing) => {
      setLists((dl, cl) => [dl, [...cl, x]]);
      setSelectedId(x.id);
    },
    update: (id: string, patch: DrawingPatch) =>
      setLists((dl, cl) => [
        patchIn(dl, id, (x) => ({ ...x, ...patch })),
        patchIn(cl, id, (x) => ({ ...x, ...patch })),
      ]),
    remove: (id: string) => {
      setLists((dl, cl) => [dl.filter((x) => x.id !== id), cl.filter((x) => x.id !== id)]);
      setSelectedId(null);
    },
    toggleHidden: (id: string) =>
      setLists((dl, cl) => [
        patchIn(dl, id, (x) => ({ ...x, hidden: !x.hidden })),
        patchIn(cl, id, (x) => ({ ...x, hidden: !x.hidden })),
      ]),
    recolor: (id: string, c: string) =>
      setLists((dl, cl) => [
        patchIn(dl, id, (x) => ({ ...x, color: c })),
        patchIn(cl, id, (x) => ({ ...x, color: c })),
      ]),
    clearAll: () => {
      setLists(() => [[], []]);
      setSelectedId(null);
    },
    selectTool: (id: string) => {
      setSelectedId(null);
      if (id === 'measure') {
        setMeasuring(true);
        setTool('cursor');
      } else {
        setMeasuring(false);
        setTool(id);
      }
    },
    toolDone: () => setTool('cursor'),
    endMeasure: () => setMeasuring(false),
    placeLevel: (price: number) => {
      if (tool !== 'hline' || !Number.isFinite(price)) return;
      ops.addDrawing({
        id: newDrawingId('d', now()),
        tool: 'hline',
        points: [{ xf: 0, price }],
        color: DEFAULT_DRAW_COLOR,
        labelSide: 'right',
        labelPlace: 'above',
      });
      setTool('cursor');
    },
    /** Both lists from a workspace: an ordinary, undoable change. */
    replaceLists: (nd: readonly ZevirovDrawing[], ncd: readonly ZevirovDrawing[]) => {
      setSelectedId(null);
      setLists(() => [nd, ncd]);
    },
    undo: () => step(-1),
    redo: () => step(1),
    toggleAllHidden: () => setAllHidden((h) => !h),
  };

  /** The sync loaders of both keys: a write by another instance re-reads both lists. */
  const loaders: { draw: StoreLoader; cdraw: StoreLoader } = { draw: load, cdraw: load };

  return { d, cd, tool, color, setColor, selectedId, setSelectedId, measuring, allHidden, ops, loaders };
}

export type DrawingsState = ReturnType<typeof useDrawings>;
