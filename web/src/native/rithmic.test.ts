import { afterEach, describe, expect, it, vi } from 'vitest';

import { dispatch, type ShellBridge } from './bridge';
import {
  onRthTrades,
  rthCredsStatus,
  rthListSystems,
  rthLiveRelease,
  rthLiveStart,
  type RthTradesEvent,
} from './rithmic';

type Invoke = ShellBridge['invoke'];

afterEach(() => vi.unstubAllGlobals());

describe('rithmic wrappers', () => {
  it('send the native argument keys and leave out what was not given', async () => {
    const fn = vi.fn<Invoke>(async () => null);
    vi.stubGlobal('window', { __bx: { label: 'main', invoke: fn } });
    await rthLiveStart({
      symbol: 'ES',
      exchange: 'CME',
      storeKey: 'k',
      generation: 2,
      owner: 'chart-2/a',
      remember: true,
    });
    await rthLiveRelease('chart-2');
    await rthListSystems();
    await rthListSystems('wss://127.0.0.1:9');
    await rthCredsStatus();
    expect(fn.mock.calls).toEqual([
      [
        'rth_live_start',
        { symbol: 'ES', exchange: 'CME', storeKey: 'k', generation: 2, owner: 'chart-2/a', remember: true },
      ],
      ['rth_live_release', { owner: 'chart-2' }],
      ['rth_list_systems', {}],
      ['rth_list_systems', { url: 'wss://127.0.0.1:9' }],
      ['rth_creds_status', {}],
    ]);
  });

  it('deliver trade batches until unsubscribed', () => {
    const got: RthTradesEvent[] = [];
    const stop = onRthTrades((e) => got.push(e));
    const batch = { storeKey: 'k', generation: 3, trades: [{ tMs: 1, price: 2, size: 1, s: 1 as const }] };
    dispatch('bx-rth-trades', batch);
    stop();
    dispatch('bx-rth-trades', batch);
    expect(got).toEqual([batch]);
  });
});
