// @vitest-environment jsdom
import { beforeAll, describe, expect, it } from 'vitest';

import { installSelectAllGuard } from './selectAllGuard';

function press(target: Element, init: KeyboardEventInit): boolean {
  const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(e);
  return e.defaultPrevented;
}

beforeAll(() => {
  installSelectAllGuard();
  installSelectAllGuard();
  document.body.innerHTML = `
    <div id="chart"><span id="label">ES</span></div>
    <input id="plain" /><input id="search" type="search" /><input id="box" type="checkbox" />
    <textarea id="notes"></textarea>
    <div contenteditable="true"><p id="edit">x</p></div>
    <div contenteditable="false"><p id="locked">x</p></div>`;
});

const el = (id: string) => document.getElementById(id)!;

describe('select-all guard', () => {
  it.each([
    ['chart text, Ctrl+A', 'label', { key: 'a', code: 'KeyA', ctrlKey: true }, true],
    ['chart text, Cmd+A', 'chart', { key: 'a', code: 'KeyA', metaKey: true }, true],
    ['chart text, Cmd+A on a non-Latin layout', 'chart', { key: 'ф', code: 'KeyA', metaKey: true }, true],
    ['checkbox, Ctrl+A', 'box', { key: 'a', code: 'KeyA', ctrlKey: true }, true],
    ['read-only content-editable, Ctrl+A', 'locked', { key: 'a', code: 'KeyA', ctrlKey: true }, true],
    ['text field without type, Ctrl+A', 'plain', { key: 'a', code: 'KeyA', ctrlKey: true }, false],
    ['search field, Cmd+A', 'search', { key: 'a', code: 'KeyA', metaKey: true }, false],
    ['text area, Ctrl+A', 'notes', { key: 'a', code: 'KeyA', ctrlKey: true }, false],
    ['content-editable, Ctrl+A', 'edit', { key: 'a', code: 'KeyA', ctrlKey: true }, false],
    ['chart, Ctrl+Shift+A', 'chart', { key: 'A', code: 'KeyA', ctrlKey: true, shiftKey: true }, false],
    ['chart, Ctrl+Alt+A', 'chart', { key: 'a', code: 'KeyA', ctrlKey: true, altKey: true }, false],
    ['chart, plain a', 'chart', { key: 'a', code: 'KeyA' }, false],
  ] as const)('%s: prevented %s', (_name, id, init, prevented) => {
    expect(press(el(id), init)).toBe(prevented);
  });
});
