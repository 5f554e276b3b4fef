// What an instance knows when it mounts: its keys, its first settings, what it charts first.
import { catalogRootOf } from '../data/symbols';
import type { ChartDataSet } from '../data/sources';
import { applyOneTimeChanges } from '../state/migrations';
import { readWindowPrefs, type FirstPrefsSource } from '../state/preset';
import { readBootHandoff, type BootHandoff } from '../state/handoff';
import { streamOwner } from '../data/connectFlows';
import { bootKey, currentWindowLabel, KEYS, prefsKeyFor } from '../state/keys';
import { getText, isPlainObject, readStored } from '../state/storage';
import { inShell } from '../native/bridge';
import { emptyDataSet, FIRST_SAMPLE_SEED, sampleDataSet } from './dataSets';
import { FEED_IDS, readSettings, type FeedId, type WorkstationSettings } from './settings';

/** The chart feed older pages chose from their stored tick mode, offered to a first run. */
export interface FirstRunFeed {
  ticker: string;
  feed: FeedId;
}

export interface StartOptions {
  /** The label the tab host gives a tab; a plain window uses its own label. */
  instanceLabel?: string;
  now?: number;
  firstRunFeed?: () => FirstRunFeed | null;
  /** Inside the desktop shell (read from the bridge when absent). */
  inShell?: boolean;
}

export interface ChartSymbols {
  /** The IB symbol, as typed. */
  ib: string;
  databentoRoot: string;
  rithmicRoot: string;
}

export interface StartState {
  label: string;
  windowLabel: string;
  prefsKey: string;
  /** What the live stream commands receive as `owner`. */
  owner: string;
  handoff: BootHandoff | null;
  /** The root a valid hand-off (not a restore) asks this instance to load. */
  autoLoadRoot: string | null;
  fresh: boolean;
  hadPrefs: boolean;
  prefsSource: FirstPrefsSource;
  settings: WorkstationSettings;
  symbols: ChartSymbols;
  dataSet: ChartDataSet;
  /**
   * The chart reads IB's stored days (or connects) before it shows anything: it starts empty,
   * and falls back to the sample only when nothing was stored and no connect runs.
   */
  awaitsStoredDays: boolean;
  /** Step of the welcome tour to show, or null when it has been taken. */
  tourStep: number | null;
}

export { streamOwner } from '../data/connectFlows';

/** The feed and roots a typed symbol gives each feed. */
export function chartSymbolsOf(text: string): ChartSymbols {
  const root = catalogRootOf(text) ?? text;
  return { ib: text, databentoRoot: root, rithmicRoot: root };
}

const isFeed = (v: unknown): v is FeedId =>
  typeof v === 'string' && (FEED_IDS as readonly string[]).includes(v);

export function startInstance(options: StartOptions = {}): StartState {
  const now = options.now ?? Date.now();
  const windowLabel = currentWindowLabel();
  const label = options.instanceLabel || windowLabel;
  const prefsKey = prefsKeyFor(label);
  const owner = streamOwner(windowLabel, label);

  const handoff = readBootHandoff(getText(bootKey(label)), now);
  const autoLoadRoot = handoff && !handoff.restore ? handoff.root : null;
  const fresh = label !== 'main' && handoff === null;
  const hadPrefs = isPlainObject(readStored(prefsKey));

  const first = readWindowPrefs(prefsKey, now);
  const firstPrefs = applyOneTimeChanges(prefsKey, first.prefs);
  const settings = readSettings(firstPrefs);

  const storedFeed = isFeed(firstPrefs.feed) ? firstPrefs.feed : null;
  const firstRun = label === 'main' && storedFeed === null ? (options.firstRunFeed?.() ?? null) : null;
  const storedContract =
    typeof firstPrefs.ibContract === 'string' && firstPrefs.ibContract !== '' ? firstPrefs.ibContract : null;

  let initial: string;
  if (handoff) initial = handoff.root;
  else if (fresh && !hadPrefs) initial = '';
  else initial = firstRun?.ticker || storedContract || 'ES';
  settings.ibContract = initial;
  settings.feed = storedFeed ?? handoff?.source ?? firstRun?.feed ?? 'ib';
  // Invented prices never stand in for the trader's own days, not even for a moment.
  const awaitsStoredDays =
    (options.inShell ?? inShell()) && !fresh && settings.feed === 'ib' && initial !== '';

  return {
    label,
    windowLabel,
    prefsKey,
    owner,
    handoff,
    autoLoadRoot,
    fresh,
    hadPrefs,
    prefsSource: first.source,
    settings,
    symbols: chartSymbolsOf(initial),
    dataSet: fresh || awaitsStoredDays ? emptyDataSet() : sampleDataSet(FIRST_SAMPLE_SEED, now),
    awaitsStoredDays,
    tourStep: getText(KEYS.toured) === null ? 0 : null,
  };
}
