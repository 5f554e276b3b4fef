import { useCallback, useMemo, useRef, useState } from 'react';
import {
  KEY_IN,
  KEY_OUT,
  anchorPrice,
  panWindow,
  wheelFactorOf,
  zoomAroundMiddle,
  zoomWindow,
  type PriceBounds,
  type PriceWindow,
} from './priceWindow';

export interface PriceWindowControl {
  /** The manual window, or null while the automatic bounds rule. */
  manual: PriceWindow | null;
  /** The window in use. */
  window: PriceWindow | null;
  wheel: (y: number, height: number, margins: { top: number; bottom: number }, deltaY: number) => void;
  /** Keyboard zoom applies only when neither the composite view nor view-profile groups are present. */
  keyZoom: (dir: 'in' | 'out', where: { composite: boolean; hasGroups: boolean }) => boolean;
  pan: (delta: number) => void;
  clear: () => void;
}

interface Held {
  /** What the window was set against; a change in any of them drops it. */
  on: readonly unknown[];
  win: PriceWindow;
}

const sameList = (a: readonly unknown[], b: readonly unknown[]) =>
  a.length === b.length && a.every((x, i) => Object.is(x, b[i]));

/**
 * The manual window over the automatic `bounds`. It is dropped whenever an entry of `resetOn`
 * changes (compared by identity), so it never outlives what it was set on.
 */
export function usePriceWindow(
  bounds: PriceBounds | null,
  tick: number,
  resetOn: readonly unknown[] = [],
): PriceWindowControl {
  const [held, setHeld] = useState<Held | null>(null);
  const manual = held && sameList(held.on, resetOn) ? held.win : null;
  // Forgotten at once, so the old window cannot come back when the inputs return.
  if (held && !manual) setHeld(null);
  // Gestures read the latest bounds without being rebuilt on every frame.
  const live = useRef({ bounds, tick, resetOn });
  live.current = { bounds, tick, resetOn };

  const step = useCallback((f: (win: PriceWindow, b: PriceBounds, t: number) => PriceWindow) => {
    const { bounds: b, tick: t, resetOn: on } = live.current;
    if (!b) return;
    setHeld((h) => {
      const m = h && sameList(h.on, on) ? h.win : null;
      const win = m ?? b;
      const next = f(win, b, t);
      return next === win ? h : { on, win: next };
    });
  }, []);

  const wheel = useCallback<PriceWindowControl['wheel']>(
    (y, height, margins, deltaY) =>
      step((win, b, t) => zoomWindow(win, anchorPrice(y, height, margins, win), wheelFactorOf(deltaY), b, t)),
    [step],
  );
  const keyZoom = useCallback<PriceWindowControl['keyZoom']>(
    (dir, where) => {
      if (where.composite || where.hasGroups) return false;
      step((win, b, t) => zoomAroundMiddle(win, dir === 'in' ? KEY_IN : KEY_OUT, b, t));
      return true;
    },
    [step],
  );
  const pan = useCallback((delta: number) => step((win, b) => panWindow(win, delta, b)), [step]);
  const clear = useCallback(() => setHeld(null), []);

  return useMemo(
    () => ({ manual, window: manual ?? bounds, wheel, keyZoom, pan, clear }),
    [manual, bounds, wheel, keyZoom, pan, clear],
  );
}
