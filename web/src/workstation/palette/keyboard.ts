// The workstation's keyboard: one window key handler that maps a key-down to an action name and
// runs it from the action table of the latest render.
import { useEffect, useRef } from 'react';
import { actionForKey, keyCodeOf, type KeymapOverrides } from '../../shell/keymap';

export interface KeyDown {
  key: string;
  code: string;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  target: EventTarget | null;
}

/** Action name -> what it does. */
export type KeyActions = Readonly<Record<string, (() => void) | undefined>>;

function editable(t: EventTarget | null): boolean {
  if (!t || typeof (t as Element).tagName !== 'string') return false;
  const el = t as HTMLElement;
  const tag = el.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || el.isContentEditable === true;
}

/** The action a key-down asks for, or undefined to leave the key alone. */
export function keyActionOf(e: KeyDown, overrides: KeymapOverrides): string | undefined {
  if (e.metaKey || e.ctrlKey) {
    const k = e.key.toLowerCase();
    if (k === 'k') return 'togglePalette';
    if (k === 'z') return e.shiftKey ? 'redo' : 'undo';
    return undefined;
  }
  if (editable(e.target)) return undefined;
  if (e.key === '?') return 'toggleCheatsheet';
  if (e.key === 'Escape') return 'escape';
  const code = keyCodeOf(e);
  if (code === undefined) return undefined;
  const action = actionForKey(code, overrides);
  if (e.shiftKey && action === 'prev') return 'prevMinute';
  if (e.shiftKey && action === 'next') return 'nextMinute';
  return action;
}

/** Listens while `active`; every found action with a handler runs with the default suppressed. */
export function useKeyboardDispatch(active: boolean, overrides: KeymapOverrides, actions: KeyActions): void {
  const latest = useRef({ overrides, actions });
  latest.current = { overrides, actions };
  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented || e.isComposing) return;
      const name = keyActionOf(e, latest.current.overrides);
      const run = name === undefined ? undefined : latest.current.actions[name];
      if (!run) return;
      e.preventDefault();
      run();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active]);
}
