// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { NOTE_ADDED_TEXT, useReplay, type ReplayDeps } from './useReplay';

const toasts = vi.hoisted(() => [] as string[]);
vi.mock('../../shell/ui', () => ({ notify: (t: string) => toasts.push(t) }));

const bar = { time: 0, open: 1, high: 1, low: 1, close: 1, volume: 1 };

describe('a debrief note', () => {
  it.each([
    ['goes to the day the debrief read, not the selected one', ' read well ', '2027-01-01', '2027-01-01'],
    ['goes to the selected session without a day', 'read well', undefined, '2027-01-13'],
    ['is not added when empty', ' \n ', '2027-01-01', null],
  ])('%s', (_name, text, day, expected) => {
    toasts.length = 0;
    const addJournalNote = vi.fn(() => true);
    const deps: ReplayDeps = {
      settings: {
        view: 'multi',
        selIndex: 1,
        replaySpeed2: 0,
        replaySmooth: true,
        replayFast: true,
        replayRealSpeed: 0,
      },
      patch: () => {},
      sessions: [
        { key: '2027-01-12', label: 'Jan 12', bars: [bar] },
        { key: '2027-01-13', label: 'Jan 13', bars: [bar] },
      ],
      storeSymbol: 'ES',
      selectedIndex: () => 1,
      findMoments: () => [],
      addJournalNote,
    };
    const { result } = renderHook(() => useReplay(deps));
    act(() => result.current.addDebriefNote(text, day));
    if (expected === null) {
      expect(addJournalNote).not.toHaveBeenCalled();
      expect(toasts).toEqual([]);
    } else {
      expect(addJournalNote).toHaveBeenCalledWith(
        expected,
        expect.objectContaining({ kind: 'note', text: 'read well' }),
      );
      expect(toasts).toEqual([NOTE_ADDED_TEXT]);
    }
  });
});
