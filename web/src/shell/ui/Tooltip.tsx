import { useLayoutEffect, useRef, useState, type PointerEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { TIP_GAP, clampTipCenter, tooltipGoesAbove, tooltipWraps, type AnchorBox } from './placement';

export function anchorOf(el: Element): AnchorBox {
  const r = el.getBoundingClientRect();
  return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
}

/** Shows `text` next to its children while the pointer rests on them. */
export function Tooltip({ text, children }: { text: string; children: ReactNode }) {
  const [anchor, setAnchor] = useState<AnchorBox | null>(null);
  const [left, setLeft] = useState<number | null>(null);
  const tipRef = useRef<HTMLDivElement>(null);

  // Measured before paint: the tip is drawn hidden once so that its width is known.
  useLayoutEffect(() => {
    const tip = tipRef.current;
    if (!anchor || !tip) return;
    const w = tip.offsetWidth;
    const center = clampTipCenter((anchor.left + anchor.right) / 2, w, window.innerWidth);
    setLeft(center - w / 2);
  }, [anchor]);

  const enter = (e: PointerEvent<HTMLSpanElement>) => {
    setLeft(null);
    setAnchor(anchorOf(e.currentTarget));
  };

  const above = anchor ? tooltipGoesAbove(anchor) : false;
  return (
    <span className="inline-flex" onPointerEnter={enter} onPointerLeave={() => setAnchor(null)}>
      {children}
      {anchor &&
        text &&
        createPortal(
          <div
            ref={tipRef}
            role="tooltip"
            className="pointer-events-none fixed z-[95] rounded border border-swell bg-deck px-2 py-1 text-[11px] text-fog"
            style={{
              left: left ?? 0,
              top: above ? anchor.top - TIP_GAP : anchor.bottom + TIP_GAP,
              transform: above ? 'translateY(-100%)' : undefined,
              maxWidth: 'min(420px, 90vw)',
              whiteSpace: tooltipWraps(text) ? 'normal' : 'nowrap',
              visibility: left === null ? 'hidden' : 'visible',
            }}
          >
            {text}
          </div>,
          document.body,
        )}
    </span>
  );
}
