// The browser pieces a bar-chart component test needs under jsdom: pointer events, frames on the
// fake clock, a fixed-size box and a recording 2-D context; and a plain run of one-minute bars.
import { cleanup } from '@testing-library/react';
import { afterEach, beforeEach, vi } from 'vitest';
import { recordingContext } from '../paint/recordingContext';
import type { Bar } from '../types';

export const W = 800;
export const H = 400;
export const MIN = 60_000;
export const T0 = Date.UTC(2026, 0, 5, 14, 30);
export const TF = { id: '1m', label: '1m', kind: 'intraday', minutes: 1 };

export function bars(n: number): Bar[] {
  return Array.from({ length: n }, (_, i) => ({
    time: T0 + i * MIN,
    open: 100 + (i % 7),
    high: 102 + (i % 7),
    low: 99 + (i % 7),
    close: 101 + (i % 7),
    volume: 10,
  }));
}

class FakePointerEvent extends MouseEvent {
  pointerId: number;
  constructor(type: string, init: MouseEventInit & { pointerId?: number } = {}) {
    super(type, init);
    this.pointerId = init.pointerId ?? 1;
  }
}

/** Installs the stand-ins before each test of the file and takes them away after it. */
export function useChartDom(): void {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal('PointerEvent', FakePointerEvent);
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => setTimeout(() => cb(0), 16));
    vi.stubGlobal(
      'ResizeObserver',
      class {
        observe() {}
        unobserve() {}
        disconnect() {}
      },
    );
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(
      () =>
        ({
          left: 0,
          top: 0,
          right: W,
          bottom: H,
          width: W,
          height: H,
          x: 0,
          y: 0,
          toJSON: () => ({}),
        }) as DOMRect,
    );
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(
      () => recordingContext().ctx as unknown as CanvasRenderingContext2D as never,
    );
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });
}
