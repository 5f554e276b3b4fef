// The built-in release notes, newest first. The newest entry's version is the app's version.
// Only this build's own release is described; the notes of earlier releases were not kept.

export interface Release {
  version: string;
  /** Month and year. */
  date: string;
  items: readonly string[];
}

const NO_HISTORY = 'No notes were kept for this release.';

export const RELEASES: readonly Release[] = Object.freeze([
  {
    version: '0.2.9',
    date: 'October 2026',
    items: [
      'Market profiles with TPO letters, the value area, the point of control and volume at price, beside bar charts.',
      'Live data from Interactive Brokers, Databento and Rithmic, and bars read from a CSV file.',
      "Market history is kept in the app's own database on your computer.",
      "Drawings, your own levels, alerts, plans and the Daro'd Ozev's reads of the day.",
      'Session replay and the command palette.',
      "Settings are backed up at launch into the app's database; the last seven backups are kept and can be restored.",
      'Settings can be exported to one file and imported on another machine.',
      'A crash screen replaces a part of the app that fails to draw, with Reload, Copy diagnostics and an optional report.',
      'Crash reports are sent only when you switch them on under Settings, Privacy.',
      'The licence agreement is shown at the first start, with the third-party notices behind it.',
    ],
  },
  {
    version: '0.2.8',
    date: 'October 2026',
    items: [NO_HISTORY],
  },
  {
    version: '0.2.7',
    date: 'September 2026',
    items: [NO_HISTORY],
  },
  {
    version: '0.2.6',
    date: 'September 2026',
    items: [NO_HISTORY],
  },
  {
    version: '0.2.5',
    date: 'September 2026',
    items: [NO_HISTORY],
  },
  {
    version: '0.2.4',
    date: 'August 2026',
    items: [NO_HISTORY],
  },
  {
    version: '0.2.3',
    date: 'August 2026',
    items: [NO_HISTORY],
  },
  {
    version: '0.2.2',
    date: 'August 2026',
    items: [NO_HISTORY],
  },
  {
    version: '0.2.1',
    date: 'August 2026',
    items: [NO_HISTORY],
  },
  {
    version: '0.2.0',
    date: 'July 2026',
    items: [NO_HISTORY],
  },
  {
    version: '0.1.0 beta prep',
    date: 'July 2026',
    items: [NO_HISTORY],
  },
]);

/** The newest release's version, which the app reports as its own. */
export const LATEST_VERSION: string = RELEASES[0].version;

/**
 * The releases What's New shows: with a since-version found in the list, every release newer
 * than it; otherwise (none given, or one the list does not hold) the newest release only.
 */
export function releasesSince(since: string | null, list: readonly Release[] = RELEASES): Release[] {
  const at = since === null ? -1 : list.findIndex((r) => r.version === since);
  if (at < 0) return list.slice(0, 1);
  return list.slice(0, at);
}
