import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Update } from '../native/plugins/updater';
import { decodeStored, encodeStored } from '../state/storage';
import { MemoryStorage } from '../state/testStorage';
import { menuHandlers, type MenuActions } from './menu';
import { candidateFeeds, openPicked, requestNewChart, type NewChartDeps } from './newChart';
import { installOffer, offerOf, updateAtStart, updateOnRequest, whatsNewAtStart } from './startChecks';

let store: MemoryStorage;
beforeEach(() => {
  store = new MemoryStorage();
  vi.stubGlobal('localStorage', store);
});
afterEach(() => vi.unstubAllGlobals());

describe('menu handler table', () => {
  const calls: string[] = [];
  const actions = new Proxy({} as MenuActions, {
    get:
      (_t, name: string) =>
      (...args: unknown[]) =>
        calls.push([name, ...args].join(' ')),
  });
  const table = menuHandlers(actions);

  it.each([
    ['import-csv', 'importCsv'],
    ['export-png', 'exportPng'],
    ['export-workspace', 'exportWorkspace'],
    ['import-workspace', 'importWorkspace'],
    ['view-multi', 'setView multi'],
    ['view-composite', 'setView composite'],
    ['fit-recent', 'camera reset'],
    ['fit-all', 'camera reset-all'],
    ['toggle-rail', 'toggleRail'],
    ['toggle-insights', 'toggleInsights'],
    ['new-chart-window', 'newChartWindow'],
    ['new-chart-tab', 'newChartTab'],
    ['settings', 'openDialog settings'],
    ['about', 'openDialog about'],
    ['check-updates', 'checkUpdates'],
    ['shortcuts', 'openDialog shortcuts'],
    ['whatsnew', 'openDialog whatsnew'],
    ['terms', 'openDialog terms'],
    ['feedback', 'openDialog feedback'],
    ['help-support', 'openLink support'],
    ['help-website', 'openLink website'],
  ])('%s', (id, action) => {
    calls.length = 0;
    table[id]!();
    expect(calls).toEqual([action]);
  });

  it('leaves the grid items to the tab bar', () => {
    expect(table['new-grid-window']).toBeUndefined();
    expect(table['new-grid-tab']).toBeUndefined();
    expect(Object.keys(table)).toHaveLength(21);
  });
});

describe("What's New at start", () => {
  it('records the newest version silently on a first run, then opens since the last one seen', () => {
    expect(whatsNewAtStart('0.2.9')).toBeNull();
    expect(decodeStored(store.getItem('tp:whatsnew'))).toEqual({ seen: '0.2.9' });
    expect(whatsNewAtStart('0.2.9')).toBeNull();
    expect(whatsNewAtStart('0.3.0')).toEqual({ since: '0.2.9' });
    expect(decodeStored(store.getItem('tp:whatsnew'))).toEqual({ seen: '0.3.0' });
  });
});

function update(version: string, install: () => Promise<void> = async () => {}): Update {
  return {
    version,
    currentVersion: '0.2.9',
    body: '  notes \n',
    date: '2026-06-01',
    downloadAndInstall: install,
  };
}

describe('update checks', () => {
  it('at start offers a new version unless it was skipped, and swallows failures', async () => {
    expect(await updateAtStart(async () => update('0.3.0'))).toMatchObject({
      version: '0.3.0',
      notes: 'notes',
    });
    store.setItem('tp:update-skip', encodeStored({ version: '0.3.0' }));
    expect(await updateAtStart(async () => update('0.3.0'))).toBeNull();
    expect(await updateAtStart(async () => update('0.3.1'))).not.toBeNull();
    expect(await updateAtStart(() => Promise.reject(new Error('offline')))).toBeNull();
  });

  it('on request ignores the skipped version and always tells the outcome', async () => {
    store.setItem('tp:update-skip', encodeStored({ version: '0.3.0' }));
    const toast = vi.fn();
    expect(await updateOnRequest(async () => update('0.3.0'), toast)).toMatchObject({ version: '0.3.0' });
    expect(await updateOnRequest(async () => null, toast)).toBeNull();
    expect(await updateOnRequest(() => Promise.reject(new Error('x')), toast)).toBeNull();
    expect(toast.mock.calls).toEqual([
      ['You are on the latest version.', 'success'],
      ['Update check failed. Try again later.', 'error'],
    ]);
  });

  it('relaunches after an install and reports a failed one', async () => {
    const toast = vi.fn();
    const relaunch = vi.fn(async () => {});
    expect(await installOffer(offerOf(update('0.3.0')), relaunch, toast)).toBe(true);
    expect(relaunch).toHaveBeenCalledOnce();
    const bad = offerOf(update('0.3.0', () => Promise.reject(new Error('signature'))));
    expect(await installOffer(bad, relaunch, toast)).toBe(false);
    expect(relaunch).toHaveBeenCalledOnce();
    expect(toast).toHaveBeenCalledWith('The update could not be installed. Try again later.', 'error');
  });
});

describe('new chart', () => {
  function deps(p: Partial<NewChartDeps>) {
    const d = {
      inShell: true,
      hasTabHost: false,
      candidates: () => [],
      openPicker: vi.fn(),
      openWindow: vi.fn(),
      openTab: vi.fn(),
      ...p,
    } satisfies NewChartDeps;
    return d;
  }

  it('orders the feeds that are on by the user order, else offers the streaming one', () => {
    expect(candidateFeeds(['rithmic', 'ib'], ['ib', 'databento', 'rithmic'], 'databento')).toEqual([
      'ib',
      'rithmic',
    ]);
    expect(candidateFeeds([], ['ib'], 'databento')).toEqual(['databento']);
    expect(candidateFeeds([], ['ib'], null)).toEqual([]);
  });

  it('opens the picker with feeds up, else the window or tab at once', () => {
    const withFeeds = deps({ candidates: () => ['ib'] });
    requestNewChart('window', withFeeds);
    expect(withFeeds.openPicker).toHaveBeenCalledWith('window', ['ib']);
    const outside = deps({ inShell: false, candidates: () => ['ib'] });
    requestNewChart('window', outside);
    expect(outside.openWindow).toHaveBeenCalledWith();
    const plain = deps({});
    requestNewChart('tab', plain);
    expect(plain.openWindow).toHaveBeenCalledOnce();
    const tabs = deps({ hasTabHost: true });
    requestNewChart('tab', tabs);
    expect(tabs.openTab).toHaveBeenCalledWith();
  });

  it('hands the pick to the remembered target', () => {
    const tabs = deps({ hasTabHost: true });
    openPicked('tab', { root: 'NQ', fillDays: 20, feed: 'databento' }, tabs);
    expect(tabs.openTab).toHaveBeenCalledWith({ root: 'NQ', fillDays: 20, source: 'databento' });
  });
});
