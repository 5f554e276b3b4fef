// The profile of one trading day inside a session window, remembered per day record. A chart asks
// for the same few hundred days many times over on every change; this answers a repeat from the
// day record itself, without cutting its bars or keying the configuration again.
import { cachedZevirov } from './builder';
import { WeakMemo } from './memo';
import { relabelled } from './profile';
import { sessionBars } from './session';
import type { Bar, TradingDay, Zevirov, ZevirovConfig } from './types';

export interface WindowProfile {
  /** The day's bars inside the window. */
  bars: readonly Bar[];
  value: Zevirov;
}

interface Entry extends WindowProfile {
  prev: TradingDay | undefined;
  next: TradingDay | undefined;
}

const KEYS_PER_DAY = 32;
const labels = new WeakMemo<Zevirov, string, Zevirov>();

/**
 * The profile under another label. One build serves every label the same bars and configuration
 * are shown with (the day's label for the main profile, a set's name for its column).
 */
function labelled(profile: Zevirov, label: string | undefined): Zevirov {
  if (label === undefined || label === profile.label) return profile;
  return labels.get(profile, label, () => relabelled(profile, label));
}
const byDay = new WeakMap<TradingDay, Map<string, Entry>>();
const configIds = new WeakMap<object, number>();
// Short ids for configurations, so the per-day key stays a short text.
const idsByText = new Map<string, number>();
// Never reused, even after the table is emptied: an old configuration keeps its own id.
let lastId = 0;

function idOfConfig(config: Partial<ZevirovConfig>): number {
  let id = configIds.get(config);
  if (id === undefined) {
    const { vap, ...rest } = config;
    const text = JSON.stringify(rest) + (vap ? `|vap:${vap.key}` : '');
    id = idsByText.get(text);
    if (id === undefined) {
      if (idsByText.size >= 10_000) idsByText.clear();
      id = ++lastId;
      idsByText.set(text, id);
    }
    configIds.set(config, id);
  }
  return id;
}

/**
 * `cachedZevirov` of `sessionBars(days, index, start, end, zone, skipStubs)` with the window set
 * in `config`. Pass the same `config` object for many days: its key is worked out once.
 * The answer is reused while the day and its neighbours are the same records.
 */
export function windowZevirov(
  days: readonly TradingDay[],
  index: number,
  config: WindowConfig,
  skipStubs: boolean,
  label?: string,
): Zevirov {
  return windowProfileOf(days, index, config, skipStubs, label).value;
}

export type WindowConfig = Partial<ZevirovConfig> & {
  sessionStartMinuteUtc: number;
  sessionEndMinuteUtc: number;
};

/** As `windowZevirov`, with the window's bars. */
export function windowProfileOf(
  days: readonly TradingDay[],
  index: number,
  config: WindowConfig,
  skipStubs: boolean,
  label?: string,
): WindowProfile {
  const day = days[index];
  const prev = days[index - 1];
  const next = days[index + 1];
  const key = `${skipStubs ? 1 : 0}|${idOfConfig(config)}|${label ?? ''}`;
  let memo = day ? byDay.get(day) : undefined;
  const hit = memo?.get(key);
  if (hit && hit.prev === prev && hit.next === next) return hit;
  const bars = sessionBars(
    days,
    index,
    config.sessionStartMinuteUtc,
    config.sessionEndMinuteUtc,
    config.sessionZone,
    skipStubs,
  );
  const entry: Entry = { prev, next, bars, value: labelled(cachedZevirov(bars, config), label) };
  if (day) {
    if (!memo) byDay.set(day, (memo = new Map()));
    else if (memo.size >= KEYS_PER_DAY && !memo.has(key)) memo.clear();
    memo.set(key, entry);
  }
  return entry;
}
