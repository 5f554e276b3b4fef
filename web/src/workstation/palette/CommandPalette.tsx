// The command palette: a search field over the workstation's commands.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { Icon, KeyCap } from '../../shell/ui';
import { filterCommands, type PaletteCommand } from './commands';

export interface CommandPaletteProps {
  open: boolean;
  onClose: () => void;
  commands: readonly PaletteCommand[];
}

export function CommandPalette({ open, onClose, commands }: CommandPaletteProps) {
  const [query, setQuery] = useState('');
  const [lit, setLit] = useState(0);
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    setQuery('');
    setLit(0);
    field.current?.focus();
  }, [open]);
  const shown = useMemo(() => filterCommands(commands, query), [commands, query]);

  useEffect(() => {
    if (!open) return;
    const row = list.current?.querySelectorAll('[role="option"]')[lit] as HTMLElement | undefined;
    row?.scrollIntoView?.({ block: 'nearest' });
  }, [open, lit, shown]);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (panel.current && !panel.current.contains(e.target as Node)) onClose();
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open, onClose]);

  if (!open) return null;

  const run = (c: PaletteCommand | undefined) => {
    if (!c) return;
    onClose();
    c.run();
  };
  const onKey = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      onClose();
    } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const step = e.key === 'ArrowDown' ? 1 : -1;
      setLit((i) => Math.max(0, Math.min(shown.length - 1, i + step)));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      run(shown[lit]);
    }
  };

  return (
    <div
      className="fixed inset-0 z-[85] flex items-start justify-center bg-abyss/60 p-6"
      style={{ paddingTop: '12vh' }}
    >
      <div
        ref={panel}
        role="dialog"
        aria-label="Command palette"
        className="w-full max-w-[520px] overflow-hidden rounded-lg border border-swell bg-deck shadow-2xl"
        onKeyDown={onKey}
      >
        <div className="flex items-center gap-2 border-b border-swell px-3 py-2">
          <Icon name="search" size={14} />
          <input
            ref={field}
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              setLit(0);
            }}
            placeholder="Search commands…"
            aria-label="Command"
            className="flex-1 bg-transparent text-[13px] text-fog outline-none"
          />
          <KeyCap>esc</KeyCap>
        </div>
        <ul ref={list} role="listbox" aria-label="Commands" className="max-h-[50vh] overflow-y-auto p-1">
          {shown.map((c, i) => (
            <li key={c.id}>
              <button
                type="button"
                role="option"
                aria-selected={i === lit}
                data-command={c.id}
                onMouseEnter={() => setLit(i)}
                onClick={() => run(c)}
                className={`flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-[12.5px] ${
                  i === lit ? 'bg-swell' : ''
                }`}
              >
                {c.icon ? <Icon name={c.icon} size={14} /> : <span className="inline-block w-[14px]" />}
                <span className="flex-1 text-fog">{c.label}</span>
                <span className="text-[10px] uppercase tracking-wider text-mist">{c.group}</span>
                {c.hint && <KeyCap>{c.hint}</KeyCap>}
              </button>
            </li>
          ))}
          {shown.length === 0 && (
            <li className="px-2 py-1.5 text-[12.5px] text-mist">No matching commands</li>
          )}
        </ul>
      </div>
    </div>
  );
}
