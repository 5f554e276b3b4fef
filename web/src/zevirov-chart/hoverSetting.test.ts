// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  HOVER_CARDS_EVENT,
  HOVER_CARDS_KEY,
  hoverCardsEnabled,
  setHoverCardsEnabled,
  subscribeHoverCards,
} from './hoverCards';

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('hover-card setting', () => {
  it.each([
    [null, true],
    ['0', false],
    ['1', true],
    ['off', true],
  ])('stored %j reads as %s', (stored, on) => {
    if (stored !== null) localStorage.setItem(HOVER_CARDS_KEY, stored);
    expect(hoverCardsEnabled()).toBe(on);
  });

  it('writes "1" or "0" and tells this window', () => {
    const seen: boolean[] = [];
    const stop = subscribeHoverCards((on) => seen.push(on));
    setHoverCardsEnabled(false);
    expect(localStorage.getItem(HOVER_CARDS_KEY)).toBe('0');
    setHoverCardsEnabled(true);
    expect(localStorage.getItem(HOVER_CARDS_KEY)).toBe('1');
    stop();
    setHoverCardsEnabled(false);
    expect(seen).toEqual([false, true]);
  });

  it('follows other windows through storage events of its key only', () => {
    const seen: boolean[] = [];
    const stop = subscribeHoverCards((on) => seen.push(on));
    localStorage.setItem(HOVER_CARDS_KEY, '0');
    window.dispatchEvent(new StorageEvent('storage', { key: 'tp:other' }));
    window.dispatchEvent(new StorageEvent('storage', { key: HOVER_CARDS_KEY }));
    stop();
    expect(seen).toEqual([false]);
  });

  it('reads on and gives up writing quietly when storage fails', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    const raised = vi.fn();
    window.addEventListener(HOVER_CARDS_EVENT, raised);
    expect(hoverCardsEnabled()).toBe(true);
    expect(() => setHoverCardsEnabled(false)).not.toThrow();
    window.removeEventListener(HOVER_CARDS_EVENT, raised);
    expect(raised).not.toHaveBeenCalled();
  });
});
