// Rate limits for the rail: a slider drag reaches the settings at most once per animation frame,
// and the prefs record is written once the changes pause.

type Frame = (cb: () => void) => number;

const nextFrame: Frame = (cb) =>
  typeof requestAnimationFrame === 'function'
    ? requestAnimationFrame(() => cb())
    : (setTimeout(cb, 16) as unknown as number);

/** Calls `run` with the latest value once per frame however often `push` is called. */
export function frameThrottle<T>(run: (value: T) => void, frame: Frame = nextFrame) {
  let pending = false;
  let latest: T;
  return {
    push(value: T) {
      latest = value;
      if (pending) return;
      pending = true;
      frame(() => {
        pending = false;
        run(latest);
      });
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
