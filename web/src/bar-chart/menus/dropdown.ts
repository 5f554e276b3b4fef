// A drop-down panel fixed on the page under its button (so a cell never clips it), kept 8 px
// inside the window, closed by a press outside button and panel, by Escape and, when asked, by
// any scroll.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

const GAP = 4;
const EDGE = 8;

export interface PanelPlace {
  left: number;
  top: number;
}

/** The panel's left edge at the button's, its top 4 px below it, both kept 8 px inside the window. */
export function placePanel(
  button: { left: number; bottom: number },
  panel: { width: number; maxHeight: number },
  view: { width: number; height: number },
): PanelPlace {
  const left = Math.max(EDGE, Math.min(button.left, view.width - panel.width - EDGE));
  const top = Math.max(EDGE, Math.min(button.bottom + GAP, view.height - panel.maxHeight - EDGE));
  return { left, top };
}

export function useDropdown(size: { width: number; maxHeight: number }, closeOnScroll = false) {
  const [open, setOpen] = useState(false);
  const [place, setPlace] = useState<PanelPlace>({ left: 0, top: 0 });
  const buttonRef = useRef<HTMLButtonElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  const toggle = useCallback(() => setOpen((o) => !o), []);

  useLayoutEffect(() => {
    if (!open || !buttonRef.current) return;
    const r = buttonRef.current.getBoundingClientRect();
    setPlace(placePanel(r, size, { width: window.innerWidth, height: window.innerHeight }));
  }, [open, size]);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      const t = e.target as Node | null;
      if (t && (buttonRef.current?.contains(t) || panelRef.current?.contains(t))) return;
      setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    const onScroll = (e: Event) => {
      // Scrolling the menu's own list is not a page scroll.
      if (panelRef.current && e.target instanceof Node && panelRef.current.contains(e.target)) return;
      setOpen(false);
    };
    document.addEventListener('mousedown', onDown, true);
    document.addEventListener('keydown', onKey);
    if (closeOnScroll) window.addEventListener('scroll', onScroll, true);
    return () => {
      document.removeEventListener('mousedown', onDown, true);
      document.removeEventListener('keydown', onKey);
      window.removeEventListener('scroll', onScroll, true);
    };
  }, [open, closeOnScroll]);

  return { open, place, buttonRef, panelRef, close, toggle };
}
