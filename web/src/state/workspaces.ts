// Named workspaces: a saved chart layout (and optionally the window's look) that the user can
// load again, export to a file and import on another machine.
import { useEffect, useLayoutEffect, useState, useSyncExternalStore } from 'react';
import { saveFile, type SaveOutcome } from '../native/download';
import { raiseWindowEvent, WORKSPACES_EVENT } from './events';
import { MACHINE_LOCAL_KEYS, restartNameKeyFor, WORKSPACES_KEY } from './keys';
import { getText, isPlainObject, readStored, removeKey, setText, writeStored } from './storage';

export type WorkspaceState = Record<string, unknown> & { look?: Record<string, unknown> };

export interface WorkspaceEntry {
  name: string;
  state: WorkspaceState;
}

export type WorkspaceToastKind = 'success' | 'error';

export interface WorkspaceManagerOptions {
  /** The current settings record of the workstation. */
  capture: () => Record<string, unknown>;
  apply: (state: WorkspaceState) => void;
  toast: (text: string, kind: WorkspaceToastKind) => void;
  captureLook?: () => Record<string, unknown>;
  restart?: (look: Record<string, unknown>, name: string) => void;
  /** "tp:ws-restart-name:<prefs key>". */
  restartNameKey: string;
  /** Saves a generated file and answers once it is written; `saveFile` by default. */
  download?: (fileName: string, text: string) => Promise<SaveOutcome>;
  /** Checks the state of an imported file key by key before it is stored. */
  normalizeState?: (state: WorkspaceState) => WorkspaceState;
}

export const WORKSPACE_FILE_KIND = 'devuveruziz-workspace';
const CURRENT_LAYOUT_NAME = 'Current layout';
const IMPORTED_NAME = 'Imported workspace';
const FILE_NAME_MAX = 40;
/** Larger files are refused: every window's settings share the same few megabytes of storage. */
export const WORKSPACE_FILE_MAX_BYTES = 2 * 1024 * 1024;
const TOO_LARGE_TEXT = 'That workspace file is too large to import (over 2 MB).';

/** The saved workspaces; entries without a text name or an object state are left out. */
export function readWorkspaces(): WorkspaceEntry[] {
  const v = readStored(WORKSPACES_KEY);
  if (!Array.isArray(v)) return [];
  const out: WorkspaceEntry[] = [];
  for (const e of v) {
    if (isPlainObject(e) && typeof e.name === 'string' && isPlainObject(e.state)) {
      out.push({ name: e.name, state: e.state });
    }
  }
  return out;
}

/** Stores the list; false when storage refused it (full, unavailable, or a state it cannot hold). */
function storeWorkspaces(list: readonly WorkspaceEntry[]): boolean {
  if (!writeStored(WORKSPACES_KEY, list)) return false;
  raiseWindowEvent(WORKSPACES_EVENT);
  return true;
}

const notStoredText = (name: string) =>
  `Workspace “${name}” could not be stored: storage is full or unavailable. Nothing was changed.`;

export function workspaceFileName(name: string): string {
  const safe = Array.from(name.replace(/[^\p{L}\p{N}_.-]+/gu, '_'))
    .slice(0, FILE_NAME_MAX)
    .join('');
  return `devuveruziz-workspace-${safe || 'workspace'}.json`;
}

export function workspaceFileText(entry: WorkspaceEntry): string {
  return JSON.stringify({ kind: WORKSPACE_FILE_KIND, v: 1, name: entry.name, state: entry.state }, null, 2);
}

/** A look record as workspaces carry it: without the keys that describe this machine. */
export function stripMachineLocal(prefs: Record<string, unknown>): Record<string, unknown> {
  const out = { ...prefs };
  for (const k of MACHINE_LOCAL_KEYS) delete out[k];
  return out;
}

/** The look of a window: its stored prefs record less the machine-local keys. */
export function captureLookOf(prefsKey: string): Record<string, unknown> {
  const v = readStored(prefsKey);
  return isPlainObject(v) ? stripMachineLocal(v) : {};
}

/**
 * Applies a workspace look to a window and reloads it; the name is announced after the reload.
 * A look from an imported file never overrides this machine's own settings.
 */
export function restartWithLook(
  prefsKey: string,
  look: Record<string, unknown>,
  name: string,
  reload: () => void = () => location.reload(),
): void {
  const current = readStored(prefsKey);
  writeStored(prefsKey, { ...(isPlainObject(current) ? current : {}), ...stripMachineLocal(look) });
  setText(restartNameKeyFor(prefsKey), name);
  reload();
}

function saveJson(fileName: string, text: string): Promise<SaveOutcome> {
  return saveFile(fileName, new Blob([text], { type: 'application/json' }));
}

export interface WorkspaceSnapshot {
  workspaces: readonly WorkspaceEntry[];
  wsName: string;
}

export class WorkspaceManager {
  private opts: WorkspaceManagerOptions;
  private snap: WorkspaceSnapshot = { workspaces: [], wsName: '' };
  private readonly listeners = new Set<() => void>();

  constructor(opts: WorkspaceManagerOptions) {
    this.opts = opts;
    this.snap = { workspaces: readWorkspaces(), wsName: '' };
  }

  /** Takes the workstation's latest callbacks (they change with every render). */
  setOptions(opts: WorkspaceManagerOptions): void {
    this.opts = opts;
  }

  get workspaces(): readonly WorkspaceEntry[] {
    return this.snap.workspaces;
  }

  get wsName(): string {
    return this.snap.wsName;
  }

  readonly getSnapshot = (): WorkspaceSnapshot => this.snap;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(next: Partial<WorkspaceSnapshot>): void {
    this.snap = { ...this.snap, ...next };
    for (const l of [...this.listeners]) l();
  }

  readonly setWsName = (name: string): void => {
    if (name !== this.snap.wsName) this.set({ wsName: name });
  };

  private reload = (): void => {
    this.set({ workspaces: readWorkspaces() });
  };

  private onStorage = (e: StorageEvent): void => {
    if (e.key === WORKSPACES_KEY || e.key === null) this.reload();
  };

  /** Announces a workspace applied before a reload and follows the list; answers the undo. */
  mount(): () => void {
    const name = getText(this.opts.restartNameKey);
    if (name !== null) {
      removeKey(this.opts.restartNameKey);
      if (name !== '') this.opts.toast(`Workspace “${name}” loaded`, 'success');
    }
    this.reload();
    if (typeof window === 'undefined') return () => {};
    window.addEventListener(WORKSPACES_EVENT, this.reload);
    window.addEventListener('storage', this.onStorage);
    return () => {
      window.removeEventListener(WORKSPACES_EVENT, this.reload);
      window.removeEventListener('storage', this.onStorage);
    };
  }

  private captureState(): WorkspaceState {
    const state: WorkspaceState = { ...this.opts.capture() };
    if (this.opts.captureLook) state.look = this.opts.captureLook();
    return state;
  }

  /** Stores the list and shows it; false (the shown list unchanged) when storage refused it. */
  private store(list: WorkspaceEntry[]): boolean {
    if (!storeWorkspaces(list)) return false;
    this.set({ workspaces: list });
    return true;
  }

  readonly saveWorkspace = (): void => {
    const list = [...this.snap.workspaces];
    let name = this.snap.wsName.trim();
    if (name === '') {
      let n = list.length + 1;
      while (list.some((e) => e.name === `Workspace ${n}`)) n++;
      name = `Workspace ${n}`;
    }
    const entry: WorkspaceEntry = { name, state: this.captureState() };
    const at = list.findIndex((e) => e.name === name);
    if (at >= 0) list[at] = entry;
    else list.push(entry);
    if (!this.store(list)) {
      this.opts.toast(notStoredText(name), 'error');
      return;
    }
    this.set({ wsName: name });
    this.opts.toast(`Workspace “${name}” saved`, 'success');
  };

  readonly loadWorkspace = (entry: WorkspaceEntry): void => {
    this.opts.apply(entry.state);
    this.set({ wsName: entry.name });
    this.opts.toast(`Workspace “${entry.name}” loaded`, 'success');
    const look = entry.state.look;
    if (isPlainObject(look) && this.opts.restart) this.opts.restart(look, entry.name);
  };

  readonly deleteWorkspace = (name: string): void => {
    if (!this.store(this.snap.workspaces.filter((e) => e.name !== name))) {
      this.opts.toast(`Workspace “${name}” could not be removed: storage is unavailable.`, 'error');
      return;
    }
    if (this.snap.wsName === name) this.set({ wsName: '' });
  };

  /** Success is told only once the file is written; a failure tells why. */
  readonly exportWorkspace = async (entry: WorkspaceEntry): Promise<void> => {
    const saved = await (this.opts.download ?? saveJson)(
      workspaceFileName(entry.name),
      workspaceFileText(entry),
    );
    if (saved.ok) this.opts.toast(`Workspace "${entry.name}" saved to Downloads`, 'success');
    else this.opts.toast(saved.error, 'error');
  };

  readonly exportCurrent = (): Promise<void> =>
    this.exportWorkspace({ name: CURRENT_LAYOUT_NAME, state: this.captureState() });

  readonly importWorkspaceFile = async (file: Pick<Blob, 'text'> & { size?: number }): Promise<void> => {
    if (typeof file.size === 'number' && file.size > WORKSPACE_FILE_MAX_BYTES) {
      this.opts.toast(TOO_LARGE_TEXT, 'error');
      return;
    }
    let parsed: unknown;
    try {
      const text = await file.text();
      if (text.length > WORKSPACE_FILE_MAX_BYTES) {
        this.opts.toast(TOO_LARGE_TEXT, 'error');
        return;
      }
      parsed = JSON.parse(text);
    } catch {
      this.opts.toast('Could not read that workspace file', 'error');
      return;
    }
    if (!isPlainObject(parsed) || parsed.kind !== WORKSPACE_FILE_KIND || !isPlainObject(parsed.state)) {
      this.opts.toast('That file is not a DevuverUziz workspace', 'error');
      return;
    }
    // A look from another machine must not carry that machine's endpoints and switches here.
    const stripped: WorkspaceState = isPlainObject(parsed.state.look)
      ? { ...parsed.state, look: stripMachineLocal(parsed.state.look) }
      : parsed.state;
    const state = this.opts.normalizeState ? this.opts.normalizeState(stripped) : stripped;
    const list = readWorkspaces();
    const base = (typeof parsed.name === 'string' ? parsed.name.trim() : '') || IMPORTED_NAME;
    let name = base;
    for (let n = 2; list.some((e) => e.name === name); n++) name = `${base} (${n})`;
    if (!this.store([...list, { name, state }])) {
      this.opts.toast(notStoredText(name), 'error');
      return;
    }
    this.opts.toast(`Workspace "${name}" imported. Click it to load.`, 'success');
  };
}

/** The workspace unit of one workstation instance, as React state. */
export function useWorkspaceManager(opts: WorkspaceManagerOptions) {
  const [manager] = useState(() => new WorkspaceManager(opts));
  useLayoutEffect(() => manager.setOptions(opts));
  useEffect(() => manager.mount(), [manager]);
  const { workspaces, wsName } = useSyncExternalStore(manager.subscribe, manager.getSnapshot);
  return {
    workspaces,
    wsName,
    setWsName: manager.setWsName,
    saveWorkspace: manager.saveWorkspace,
    loadWorkspace: manager.loadWorkspace,
    deleteWorkspace: manager.deleteWorkspace,
    exportWorkspace: manager.exportWorkspace,
    exportCurrent: manager.exportCurrent,
    importWorkspaceFile: manager.importWorkspaceFile,
  };
}
