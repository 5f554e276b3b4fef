import { describe, expect, it } from 'vitest';
import { dropCrossedHeldLevels, mergeHeldLevels, renameVirgin, updateHeldLevels } from './held';
import {
  buildLevelSet,
  exportToast,
  importToast,
  levelSetFileName,
  mergeLevelSet,
  parseLevelSet,
} from './levelSet';
import { refLineCardLines } from './refLineCard';
import type { HeldLevel, HeldSide, UserLine, UserZone } from './types';

const line = (price: number, label = 'Line'): UserLine => ({
  id: `m:${price}`,
  price,
  label,
  color: '#35c5d8',
  style: 'solid',
  source: 'manual',
  kind: 'custom',
  createdAt: 0,
});
const zone = (top: number, bottom: number, label = 'Zone'): UserZone => ({
  id: `z:${top}`,
  top,
  bottom,
  label,
  color: '#35c5d8',
  source: 'manual',
});
const fileText = (lines: unknown[], zones: unknown[] = []) =>
  JSON.stringify({ format: 'devuveruziz-levels@1', symbol: 'ES', exportedAt: '', lines, zones });

describe('level-set export', () => {
  it('counts what the file holds and names what was left out', () => {
    const lines = Array.from({ length: 250 }, (_, i) => line(5000 + i));
    const zones = Array.from({ length: 60 }, (_, i) => zone(10 + i, 5 + i));
    const file = buildLevelSet('ES', lines, zones, 0);
    expect(file.lines).toHaveLength(200);
    expect(file.zones).toHaveLength(50);
    expect(exportToast(file, 250, 60)).toBe(
      'Saved 200 lines and 50 zones to Downloads (60 left out: a file holds at most 200 lines and 50 zones)',
    );
    expect(exportToast(buildLevelSet('ES', [line(1)], [], 0), 1, 0)).toBe('Saved 1 line to Downloads');
  });

  it('cleans fields and writes a swapped zone top first', () => {
    const long = 'x'.repeat(70);
    const f = buildLevelSet(
      'ES',
      [
        { ...line(1, `  ${long} `), color: 'red', style: 'dashed', note: '  why  ' },
        { ...line(2, '  '), note: ' ' },
      ],
      [zone(4, 9)],
      0,
    );
    expect(f.lines[0]).toEqual({
      price: 1,
      label: 'x'.repeat(60),
      color: '#35c5d8',
      style: 'dashed',
      note: 'why',
    });
    expect(f.lines[1]).toEqual({ price: 2, label: 'Line', color: '#35c5d8', style: 'solid' });
    expect(f.zones[0]).toMatchObject({ top: 9, bottom: 4 });
  });

  it('names the file after a cleaned symbol and the UTC date', () => {
    expect(levelSetFileName('@ES#', Date.UTC(2026, 2, 4, 23))).toBe(
      'devuveruziz-levels-_ES_-2026-03-04.json',
    );
    expect(levelSetFileName('', 0)).toBe('devuveruziz-levels-levels-1970-01-01.json');
  });
});

describe('level-set import', () => {
  it.each<[string, string, string]>([
    ['not JSON', '{nope', 'Not a readable file (invalid JSON).'],
    ['not an object', '[1,2]', 'Not a level-set file.'],
    ['a wrong format', JSON.stringify({ format: 'other@1', lines: [] }), 'Not a DevuverUziz level-set file.'],
    [
      'no usable levels',
      fileText([{ price: -1 }, 'x', { price: 'a' }], [{ top: 0, bottom: 2 }]),
      'The file has no usable levels.',
    ],
  ])('refuses %s', (_n, text, error) => {
    expect(parseLevelSet(text)).toEqual({ ok: false, error });
  });

  it('takes 200 lines of 300 and adds only what fits beside 190 on the chart', () => {
    const parsed = parseLevelSet(fileText(Array.from({ length: 300 }, (_, i) => ({ price: 6000 + i }))));
    if (!parsed.ok) throw new Error(parsed.error);
    expect(parsed.lines).toHaveLength(200);
    const onChart = Array.from({ length: 190 }, (_, i) => line(5000 + i));
    const m = mergeLevelSet(onChart, [], parsed, 42);
    expect(m.added).toBe(10);
    expect(m.lines).toHaveLength(200);
    expect(m.lines[190]).toMatchObject({ id: 'm:42:0', createdAt: 42, source: 'manual', kind: 'custom' });
    expect(importToast(m).text).toBe('Imported 10 levels (190 already present)');
  });

  it('skips duplicates by price and label, counts ids across lines and zones, reads swapped zones', () => {
    const parsed = parseLevelSet(
      fileText([{ price: 5000, label: ' line ' }, { price: 5001 }], [{ top: 1, bottom: 3 }]),
    );
    if (!parsed.ok) throw new Error(parsed.error);
    const m = mergeLevelSet([line(5000)], [], parsed, 7);
    expect(m.lines.map((l) => l.id)).toEqual(['m:5000', 'm:7:0']);
    expect(m.zones).toEqual([expect.objectContaining({ id: 'z:7:1', top: 3, bottom: 1 })]);
    expect(importToast(m).text).toBe('Imported 2 levels (1 already present)');
    const twice = mergeLevelSet(m.lines, m.zones, parsed, 8);
    expect(importToast(twice)).toEqual({
      text: 'Nothing new: every level in the file is already on the chart',
      tone: 'info',
    });
  });
});

const held = (side: HeldSide, anchor: number, originTs = 1, key = `${side}|${anchor}`): HeldLevel => ({
  key,
  kind: 'k',
  side,
  anchor,
  letter: 0.25,
  originTs,
  label: 'L',
  textColor: '',
  lineColor: '',
});

describe('held levels', () => {
  // One later session with its high and low; r = 0.5.
  it.each<[HeldSide, number, number, boolean]>([
    ['high', 100.5, 90, true],
    ['high', 100.4, 90, false],
    ['low', 110, 99.5, true],
    ['low', 110, 99.6, false],
    ['vpoc', 100, 100, true],
    ['lvn', 99.9, 90, false],
    ['spDown', 100, 90, true],
    ['gapDown', 99.9, 90, false],
    ['spUp', 110, 100, true],
    ['gapUp', 110, 100.1, false],
  ])('%s at 100 with a later session %s–%s dropped: %s', (side, high, low, dropped) => {
    const out = dropCrossedHeldLevels(
      [held(side, 100)],
      [
        { start: 0, high: 200, low: 0 },
        { start: 2, high, low },
      ],
    );
    expect(out.length === 0).toBe(dropped);
  });

  it('a range must hold the anchor in one session, and levels without a time are kept', () => {
    const sessions = [
      { start: 2, high: 99, low: 98 },
      { start: 3, high: 102, low: 101 },
    ];
    expect(dropCrossedHeldLevels([held('vpoc', 100)], sessions)).toHaveLength(1);
    expect(dropCrossedHeldLevels([held('spUp', 100, NaN)], sessions)).toHaveLength(1);
  });

  it('keeps places, appends new keys, lets go what is no longer generated on a loaded day', () => {
    const a = held('high', 100, 1, 'a');
    const b = held('high', 101, 5, 'b');
    const c = held('high', 102, 1, 'c');
    expect(mergeHeldLevels([a, b], [c, a]).map((h) => h.key)).toEqual(['a', 'b', 'c']);
    const sessions = [{ start: 5, high: 0, low: 0 }];
    // "a" came from a day no longer loaded: kept; "b" from a loaded day that no longer makes it.
    expect(updateHeldLevels([a, b], [c], sessions).map((h) => h.key)).toEqual(['a', 'c']);
    expect(renameVirgin([{ ...a, label: 'Virgin VPOC 5000' }])[0].label).toBe('Naked VPOC 5000');
  });
});

describe('reference line hover card', () => {
  const DAY = 86_400_000;
  it.each<[string, Parameters<typeof refLineCardLines>[0], boolean, string[]]>([
    [
      'a fresh user line',
      { source: 'manual', createdAt: 10 * DAY },
      false,
      ['Your line, added today.', 'Edit or remove it in Tools > References.'],
    ],
    [
      'yesterday, draggable',
      { source: 'manual', createdAt: 9 * DAY, note: ' why ' },
      true,
      ['why', 'Your line, added yesterday.', 'Drag it to move. The x removes it. Edit it in Tools.'],
    ],
    [
      'days ago',
      { source: 'manual', createdAt: 7 * DAY },
      false,
      ['Your line, added 3 days ago.', 'Edit or remove it in Tools > References.'],
    ],
    ['no time', { source: 'manual' }, false, ['Your line.', 'Edit or remove it in Tools > References.']],
    [
      'a naked POC',
      { kind: 'nakedPoc' },
      false,
      ['Naked POC: a prior point of control price has not revisited yet.'],
    ],
    ['anything else', { kind: 'weird' }, false, ['Generated level.']],
  ])('%s', (_n, l, drag, want) => {
    expect(refLineCardLines(l, 10 * DAY + 5, drag)).toEqual(want);
  });
});
