// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { CommandPalette } from './CommandPalette';
import { filterCommands, paletteCommands, type CommandActions } from './commands';
import { keyActionOf, type KeyDown } from './keyboard';

function actions(): CommandActions & Record<string, ReturnType<typeof vi.fn>> {
  return new Proxy({} as Record<string, ReturnType<typeof vi.fn>>, {
    get: (t, k: string) => (t[k] ??= vi.fn()),
  }) as CommandActions & Record<string, ReturnType<typeof vi.fn>>;
}

describe('palette commands', () => {
  it('lists the commands in order, the IB entry following the feed', () => {
    const list = paletteCommands(actions(), { ibLive: false, mod: '⌘' });
    expect(list.map((c) => c.id)).toEqual([
      'view-multi', 'view-composite', 'fit-recent', 'connections', 'ib-connect', 'theme-dark', 'theme-calm',
      'theme-cb', 'tg-watchboard', 'tg-synccrosshair', 'new-window', 'tg-vwap', 'add-overnight', 'tg-replay',
      'journal-note', 'tg-measure', 'add-line', 'add-zone', 'import', 'sample', 'export', 'morning-brief',
      'settings', 'feedback', 'whatsnew', 'about', 'replay-tour', 'compass', 'plan-new', 'debrief', 'shortcuts',
      'undo', 'redo', 'reset', 'glossary', 'reading',
    ]); // prettier-ignore
    expect(list.find((c) => c.id === 'ib-connect')?.label).toBe('Connect IB feed');
    expect(list.find((c) => c.id === 'redo')?.hint).toBe('⌘⇧Z');
    const live = paletteCommands(actions(), { ibLive: true, mod: 'Ctrl+' });
    expect(live.find((c) => c.id === 'ib-connect')?.label).toBe('Disconnect IB feed');
    expect(live.find((c) => c.id === 'undo')?.hint).toBe('Ctrl+Z');
  });

  it.each([
    ['ib con', ['Connections...', 'Connect IB feed']],
    ['  THEME   calm ', ['Theme: Calm']],
    ['globex', ['Add overnight profile']],
    ['zzz', []],
  ])('filters "%s" on label, group, hint and keywords', (q, labels) => {
    const list = paletteCommands(actions(), { ibLive: false, mod: '⌘' });
    expect(filterCommands(list, q).map((c) => c.label)).toEqual(labels);
  });
});

describe('command palette', () => {
  it('moves the highlight, runs on Enter after closing, and says when nothing matches', () => {
    const a = actions();
    const order: string[] = [];
    const onClose = vi.fn(() => order.push('close'));
    vi.mocked(a.fitRecent).mockImplementation(() => void order.push('run'));
    const commands = paletteCommands(a, { ibLive: false, mod: '⌘' });
    render(<CommandPalette open onClose={onClose} commands={commands} />);
    const field = screen.getByPlaceholderText('Search commands…');
    expect(document.activeElement).toBe(field);
    fireEvent.keyDown(field, { key: 'ArrowUp' });
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(order).toEqual(['close', 'run']);
    fireEvent.change(field, { target: { value: 'nothing like it' } });
    expect(screen.getByText('No matching commands')).toBeTruthy();
    fireEvent.mouseDown(document.body);
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe('keyboard dispatch', () => {
  const input = document.createElement('input');
  const key = (k: string, more: Partial<KeyDown> = {}): KeyDown => ({
    key: k,
    code: '',
    altKey: false,
    ctrlKey: false,
    metaKey: false,
    shiftKey: false,
    target: document.body,
    ...more,
  });
  it.each([
    ['Cmd+K', key('k', { metaKey: true }), 'togglePalette'],
    ['Cmd+K in a text field', key('k', { metaKey: true, target: input }), 'togglePalette'],
    ['Ctrl+Shift+Z in a text field', key('Z', { ctrlKey: true, shiftKey: true, target: input }), 'redo'],
    ['k in a text field', key('k', { target: input }), undefined],
    ['r in a text field', key('r', { target: input }), undefined],
    ['Ctrl+R', key('r', { ctrlKey: true }), undefined],
    ['?', key('?', { shiftKey: true }), 'toggleCheatsheet'],
    ['r', key('r'), 'toggleReplay'],
    ['[', key('['), 'toggleRail'],
    ['+', key('+'), 'zoomIn'],
    ['Left', key('ArrowLeft'), 'prev'],
    ['Shift+Left', key('ArrowLeft', { shiftKey: true }), 'prevMinute'],
    ['Shift+Right', key('ArrowRight', { shiftKey: true }), 'nextMinute'],
    ['Shift alone', key('Shift', { shiftKey: true }), undefined],
    ['Escape', key('Escape'), 'escape'],
  ])('%s', (_, e, want) => {
    expect(keyActionOf(e, {})).toBe(want);
  });

  it('reads the user keymap with Alt in front', () => {
    expect(keyActionOf(key('µ', { altKey: true, code: 'KeyM' }), { toggleView: 'alt+m' })).toBe('toggleView');
    expect(keyActionOf(key('m'), { toggleView: 'alt+m' })).toBeUndefined();
    expect(keyActionOf(key('t'), { 'tool:trendline': 't' })).toBe('tool:trendline');
  });
});
