// Rate limits for the rail: a slider drag reaches the settings at most once per animation frame,
// and the prefs record is written once the changes pause.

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
