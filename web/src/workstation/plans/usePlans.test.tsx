// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { EventLog, type Journal } from '../alerts/records';
import { setAudioContextMaker } from '../alerts/tones';
import { SYMBOL_STORE_EVENT } from '../../state/events';
import { makeDraft, planDay, planKey, type Scenario } from './model';
import { readPlan } from './store';
import { usePlans, type PlansInputs } from './usePlans';

afterEach(() => {
  localStorage.clear();
  setAudioContextMaker(null);
});

// A Tuesday at 10:00 New York time.
const NOW = Date.UTC(2026, 2, 10, 14, 0);

function setup() {
  setAudioContextMaker(null);
  const toast = vi.fn();
  let journal: Journal = { days: {} };
  let clock = NOW;
  const inputs: PlansInputs = {
    symbolKey: 'ES',
    storeSymbol: 'ES',
    token: 't1',
    toast,
    setJournal: (f) => (journal = f(journal)),
    setUnseen: () => {},
    liveDay: null,
    compass: () => undefined,
    handleValue: (h) => ({ vah: 5010, tpoc: 5000 })[h as string],
    context: () => ({}),
    currentPrice: 5005,
    outcomesOn: true,
    onToggleOutcomes: () => {},
    paused: () => false,
    now: () => clock,
  };
  const hook = renderHook((p: PlansInputs) => usePlans(p), { initialProps: inputs });
  return { hook, toast, journal: () => journal, tick: (ms: number) => (clock += ms) };
}

describe('the plan of a chart', () => {
  it('arms, goes "Trigger met" then "Target traded" on later sweeps, writes through and logs', () => {
    const { hook, toast, journal, tick } = setup();
    const logged: string[] = [];
    const off = EventLog.subscribe({}, (e) => logged.push(`${e.kind} ${e.label}`));
    let draft!: Scenario;
    act(() => {
      draft = {
        ...hook.result.current.planTab.makeDraft(),
        title: 'VAH break',
        targets: [{ kind: 'price', price: 5020 }],
      };
      hook.result.current.planTab.onSaveAndArm(draft);
    });
    expect(toast).toHaveBeenLastCalledWith('Armed: VAH break', 'success');
    act(() => hook.result.current.sweep({ lo: 5008, hi: 5011 }, 5011, []));
    tick(60_000);
    act(() => hook.result.current.sweep({ lo: 5011, hi: 5020 }, 5019, []));
    off();
    const stored = readPlan('ES', hook.result.current.day);
    expect(stored.map((s) => s.state)).toEqual(['achieved']);
    expect(hook.result.current.scenarios[0].state).toBe('achieved');
    expect(logged).toEqual([
      'scenario-armed Plan: VAH break (armed)',
      'scenario-active Plan: VAH break (all trigger conditions met)',
      'scenario-achieved Plan: VAH break (target traded)',
    ]);
    expect(toast.mock.calls.map((c) => c[0]).slice(-2)).toEqual([
      'Plan: VAH break, trigger met',
      'Plan: VAH break, target traded',
    ]);
    act(() => hook.result.current.planTab.onOutcome(draft.id, 'took'));
    act(() => hook.result.current.planTab.onOutcome(draft.id, 'faded'));
    const notes = Object.values(journal().days)
      .flat()
      .filter((e) => e.kind === 'note');
    expect(notes.map((n) => n.text)).toEqual(["Plan 'VAH break': achieved. Outcome: took it."]);
  });

  it('latches a cessation once per day, period and direction', () => {
    const { hook } = setup();
    act(() => {
      const d = hook.result.current.planTab.makeDraft();
      hook.result.current.planTab.onSaveAndArm({
        ...d,
        trigger: [{ kind: 'trend-cessation', trend: 'up' }],
        invalidation: [{ kind: 'trend-cessation', trend: 'down' }],
      });
    });
    const logged: string[] = [];
    const off = EventLog.subscribe({}, (e) => logged.push(e.label));
    act(() => hook.result.current.trendCeased('up', 'E'));
    act(() => hook.result.current.planTab.onDisarm(hook.result.current.scenarios[0].id));
    act(() => hook.result.current.planTab.onArm(hook.result.current.scenarios[0].id));
    act(() => hook.result.current.trendCeased('up', 'E'));
    expect(hook.result.current.scenarios[0].state).toBe('armed');
    act(() => hook.result.current.trendCeased('down', 'E'));
    off();
    expect(logged).toEqual([
      'Plan: scenario (up trend ceased)',
      'Plan: scenario (armed)',
      'Plan: scenario (down trend ceased)',
    ]);
    expect(hook.result.current.scenarios[0].state).toBe('invalidated');
  });

  it('names the missing handles and keeps the draft', () => {
    const { hook, toast } = setup();
    act(() => {
      const d = hook.result.current.planTab.makeDraft();
      hook.result.current.planTab.onSaveAndArm({
        ...d,
        trigger: [{ kind: 'cross', dir: 'above', level: { kind: 'handle', handle: 'on-vah' } }],
      });
    });
    expect(toast).toHaveBeenLastCalledWith('Cannot arm yet: no value for on vah', 'error');
    expect(hook.result.current.scenarios.map((s) => s.state)).toEqual(['draft']);
  });

  it('picks up a list another window wrote', () => {
    const { hook } = setup();
    const day = hook.result.current.day;
    const other = { ...hook.result.current.planTab.makeDraft(), title: 'From elsewhere' };
    act(() => {
      const text = JSON.stringify({ v: 1, data: [other] });
      localStorage.setItem(planKey('ES', day), text);
      window.dispatchEvent(new StorageEvent('storage', { key: planKey('ES', day), newValue: text }));
    });
    expect(hook.result.current.scenarios.map((s) => s.title)).toEqual(['From elsewhere']);
  });

  it('drops a backlog scenario another window or chart answered', () => {
    const yesterday = planDay(NOW - 86_400_000);
    const done = (id: string, title: string): Scenario => ({
      ...makeDraft('ES', NOW - 86_400_000),
      id,
      title,
      day: yesterday,
      state: 'achieved',
    });
    const list = [done('s:1', 'First'), done('s:2', 'Second')];
    localStorage.setItem(planKey('ES', yesterday), JSON.stringify({ v: 1, data: list }));
    const { hook } = setup();
    expect(hook.result.current.planTab.backlog?.scenarios.map((s) => s.title)).toEqual(['First', 'Second']);

    const answer = (answered: readonly Scenario[], via: 'storage' | 'local') => {
      const key = planKey('ES', yesterday);
      const text = JSON.stringify({ v: 1, data: answered });
      localStorage.setItem(key, text);
      if (via === 'storage') window.dispatchEvent(new StorageEvent('storage', { key, newValue: text }));
      else window.dispatchEvent(new CustomEvent(SYMBOL_STORE_EVENT, { detail: { key, from: 'other' } }));
    };
    const took = { call: 'took' as const, at: NOW };
    act(() => answer([{ ...list[0], outcome: took }, list[1]], 'storage'));
    expect(hook.result.current.planTab.backlog?.scenarios.map((s) => s.title)).toEqual(['Second']);
    act(() =>
      answer(
        [
          { ...list[0], outcome: took },
          { ...list[1], outcome: took },
        ],
        'local',
      ),
    );
    expect(hook.result.current.planTab.backlog).toBeNull();
  });
});
