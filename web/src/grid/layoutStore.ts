// The grid's own stored layout ("tp:grid:<instance>"), written 300 ms after the last change. A
// write the storage refuses (pictures in drawings fill it quickly) is said once, until one succeeds,
// which takes the warning down again.

import { gridKey } from '../state/keys';
import { readJson, writeJson } from '../state/storage';
import { newLayout, validateLayout, type GridLayout } from './layout';

export const LAYOUT_WRITE_DELAY_MS = 300;
export const LAYOUT_WRITE_FAILED =
  'This grid could not be saved: the storage is full. Remove some pictures or drawings, or changes will be lost at restart.';

export function readGridLayout(instance: string): GridLayout {
  return validateLayout(readJson(gridKey(instance))) ?? newLayout(2, 2);
}

export interface LayoutWriter {
  /** Schedules a write of this layout (a later call within the delay replaces it). */
  schedule(layout: GridLayout): void;
  /** Writes a pending layout now (on unmount and before the page goes). */
  flush(): void;
  cancel(): void;
}

export function createLayoutWriter(
  instance: string,
  warn: (text: string) => void,
  timers: { set: (f: () => void, ms: number) => unknown; clear: (t: unknown) => void } = {
    set: (f, ms) => setTimeout(f, ms),
    clear: (t) => clearTimeout(t as ReturnType<typeof setTimeout>),
  },
  /** Called when a write succeeds after refused ones: what `warn` said is no longer true. */
  recovered: () => void = () => {},
): LayoutWriter {
  let pending: GridLayout | null = null;
  let timer: unknown = null;
  let failing = false;
  const write = () => {
    timer = null;
    if (!pending) return;
    const layout = pending;
    pending = null;
    const ok = writeJson(gridKey(instance), layout);
    if (!ok && !failing) warn(LAYOUT_WRITE_FAILED);
    if (ok && failing) recovered();
    failing = !ok;
  };
  return {
    schedule(layout) {
      pending = layout;
      if (timer !== null) timers.clear(timer);
      timer = timers.set(write, LAYOUT_WRITE_DELAY_MS);
    },
    flush() {
      if (timer !== null) timers.clear(timer);
      write();
    },
    cancel() {
      if (timer !== null) timers.clear(timer);
      timer = null;
      pending = null;
    },
  };
}
