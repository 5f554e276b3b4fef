// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { renderHook, act } from '@testing-library/react';
import { encodeStored } from './storage';
import { MemoryStorage } from './testStorage';
import {
  captureLookOf,
  readWorkspaces,
  restartWithLook,
  useWorkspaceManager,
  WorkspaceManager,
  workspaceFileName,
  type WorkspaceEntry,
  type WorkspaceManagerOptions,
} from './workspaces';

let store: MemoryStorage;
beforeEach(() => {
  store = new MemoryStorage();
  vi.stubGlobal('localStorage', store);
});
afterEach(() => vi.unstubAllGlobals());

const RESTART_KEY = 'tp:ws-restart-name:tp:prefs';

function setup(over: Partial<WorkspaceManagerOptions> = {}) {
  const toasts: [string, string][] = [];
  const files: [string, string][] = [];
  const opts: WorkspaceManagerOptions = {
    capture: () => ({ view: 'multi', vaPercent: 70 }),
    apply: vi.fn(),
    toast: (text, kind) => toasts.push([text, kind]),
    restartNameKey: RESTART_KEY,
    download: async (name, text) => {
      files.push([name, text]);
      return { ok: true };
    },
    ...over,
  };
  const m = new WorkspaceManager(opts);
  const unmount = m.mount();
  return { m, opts, toasts, files, unmount };
}

const entries = (...names: string[]): WorkspaceEntry[] => names.map((name) => ({ name, state: { n: name } }));
const seed = (...names: string[]) => store.setItem('tp:workspaces', encodeStored(entries(...names)));
const names = () => readWorkspaces().map((e) => e.name);
const file = (text: string) => ({ text: async () => text });

describe('saving', () => {
  it.each([
    [['Workspace 2', 'Other'], 'Workspace 3'],
    [['Workspace 3', 'Other'], 'Workspace 4'],
    [[], 'Workspace 1'],
    [['Workspace 1', 'Workspace 2'], 'Workspace 3'],
  ])('an empty name into %j gives %s', (list, want) => {
    seed(...list);
    const { m, toasts } = setup();
    m.saveWorkspace();
    expect(names()).toEqual([...list, want]);
    expect(m.wsName).toBe(want);
    expect(toasts).toEqual([[`Workspace “${want}” saved`, 'success']]);
  });

  it('replaces an entry of the same name in place, with the look when one is captured', () => {
    seed('A', 'Swing', 'B');
    const { m } = setup({ captureLook: () => ({ themeName: 'cb' }) });
    m.setWsName('  Swing ');
    m.saveWorkspace();
    expect(readWorkspaces()).toEqual([
      ...entries('A'),
      { name: 'Swing', state: { view: 'multi', vaPercent: 70, look: { themeName: 'cb' } } },
      ...entries('B'),
    ]);
  });

  it('raises "bx-workspaces" on every write and every manager follows it', () => {
    const heard = vi.fn();
    window.addEventListener('bx-workspaces', heard);
    const a = setup();
    const b = setup();
    a.m.saveWorkspace();
    expect(heard).toHaveBeenCalledTimes(1);
    expect(b.m.workspaces.map((e) => e.name)).toEqual(['Workspace 1']);
    b.m.deleteWorkspace('Workspace 1');
    expect(heard).toHaveBeenCalledTimes(2);
    expect(a.m.workspaces).toEqual([]);
    a.unmount();
    b.unmount();
    window.removeEventListener('bx-workspaces', heard);
  });

  it('rereads the list when another window writes it', () => {
    const { m, unmount } = setup();
    seed('From elsewhere');
    window.dispatchEvent(new StorageEvent('storage', { key: 'tp:workspaces' }));
    expect(m.workspaces.map((e) => e.name)).toEqual(['From elsewhere']);
    unmount();
  });
});

describe('loading and deleting', () => {
  it('applies the state, names it, and restarts with the look when there is one', () => {
    const restart = vi.fn();
    const { m, opts, toasts } = setup({ restart });
    m.loadWorkspace({ name: 'Plain', state: { view: 'composite' } });
    expect(opts.apply).toHaveBeenCalledWith({ view: 'composite' });
    expect(restart).not.toHaveBeenCalled();
    m.loadWorkspace({ name: 'Looked', state: { view: 'multi', look: { themeName: 'calm' } } });
    expect(restart).toHaveBeenCalledWith({ themeName: 'calm' }, 'Looked');
    expect(m.wsName).toBe('Looked');
    expect(toasts.map((t) => t[0])).toEqual(['Workspace “Plain” loaded', 'Workspace “Looked” loaded']);
  });

  it('announces the workspace applied before a reload once', () => {
    store.setItem(RESTART_KEY, 'Night');
    expect(setup().toasts).toEqual([['Workspace “Night” loaded', 'success']]);
    expect(store.getItem(RESTART_KEY)).toBeNull();
    expect(setup().toasts).toEqual([]);
  });

  it('deleting clears the name field only when it held that name', () => {
    seed('A', 'B', 'A');
    const { m } = setup();
    m.setWsName('B');
    m.deleteWorkspace('A');
    expect(names()).toEqual(['B']);
    expect(m.wsName).toBe('B');
    m.deleteWorkspace('B');
    expect(m.wsName).toBe('');
  });

  it('leaves out stored entries of the wrong shape', () => {
    store.setItem(
      'tp:workspaces',
      encodeStored([
        { name: 'ok', state: {} },
        { name: 3, state: {} },
        { name: 'no state' },
        'text',
        { name: 'list', state: [] },
      ]),
    );
    expect(names()).toEqual(['ok']);
    store.setItem('tp:workspaces', encodeStored({ not: 'a list' }));
    expect(names()).toEqual([]);
  });
});

describe('the workspace file', () => {
  it.each([
    ['My/Setup: A', 'devuveruziz-workspace-My_Setup_A.json'],
    ['Swing', 'devuveruziz-workspace-Swing.json'],
    ['a.b-c_d', 'devuveruziz-workspace-a.b-c_d.json'],
    ['///', 'devuveruziz-workspace-_.json'],
    ['', 'devuveruziz-workspace-workspace.json'],
    ['x'.repeat(50), `devuveruziz-workspace-${'x'.repeat(40)}.json`],
    ['Größe 1', 'devuveruziz-workspace-Größe_1.json'],
  ])('%j downloads as %s', (name, want) => {
    expect(workspaceFileName(name)).toBe(want);
  });

  it('exports an entry as indented JSON and toasts where it went once written', async () => {
    const { m, files, toasts } = setup();
    await m.exportWorkspace({ name: 'My/Setup: A', state: { view: 'multi' } });
    expect(files).toEqual([
      [
        'devuveruziz-workspace-My_Setup_A.json',
        JSON.stringify(
          { kind: 'devuveruziz-workspace', v: 1, name: 'My/Setup: A', state: { view: 'multi' } },
          null,
          2,
        ),
      ],
    ]);
    expect(toasts).toEqual([['Workspace "My/Setup: A" saved to Downloads', 'success']]);
  });

  it('says why when the file could not be written, and never claims it saved', async () => {
    const { m, toasts } = setup({
      download: async () => ({ ok: false, error: 'Could not save x.json: Permission denied' }),
    });
    await m.exportWorkspace({ name: 'A', state: {} });
    expect(toasts).toEqual([['Could not save x.json: Permission denied', 'error']]);
  });

  it('exports the current layout under "Current layout"', async () => {
    const { m, files } = setup({ captureLook: () => ({ themeName: 'cb' }) });
    await m.exportCurrent();
    expect(files[0][0]).toBe('devuveruziz-workspace-Current_layout.json');
    expect(JSON.parse(files[0][1]).state).toEqual({
      view: 'multi',
      vaPercent: 70,
      look: { themeName: 'cb' },
    });
  });
});

describe('importing', () => {
  const wsFile = (name: unknown, state: unknown = { view: 'multi' }) =>
    file(JSON.stringify({ kind: 'devuveruziz-workspace', v: 1, name, state }));

  it.each([
    ['Swing', ['Swing', 'Swing (2)'], 'Swing (3)'],
    ['Swing', ['Swing (2)'], 'Swing'],
    ['  Swing  ', ['Swing'], 'Swing (2)'],
    ['', [], 'Imported workspace'],
    [42, ['Imported workspace'], 'Imported workspace (2)'],
  ])('a file named %j into %j adds %s', async (name, list, want) => {
    seed(...list);
    const { m, toasts } = setup();
    await m.importWorkspaceFile(wsFile(name));
    expect(names()).toEqual([...list, want]);
    expect(m.workspaces.at(-1)?.name).toBe(want);
    expect(toasts).toEqual([[`Workspace "${want}" imported. Click it to load.`, 'success']]);
  });

  it.each([
    ['bad JSON', file('{"kind":'), 'Could not read that workspace file'],
    [
      'unreadable file',
      { text: () => Promise.reject(new Error('io')) },
      'Could not read that workspace file',
    ],
    [
      'another kind',
      file(JSON.stringify({ kind: 'devuveruziz-levels@1', state: {} })),
      'That file is not a DevuverUziz workspace',
    ],
    [
      'no state',
      file(JSON.stringify({ kind: 'devuveruziz-workspace', name: 'x' })),
      'That file is not a DevuverUziz workspace',
    ],
    [
      'a list state',
      file(JSON.stringify({ kind: 'devuveruziz-workspace', state: [] })),
      'That file is not a DevuverUziz workspace',
    ],
    ['a bare list', file('[]'), 'That file is not a DevuverUziz workspace'],
  ])('%s leaves the list unchanged', async (_, f, message) => {
    seed('A');
    const before = store.getItem('tp:workspaces');
    const { m, toasts } = setup();
    await m.importWorkspaceFile(f);
    expect(toasts).toEqual([[message, 'error']]);
    expect(store.getItem('tp:workspaces')).toBe(before);
  });

  it('reports a list that storage refused instead of success, and keeps the shown list as stored', async () => {
    seed('A');
    const { m, toasts } = setup();
    store.faults.failSet = true;
    await m.importWorkspaceFile(wsFile('Big'));
    m.setWsName('Mine');
    m.saveWorkspace();
    m.deleteWorkspace('A');
    expect(toasts).toEqual([
      ['Workspace “Big” could not be stored: storage is full or unavailable. Nothing was changed.', 'error'],
      ['Workspace “Mine” could not be stored: storage is full or unavailable. Nothing was changed.', 'error'],
      ['Workspace “A” could not be removed: storage is unavailable.', 'error'],
    ]);
    expect(m.workspaces.map((e) => e.name)).toEqual(['A']);
    store.faults.failSet = false;
    expect(names()).toEqual(['A']);
  });

  it('refuses a file over 2 MB before storing anything', async () => {
    const { m, toasts } = setup();
    const big = JSON.stringify({
      kind: 'devuveruziz-workspace',
      v: 1,
      name: 'x'.repeat(2_100_000),
      state: {},
    });
    await m.importWorkspaceFile(file(big));
    await m.importWorkspaceFile({ size: 3_000_000, text: () => Promise.reject(new Error('not read')) });
    expect(toasts).toEqual([
      ['That workspace file is too large to import (over 2 MB).', 'error'],
      ['That workspace file is too large to import (over 2 MB).', 'error'],
    ]);
    expect(store.getItem('tp:workspaces')).toBeNull();
  });

  it('passes an imported state through the given check before storing it', async () => {
    const { m } = setup({ normalizeState: (state) => ({ ...state, checked: true }) });
    await m.importWorkspaceFile(wsFile('W'));
    expect(readWorkspaces()[0].state).toEqual({ view: 'multi', checked: true });
  });

  it('drops machine-local settings from an imported look', async () => {
    const { m } = setup();
    await m.importWorkspaceFile(
      wsFile('Far', { view: 'multi', look: { themeName: 'cb', ibEndpoint: 'evil:4001', autoConnect: true } }),
    );
    expect(readWorkspaces()[0].state).toEqual({ view: 'multi', look: { themeName: 'cb' } });
  });
});

describe('looks', () => {
  it('captures the stored prefs without the machine-local keys', () => {
    store.setItem(
      'tp:prefs',
      encodeStored({ themeName: 'cb', ibEndpoint: '127.0.0.1:4002', readingFont: 'lato', feed: 'ib' }),
    );
    expect(captureLookOf('tp:prefs')).toEqual({ themeName: 'cb' });
    expect(captureLookOf('tp:prefs:none')).toEqual({});
  });

  it('restarting with a look overlays it on the stored record and leaves the name for after the reload', () => {
    store.setItem('tp:prefs', encodeStored({ themeName: 'cb', ibEndpoint: 'mine', vaPercent: 60 }));
    const reload = vi.fn();
    restartWithLook('tp:prefs', { themeName: 'calm', ibEndpoint: 'theirs' }, 'Night', reload);
    expect(JSON.parse(store.getItem('tp:prefs')!).data).toEqual({
      themeName: 'calm',
      ibEndpoint: 'mine',
      vaPercent: 60,
    });
    expect(store.getItem(RESTART_KEY)).toBe('Night');
    expect(reload).toHaveBeenCalledTimes(1);
  });
});

describe('useWorkspaceManager', () => {
  it('renders the list and the name field and follows writes', () => {
    seed('A');
    const toast = vi.fn();
    const { result } = renderHook(() =>
      useWorkspaceManager({ capture: () => ({}), apply: () => {}, toast, restartNameKey: RESTART_KEY }),
    );
    expect(result.current.workspaces.map((e) => e.name)).toEqual(['A']);
    act(() => result.current.setWsName('B'));
    expect(result.current.wsName).toBe('B');
    act(() => result.current.saveWorkspace());
    expect(result.current.workspaces.map((e) => e.name)).toEqual(['A', 'B']);
    expect(toast).toHaveBeenCalledWith('Workspace “B” saved', 'success');
  });
});
