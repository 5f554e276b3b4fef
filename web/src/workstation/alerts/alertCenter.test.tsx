// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { normalizeRefAlerts } from '../setStyle';
import { EventLog, type Journal } from './records';
import { setAudioContextMaker } from './tones';
import { sweepIngested, useAlertCenter, type AlertCenterInputs, type Unseen } from './useAlertCenter';

afterEach(() => {
  localStorage.clear();
  setAudioContextMaker(null);
});

function setup(over: Partial<AlertCenterInputs> = {}) {
  const toast = vi.fn();
  let journal: Journal = { days: {} };
  let unseen: Unseen = { count: 0, dayKey: '' };
  const tones: number[] = [];
  setAudioContextMaker(
    () =>
      ({
        state: 'running',
        currentTime: 0,
        destination: {},
        createOscillator: () => ({
          frequency: { setValueAtTime: (v: number) => tones.push(v) },
          connect() {},
          start() {},
          stop() {},
        }),
        createGain: () => ({
          gain: { setValueAtTime() {}, exponentialRampToValueAtTime() {} },
          connect() {},
        }),
      }) as unknown as AudioContext,
  );
  const inputs: AlertCenterInputs = {
    symbolKey: '@ES#',
    storeSymbol: '@ES#',
    token: 't1',
    toast,
    focusedClose: 4990,
    contract: 'ESH7',
    setJournal: (f) => (journal = f(journal)),
    setUnseen: (f) => (unseen = f(unseen)),
    liveDay: '2026-03-04',
    compass: null,
    balance: null,
    debriefOn: false,
    replayOn: false,
    candidates: () => [{ key: 'v1', kind: 'virgin', price: 5002, label: 'Naked VPOC 5002.00' }],
    precision: () => 2,
    tick: () => 0.25,
    refAlerts: normalizeRefAlerts({ enabled: true }),
    now: () => 1_000,
    ...over,
  };
  const hook = renderHook((p: AlertCenterInputs) => useAlertCenter(p), { initialProps: inputs });
  return { hook, toast, tones, journal: () => journal, unseen: () => unseen, inputs };
}

describe('alert center', () => {
  it('fires a price alert once with toast, tone, journal entry, unseen count, log record and store', () => {
    const { hook, toast, tones, journal, unseen } = setup();
    const logged = vi.fn();
    const off = EventLog.subscribe({ kinds: ['alert-fired'] }, logged);
    act(() => hook.result.current.addAlertAt(5000.1));
    expect(toast).toHaveBeenLastCalledWith('Alert set at 5000.00', 'success');
    expect(hook.result.current.alerts[0]).toMatchObject({ price: 5000, armedFrom: 4990 });
    // The first update only sets the previous price; the next one spans 4990 → 5010.
    act(() => sweepIngested(hook.result.current, 4990, 4990, 4990));
    expect(hook.result.current.alerts[0].triggeredAt).toBeUndefined();
    act(() => sweepIngested(hook.result.current, 5010, 5010, 5010));
    act(() => sweepIngested(hook.result.current, 4999, 5001, 5000));
    expect(toast).toHaveBeenCalledWith('Alert: @ES# touched 5000.00', 'success', { persist: true });
    expect(toast.mock.calls.filter((c) => String(c[0]).startsWith('Alert:'))).toHaveLength(1);
    // The naked VPOC at 5002 lies in the same span: two chimes.
    expect(tones).toEqual([784, 1047, 1319, 784, 1047, 1319]);
    expect(journal().days['2026-03-04'].map((e) => e.text)).toEqual([
      'Alert fired: @ES# touched 5000.00',
      'Alert fired: Naked VPOC 5002.00',
    ]);
    expect(unseen().count).toBe(2);
    expect(logged).toHaveBeenCalledWith(expect.objectContaining({ label: 'Alert at 5000', symbol: 'ESH7' }));
    expect(JSON.parse(localStorage.getItem('alerts:@ES#')!).data[0].triggeredAt).toBe(1_000);
    expect(JSON.parse(localStorage.getItem('refalerts:@ES#')!).data.fired).toEqual(['v1']);
    off();
  });

  it('a debrief pauses reference sweeps, not price alerts', () => {
    const { hook, toast } = setup({ debriefOn: true });
    act(() => hook.result.current.addAlertAt(5001));
    hook.result.current.prevSweepCloseRef.current = 5000;
    act(() => sweepIngested(hook.result.current, 5003, 5003, 5003));
    const texts = toast.mock.calls.map((c) => c[0]);
    expect(texts).toContain('Alert: @ES# touched 5001.00');
    expect(texts.some((t) => String(t).startsWith('Reference touched'))).toBe(false);
  });

  it('re-arms from the previous swept price and refuses a bad price in the box', () => {
    const { hook, toast } = setup();
    act(() => hook.result.current.addAlertAt(5000));
    hook.result.current.prevSweepCloseRef.current = 4999;
    act(() => void hook.result.current.sweepPriceAlertsSpan(5001, 5001, 4999));
    act(() => hook.result.current.rearm(hook.result.current.alerts[0].id));
    expect(hook.result.current.alerts[0]).toMatchObject({ enabled: true, armedFrom: 4999 });
    expect(hook.result.current.alerts[0].triggeredAt).toBeUndefined();
    act(() => hook.result.current.setAlertPriceInput('abc'));
    act(() => hook.result.current.addAlertFromInput());
    expect(toast).toHaveBeenLastCalledWith('Enter a price for the alert', 'error');
  });
});
