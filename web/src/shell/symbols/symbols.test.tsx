// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { SYMBOL_REGISTRY, pickerGroupTabs, searchSymbols, symbolEntry, withRecentSymbol } from './registry';
import { SymbolPicker, type SymbolPickerProps } from './SymbolPicker';

afterEach(cleanup);

describe('symbol registry', () => {
  it('lists the 22 futures with their catalog exchanges and shows only groups that hold one', () => {
    expect(SYMBOL_REGISTRY).toHaveLength(22);
    expect(SYMBOL_REGISTRY.find((e) => e.code === 'ZB')?.exchange).toBe('CBOT');
    expect(pickerGroupTabs().map((t) => t.label)).toEqual([
      'All',
      'Index',
      'Rates',
      'Currencies',
      'Energy',
      'Metals',
    ]);
    expect(() => symbolEntry('XYZ', 'Nothing', 'index')).toThrow(
      'symbolRegistry: XYZ is not in FUTURES_CATALOG',
    );
  });

  it('ranks "e": code prefix, then name words, then names that contain it', () => {
    expect(searchSymbols(' e ').map((e) => e.code)).toEqual([
      'ES',
      'MES',
      'NQ',
      'MNQ',
      'YM',
      'MYM',
      'RTY',
      'M2K',
      '6E',
      'ZB',
      'ZN',
      'ZF',
      'ZT',
      '6J',
      'CL',
      'MCL',
      'NG',
      'SI',
      'HG',
    ]);
  });

  it.each([
    ['NQ', ['NQ', 'MNQ']],
    ['M', ['MES', 'MNQ', 'MYM', 'M2K', 'MCL', 'MGC', 'ES', 'NQ', 'YM', 'RTY']],
    ['GOLD', ['GC', 'MGC']],
    ['', SYMBOL_REGISTRY.map((e) => e.code)],
  ])('search %j', (q, codes) => {
    expect(searchSymbols(q).map((e) => e.code)).toEqual(codes);
  });

  it('keeps recents newest first, without repeats, at most 8', () => {
    const list = ['A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'];
    expect(withRecentSymbol(list, 'C')).toEqual(['C', 'A', 'B', 'D', 'E', 'F', 'G', 'H']);
    expect(withRecentSymbol(list, 'Z')).toEqual(['Z', 'A', 'B', 'C', 'D', 'E', 'F', 'G']);
  });
});

function openPicker(props: Partial<SymbolPickerProps> = {}) {
  const onPick = vi.fn();
  const onClose = vi.fn();
  render(<SymbolPicker open onClose={onClose} onPick={onPick} {...props} />);
  const field = screen.getByRole('textbox', { name: 'Symbol' });
  const type = (text: string) => fireEvent.change(field, { target: { value: text } });
  const key = (k: string) => fireEvent.keyDown(field, { key: k });
  const lit = () =>
    screen.queryAllByRole('option').findIndex((o) => o.getAttribute('aria-selected') === 'true');
  return { onPick, onClose, field, type, key, lit };
}

describe('SymbolPicker', () => {
  it('Enter on an unlisted contract picks it as typed, unless only listed futures are allowed', () => {
    const free = openPicker();
    expect(free.field.getAttribute('placeholder')).toBe('Search futures, or type a contract (ES)');
    free.type('clz6');
    expect(free.lit()).toBe(-1);
    expect(screen.getByText('connect this contract')).toBeTruthy();
    free.key('Enter');
    expect(free.onPick).toHaveBeenCalledWith('CLZ6');
    expect(free.onClose).toHaveBeenCalled();
    cleanup();

    const listed = openPicker({ listedOnly: true });
    expect(listed.field.getAttribute('placeholder')).toBe('Search futures');
    listed.type('CLZ6');
    expect(screen.getByText('Only the listed futures for now.')).toBeTruthy();
    listed.key('Enter');
    expect(listed.onPick).not.toHaveBeenCalled();
    expect(listed.onClose).not.toHaveBeenCalled();
  });

  it('typing highlights the first row; arrows move it without wrapping; Enter picks it', () => {
    const p = openPicker();
    expect(p.lit()).toBe(-1);
    p.type('nq');
    expect(p.lit()).toBe(0);
    p.key('ArrowUp');
    expect(p.lit()).toBe(0);
    p.key('ArrowDown');
    p.key('ArrowDown');
    p.key('ArrowDown');
    expect(p.lit()).toBe(1);
    p.key('Enter');
    expect(p.onPick).toHaveBeenCalledWith('MNQ');
  });

  it('shows matching recents first in "All" only, with listedOnly only listed ones', () => {
    const p = openPicker({ recents: ['CLZ6', 'NQ', 'ES'], listedOnly: true });
    p.type('q');
    const codes = () => screen.queryAllByRole('option').map((o) => o.querySelector('span')?.textContent);
    expect(codes()).toEqual(['NQ', 'NQ', 'MNQ']);
    fireEvent.click(screen.getByRole('tab', { name: 'Index' }));
    expect(codes()).toEqual(['NQ', 'MNQ']);
  });

  it('offers "Search all" when the group has no match but "All" has, and Enter switches', () => {
    const p = openPicker();
    fireEvent.click(screen.getByRole('tab', { name: 'Metals' }));
    p.type('nq');
    expect(screen.getByText('No match in Metals. Search all')).toBeTruthy();
    p.key('Enter');
    expect(p.onPick).not.toHaveBeenCalled();
    expect(screen.getByRole('tab', { name: 'All' }).getAttribute('aria-selected')).toBe('true');
    expect(p.lit()).toBe(0);
  });

  it('a refusal keeps the picker open with the reason; typing clears it; Escape closes', () => {
    const refuse = (code: string) => (code === 'GC' ? 'No Gold on this feed.' : undefined);
    const p = openPicker({ refuse });
    p.type('gc');
    p.key('Enter');
    expect(screen.getByRole('alert').textContent).toBe('No Gold on this feed.');
    expect(p.onPick).not.toHaveBeenCalled();
    expect(p.onClose).not.toHaveBeenCalled();
    p.type('es');
    expect(screen.queryByRole('alert')).toBeNull();
    p.key('Escape');
    expect(p.onClose).toHaveBeenCalled();
  });

  it('reopening resets the query, group and error', () => {
    const onPick = vi.fn();
    const { rerender } = render(<SymbolPicker open onClose={() => {}} onPick={onPick} refuse={() => 'no'} />);
    fireEvent.click(screen.getByRole('tab', { name: 'Rates' }));
    fireEvent.change(screen.getByRole('textbox'), { target: { value: 'zn' } });
    fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Enter' });
    act(() => rerender(<SymbolPicker open={false} onClose={() => {}} onPick={onPick} />));
    act(() => rerender(<SymbolPicker open onClose={() => {}} onPick={onPick} />));
    expect((screen.getByRole('textbox') as HTMLInputElement).value).toBe('');
    expect(screen.getByRole('tab', { name: 'All' }).getAttribute('aria-selected')).toBe('true');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('textbox'));
  });
});
