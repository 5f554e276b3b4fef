import { describe, expect, it } from 'vitest';
import {
  ageBucketOf,
  bucketSummary,
  DEFAULT_FONT_STACK,
  DEFAULT_SET_STYLE,
  IMPORT_INSTRUMENTS,
  parseShortDate,
  rithmicStatusSummary,
  rithmicTopUpDays,
  shortDateText,
} from './constants';
import { applyReadingOptions } from './reading';

describe('small tables and texts', () => {
  it('the default profile style carries the sizes a stored style is written with', () => {
    expect(DEFAULT_SET_STYLE).toMatchObject({
      showValueArea: true,
      tpoColorScheme: 'tovrin',
      openSize: 2.5,
      closeSize: 1.5,
    });
  });

  it.each([
    [0, 'today'],
    [-1, 'today'],
    [1, 'yesterday'],
    [4, 'thisWeek'],
    [5, 'thisMonth'],
    [21, 'thisMonth'],
    [22, 'everythingElse'],
  ])('a day %i sessions back is in %s', (n, bucket) => {
    expect(ageBucketOf(n)).toBe(bucket);
  });

  it.each([
    [undefined, 'All'],
    [{ today: false, yesterday: false, thisWeek: false, thisMonth: false, everythingElse: false }, 'None'],
    [{ yesterday: false, everythingElse: false }, 'Today, Week, Month'],
  ])('bucket summary of %j is %s', (display, text) => {
    expect(bucketSummary(display)).toBe(text);
  });

  it('writes ISO dates as M/D/YY and reads them back as UTC midnight', () => {
    expect(shortDateText('2026-03-05')).toBe('3/5/26');
    expect(parseShortDate('3/5/26')).toBe(Date.UTC(2026, 2, 5));
    expect(parseShortDate('2026-03-05')).toBeNaN();
  });

  it('caps Rithmic top-ups and defaults a missing or negative count to 10 days', () => {
    expect([undefined, -3, 0, 25, 900].map(rithmicTopUpDays)).toEqual([10, 10, 0, 25, 400]);
  });

  it('summarises a Rithmic status with strict switches and empty defaults', () => {
    const s = rithmicStatusSummary({
      running: true,
      loggedIn: 'yes',
      subs: [{ symbol: 'ESU6', subscribed: 1 }],
    });
    expect(s).toEqual({
      running: true,
      connected: undefined,
      loggedIn: false,
      systemName: '',
      forcedLogout: false,
      lastError: null,
      lastTradeMs: 0,
      subs: [{ symbol: 'ESU6', storeKey: undefined, subscribed: false, rejected: null, lastTradeMs: 0 }],
    });
  });

  it('labels import instruments with the tick at the root decimals', () => {
    expect(IMPORT_INSTRUMENTS.find((i) => i.root === 'ES')?.label).toBe('ES · 0.25');
    expect(IMPORT_INSTRUMENTS.find((i) => i.root === '6E')?.label).toBe('6E · 0.00005');
  });

  it('sets the reading properties, the face before the default stack', () => {
    const set: Record<string, string> = {};
    const style = { setProperty: (k: string, v: string) => void (set[k] = v) };
    applyReadingOptions(style, {
      readingFont: 'georgia',
      readingZoom: 1.1,
      crowsNestZoom: 1.5,
      readingTracking: 0,
    });
    expect(set).toEqual({
      '--font-sans': `Georgia, 'Times New Roman', ${DEFAULT_FONT_STACK}`,
      '--ui-zoom': '1.1',
      '--cn-zoom': '1.5',
      '--ui-tracking': 'normal',
    });
    applyReadingOptions(style, {
      readingFont: 'standard',
      readingZoom: 1,
      crowsNestZoom: 1,
      readingTracking: 0.05,
    });
    expect(set['--font-sans']).toBe(DEFAULT_FONT_STACK);
    expect(set['--ui-tracking']).toBe('0.05em');
  });
});
