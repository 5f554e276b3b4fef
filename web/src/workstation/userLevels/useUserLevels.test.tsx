// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { HeldLevel } from './types';
import { useUserLevels, type UserLevelsInputs } from './useUserLevels';

afterEach(() => localStorage.clear());

const fileOf = (text: string) => ({ text: () => Promise.resolve(text) }) as unknown as File;
const levelFile = JSON.stringify({
  format: 'devuveruziz-levels@1',
  lines: [{ price: 5000, label: 'Edge' }],
  zones: [],
});

function setup(over: Partial<UserLevelsInputs> = {}) {
  const toast = vi.fn();
  const save = vi.fn(async () => ({ ok: true as const }));
  const hook = renderHook((p: UserLevelsInputs) => useUserLevels(p), {
    initialProps: {
      symbolKey: 'ESH7',
      storeSymbol: 'ES',
      token: 't1',
      toast,
      holdLevels: true,
      carryLevels: true,
      now: () => 9,
      save,
      ...over,
    } as UserLevelsInputs,
  });
  return { hook, toast, save };
}

describe('user levels of a chart', () => {
  it('imports a file into the store, exports it back, and reports a broken file', async () => {
    const { hook, toast, save } = setup();
    await act(() => hook.result.current.importLevelSetFile(fileOf(levelFile)));
    expect(toast).toHaveBeenLastCalledWith('Imported 1 level', 'success');
    expect(JSON.parse(localStorage.getItem('refs:ES')!).data.lines[0]).toMatchObject({
      id: 'm:9:0',
      price: 5000,
    });
    await act(() => hook.result.current.exportLevelSet());
    expect((save.mock.calls[0] as unknown[])[0]).toBe('devuveruziz-levels-ESH7-1970-01-01.json');
    expect(toast).toHaveBeenLastCalledWith('Saved 1 line to Downloads', 'success');
    const failing = { text: () => Promise.reject(new Error('gone')) } as unknown as File;
    await act(() => hook.result.current.importLevelSetFile(failing));
    expect(toast).toHaveBeenLastCalledWith('Could not read that file', 'error');
  });

  it('reloads another window’s write without writing it back, and carries held levels to a new symbol', () => {
    const { hook } = setup();
    const written = vi.spyOn(Storage.prototype, 'setItem');
    localStorage.setItem('refs:ES', JSON.stringify({ v: 1, data: [{ price: 1, label: 'Old' }] }));
    written.mockClear();
    act(() => hook.result.current.reload('refs'));
    expect(hook.result.current.manualLines.map((l) => l.label)).toEqual(['Old']);
    expect(written).not.toHaveBeenCalled();
    written.mockRestore();

    const held: HeldLevel = {
      key: 'k',
      kind: 'poc',
      side: 'vpoc',
      anchor: 1,
      letter: 0.25,
      originTs: 1,
      label: 'Virgin VPOC 1',
      textColor: '',
      lineColor: '',
    };
    act(() => hook.result.current.setHeldLevels(() => [held]));
    hook.rerender({
      symbolKey: 'NQH7',
      storeSymbol: 'NQ',
      token: 't1',
      toast: vi.fn(),
      holdLevels: true,
      carryLevels: true,
    });
    expect(hook.result.current.heldLevels.map((h) => h.key)).toEqual(['k']);
    expect(JSON.parse(localStorage.getItem('held:NQ')!).data[0].key).toBe('k');
  });
});
