import { useEffect, useRef, useState } from 'react';
import { Modal } from '../ui';
import {
  FIXED_SHORTCUTS,
  KEY_ACTIONS,
  bindingConflict,
  isToolAction,
  keyCodeOf,
  keyLabel,
  keysFor,
  withBinding,
  withoutBinding,
  type KeyAction,
  type KeymapOverrides,
} from './keymap';

export interface KeymapEditorProps {
  overrides: KeymapOverrides;
  onChange: (next: KeymapOverrides) => void;
}

const CTRL_MESSAGE = 'Cmd/Ctrl combos are reserved for system shortcuts.';

function buttonHint(action: KeyAction, overrides: KeymapOverrides): string {
  const custom = Object.prototype.hasOwnProperty.call(overrides, action.id);
  if (isToolAction(action.id)) {
    return keysFor(action.id, overrides).length > 0
      ? 'Click to change; Backspace clears it.'
      : 'Click, then press a key';
  }
  return custom ? 'Custom binding. Click to rebind; Backspace for default.' : 'Click to rebind';
}

export function KeymapEditor({ overrides, onChange }: KeymapEditorProps) {
  const [capturing, setCapturing] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const latest = useRef({ overrides, onChange });
  latest.current = { overrides, onChange };

  useEffect(() => {
    if (capturing === null) return;
    // Taken in the capture phase on the window, so no other key handler of the page sees it.
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      const { overrides: current, onChange: change } = latest.current;
      if (e.key === 'Escape') {
        setCapturing(null);
        setMessage(null);
        return;
      }
      if (e.key === 'Backspace' || e.key === 'Delete') {
        change(withoutBinding(current, capturing));
        setCapturing(null);
        setMessage(null);
        return;
      }
      if (e.metaKey || e.ctrlKey) {
        setMessage(CTRL_MESSAGE);
        return;
      }
      const code = keyCodeOf(e);
      if (code === undefined) return;
      const conflict = bindingConflict(code, capturing, current);
      if (conflict) {
        setMessage(conflict);
        return;
      }
      change(withBinding(current, capturing, code));
      setCapturing(null);
      setMessage(null);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [capturing]);

  const row = (action: KeyAction) => {
    const keys = keysFor(action.id, overrides);
    const active = capturing === action.id;
    const text = active ? 'press a key…' : keys.length > 0 ? keys.map(keyLabel).join(' / ') : 'Not set';
    return (
      <li key={action.id} className="flex items-center justify-between gap-3 py-1">
        <span className="text-[12px] text-fog">{action.label}</span>
        <button
          type="button"
          title={buttonHint(action, overrides)}
          aria-label={`${action.label}: ${text}`}
          onClick={() => {
            setMessage(null);
            setCapturing(active ? null : action.id);
          }}
          className={`min-w-16 rounded border px-2 py-0.5 font-mono text-[11px] ${
            active ? 'border-gold text-gold' : 'border-swell text-mist hover:text-fog'
          }`}
        >
          {text}
        </button>
      </li>
    );
  };

  const hasOverrides = Object.keys(overrides).length > 0;
  return (
    <div className="text-[12px]">
      <p className="mb-2 text-mist">
        Click a key to rebind it, then press the new key (Alt combos work). Backspace restores the default,
        Esc cancels.
      </p>
      {message && (
        <p role="alert" className="mb-2 text-blood">
          {message}
        </p>
      )}
      <ul>{KEY_ACTIONS.filter((a) => !isToolAction(a.id)).map(row)}</ul>
      <h3 className="mt-3 text-[12px] font-semibold text-fog">Drawing tools</h3>
      <p className="text-mist">None are set at first. Click Not set, then press a key.</p>
      <ul>{KEY_ACTIONS.filter((a) => isToolAction(a.id)).map(row)}</ul>
      <ul className="mt-3 border-t border-swell pt-2">
        {FIXED_SHORTCUTS.map((s) => (
          <li key={s.label} className="flex items-center justify-between gap-3 py-1">
            <span className="text-fog">{s.label}</span>
            <span className="font-mono text-[11px] text-mist">{s.keys}</span>
          </li>
        ))}
      </ul>
      {hasOverrides && (
        <button
          type="button"
          onClick={() => {
            setCapturing(null);
            setMessage(null);
            onChange({});
          }}
          className="mt-3 rounded border border-swell px-2 py-1 text-mist hover:text-fog"
        >
          Reset all to defaults
        </button>
      )}
    </div>
  );
}

/** The "Keyboard shortcuts" sheet, opened by the Help menu and the "?" key. */
export function KeyboardShortcutsModal({
  open,
  onClose,
  overrides,
  onChange,
}: KeymapEditorProps & { open: boolean; onClose: () => void }) {
  return (
    <Modal open={open} onClose={onClose} title="Keyboard shortcuts" width={420}>
      <KeymapEditor overrides={overrides} onChange={onChange} />
    </Modal>
  );
}
