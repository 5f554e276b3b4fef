import { describe, expect, it } from 'vitest';
import { freshHistory, recordChange, stepHistory } from './history';

// Each change adds one drawing id to the camera list.
function run(times: readonly number[]) {
  const h = freshHistory<string>([], []);
  recordChange(h, [], [], 0); // the load itself
  let cd: string[] = [];
  times.forEach((t, i) => {
    cd = [...cd, `c${i}`];
    recordChange(h, [], cd, t);
  });
  let undos = 0;
  let last = cd as readonly string[];
  for (;;) {
    const e = stepHistory(h, -1);
    if (!e) break;
    recordChange(h, e.d, e.cd, 1e9); // the restore is skipped
    last = e.cd;
    undos++;
  }
  return { undos, last, h };
}

describe('drawing history', () => {
  it.each([
    ['three changes 200 ms apart make one entry', [1000, 1200, 1400], 1, 0],
    ['changes 600 ms apart each record', [1000, 1600, 2200], 3, 0],
    ['81 changes keep 80 entries: 79 undos', Array.from({ length: 81 }, (_, i) => 1000 + i * 1000), 79, 2],
  ])('%s', (_name, times, undos, leftCount) => {
    const r = run(times);
    expect(r.undos).toBe(undos);
    expect(r.last).toHaveLength(leftCount);
  });

  it('redo walks forward again and a new change drops the undone future', () => {
    const h = freshHistory<string>([], []);
    recordChange(h, [], [], 0);
    recordChange(h, [], ['a'], 1000);
    recordChange(h, [], ['a', 'b'], 2000);
    expect(stepHistory(h, -1)?.cd).toEqual(['a']);
    recordChange(h, [], ['a'], 2100);
    expect(stepHistory(h, 1)?.cd).toEqual(['a', 'b']);
    recordChange(h, [], ['a', 'b'], 2200);
    expect(stepHistory(h, 1)).toBeNull();
    stepHistory(h, -1);
    recordChange(h, [], ['a'], 2300);
    recordChange(h, [], ['a', 'z'], 5000);
    expect(stepHistory(h, 1)).toBeNull();
    expect(stepHistory(h, -1)?.cd).toEqual(['a']);
  });
});
