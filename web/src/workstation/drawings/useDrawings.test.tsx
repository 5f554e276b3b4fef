// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SYMBOL_STORE_EVENT } from '../../state/events';
import { MemoryStorage } from '../../state/testStorage';
import type { ZevirovDrawing } from '../../zevirov-chart/drawings/model';
import { useStoreSync } from '../sync/storeSync';
import { SAVE_EVERY_MS, useDrawings } from './useDrawings';

let store: MemoryStorage;
beforeEach(() => {
  store = new MemoryStorage({
    'cdraw:NQ': JSON.stringify([
      { id: 'cd:1:1', tool: 'rect', color: '#112233', points: [{ xf: 1, price: 2 }] },
    ]),
  });
  vi.stubGlobal('localStorage', store);
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const saved = () => act(() => vi.advanceTimersByTime(SAVE_EVERY_MS + 1));

const mark = (id: string): ZevirovDrawing => ({
  id,
  tool: 'arrowUp',
  color: '#3ecf8e',
  points: [{ xf: 0, price: 1 }],
});

function useInstance({ sym, token, clock }: { sym: string; token: string; clock: { t: number } }) {
  const d = useDrawings({ sym, token, now: () => clock.t });
  useStoreSync(sym, token, { kinds: d.loaders });
  return d;
}

describe('drawings of one instance', () => {
  it('saves, undoes within its symbol only, and takes another instance’s write without echoing it', () => {
    const clock = { t: 10_000 };
    const a = renderHook((p) => useInstance(p), { initialProps: { sym: '@ES#', token: 'a', clock } });
    const b = renderHook((p) => useInstance(p), { initialProps: { sym: '@ES#', token: 'b', clock } });
    const events: string[] = [];
    window.addEventListener(SYMBOL_STORE_EVENT, (e) => events.push((e as CustomEvent).detail.from));

    act(() => a.result.current.ops.addCameraDrawing(mark('cd:2:1')));
    expect(store.getItem('cdraw:@ES#')).toBeNull();
    saved();
    expect(JSON.parse(store.getItem('cdraw:@ES#')!)).toHaveLength(1);
    expect(b.result.current.cd.map((x) => x.id)).toEqual(['cd:2:1']);
    expect(events).toEqual(['a']);

    clock.t += 1000;
    act(() => a.result.current.ops.addCameraDrawing(mark('cd:3:1')));
    act(() => {
      a.result.current.ops.undo();
    });
    saved();
    expect(a.result.current.cd.map((x) => x.id)).toEqual(['cd:2:1']);
    expect(b.result.current.cd.map((x) => x.id)).toEqual(['cd:2:1']);

    a.rerender({ sym: 'NQ', token: 'a', clock });
    saved();
    expect(a.result.current.cd.map((x) => x.id)).toEqual(['cd:1:1']);
    act(() => {
      expect(a.result.current.ops.undo()).toBe(false);
    });
    expect(a.result.current.cd.map((x) => x.id)).toEqual(['cd:1:1']);
    expect(JSON.parse(store.getItem('cdraw:@ES#')!)).toHaveLength(1);
    expect(events.every((f) => f === 'a')).toBe(true);
  });
});
