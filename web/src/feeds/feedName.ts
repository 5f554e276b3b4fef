// Whether a chart's feed tag (and a grid cell's) shows the feed's name beside the ticker.
import { KEYS } from '../state/keys';
import { getText, setText } from '../state/storage';

export const FEED_NAME_EVENT = 'bx-feed-name';

/** Missing counts as shown. */
export function showFeedName(): boolean {
  return getText(KEYS.showFeedName) !== '0';
}

/** Writes only a change, then tells the window. */
export function setShowFeedName(on: boolean): void {
  if (showFeedName() === on) return;
  setText(KEYS.showFeedName, on ? '1' : '0');
  window.dispatchEvent(new Event(FEED_NAME_EVENT));
}

/** Calls `listener` on a change here or in another window (or a full clear); answers the unsubscribe. */
export function onFeedNameChange(listener: () => void): () => void {
  const onStorage = (e: StorageEvent) => {
    if (e.key === null || e.key === KEYS.showFeedName) listener();
  };
  window.addEventListener(FEED_NAME_EVENT, listener);
  window.addEventListener('storage', onStorage);
  return () => {
    window.removeEventListener(FEED_NAME_EVENT, listener);
    window.removeEventListener('storage', onStorage);
  };
}
