import { afterEach, describe, expect, it, vi } from 'vitest';

import {
  COMMAND_LIMITS_MS,
  NOT_DESKTOP,
  dispatch,
  inShell,
  invoke,
  listen,
  windowLabel,
  type ShellBridge,
} from './bridge';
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

  it('ends a call to a peer that never answers with a clear text, and only after its limit', async () => {
    vi.useFakeTimers();
    try {
      installShell(() => new Promise(() => {}));
      const range = invoke('ib_bars_range', {});
      const seen = vi.fn();
      range.catch(seen);
      const quick = invoke('ping');
      quick.catch(seen);
      await vi.advanceTimersByTimeAsync(COMMAND_LIMITS_MS.ib_bars_range - 1);
      expect(seen).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      await expect(range).rejects.toThrow('ib_bars_range did not answer within 90 seconds.');
      await vi.advanceTimersByTimeAsync(3_600_000);
      expect(seen).toHaveBeenCalledTimes(1); // a command that talks to no peer has no limit
    } finally {
      vi.useRealTimers();
    }
  });

  it('a timely answer or failure of a limited command passes unchanged', async () => {
    installShell(async (cmd) => {
      if (cmd === 'ib_bars_daily') throw 'TWS error 162: HMDS query returned no data';
      return [{ time: 1 }];
    });
    await expect(invoke('ib_bars_range')).resolves.toEqual([{ time: 1 }]);
    await expect(invoke('ib_bars_daily')).rejects.toThrow('TWS error 162: HMDS query returned no data');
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
