import { useEffect, useRef, type MouseEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { IconButton } from './IconButton';

const FOCUSABLE = 'a[href], button, input, select, textarea, [tabindex]:not([tabindex="-1"])';

function focusablesIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) => !(el as HTMLButtonElement).disabled,
  );
}

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  title?: ReactNode;
  children?: ReactNode;
  /** Largest width in px. */
  width?: number;
  dock?: 'center' | 'left';
}

export function Modal({ open, onClose, title, children, width = 520, dock = 'center' }: ModalProps) {
  const dialog = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    if (!open) return;
    const previous = document.activeElement as HTMLElement | null;
    const root = dialog.current;
    if (root) (focusablesIn(root)[0] ?? root).focus();

    const onKey = (e: KeyboardEvent) => {
      const el = dialog.current;
      if (!el) return;
      if (e.key === 'Escape') {
        closeRef.current();
        return;
      }
      if (e.key !== 'Tab') return;
      const items = focusablesIn(el);
      if (items.length === 0) {
        e.preventDefault();
        el.focus();
        return;
      }
      const first = items[0];
      const last = items[items.length - 1];
      const active = document.activeElement;
      const outside = !active || active === el || !el.contains(active);
      if (e.shiftKey) {
        if (outside || active === first) {
          e.preventDefault();
          last.focus();
        }
      } else if (outside || active === last) {
        e.preventDefault();
        first.focus();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      if (previous && previous.isConnected && typeof previous.focus === 'function') previous.focus();
    };
  }, [open]);

  if (!open) return null;

  const left = dock === 'left';
  const onLayerDown = (e: MouseEvent<HTMLDivElement>) => {
    if (e.target === e.currentTarget) onClose();
  };
  return createPortal(
    <div
      className={`fixed inset-0 z-[80] flex items-start ${
        left ? 'justify-start p-3' : 'justify-center bg-abyss/70 p-6 backdrop-blur-sm'
      }`}
      style={{ paddingTop: '8vh' }}
      onMouseDown={onLayerDown}
    >
      <div
        ref={dialog}
        role="dialog"
        aria-modal="true"
        aria-label={typeof title === 'string' ? title : undefined}
        tabIndex={-1}
        className={`reading-zoom w-full overflow-hidden rounded-lg border bg-deck shadow-2xl outline-none ${
          left ? 'border-gold' : 'border-swell'
        }`}
        style={{ maxWidth: width }}
        onMouseDown={(e) => e.stopPropagation()}
      >
        {title !== undefined && title !== null && (
          <div className="flex items-center justify-between gap-3 border-b border-swell px-4 py-2.5">
            <div className="text-sm font-semibold text-fog">{title}</div>
            <IconButton icon="x" label="Close" onClick={onClose} size={14} />
          </div>
        )}
        {/* The reading zoom scales the dialog, this height too: divided back out, the dialog's end
            stays inside the window at every zoom. */}
        <div className="overflow-y-auto p-4" style={{ maxHeight: 'calc(72vh / var(--ui-zoom, 1))' }}>
          {children}
        </div>
      </div>
    </div>,
    document.body,
  );
}
