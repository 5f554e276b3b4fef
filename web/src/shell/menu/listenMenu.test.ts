import { afterEach, describe, expect, it, vi } from 'vitest';

import { dispatch } from '../../native/bridge';
import { listenMenu, type MenuHandlers } from './listenMenu';

afterEach(() => vi.unstubAllGlobals());

describe('listenMenu', () => {
  it('calls the handler of the map current at each event, and nothing for unknown ids', () => {
    vi.stubGlobal('window', { __bx: { label: 'chart-2', invoke: vi.fn() } });
    const seen: string[] = [];
    let map: MenuHandlers = { 'fit-all': () => seen.push('old fit-all') };
    const stop = listenMenu(() => map);
    dispatch('bx-menu', 'fit-all');
    map = { 'fit-all': () => seen.push('new fit-all') };
    dispatch('bx-menu', 'fit-all');
    dispatch('bx-menu', 'export-png');
    dispatch('bx-menu', { id: 'fit-all' });
    stop();
    dispatch('bx-menu', 'fit-all');
    expect(seen).toEqual(['old fit-all', 'new fit-all']);
  });

  it('both listeners of a window receive each event and act on their own ids', () => {
    vi.stubGlobal('window', { __bx: { label: 'main', invoke: vi.fn() } });
    const seen: string[] = [];
    const a = listenMenu(() => ({ 'fit-all': () => seen.push('workstation') }));
    const b = listenMenu(() => ({ 'new-grid-tab': () => seen.push('tab host') }));
    dispatch('bx-menu', 'new-grid-tab');
    dispatch('bx-menu', 'fit-all');
    a();
    b();
    expect(seen).toEqual(['tab host', 'workstation']);
  });

  it('does nothing outside the shell', () => {
    vi.stubGlobal('window', {});
    const run = vi.fn();
    const stop = listenMenu(() => ({ about: run }));
    dispatch('bx-menu', 'about');
    stop();
    expect(run).not.toHaveBeenCalled();
  });
});
