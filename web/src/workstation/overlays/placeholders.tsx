// Plain forms of the drawing toolbar, the drawing editor, the command palette and the Morning
// Brief dialog. Each takes the inputs its full form will take, so that the workstation's mounts
// stay as they are when the full forms replace these.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { HELP_CARDS, HelpCard, Icon, IconButton } from '../../shell/ui';

// ---- drawing toolbar ----

export interface DrawingToolbarProps {
  tool: string;
  onSelect: (tool: string) => void;
  /** All drawings hidden (not stored). */
  drawingsHidden: boolean;
  onToggleDrawings: () => void;
  onExportPng: () => void;
  /** The `hidePalette` preference. */
  hidden: boolean;
  onShowAgain: () => void;
}

export function DrawingToolbar(p: DrawingToolbarProps) {
  if (p.hidden) {
    return (
      <div className="absolute left-2 top-9 z-20" data-tour="tools">
        <IconButton icon="pen" label="Show drawing toolbar" size={14} onClick={p.onShowAgain} />
      </div>
    );
  }
  return (
    <div
      className="absolute left-2 top-9 z-20 flex flex-col gap-1 rounded-md border border-swell bg-deck/90 p-1"
      data-tour="tools"
      data-testid="drawing-toolbar"
    >
      <HelpCard card={HELP_CARDS.toolPalette}>
        <div className="flex flex-col gap-1">
          <IconButton
            icon="cursor"
            label="Select / move"
            size={14}
            active={p.tool === 'cursor'}
            onClick={() => p.onSelect('cursor')}
          />
          <IconButton
            icon="ruler"
            label="Measure (drag)"
            size={14}
            active={p.tool === 'measure'}
            onClick={() => p.onSelect('measure')}
          />
          <IconButton
            icon={p.drawingsHidden ? 'eye-off' : 'eye'}
            label={p.drawingsHidden ? 'Show drawings' : 'Hide all drawings'}
            size={14}
            active={p.drawingsHidden}
            onClick={p.onToggleDrawings}
          />
          <IconButton icon="camera" label="Export PNG" size={14} onClick={p.onExportPng} />
        </div>
      </HelpCard>
    </div>
  );
}

// ---- drawing editor popover ----

export interface EditedDrawing {
  id: string;
  tool: string;
  color: string;
  text?: string;
}

export interface DrawingEditorPopoverProps {
  drawing: EditedDrawing;
  position: { x: number; y: number };
  onUpdate: (id: string, patch: Partial<EditedDrawing>) => void;
  onRemove: (id: string) => void;
  onRemoveAll: () => void;
  onClose: () => void;
}

export function DrawingEditorPopover(p: DrawingEditorPopoverProps) {
  const { onClose } = p;
  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  const x = Math.max(4, Math.min(p.position.x, window.innerWidth - 232));
  const y = Math.max(4, Math.min(p.position.y, window.innerHeight - 300));
  const item = 'block w-full px-3 py-1.5 text-left hover:bg-swell/60';
  return (
    <>
      <div
        className="fixed inset-0 z-[60]"
        onMouseDown={onClose}
        onContextMenu={(e) => {
          e.preventDefault();
          onClose();
        }}
      />
      <div
        role="menu"
        aria-label={p.drawing.tool}
        className="fixed z-[61] w-56 rounded-md border border-swell bg-deck py-1 text-[12px] text-fog shadow-xl"
        style={{ left: x, top: y }}
      >
        <div className="px-3 py-1 text-[10px] uppercase tracking-wide text-mist">{p.drawing.tool}</div>
        <button
          type="button"
          role="menuitem"
          className={item}
          onClick={() => {
            p.onRemove(p.drawing.id);
            onClose();
          }}
        >
          Delete
        </button>
        <button
          type="button"
          role="menuitem"
          className={item}
          onClick={() => {
            p.onRemoveAll();
            onClose();
          }}
        >
          Delete all drawings
        </button>
      </div>
    </>
  );
}

// ---- command palette ----

export interface PaletteCommand {
  id: string;
  label: string;
  group: string;
  icon?: string;
  hint?: string;
  keywords?: readonly string[];
  run: () => void;
}

function matches(c: PaletteCommand, q: string): boolean {
  if (q === '') return true;
  const hay = [c.label, c.group, c.hint ?? '', ...(c.keywords ?? [])].join(' ').toLowerCase();
  return q
    .toLowerCase()
    .split(/\s+/)
    .every((w) => hay.includes(w));
}

export interface CommandPaletteProps {
  open: boolean;
  onClose: () => void;
  commands: readonly PaletteCommand[];
}

export function CommandPalette({ open, onClose, commands }: CommandPaletteProps) {
  const [query, setQuery] = useState('');
  const [lit, setLit] = useState(0);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!open) return;
    setQuery('');
    setLit(0);
    field.current?.focus();
  }, [open]);
  const shown = useMemo(() => commands.filter((c) => matches(c, query.trim())), [commands, query]);
  if (!open) return null;

  const run = (c: PaletteCommand | undefined) => {
    if (!c) return;
    onClose();
    c.run();
  };
  const onKey = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === 'Escape') {
      e.preventDefault();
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
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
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
        </div>
        <ul role="listbox" aria-label="Commands" className="max-h-[50vh] overflow-y-auto p-1">
          {shown.map((c, i) => (
            <li key={c.id}>
              <button
                type="button"
                role="option"
                aria-selected={i === lit}
                onMouseEnter={() => setLit(i)}
                onClick={() => run(c)}
                className={`flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-[12.5px] ${
                  i === lit ? 'bg-swell' : ''
                }`}
              >
                {c.icon && <Icon name={c.icon} size={14} />}
                <span className="flex-1 text-fog">{c.label}</span>
                <span className="text-[10.5px] text-mist">{c.hint ?? c.group}</span>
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

// ---- Morning Brief ----

export { BriefDialog, type BriefDialogProps } from '../brief/BriefDialog';
export type { BriefLine, MorningBrief } from '../brief/build';
