// Whatever a stored record or a workspace file holds, the settings read from it draw.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { sampleSessions } from '../data/sample';
import { fuzzRuns, fuzzTimeout } from '../testing/fuzz';
import { viewProfiles } from './viewProfiles';
import { normalizeWorkspaceState, readSettings, readSymbolMemory } from './settings';

const SESSIONS = sampleSessions(42, Date.UTC(2026, 11, 18, 22)).slice(-2);

// What JSON.parse can give, 1e400 (Infinity) included, and numbers just outside every range.
const anyValue = fc.oneof(
  fc.jsonValue({ maxDepth: 2 }),
  fc.double(),
  fc.integer({ min: -100_000, max: 100_000 }),
  fc.constantFrom(Infinity, -Infinity, 0, -1, 1e12, 0.5, null, '', 'abc', '30', true, [], {}),
);
const minute = fc.oneof(fc.integer({ min: -60, max: 1500 }), anyValue);
const setRecord = fc.oneof(
  fc.record(
    {
      id: fc.oneof(fc.constantFrom('rth', 'a', 'b', ''), anyValue),
      name: fc.oneof(fc.string({ maxLength: 8 }), anyValue),
      enabled: fc.oneof(fc.boolean(), anyValue),
      color: fc.oneof(fc.constantFrom('#3a86ff', 'red', ''), anyValue),
      sessionStart: minute,
      sessionEnd: minute,
      periodMinutes: fc.oneof(fc.integer({ min: -5, max: 2000 }), anyValue),
      ticksPerLevel: fc.oneof(fc.integer({ min: -5, max: 5000 }), anyValue),
      display: fc.oneof(fc.record({ today: anyValue, yesterday: anyValue }, { requiredKeys: [] }), anyValue),
      style: fc.oneof(
        fc.record({ volWidth: anyValue, colorMode: anyValue, letterScale: anyValue }, { requiredKeys: [] }),
        anyValue,
      ),
      span: fc.oneof(fc.constantFrom('week', 'month', 'year', 'day'), anyValue),
    },
    { requiredKeys: [] },
  ),
  anyValue,
);
const record = fc.record(
  {
    vaPercent: anyValue,
    metric: fc.oneof(fc.constantFrom('tpo', 'volume'), anyValue),
    ibPeriods: anyValue,
    periodMinutes: anyValue,
    ticksPerLevel: anyValue,
    sessionStart: minute,
    sessionEnd: minute,
    display: fc.oneof(fc.record({ tickMult: anyValue, vScale: anyValue }, { requiredKeys: [] }), anyValue),
    zevirovSets: fc.oneof(fc.array(setRecord, { maxLength: 10 }), anyValue),
  },
  { requiredKeys: [] },
);
const stored = fc.oneof(record, anyValue);

function expectDrawable(stored: unknown): void {
  const s = readSettings(stored);
  const groups = viewProfiles({
    symbol: { name: 'ES', source: 'sample', instrument: 'ES', sessions: SESSIONS },
    settings: s,
  }).dayGroups;
  for (const g of groups) {
    for (const { zevirov } of g.cols) {
      // A window that screens out every bar leaves a profile without levels, and so without prices.
      if (zevirov.levels.length === 0) continue;
      for (const v of [zevirov.poc, zevirov.vah, zevirov.val, zevirov.rangeHigh])
        expect(Number.isFinite(v)).toBe(true);
      expect(zevirov.periods.every((p) => p.letter !== '')).toBe(true);
    }
  }
}

describe('stored settings and workspace files over generated records', () => {
  it(
    'read into settings whose profiles build with finite prices, straight from storage and after an import',
    () => {
      fc.assert(
        fc.property(stored, (raw) => {
          expectDrawable(raw);
          readSymbolMemory(raw);
          const state = normalizeWorkspaceState({
            look: raw,
            ...(typeof raw === 'object' && raw ? raw : {}),
          });
          // What an import stores goes through JSON; the next start reads it back from there.
          expectDrawable(JSON.parse(JSON.stringify(state.look ?? null)));
          expectDrawable(JSON.parse(JSON.stringify(state)));
        }),
        fuzzRuns(150),
      );
    },
    fuzzTimeout(30_000),
  );
});
