import { describe, expect, it } from 'vitest';
import { DEFAULT_ZEVIROV_SET, type ZevirovSet } from '../constants';
import { addOvernight, addSet, duplicateSet, moveSet, removeSet } from './setOps';

const set = (id: string, over: Partial<ZevirovSet> = {}): ZevirovSet => ({
  ...DEFAULT_ZEVIROV_SET,
  id,
  name: id,
  ...over,
});
const eight = Array.from({ length: 8 }, (_, i) => set(`s${i}`));

describe('profile-set operations', () => {
  it('names new sets by span and preset and paints them from their colour', () => {
    const [, week, custom] = addSet(
      addSet([set('a')], 'fullday', 'pink', 'week', 5),
      'custom',
      'nope',
      'day',
      6,
    );
    expect(week).toMatchObject({
      id: 'set:5',
      name: 'Weekly Full day',
      span: 'week',
      color: '#ff2ea8',
      sessionStart: expect.any(Number),
    });
    expect(week.style).toMatchObject({ colorMode: 'custom', cVolHigh: '#ff2ea8', cVolMid: '#ff9ad1' });
    expect(custom).toMatchObject({ name: 'Set 3', color: '#ff0000' });
    expect('span' in custom).toBe(false);
  });

  it.each([
    ['add at 8', (s: readonly ZevirovSet[]) => addSet(s, 'rth', 'red'), eight],
    ['duplicate at 8', (s: readonly ZevirovSet[]) => duplicateSet(s, 's0'), eight],
    ['remove the last set', (s: readonly ZevirovSet[]) => removeSet(s, 'a'), [set('a')]],
    ['move the first up', (s: readonly ZevirovSet[]) => moveSet(s, 'a', -1), [set('a'), set('b')]],
  ])('refuses to %s', (_name, op, sets) => {
    expect(op(sets)).toBe(sets);
  });

  it('duplicates a deep copy right after its original and swaps neighbours', () => {
    const sets = [set('a'), set('b')];
    const next = duplicateSet(sets, 'a', 7, () => 0.5);
    expect(next.map((s) => s.name)).toEqual(['a', 'a (copy)', 'b']);
    expect(next[1].id).toBe('set:7:500000');
    expect(next[1].style).not.toBe(sets[0].style);
    expect(moveSet(sets, 'a', 1).map((s) => s.id)).toEqual(['b', 'a']);
  });

  it.each([
    [
      'already on',
      [set('a'), set('on', { sessionStart: 960, sessionEnd: 570 })],
      'info',
      2,
      'The overnight profile is already on (on, in Zevirov sets).',
    ],
    [
      'off: turned on',
      [set('a'), set('on', { sessionStart: 960, sessionEnd: 570, enabled: false })],
      'success',
      2,
      'Overnight profile turned on (on).',
    ],
    [
      'a weekly overnight does not count',
      [set('w', { sessionStart: 960, sessionEnd: 570, span: 'week' })],
      'success',
      2,
      'Overnight profile added. Style it in Zevirov sets.',
    ],
    ['full', eight, 'error', 8, 'Zevirov sets are full (8 of 8). Remove one in Zevirov sets first.'],
  ])('add overnight: %s', (_name, sets, kind, count, toast) => {
    const r = addOvernight(sets);
    expect(r).toMatchObject({ kind, toast });
    expect(r.sets).toHaveLength(count);
    if (kind === 'success' && count === sets.length)
      expect(r.sets.find((s) => s.id === 'on')?.enabled).toBe(true);
  });
});
