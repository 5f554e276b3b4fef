// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { defaultSettings, type WorkstationSettings } from '../settings';
import { DEFAULT_ZEVIROV_SET } from '../constants';
import type { UserLevels } from '../userLevels/useUserLevels';
import type { HeldLevel } from '../userLevels/types';
import { lvnThreshold, priorLineWidth, toggleInList, toggleSource } from './refOps';
import { ReferencesPanel, useRefCollapse } from './ReferencesPanel';

afterEach(cleanup);

const ALL = ['rth', 'on', 'asia'];

describe('set lists', () => {
  it.each<[string, string[], string, boolean, boolean, string[]]>([
    ['an empty all-list unchecked keeps the others', [], 'on', false, true, ['rth', 'asia']],
    ['an empty all-list checked stays every set', [], 'on', true, true, ALL],
    ['a plain list appends', ['rth'], 'on', true, false, ['rth', 'on']],
    ['a plain list removes', ['rth', 'on'], 'rth', false, false, ['on']],
    ['an empty plain list unchecked stays empty', [], 'on', false, false, []],
  ])('%s', (_n, list, id, on, all, want) => {
    expect(toggleInList(list, id, on, ALL, all)).toEqual(want);
  });

  it('drops a source entry once every set is checked again, restoring the default', () => {
    const one = toggleSource({}, 'rth', 'asia', false, ALL);
    expect(one).toEqual({ rth: ['rth', 'on'] });
    const two = toggleSource(one, 'rth', 'on', false, ALL);
    expect(two).toEqual({ rth: ['rth'] });
    const back = toggleSource(toggleSource(two, 'rth', 'on', true, ALL), 'rth', 'asia', true, ALL);
    expect(back).toEqual({});
  });

  it.each<[string, number]>([
    ['0', 1],
    ['2.7', 2],
    ['-5', 1],
    ['', 1],
    ['350', 350],
  ])('an LVN threshold typed as "%s" stores %s', (text, want) => {
    expect(lvnThreshold(text)).toBe(want);
  });

  it.each<[string, number]>([
    ['9', 6],
    ['0.1', 0.5],
    ['', 1.5],
    ['abc', 1.5],
    ['2.5', 2.5],
  ])('a prior width typed as "%s" reads %s', (text, want) => {
    expect(priorLineWidth(text)).toBe(want);
  });
});

const SETS = [
  { ...DEFAULT_ZEVIROV_SET, id: 'rth', name: 'RTH', color: '#e8b04b' },
  {
    ...DEFAULT_ZEVIROV_SET,
    id: 'on',
    name: 'Overnight',
    color: '#3aa0ff',
    sessionStart: 1080,
    sessionEnd: 570,
  },
];

function levelsStub(held: HeldLevel[] = []): UserLevels {
  return {
    holdLevels: true,
    setHoldLevels: vi.fn(),
    carryLevels: false,
    setCarryLevels: vi.fn(),
    heldLevels: held,
    setHeldLevels: vi.fn(),
    manualLines: [],
    setManualLines: vi.fn(),
    manualZones: [],
    setManualZones: vi.fn(),
    exportLevelSet: vi.fn(async () => {}),
    importLevelSetFile: vi.fn(async () => {}),
    reload: vi.fn(),
  };
}

let current: WorkstationSettings;
function Host({
  start,
  levels = levelsStub(),
}: {
  start?: Partial<WorkstationSettings>;
  levels?: UserLevels;
}) {
  const [s, setS] = useState<WorkstationSettings>(() => ({
    ...defaultSettings(),
    zevirovSets: SETS,
    ...start,
  }));
  current = s;
  const collapse = useRefCollapse();
  return (
    <ReferencesPanel
      settings={s}
      patch={(p) => setS((x) => ({ ...x, ...p }))}
      levels={levels}
      onImport={() => {}}
      precision={2}
      collapse={collapse}
    />
  );
}

const sectionOf = (key: string) =>
  within(document.querySelector(`[data-ref-section="${key}"]`) as HTMLElement);

describe('References panel', () => {
  it('shows every set checked for an empty Naked VPOC list, and unchecking one stores the others', () => {
    render(<Host />);
    const virgin = sectionOf('virgin');
    const boxes = [virgin.getByLabelText('RTH'), virgin.getByLabelText('Overnight')] as HTMLInputElement[];
    expect(boxes.map((b) => b.checked)).toEqual([true, true]);
    fireEvent.click(boxes[1]);
    expect(current.virginGenSets).toEqual(['rth']);
  });

  it('lists only generating sets under Reference sources and drops the entry when all are back', () => {
    render(<Host start={{ weakRefsOn: true }} />);
    const weak = sectionOf('weak');
    expect(weak.getByText('Pick a set under Generate for sets first.')).toBeTruthy();
    fireEvent.click(weak.getAllByLabelText('Overnight')[0]);
    expect(weak.queryByText('RTH reads')).toBeNull();
    const reads = within(document.querySelector('[data-weak-sources="on"]') as HTMLElement);
    const own = reads.getByLabelText('Overnight (own prior day)') as HTMLInputElement;
    expect(own.checked).toBe(true);
    fireEvent.click(reads.getByLabelText('RTH'));
    expect(current.weakSourceSets).toEqual({ on: ['on'] });
    fireEvent.click(reads.getByLabelText('RTH'));
    expect(current.weakSourceSets).toEqual({});
  });

  it('keeps the LVN thresholds whole and at least 1, and clamps the prior width', () => {
    render(<Host start={{ lvnOn: true }} />);
    fireEvent.change(screen.getByLabelText('Interior LVN threshold (contracts)'), { target: { value: '0' } });
    fireEvent.change(screen.getByLabelText('Edge LVN threshold (contracts)'), { target: { value: '2.7' } });
    expect([current.lvnInteriorMax, current.lvnEdgeMax]).toEqual([1, 2]);
    const width = screen.getByLabelText('Prior level line width');
    fireEvent.change(width, { target: { value: '9' } });
    expect(current.priorLineWidth).toBe(6);
    fireEvent.change(width, { target: { value: '' } });
    expect(current.priorLineWidth).toBe(1.5);
  });

  it('hides a section that is off and brings back its fold when it is on again', () => {
    render(<Host />);
    const virgin = sectionOf('virgin');
    const fold = () => virgin.getByRole('button', { name: 'Settings' });
    expect(fold().textContent).toBe('▾');
    fireEvent.click(fold());
    expect(fold().textContent).toBe('▸');
    expect(virgin.queryByLabelText('Naked VPOC line width')).toBeNull();
    const sw = virgin.getByRole('switch', { name: 'Naked VPOC' });
    fireEvent.click(sw);
    expect(virgin.queryByRole('button', { name: 'Settings' })).toBeNull();
    fireEvent.click(sw);
    expect(fold().textContent).toBe('▸');
    fireEvent.click(fold());
    expect(virgin.getByLabelText('Naked VPOC line width')).toBeTruthy();
  });

  it('edits the prior grid and the set row, which waits for a set', () => {
    render(<Host />);
    fireEvent.click(screen.getByLabelText('Prior week VAH'));
    fireEvent.click(screen.getByLabelText('Prior day POC'));
    expect(current.priorLevelSet).toEqual(['day:high', 'day:low', 'day:vah', 'day:val', 'week:vah']);
    const setH = screen.getByLabelText('Set prior day VPOC') as HTMLInputElement;
    expect(setH.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Prior day of another set'), { target: { value: 'on' } });
    expect(setH.disabled).toBe(false);
    fireEvent.click(setH);
    expect(current).toMatchObject({ priorSetId: 'on', priorSetKinds: ['high', 'low', 'vpoc'] });
  });

  it('swaps the Naked VPOC line colour between the set colour and its own', () => {
    render(<Host />);
    const useSet = sectionOf('virgin').getAllByLabelText('Use set color')[0] as HTMLInputElement;
    expect(screen.queryByRole('button', { name: 'Choose naked VPOC line color' })).toBeNull();
    fireEvent.click(useSet);
    expect(current.refLineColors.virgin).toBe('#ff8c42');
    expect(screen.getByRole('button', { name: 'Choose naked VPOC line color' })).toBeTruthy();
  });

  it.each([
    "Which sets' levels this set reads as references: its own prior day (high, low, close, gap) and other sets that finished earlier the same trading day, plus their carried weak and poor levels. Default: everything.",
    "True gaps compare the open to the prior session's close instead of its range.",
    "The prior day's, week's, and month's high, low, value area, and POCs as standing lines across the chart. Prior week draws dashed, prior month dotted (it needs a month or more loaded). Naked VPOC already draws the untested prior VPOC, so VPOC here starts off.",
    "The last row reads another set's own prior session, for example the prior overnight, in that set's color. Prior day only; the set has to show more than today.",
  ])('shows the hint "%s" as written', (hint) => {
    render(<Host start={{ weakRefsOn: true, gapsOn: true, gapMode: 'true', priorLevelsOn: true }} />);
    expect(screen.getByText(hint)).toBeTruthy();
  });

  it('offers to clear the held levels, counting them', () => {
    const levels = levelsStub([{ id: 'a' } as unknown as HeldLevel, { id: 'b' } as unknown as HeldLevel]);
    render(<Host levels={levels} />);
    act(() => fireEvent.click(screen.getByRole('button', { name: 'Clear 2 held level(s)' })));
    const clear = (levels.setHeldLevels as ReturnType<typeof vi.fn>).mock.calls[0][0] as (
      l: unknown[],
    ) => unknown[];
    expect(clear([1, 2])).toEqual([]);
    fireEvent.click(screen.getByRole('switch', { name: 'Hold levels' }));
    expect(levels.setHoldLevels).toHaveBeenCalledWith(false);
    expect(current.holdLevels).toBe(false);
  });
});
