// How each feed is named and described on the connection screens.
import type { FeedId } from '../workstation/settings';

export const FEED_LONG: Record<FeedId, string> = {
  ib: 'IB Gateway',
  databento: 'Databento',
  rithmic: 'Rithmic',
};
export const FEED_SHORT: Record<FeedId, string> = { ib: 'IB', databento: 'Databento', rithmic: 'Rithmic' };
export const FEED_KIND: Record<FeedId, string> = {
  ib: '1-minute bars',
  databento: 'Tick data',
  rithmic: 'Tick data',
};
export const FEED_ICON: Record<FeedId, 'bank' | 'activity'> = {
  ib: 'bank',
  databento: 'activity',
  rithmic: 'activity',
};
export const FEED_UNDER: Record<FeedId, string> = {
  ib: 'Interactive Brokers, through IB Gateway or TWS. Open it and log in first.',
  databento: 'Every trade, for true volume at price. Needs your Databento API key.',
  rithmic: 'Connect from the Rithmic block in the Data rail for now.',
};

/**
 * Shows the Rithmic login form and the Rithmic choices: the build setting VITE_RITHMIC_UI, off
 * unless the build sets it. Charts whose stored feed is Rithmic, hand-offs and grids read Rithmic
 * either way.
 */
export const RITHMIC_UI: boolean = /^(1|true|on|yes)$/i.test(String(import.meta.env.VITE_RITHMIC_UI ?? ''));

/** The rows of the connection screens, in this order. */
export function shownFeeds(rithmicUi: boolean = RITHMIC_UI): FeedId[] {
  return rithmicUi ? ['ib', 'databento', 'rithmic'] : ['ib', 'databento'];
}

/** Where the connection report goes when the steps did not help. */
export const SUPPORT_ADDRESS = 'support@tovrintraders.com';
