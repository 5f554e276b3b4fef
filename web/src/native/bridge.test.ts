import { afterEach, describe, expect, it, vi } from 'vitest';

import { NOT_DESKTOP, dispatch, inShell, invoke, listen, windowLabel, type ShellBridge } from './bridge';
import { openLink, syncViewMenu } from './shell';
import { closeWindow, emitEvent, openWindow } from './window';

type Invoke = ShellBridge['invoke'];

function installShell(answer: Invoke, label = 'chart-2') {
  const fn = vi.fn<Invoke>(answer);
  vi.stubGlobal('window', { __bx: { label, invoke: fn } });
  return fn;
}

afterEach(() => vi.unstubAllGlobals());

describe('bridge', () => {
  it('outside the shell reports "not desktop" and the main label', async () => {
    vi.stubGlobal('window', {});
    expect(inShell()).toBe(false);
    expect(windowLabel()).toBe('main');
    await expect(invoke('ping')).rejects.toThrow(NOT_DESKTOP);
  });

  it('passes the command and its one argument object, and rejects with the failure text', async () => {
    const fn = installShell(async (cmd) => {
      if (cmd === 'open_link') throw 'unknown link target: Website';
      return null;
    });
    expect(windowLabel()).toBe('chart-2');
    await expect(syncViewMenu('multi', true, false)).resolves.toBeNull();
    const failed = openLink('Website' as never);
    await expect(failed).rejects.toBeInstanceOf(Error);
    await expect(failed).rejects.toThrow('unknown link target: Website');
    expect(fn.mock.calls).toEqual([
      ['sync_view_menu', { view: 'multi', railShown: true, insightsOpen: false }],
      ['open_link', { target: 'Website' }],
    ]);
  });

  it('delivers events to their listeners until they stop listening', () => {
    const seen: unknown[] = [];
    const stop = listen('bx-menu', (p) => seen.push(p));
    const other = listen('bx-bar', () => seen.push('wrong'));
    dispatch('bx-menu', 'settings');
    stop();
    dispatch('bx-menu', 'about');
    other();
    expect(seen).toEqual(['settings']);
  });

  it('keeps delivering when one listener throws', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const seen: unknown[] = [];
    const a = listen('bx-tick', () => {
      throw new Error('boom');
    });
    const b = listen('bx-tick', (p) => seen.push(p));
    dispatch('bx-tick', 1);
    a();
    b();
    expect(seen).toEqual([1]);
    expect(error).toHaveBeenCalledOnce();
  });
});

describe('window wrappers', () => {
  it('name the window plugin commands with their arguments', async () => {
    const fn = installShell(async () => null);
    await openWindow({
      label: 'chart-3',
      url: 'index.html?view=grid',
      title: 'DevuverUziz',
      width: 900,
      height: 600,
    });
    await closeWindow();
    await emitEvent('bx-feeds', { n: 1 }, 'main');
    expect(fn.mock.calls).toEqual([
      [
        'plugin:webview|create_webview_window',
        {
          options: {
            label: 'chart-3',
            url: 'index.html?view=grid',
            title: 'DevuverUziz',
            width: 900,
            height: 600,
          },
        },
      ],
      ['plugin:window|close', {}],
      ['plugin:event|emit_to', { target: 'main', event: 'bx-feeds', payload: { n: 1 } }],
    ]);
  });
});
