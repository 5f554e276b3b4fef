// @vitest-environment jsdom
// Workspace files and stored records of the kind users pass around: whatever they hold, the
// window that reads them must still draw its profiles.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sampleSessions } from '../data/sample';
import { readStored, writeStored } from '../state/storage';
import { MemoryStorage } from '../state/testStorage';
import { readWorkspaces, WorkspaceManager } from '../state/workspaces';
import { viewProfiles } from './viewProfiles';
import { ALL_BUCKETS_ON } from './constants';
import { LayoutKeeper } from './layout';
import { normalizeWorkspaceState, readSettings, type WorkstationSettings } from './settings';

const PREFS = 'tp:prefs';
const SESSIONS = sampleSessions(42, Date.UTC(2026, 11, 18, 22));
const FIXTURES = ['workspace-set-name-null.json', 'workspace-ticks-1e400.json', 'workspace-period-text.json'];
const fixture = (name: string) => readFileSync(join(import.meta.dirname, 'fixtures', name), 'utf8');

let store: MemoryStorage;
beforeEach(() => {
  store = new MemoryStorage();
  vi.stubGlobal('localStorage', store);
});
afterEach(() => vi.unstubAllGlobals());

/** The profiles a window with these settings draws; each must have finite prices and lettered periods. */
function expectDrawable(s: WorkstationSettings): void {
  const groups = viewProfiles({
    symbol: { name: 'ES', source: 'sample', instrument: 'ES', sessions: SESSIONS.slice(-3) },
    settings: s,
  }).dayGroups;
  expect(groups.length).toBeGreaterThan(0);
  for (const g of groups) {
    for (const { zevirov } of g.cols) {
      for (const v of [zevirov.poc, zevirov.vah, zevirov.val]) expect(Number.isFinite(v)).toBe(true);
      expect(zevirov.periods.every((p) => p.letter !== '')).toBe(true);
    }
  }
}

describe('a workspace file with wrongly typed or out-of-range values', () => {
  it.each(FIXTURES)('%s imports, loads and restarts into a window that draws', async (name) => {
    const restarted: Record<string, unknown>[] = [];
    const m = new WorkspaceManager({
      capture: () => ({}),
      apply: vi.fn(),
      toast: vi.fn(),
      restart: (look) => restarted.push(look),
      restartNameKey: 'tp:ws-restart-name:tp:prefs',
      normalizeState: normalizeWorkspaceState,
    });
    await m.importWorkspaceFile({ text: async () => fixture(name) });
    const [entry] = readWorkspaces();
    m.loadWorkspace(entry);
    expect(restarted).toHaveLength(1);

    // What was stored is already sound: the next start reads it back unchanged.
    const keeper = new LayoutKeeper(PREFS);
    keeper.requestRestart(restarted[0], entry.name);
    keeper.runPendingRestart(() => {});
    const stored = readStored(PREFS) as Record<string, unknown>;
    const s = readSettings(stored);
    for (const key of Object.keys(stored) as (keyof WorkstationSettings)[])
      expect(stored[key]).toEqual(s[key]);
    expectDrawable(s);
  });

  it.each(FIXTURES)('%s written straight to storage by an older build still reads as drawable', (name) => {
    const file = JSON.parse(fixture(name)) as { state: { look: Record<string, unknown> } };
    writeStored(PREFS, file.state.look);
    const s = readSettings(readStored(PREFS));
    expectDrawable(s);
    expect(s.zevirovSets.every((set) => typeof set.name === 'string')).toBe(true);
  });

  it('clamps numbers into their ranges and gives wrong types their defaults', () => {
    const file = JSON.parse(fixture('workspace-period-text.json')) as {
      state: { look: Record<string, unknown> };
    };
    const s = readSettings(file.state.look);
    expect([s.periodMinutes, s.vaPercent]).toEqual([30, 100]);
    const [set] = s.zevirovSets;
    expect([set.periodMinutes, set.sessionStart, set.sessionEnd, set.display]).toEqual([
      30,
      0,
      1440,
      ALL_BUCKETS_ON,
    ]);
    expect(
      readSettings({ ticksPerLevel: 2.6, sessionStart: 1e9, zevirovSets: [{ ticksPerLevel: 1e12 }] }),
    ).toMatchObject({
      ticksPerLevel: 3,
      sessionStart: 1440,
      zevirovSets: [{ ticksPerLevel: 1000 }],
    });
  });
});
