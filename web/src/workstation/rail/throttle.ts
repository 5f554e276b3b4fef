// Rate limits for the rail: a slider drag reaches the settings at most once per animation frame,
// and the prefs record is written once the changes pause.
import { useEffect, useRef, useState } from 'react';

type Frame = (cb: () => void) => number;

const nextFrame: Frame = (cb) =>
  typeof requestAnimationFrame === 'function'
    ? requestAnimationFrame(() => cb())
    : (setTimeout(cb, 16) as unknown as number);

/**
 * Calls `run` at most once per animation frame however often `push` is called: the first value
 * at once, the latest of the ones that came meanwhile at the next frame.
 */
export function frameThrottle<T>(run: (value: T) => void, frame: Frame = nextFrame) {
  let waiting = false;
  let pending = false;
  let latest: T;
  const tick = () => {
    if (!pending) {
      waiting = false;
      return;
    }
    pending = false;
    run(latest);
    frame(tick);
  };
  return {
    push(value: T) {
      if (waiting) {
        latest = value;
        pending = true;
        return;
      }
      waiting = true;
      run(value);
      frame(tick);
    },
  };
}

/** Runs `write` `ms` after the last `push`; `flush` runs a waiting write at once. */
export function debounced(write: () => void, ms: number) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const flush = () => {
    if (timer === null) return;
    clearTimeout(timer);
    timer = null;
    write();
  };
  return {
    cancel() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
    push() {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        write();
      }, ms);
    },
    flush,
    get waiting() {
      return timer !== null;
    },
  };
}

/**
 * Writes a stored record `ms` after the last change of `deps`; leaving the page (or unmounting)
 * writes a waiting change at once. A waiting write is dropped, not laid over the record, when
 * something else wrote the record since this writer last saw it (a reset, the preset, a restore,
 * each of which reloads the page next).
 */
export function useDebouncedRecord(
  write: () => void,
  read: () => string | null,
  deps: readonly unknown[],
  ms: number,
): void {
  const latest = useRef({ write, read });
  latest.current = { write, read };
  const [writer] = useState(() => {
    let seen = read();
    const d = debounced(() => {
      const now = latest.current.read();
      if (now !== seen) {
        seen = now;
        return;
      }
      latest.current.write();
      seen = latest.current.read();
    }, ms);
    const leave = () => {
      if (!d.waiting) return;
      if (latest.current.read() === seen) d.flush();
      else d.cancel();
    };
    return { d, leave };
  });
  useEffect(() => {
    writer.d.push();
    // The caller's values are the trigger; the writer itself never changes.
  }, deps);
  useEffect(() => {
    window.addEventListener('pagehide', writer.leave);
    return () => {
      window.removeEventListener('pagehide', writer.leave);
      writer.leave();
    };
  }, [writer]);
}
