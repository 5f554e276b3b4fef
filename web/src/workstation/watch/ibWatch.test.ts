import { describe, expect, it } from 'vitest';
import { MIN, T0 } from '../../structure/testFixtures';
import type { Bar } from '../../zevirov/types';
import type { WatchRow } from '../../shell/watchboard';
import { IbWatchLoop, mergeBars, shownWatchSymbols, WATCH_POLL_MS } from './ibWatch';

const bar = (m: number, close = 5000): Bar => ({
  time: T0 + m * MIN,
  open: close,
  high: close,
  low: close,
  close,
  volume: 1,
});

function harness() {
  const asked: [string, number][] = [];
  const answers: ((a: { bars: Bar[]; error?: string }) => void)[] = [];
  const held: string[] = [];
  const dropped: string[] = [];
  const rows = new Map<string, WatchRow | null>();
  let tick: (() => void) | null = null;
  const loop = new IbWatchLoop({
    request: (symbol, since) => {
      asked.push([symbol, since]);
      return new Promise((resolve) => answers.push(resolve));
    },
    feedKeyOf: (s) => `${s}:202606`,
    hold: (k) => held.push(k),
    drop: (k) => dropped.push(k),
    onRow: (s, r) => rows.set(s, r),
    profiles: () => [],
    every: (cb, ms) => {
      expect(ms).toBe(WATCH_POLL_MS);
      tick = cb;
      return 1;
    },
    stopEvery: () => (tick = null),
  });
  return { loop, asked, answers, held, dropped, rows, tick: () => tick?.() };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('watch-board IB polls', () => {
  it('polls in turn from the newest bar seen, holding each stream once', async () => {
    const h = harness();
    h.loop.start(['NQ', 'CL']);
    h.tick();
    h.answers[0]({ bars: [bar(0), bar(1)] });
    h.answers[1]({ bars: [], error: 'No security definition' });
    await settle();
    h.tick();
    expect(h.asked).toEqual([
      ['NQ', 0],
      ['CL', 0],
      ['NQ', T0 + MIN],
    ]);
    expect(h.held).toEqual(['NQ:202606', 'CL:202606']);
    expect(h.rows.get('NQ')?.status).toBe('live');
    expect(h.rows.get('CL')).toEqual({ glance: null, status: 'error', error: 'No security definition' });
  });

  it('releases a symbol that leaves the board, and every stream when it stops', async () => {
    const h = harness();
    h.loop.start(['NQ', 'CL']);
    h.tick();
    h.loop.setSymbols(['CL']);
    expect(h.dropped).toEqual(['NQ:202606']);
    h.answers[0]({ bars: [bar(0)] });
    await settle();
    expect(h.rows.get('NQ')).toBeNull();
    h.loop.stop();
    expect(h.dropped).toEqual(['NQ:202606', 'CL:202606']);
    h.answers[1]({ bars: [bar(0)] });
    await settle();
    expect(h.rows.get('CL')).toBeUndefined();
  });

  it('merges bars by time and hides the chart own symbol and its roots', () => {
    expect(mergeBars([bar(0, 1), bar(1, 1)], [bar(1, 2), bar(2, 2)]).map((b) => b.close)).toEqual([1, 2, 2]);
    expect(shownWatchSymbols(['ES', 'ESM', 'NQ', 'ESM6'], 'ESM6')).toEqual(['NQ']);
  });
});
