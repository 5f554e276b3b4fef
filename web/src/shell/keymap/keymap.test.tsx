// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { KeymapEditor } from './KeymapEditor';
import {
  actionForKey,
  bindingConflict,
  keyCodeOf,
  keyLabel,
  keysFor,
  withBinding,
  type KeymapOverrides,
} from './keymap';

afterEach(cleanup);

const ev = (key: string, extra: Partial<KeyboardEvent> = {}) =>
  ({ key, code: '', altKey: false, ctrlKey: false, metaKey: false, ...extra }) as KeyboardEvent;

describe('key codes and labels', () => {
  it.each([
    [ev('M'), 'm'],
    [ev(' ', { code: 'Space' }), ' '],
    [ev('ArrowLeft'), 'arrowleft'],
    [ev('µ', { code: 'KeyM', altKey: true }), 'alt+m'],
    [ev('¡', { code: 'Digit1', altKey: true }), 'alt+1'],
    [ev('Shift'), undefined],
    [ev('Alt', { altKey: true, code: 'AltLeft' }), undefined],
    [ev('Dead', { code: 'Quote' }), undefined],
    [ev('k', { ctrlKey: true }), undefined],
    [ev('k', { metaKey: true }), undefined],
  ])('%j gives %j', (e, code) => {
    expect(keyCodeOf(e)).toBe(code);
  });

  it.each([
    ['alt+m', 'Alt M'],
    ['arrowleft', '←'],
    [' ', 'Space'],
    ['pagedown', 'PgDn'],
    ['[', '['],
    ['f5', 'F5'],
    ['insert', 'Insert'],
  ])('%j shows as %j', (code, text) => {
    expect(keyLabel(code)).toBe(text);
  });
});

describe('bindings', () => {
  it('an override replaces the defaults; binding the first default removes it', () => {
    let o: KeymapOverrides = withBinding({}, 'zoomIn', 'z');
    expect(keysFor('zoomIn', o)).toEqual(['z']);
    expect(actionForKey('=', o)).toBeUndefined();
    o = withBinding(o, 'zoomIn', '+');
    expect(o).toEqual({});
    expect(keysFor('zoomIn', o)).toEqual(['+', '=']);
    expect(actionForKey('=', o)).toBe('zoomIn');
  });

  it.each([
    ['escape', 'toggleView', {}, '"Escape" is reserved.'],
    [' ', 'tool:pen', {}, '"Space" is reserved.'],
    [
      'm',
      'tool:trendline',
      { toggleView: 'x' },
      `"M" is the chart's own key for Toggle multi / composite view. Pick another key.`,
    ],
    ['=', 'tool:ray', {}, `"=" is the chart's own key for Zoom in. Pick another key.`],
    [
      'r',
      'toggleView',
      {},
      '"R" is already used by Toggle replay. Clear that one first, or pick another key.',
    ],
    [
      'alt+m',
      'tool:rect',
      { 'tool:pen': 'alt+m' },
      '"Alt M" is already used by Quill (freehand). Clear that one first, or pick another key.',
    ],
    [
      'x',
      'toggleVwap',
      { toggleView: 'x' },
      '"X" is already used by Toggle multi / composite view. Clear that one first, or pick another key.',
    ],
    ['m', 'toggleReplay', { toggleView: 'x' }, undefined],
    ['m', 'toggleView', {}, undefined],
    ['k', 'tool:measure', {}, undefined],
  ])('binding %j to %s with %j', (code, id, overrides, message) => {
    expect(bindingConflict(code, id, overrides)).toBe(message);
  });
});

function Editor({ initial = {}, spy }: { initial?: KeymapOverrides; spy: (o: KeymapOverrides) => void }) {
  const [o, setO] = useState(initial);
  return (
    <KeymapEditor
      overrides={o}
      onChange={(next) => {
        spy(next);
        setO(next);
      }}
    />
  );
}

describe('KeymapEditor', () => {
  const button = (label: string) =>
    screen.getByRole('button', { name: new RegExp(`^${label.replace(/[()/[\]]/g, '\\$&')}:`) });
  const press = (init: KeyboardEventInit) => fireEvent.keyDown(document.body, init);

  it('captures a key before the page sees it, refuses conflicts and stores Alt combos by physical key', () => {
    const spy = vi.fn();
    const pageKeys = vi.fn();
    window.addEventListener('keydown', pageKeys);
    render(<Editor spy={spy} />);
    const pen = button('Quill (freehand)');
    expect(pen.textContent).toBe('Not set');
    expect(pen.getAttribute('title')).toBe('Click, then press a key');
    fireEvent.click(pen);
    expect(pen.textContent).toBe('press a key…');
    press({ key: 'm' });
    expect(screen.getByRole('alert').textContent).toBe(
      `"M" is the chart's own key for Toggle multi / composite view. Pick another key.`,
    );
    press({ key: 'c', ctrlKey: true });
    expect(screen.getByRole('alert').textContent).toBe('Cmd/Ctrl combos are reserved for system shortcuts.');
    press({ key: 'Shift' });
    expect(pen.textContent).toBe('press a key…');
    press({ key: 'µ', code: 'KeyM', altKey: true });
    expect(spy).toHaveBeenLastCalledWith({ 'tool:pen': 'alt+m' });
    expect(pen.textContent).toBe('Alt M');
    expect(pen.getAttribute('title')).toBe('Click to change; Backspace clears it.');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(pageKeys).not.toHaveBeenCalled();
    window.removeEventListener('keydown', pageKeys);
  });

  it('Backspace restores the default, Escape cancels, "Reset all" clears every override', () => {
    const spy = vi.fn();
    render(<Editor spy={spy} initial={{ toggleView: 'x', 'tool:ray': 'y' }} />);
    const view = button('Toggle multi / composite view');
    expect(view.textContent).toBe('X');
    expect(view.getAttribute('title')).toBe('Custom binding. Click to rebind; Backspace for default.');
    fireEvent.click(view);
    press({ key: 'Escape' });
    expect(view.textContent).toBe('X');
    fireEvent.click(view);
    press({ key: 'Backspace' });
    expect(spy).toHaveBeenLastCalledWith({ 'tool:ray': 'y' });
    expect(view.textContent).toBe('M');
    expect(button('Zoom in').textContent).toBe('+ / =');
    fireEvent.click(screen.getByRole('button', { name: 'Reset all to defaults' }));
    expect(spy).toHaveBeenLastCalledWith({});
    expect(screen.queryByRole('button', { name: 'Reset all to defaults' })).toBeNull();
  });
});
