// Plain forms of the drawing toolbar and the drawing editor, and the Morning Brief dialog's
// re-export. Each takes the inputs its full form will take, so that the workstation's mounts
// stay as they are when the full forms replace these.
import { useEffect } from 'react';
import { HELP_CARDS, HelpCard, IconButton } from '../../shell/ui';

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

// ---- Morning Brief ----

export { BriefDialog, type BriefDialogProps } from '../brief/BriefDialog';
export type { BriefLine, MorningBrief } from '../brief/build';
