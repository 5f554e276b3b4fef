import { describe, expect, it } from 'vitest';
import { DEFAULT_SET_STYLE } from '../../workstation/constants';
import type { SetStyle } from '../display';
import { volumeColumns } from '../volumeColumns';
import {
  columnPatch,
  footprintPatch,
  midShare,
  moveSegment,
  numbersOnlyPatch,
  stampPatch,
  tierCut,
  undoStampPatch,
} from './styleOps';

describe('the paint stamp', () => {
  it('paints the tiers from #2f6fdf and puts back exactly what it overwrote', () => {
    const before = {
      ...DEFAULT_SET_STYLE,
      vpocColor: '#00d0d0',
      volumes: [{ mode: 'total', cHigh: '#111111' }],
    };
    const painted = { ...before, ...stampPatch(before, '#2f6fdf') };
    expect(painted).toMatchObject({
      cVolMid: '#8db0ed',
      cVolLow: '#d1dff8',
      vaEdgeColor: '#2f6fdf',
      vpocColor: '#2f6fdf',
    });
    expect(painted.volumes?.[0]).toMatchObject({ cHigh: '#2f6fdf', cMid: '#8db0ed', cLow: '#d1dff8' });
    const back: Record<string, unknown> = { ...painted, ...undoStampPatch(painted) };
    for (const k of Object.keys(back)) if (back[k] === undefined) delete back[k];
    expect(back).toEqual(before);
  });
});

describe('compound controls', () => {
  it.each([
    [80, 30, 70, 0],
    [20, 30, 20, 50],
    ['x', 30, 0, 70],
    [150, 0, 100, 0],
  ])('top %s with bottom %s is %s, mid %s %%', (value, other, top, mid) => {
    const t = tierCut(value, other);
    expect(t).toBe(top);
    expect(midShare(t, other)).toBe(mid);
  });

  it('removes only footprint columns, keeping the others in order', () => {
    const style = { volumes: [{ mode: 'total', width: 1 }, { footprint: true }, { mode: 'delta' }] };
    expect(footprintPatch(style, false).volumes).toEqual([{ mode: 'total', width: 1 }, { mode: 'delta' }]);
    expect(footprintPatch({}, true).volumes).toHaveLength(2);
  });

  it.each<[string, (s: SetStyle) => Partial<SetStyle>]>([
    ['a gamma edit', (s) => columnPatch(s, 0, { gamma: 0.8 })],
    ['checking "Show footprint"', (s) => footprintPatch(s, true)],
  ])('%s on a style without a column list keeps the column its older keys build', (_n, edit) => {
    // A set made by "Add set": its tiers come from its colour and it has no `volumes` yet.
    const style = {
      ...DEFAULT_SET_STYLE,
      cVolHigh: '#3a86ff',
      cVolMid: '#93bbff',
      cVolLow: '#d7e6ff',
      volWidth: 2,
      mirrorVolume: true,
    };
    const col = volumeColumns({ ...style, ...edit(style) })[0];
    expect(col).toMatchObject({
      cHigh: '#3a86ff',
      cMid: '#93bbff',
      cLow: '#d7e6ff',
      width: 2,
      mirror: true,
      footprint: false,
    });
  });

  it('"Numbers only" with cell numbers off switches them to total', () => {
    expect(numbersOnlyPatch({ cellNumbers: 'off' }, true)).toEqual({ barsOff: true, cellNumbers: 'total' });
    expect(numbersOnlyPatch({ cellNumbers: 'delta' }, true)).toEqual({ barsOff: true });
  });

  it('moves a segment past its visible neighbour only', () => {
    const visible = ['data', 'volume', 'tpo'];
    expect(moveSegment(undefined, visible, 'tpo', -1)).toEqual([
      'data',
      'tpo',
      'footprint',
      'volume',
      'cp',
      'cpdata',
      'expanded',
    ]);
    expect(moveSegment(undefined, visible, 'data', -1)[0]).toBe('data');
  });
});
