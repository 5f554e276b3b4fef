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

export function usePriceWindow(bounds: PriceBounds | null, tick: number): PriceWindowControl {
  const [manual, setManual] = useState<PriceWindow | null>(null);
  // Gestures read the latest bounds without being rebuilt on every frame.
  const live = useRef({ bounds, tick });
  live.current = { bounds, tick };

  const step = useCallback((f: (win: PriceWindow, b: PriceBounds, t: number) => PriceWindow) => {
    const { bounds: b, tick: t } = live.current;
    if (!b) return;
    setManual((m) => {
      const win = m ?? b;
      const next = f(win, b, t);
      return next === win ? m : next;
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
  const clear = useCallback(() => setManual(null), []);

  return useMemo(
    () => ({ manual, window: manual ?? bounds, wheel, keyZoom, pan, clear }),
    [manual, bounds, wheel, keyZoom, pan, clear],
  );
}
