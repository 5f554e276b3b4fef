// Cmd/Ctrl+A outside a text field would select the whole page (every label of the chart UI);
// inside a field it must still select the field's text.

const GUARD_FLAG = '__bxSelectAllGuard';

const NON_TEXT_INPUTS = new Set([
  'checkbox',
  'radio',
  'range',
  'button',
  'submit',
  'reset',
  'color',
  'file',
  'image',
  'hidden',
]);

/** Text areas, text-like inputs and anything inside content-editable not marked "false". */
export function isEditableTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).closest !== 'function') return false;
  const el = target as Element;
  const tag = el.tagName;
  if (tag === 'TEXTAREA') return true;
  if (tag === 'INPUT') {
    const type = (el.getAttribute('type') ?? 'text').toLowerCase();
    return !NON_TEXT_INPUTS.has(type);
  }
  const host = el.closest('[contenteditable]');
  return host !== null && host.getAttribute('contenteditable')?.toLowerCase() !== 'false';
}

export function isSelectAll(
  e: Pick<KeyboardEvent, 'key' | 'code' | 'metaKey' | 'ctrlKey' | 'altKey' | 'shiftKey'>,
): boolean {
  if (!(e.metaKey || e.ctrlKey) || e.altKey || e.shiftKey) return false;
  // On layouts whose A key is not a Latin letter the physical key tells.
  return e.key.toLowerCase() === 'a' || (!/^[a-z]$/i.test(e.key) && e.code === 'KeyA');
}

function onKeyDown(e: KeyboardEvent): void {
  if (isSelectAll(e) && !isEditableTarget(e.target)) e.preventDefault();
}

/** Installs the guard once per window. */
export function installSelectAllGuard(win: Window = window): void {
  const flags = win as unknown as Record<string, unknown>;
  if (flags[GUARD_FLAG]) return;
  flags[GUARD_FLAG] = true;
  win.addEventListener('keydown', onKeyDown, true);
}
