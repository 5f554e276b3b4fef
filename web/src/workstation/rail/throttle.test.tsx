// @vitest-environment jsdom
import { renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { frameThrottle, useDebouncedRecord } from './throttle';

describe('frameThrottle', () => {
  it('runs the first value at once and only the latest of the rest, once per frame', () => {
    const frames: (() => void)[] = [];
    const runs: number[] = [];
    const t = frameThrottle<number>(
      (v) => runs.push(v),
      (cb) => frames.push(cb),
    );
    t.push(1);
    t.push(2);
    t.push(3);
    expect(runs).toEqual([1]);
    frames.shift()!();
    expect(runs).toEqual([1, 3]);
    frames.shift()!();
    t.push(4);
    expect(runs).toEqual([1, 3, 4]);
  });
});

describe('useDebouncedRecord', () => {
  let stored: string | null;
  beforeEach(() => {
    vi.useFakeTimers();
    stored = 'mine:0';
  });
  afterEach(() => vi.useRealTimers());

  function mount() {
    let n = 0;
    const write = vi.fn(() => {
      stored = `mine:${++n}`;
    });
    const hook = renderHook(({ v }) => useDebouncedRecord(write, () => stored, [v], 200), {
      initialProps: { v: 0 },
    });
    write.mockClear();
    vi.advanceTimersByTime(300);
    write.mockClear();
    return { write, hook };
  }

  it('writes once the changes pause, and at once when the page is left', () => {
    const { write, hook } = mount();
    for (let v = 1; v <= 10; v++) hook.rerender({ v });
    expect(write).not.toHaveBeenCalled();
    vi.advanceTimersByTime(250);
    expect(write).toHaveBeenCalledTimes(1);
    hook.rerender({ v: 11 });
    window.dispatchEvent(new Event('pagehide'));
    expect(write).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['when the page is left', () => window.dispatchEvent(new Event('pagehide'))],
    ['when the pause ends', () => vi.advanceTimersByTime(250)],
  ])('drops a waiting write over a record another writer changed, %s', (_name, then) => {
    const { write, hook } = mount();
    hook.rerender({ v: 1 });
    // A reset or the preset writes the record and reloads the page.
    stored = 'reset';
    then();
    expect(write).not.toHaveBeenCalled();
    expect(stored).toBe('reset');
  });
});
