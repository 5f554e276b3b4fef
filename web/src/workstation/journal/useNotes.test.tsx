// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readStored } from '../../state/storage';
import { journalKey } from './journal';
import { SHOT_FAILED_TEXT, useNotes, type NotesInputs } from './useNotes';

const shots = vi.hoisted(() => ({
  put: vi.fn(async () => {}),
  del: vi.fn(async () => {}),
  prune: vi.fn(async () => 0),
  blob: vi.fn(async () => new Blob(['x'])),
}));
vi.mock('../../zevirov-chart/noteShots', () => ({
  noteShotBlob: shots.blob,
  putNoteShot: shots.put,
  deleteNoteShot: shots.del,
  pruneNoteShots: shots.prune,
  getNoteShot: async () => undefined,
  newShotKey: (at: number) => `s:${at}:1`,
}));
const toasts = vi.hoisted(() => [] as string[]);
vi.mock('../../shell/ui', () => ({ notify: (t: string) => toasts.push(t) }));

// Tuesday and Wednesday 9:30 New York (UTC−5).
const TUE = Date.UTC(2027, 0, 12, 14, 30);
const WED = TUE + 86_400_000;
const session = (label: string, start: number) => ({ label, start, hasLevels: true });

function setup(over: Partial<NotesInputs> = {}) {
  const follow = vi.fn();
  const inputs: NotesInputs = {
    storeSymbol: 'ES',
    token: 't',
    precision: 2,
    sessions: [session('Jan 11', TUE - 86_400_000), session('Jan 12', TUE)],
    focused: 1,
    lastPrice: 5001.25,
    snapOn: true,
    onToggleSnap: () => {},
    compass: () => ({ long: 'edge', short: 'neutral', factors: [] }),
    canvas: () => document.createElement('canvas'),
    background: '#000',
    drawerOpen: true,
    followNewest: follow,
    selIndex: 1,
    now: () => TUE + 3_600_000,
    ...over,
  };
  const hook = renderHook((p: NotesInputs) => useNotes(p), { initialProps: inputs });
  return { hook, inputs, follow };
}

beforeEach(() => {
  toasts.length = 0;
  shots.put.mockReset().mockResolvedValue(undefined);
  shots.del.mockClear();
});
afterEach(() => localStorage.clear());

describe('the notes of a chart', () => {
  it('adds a pinned note with its snapshot and Compass, writes it, and deletes the shot with the entry', async () => {
    const { hook } = setup();
    expect(shots.prune).toHaveBeenCalled();
    await act(() => hook.result.current.tab!.onAdd('  first look  ', 5001.25));
    const [e] = hook.result.current.tab!.entries;
    expect(e).toMatchObject({
      text: 'first look',
      price: 5001.25,
      shot: `s:${TUE + 3_600_000}:1`,
      kind: 'note',
    });
    expect(e.compass?.long).toBe('edge');
    const stored = readStored(journalKey('ES')) as { days: Record<string, unknown[]> };
    expect(stored.days['2027-01-12']).toHaveLength(1);
    act(() => hook.result.current.tab!.onRemove(e.id));
    expect(shots.del).toHaveBeenCalledWith(e.shot);
    expect(hook.result.current.tab!.entries).toHaveLength(0);
  });

  it('keeps the note when the snapshot cannot be stored, and says so', async () => {
    shots.put.mockRejectedValue(new Error('quota'));
    const { hook } = setup();
    await act(() => hook.result.current.tab!.onAdd('kept', undefined));
    const [e] = hook.result.current.tab!.entries;
    expect(e.text).toBe('kept');
    expect('shot' in e).toBe(false);
    expect(toasts).toEqual([SHOT_FAILED_TEXT]);
  });

  it('moves among the loaded days, forgets the choice with the drawer, and loads another symbol without writing it', () => {
    localStorage.setItem(
      'journal:NQ',
      JSON.stringify({ v: 1, data: { days: { '2027-01-12': [{ at: 1, text: 'nq' }] } } }),
    );
    const { hook, inputs } = setup();
    expect(hook.result.current.tab!.dayLabel).toBe('Jan 12');
    expect(hook.result.current.tab!.onNextDay).toBeUndefined();
    act(() => hook.result.current.tab!.onPrevDay!());
    expect(hook.result.current.day).toBe('2027-01-11');
    expect(hook.result.current.tab!.dayLabel).toBe('Jan 11');
    hook.rerender({ ...inputs, drawerOpen: false });
    expect(hook.result.current.day).toBe('2027-01-12');
    const before = localStorage.getItem('journal:NQ');
    hook.rerender({ ...inputs, storeSymbol: 'NQ' });
    expect(hook.result.current.tab!.entries.map((e) => e.text)).toEqual(['nq']);
    expect(localStorage.getItem('journal:NQ')).toBe(before);
  });

  it('keeps a closed holiday session on its own day whichever window its first period opens', async () => {
    // Dec 31 and the closed Jan 1, first read from their evenings before (18:00), then from 9:30.
    const evenings = [
      session('Dec 31', Date.UTC(2026, 11, 30, 23)),
      session('Jan 1', Date.UTC(2026, 11, 31, 23)),
    ];
    const { hook, inputs } = setup({ sessions: evenings, snapOn: false });
    expect(hook.result.current.day).toBe('2027-01-01');
    await act(() => hook.result.current.tab!.onAdd('held the high'));
    hook.rerender({
      ...inputs,
      sessions: [
        session('Dec 31', Date.UTC(2026, 11, 31, 14, 30)),
        session('Jan 1', Date.UTC(2027, 0, 1, 14, 30)),
      ],
    });
    expect(hook.result.current.day).toBe('2027-01-01');
    expect(hook.result.current.tab!.entries.map((e) => e.text)).toEqual(['held the high']);
    act(() => hook.result.current.tab!.onPrevDay!());
    expect(hook.result.current.tab!.entries).toEqual([]);
  });

  it('follows the newest session across the day roll when the focus was on it', () => {
    const { hook, inputs, follow } = setup();
    hook.rerender({ ...inputs, sessions: [...inputs.sessions, session('Jan 13', WED)] });
    expect(follow).toHaveBeenCalledTimes(1);
    const replayed = setup({ replaying: true });
    replayed.hook.rerender({
      ...replayed.inputs,
      sessions: [...replayed.inputs.sessions, session('Jan 13', WED)],
    });
    expect(replayed.follow).not.toHaveBeenCalled();
    const other = setup({ focused: 0, selIndex: 0 });
    other.hook.rerender({ ...other.inputs, sessions: [...other.inputs.sessions, session('Jan 13', WED)] });
    expect(other.follow).not.toHaveBeenCalled();
  });
});
