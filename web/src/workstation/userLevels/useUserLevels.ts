// The user-level unit of one chart: lines and zones, held levels and the level-set file.
import { useCallback, useEffect, useRef, useState } from 'react';
import { encodeStored } from '../../state/storage';
import { writeSymbolStore } from '../../state/symbolStore';
import { saveFile } from '../../native/download';
import type { Toaster } from '../alerts/useAlertCenter';
import { carryLevels as carryHeld } from './held';
import {
  buildLevelSet,
  exportToast,
  importToast,
  levelSetFileName,
  mergeLevelSet,
  parseLevelSet,
} from './levelSet';
import { heldKey, readHeld, readRefs, refsKey } from './stores';
import type { HeldLevel, UserLine, UserZone } from './types';

export interface UserLevelsInputs {
  symbolKey: string;
  storeSymbol: string;
  token: string;
  toast: Toaster;
  holdLevels: boolean;
  carryLevels: boolean;
  now?: () => number;
  /** How a file is handed to the user; the page's download by default. */
  save?: (name: string, blob: Blob) => Promise<{ ok: true; file?: string } | { ok: false; error: string }>;
}

type Updater<T> = (f: (v: readonly T[]) => readonly T[]) => void;

export interface UserLevels {
  holdLevels: boolean;
  setHoldLevels: (on: boolean) => void;
  carryLevels: boolean;
  setCarryLevels: (on: boolean) => void;
  heldLevels: readonly HeldLevel[];
  setHeldLevels: Updater<HeldLevel>;
  manualLines: readonly UserLine[];
  setManualLines: Updater<UserLine>;
  manualZones: readonly UserZone[];
  setManualZones: Updater<UserZone>;
  exportLevelSet: () => Promise<void>;
  importLevelSetFile: (file: File) => Promise<void>;
  reload: (kind: 'refs' | 'held') => void;
}

export function useUserLevels(o: UserLevelsInputs): UserLevels {
  const now = o.now ?? Date.now;
  const latest = useRef(o);
  latest.current = o;
  const [holdLevels, setHoldLevels] = useState(o.holdLevels);
  const [carryLevels, setCarryLevels] = useState(o.carryLevels);
  const [refs, setRefs] = useState(() => readRefs(o.storeSymbol));
  const [held, setHeld] = useState<readonly HeldLevel[]>(() => readHeld(o.storeSymbol));
  const refsRef = useRef(refs);
  const heldRef = useRef(held);
  const skip = useRef({ refs: true, held: true });
  const loadedFor = useRef(o.storeSymbol);

  const putRefs = useCallback((next: { lines: UserLine[]; zones: UserZone[] }) => {
    refsRef.current = next;
    setRefs(next);
  }, []);
  const setManualLines: Updater<UserLine> = useCallback(
    (f) => putRefs({ lines: [...f(refsRef.current.lines)], zones: refsRef.current.zones }),
    [putRefs],
  );
  const setManualZones: Updater<UserZone> = useCallback(
    (f) => putRefs({ lines: refsRef.current.lines, zones: [...f(refsRef.current.zones)] }),
    [putRefs],
  );
  const setHeldLevels: Updater<HeldLevel> = useCallback((f) => {
    heldRef.current = f(heldRef.current);
    setHeld(heldRef.current);
  }, []);

  useEffect(() => {
    if (loadedFor.current === o.storeSymbol) return;
    const carried = latest.current.carryLevels ? heldRef.current : [];
    loadedFor.current = o.storeSymbol;
    skip.current = { refs: true, held: carried.length === 0 };
    refsRef.current = readRefs(o.storeSymbol);
    heldRef.current = carryHeld(readHeld(o.storeSymbol), carried);
    setRefs(refsRef.current);
    setHeld(heldRef.current);
  }, [o.storeSymbol]);

  useEffect(() => {
    if (skip.current.refs) {
      skip.current.refs = false;
      return;
    }
    writeSymbolStore(refsKey(loadedFor.current), encodeStored(refs), latest.current.token);
  }, [refs]);
  useEffect(() => {
    if (skip.current.held) {
      skip.current.held = false;
      return;
    }
    writeSymbolStore(heldKey(loadedFor.current), encodeStored(held), latest.current.token);
  }, [held]);

  const reload = useCallback((kind: 'refs' | 'held') => {
    const sym = loadedFor.current;
    if (kind === 'refs') {
      const next = readRefs(sym);
      if (JSON.stringify(next) === JSON.stringify(refsRef.current)) return;
      skip.current.refs = true;
      refsRef.current = next;
      setRefs(next);
    } else {
      const next = readHeld(sym);
      if (JSON.stringify(next) === JSON.stringify(heldRef.current)) return;
      skip.current.held = true;
      heldRef.current = next;
      setHeld(next);
    }
  }, []);

  const exportLevelSet = async () => {
    const l = latest.current;
    const { lines, zones } = refsRef.current;
    if (lines.length === 0 && zones.length === 0) {
      l.toast('No lines or zones to export yet', 'error');
      return;
    }
    const at = now();
    const file = buildLevelSet(l.symbolKey, lines, zones, at);
    const blob = new Blob([JSON.stringify(file, null, 2)], { type: 'application/json' });
    const saved = await (l.save ?? saveFile)(levelSetFileName(l.symbolKey, at), blob);
    if (saved.ok) l.toast(exportToast(file, lines.length, zones.length), 'success');
    else l.toast(saved.error, 'error');
  };

  const importLevelSetFile = async (file: File) => {
    const l = latest.current;
    let text: string;
    try {
      text = await file.text();
    } catch {
      l.toast('Could not read that file', 'error');
      return;
    }
    const parsed = parseLevelSet(text);
    if (!parsed.ok) {
      l.toast(parsed.error, 'error');
      return;
    }
    const merged = mergeLevelSet(refsRef.current.lines, refsRef.current.zones, parsed, now());
    if (merged.added > 0) putRefs({ lines: merged.lines, zones: merged.zones });
    const t = importToast(merged);
    l.toast(t.text, t.tone);
  };

  return {
    holdLevels,
    setHoldLevels,
    carryLevels,
    setCarryLevels,
    heldLevels: held,
    setHeldLevels,
    manualLines: refs.lines,
    setManualLines,
    manualZones: refs.zones,
    setManualZones,
    exportLevelSet,
    importLevelSetFile,
    reload,
  };
}
