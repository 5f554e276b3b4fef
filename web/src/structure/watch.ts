// The watch board's glance of one symbol: last, change, where price sits against yesterday and
// the short day type.
import { normalizeWatchSymbols } from '../shell/watchboard/watchList';
import type { Zevirov } from '../zevirov/types';
import { zevirovChips, type Chip } from './chips';
import { classifyDay, type DayTag, type Tone } from './dayRead';

export function shortDayType(text: string, tag: string): string {
  const dir = /\(up|upward/.test(text) ? 'up' : /\(down|downward/.test(text) ? 'down' : null;
  switch (tag as DayTag) {
    case 'pshape':
      return 'P-shape';
    case 'bshape':
      return 'b-shape';
    case 'double':
      return text.startsWith('Double') ? '2-dist' : text.startsWith('Triple') ? '3-dist' : 'Multi-dist';
    case 'neutral':
      return 'Neutral';
    case 'balanced':
      return 'Balance';
    case 'trend':
      return dir ? `Range-Ext ${dir}` : 'Range-Ext';
    default:
      return dir ? `Normal (${dir})` : 'Normal';
  }
}

export interface ValuePosition {
  id: 'above-range' | 'below-range' | 'above' | 'below' | 'inside';
  text: string;
  tone: Tone;
}

export function valuePosition(price: number, prior: Zevirov | null | undefined): ValuePosition | null {
  if (!prior || !Number.isFinite(price) || !Number.isFinite(prior.vah) || !Number.isFinite(prior.val))
    return null;
  if (price > prior.rangeHigh) return { id: 'above-range', text: 'Above yday range', tone: 'up' };
  if (price < prior.rangeLow) return { id: 'below-range', text: 'Below yday range', tone: 'down' };
  if (price > prior.vah) return { id: 'above', text: 'Above value', tone: 'up' };
  if (price < prior.val) return { id: 'below', text: 'Below value', tone: 'down' };
  return { id: 'inside', text: 'Inside value', tone: 'neutral' };
}

export interface WatchSummary {
  last: number | null;
  changeAbs: number | null;
  changePct: number | null;
  valuePos: ValuePosition | null;
  dayType: { text: string; tag: DayTag } | null;
  chips: Chip[];
}

export function watchSummary(sessions: readonly Zevirov[]): WatchSummary {
  const none: WatchSummary = {
    last: null,
    changeAbs: null,
    changePct: null,
    valuePos: null,
    dayType: null,
    chips: [],
  };
  let cur = -1;
  for (let i = sessions.length - 1; i >= 0; i--) {
    if (sessions[i].levels.length > 0) {
      cur = i;
      break;
    }
  }
  if (cur < 0) return none;
  const p = sessions[cur];
  let prior: Zevirov | null = null;
  for (let i = cur - 1; i >= 0; i--) {
    if (sessions[i].levels.length > 0) {
      prior = sessions[i];
      break;
    }
  }
  const last = Number.isFinite(p.close) ? p.close : null;
  const pc = prior?.close;
  const hasChange = last !== null && pc !== undefined && Number.isFinite(pc) && pc !== 0;
  const read = classifyDay(p, { prior });
  return {
    last,
    changeAbs: hasChange ? last - pc : null,
    changePct: hasChange ? ((last - pc) / pc) * 100 : null,
    valuePos: last !== null && prior ? valuePosition(last, prior) : null,
    dayType: { text: shortDayType(read.dayType, read.dayTypeTag), tag: read.dayTypeTag },
    chips: zevirovChips(p, prior),
  };
}

/** Watch codes: trimmed, upper-cased, 1 to 6 letters or digits, no repeats, at most 8. */
export function normalizeWatchList(raw: unknown): string[] {
  return normalizeWatchSymbols(raw);
}
