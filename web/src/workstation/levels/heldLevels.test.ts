// @vitest-environment jsdom
import { renderHook } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import { updateHeldLevels } from '../userLevels/held';
import type { ViewDayGroup } from '../viewProfiles';
import { sweepRefLevels } from '../alerts/sweeps';
import { heldLines, heldOfRecords, heldSweepLevels, sessionRanges, useHeldLevels } from './heldLevels';
import type { ReferenceRecord } from './overlays';
import type { HeldLevel } from '../userLevels/types';

const record = (side: string, anchor: number, date: string): ReferenceRecord => ({
  key: `poor|rth|${side}|${anchor.toFixed(4)}`,
  kind: 'poor',
  side,
  anchor,
  letter: 0.5,
  originTs: Date.UTC(2000 + Number(date.slice(-2)), 2, Number(date.split('/')[1])),
  label: `${date} Poor ${side}`,
  textColor: '#0f0',
  lineColor: '#888',
});

const day = (date: string, low: number, high: number): ViewDayGroup =>
  ({
    key: date,
    label: date,
    date,
    cols: [],
    bars: [
      { time: 0, open: low, high, low, close: high, volume: 1 },
      { time: 60_000, open: high, high: high - 1, low: low + 1, close: low, volume: 1 },
    ],
  }) as unknown as ViewDayGroup;

describe('held levels', () => {
  it('holds a level after its day unloads and drops it once a later day trades through', () => {
    const high = record('high', 5010, '3/2/26');
    const records = [high, record('weird', 5000, '3/2/26'), record('low', NaN, '3/2/26')];
    const generated = heldOfRecords(records);
    expect(generated.map((h) => h.key)).toEqual([high.key]);

    let held = updateHeldLevels([], generated, sessionRanges([day('3/2/26', 5000, 5010)]));
    // The day scrolls out: nothing generates the level, the loaded day stays short of two letters.
    held = updateHeldLevels(held, [], sessionRanges([day('3/3/26', 4990, 5010.5)]));
    expect(heldLines(held, [])).toMatchObject([
      {
        id: `held:${high.key}`,
        price: 5010,
        color: '#888',
        textColor: '#0f0',
        full: true,
        label: '3/2/26 Poor high',
      },
    ]);
    expect(heldLines(held, [high])).toEqual([]);
    held = updateHeldLevels(held, [], sessionRanges([day('3/4/26', 5000, 5011)]));
    expect(held).toEqual([]);
  });

  it('takes each day range over its bars, skipping days without a date or bars', () => {
    expect(
      sessionRanges([day('3/2/26', 5000, 5010), day('x', 1, 2), { ...day('3/3/26', 1, 2), bars: [] }]),
    ).toEqual([{ start: Date.UTC(2026, 2, 2), high: 5010, low: 5000 }]);
  });

  it('draws the held list as it will be stored, and the same lines as the same array', () => {
    const loaded = [day('3/2/26', 5000, 5010)];
    const poor = [record('high', 5020, '3/2/26')];
    const older = { ...record('low', 4000, '3/1/26'), key: 'old' };
    const hook = renderHook(
      ({ records }) => {
        const [held, setHeld] = useState<readonly HeldLevel[]>(() => heldOfRecords([older]));
        const lines = useHeldLevels({ on: true, records, groups: loaded, held, setHeld });
        return { held, lines };
      },
      { initialProps: { records: poor } },
    );
    const shown = hook.result.current.lines;
    expect(shown.map((l) => l.id)).toEqual(['held:old']);
    expect(hook.result.current.held.map((h) => h.key)).toEqual(['old', poor[0].key]);
    // The family goes off: its level of a loaded day is no longer held, in this very render too.
    hook.rerender({ records: [] });
    expect(hook.result.current.lines).toBe(shown);
    expect(hook.result.current.held.map((h) => h.key)).toEqual(['old']);
  });

  it.each([
    ['fires a level the chart still generates once', true, 5005, ['poor|rth|high|5010.0000']],
    [
      'fires a held level the chart no longer generates by its held key',
      true,
      4985,
      ['poor|rth|high|5010.0000', 'held:poor|rth|low|4990.0000'],
    ],
    ['sweeps no held level while holding is off', false, 4985, ['poor|rth|high|5010.0000']],
  ] as const)('%s', (_name, on, low, keys) => {
    const generated = record('high', 5010, '3/2/26');
    const held = heldOfRecords([generated, record('low', 4990, '3/1/26')]);
    const watched = [{ key: generated.key, kind: 'poor', price: 5010, label: generated.label }];
    const candidates = [...watched, ...heldSweepLevels(held, on, watched)];
    const cfg = { enabled: true, kinds: { poor: true } };
    const swept = sweepRefLevels({ fired: [], events: [] }, candidates, cfg, low, 5012, 5008, 1);
    expect(swept.fired.map((e) => e.key)).toEqual(keys);
  });
});
