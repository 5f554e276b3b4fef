import { useEffect, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import type { HelpCardEntry } from './helpCards';
import {
  HELP_CARD_DELAY_MS,
  HELP_CARD_WIDTH,
  TIP_GAP,
  helpCardCenter,
  helpCardGoesBelow,
  type AnchorBox,
} from './placement';
import { anchorOf } from './Tooltip';

// One switch for the whole page; cards already on screen follow it at once.
let enabled = true;
const listeners = new Set<() => void>();

export function setHelpCardsEnabled(flag: boolean): void {
  if (enabled === flag) return;
  enabled = flag;
  for (const l of [...listeners]) l();
}

function subscribe(l: () => void) {
  listeners.add(l);
  return () => listeners.delete(l);
}

const readEnabled = () => enabled;

export function HelpCard({
  card,
  children,
  className,
}: {
  card: HelpCardEntry;
  children: ReactNode;
  className?: string;
}) {
  const on = useSyncExternalStore(subscribe, readEnabled, readEnabled);
  const [anchor, setAnchor] = useState<AnchorBox | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const box = useRef<HTMLDivElement>(null);

  const cancel = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    setAnchor(null);
  };

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  const enter = () => {
    if (!enabled) return;
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      // Placed from where the children are when the card appears, not where they were on entry.
      if (enabled && box.current) setAnchor(anchorOf(box.current));
    }, HELP_CARD_DELAY_MS);
  };

  const shown = on && anchor !== null;
  const below = anchor ? helpCardGoesBelow(anchor) : true;
  return (
    <div
      ref={box}
      className={className ?? 'inline-flex'}
      onPointerEnter={enter}
      onPointerLeave={cancel}
      onMouseDown={cancel}
    >
      {children}
      {shown &&
        createPortal(
          <div
            role="tooltip"
            className="reading-zoom pointer-events-none fixed z-[96] rounded-md border border-swell bg-deck px-3 py-2 shadow-2xl"
            style={{
              width: HELP_CARD_WIDTH,
              left: helpCardCenter(anchor, window.innerWidth) - HELP_CARD_WIDTH / 2,
              top: below ? anchor.bottom + TIP_GAP : anchor.top - TIP_GAP,
              transform: below ? undefined : 'translateY(-100%)',
            }}
          >
            <div className="text-[11.5px] font-semibold text-gold">{card.title}</div>
            <div className="mt-1 text-[11px] leading-relaxed text-fog">{card.body}</div>
          </div>,
          document.body,
        )}
    </div>
  );
}
