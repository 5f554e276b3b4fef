// The words of a grid cell's status line: the hub's state of an intraday cell, the daily series
// of a day, week or month cell, and the elapsed-time text.

import { newYorkOffsetMs } from '../../zevirov/clock';
import type { Presence } from '../feedStore';
import type { HubStatus } from './hub';

export type DailyState = 'waiting' | 'loading' | 'ready' | 'failed';

const RITHMIC_TEST = 'Rithmic Test';

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

/** "Waiting for a chart to connect", or which trade feeds are up while only saved history shows. */
export function noFeedText(presence: Presence): string {
  const feeds = [presence.databento && 'Databento', presence.rithmic && 'Rithmic'].filter(Boolean);
  if (feeds.length === 0) return 'Waiting for a chart to connect';
  return `${feeds.join(' and ')} connected: saved history only for now`;
}

/** "12:05" for 725 s; "1:02:05" from an hour on. */
export function elapsedText(ms: number): string {
  const total = Math.max(0, Math.floor((Number.isFinite(ms) ? ms : 0) / 1000));
  const s = total % 60;
  const m = Math.floor(total / 60);
  const ss = String(s).padStart(2, '0');
  if (m < 60) return `${m}:${ss}`;
  return `${Math.floor(m / 60)}:${String(m % 60).padStart(2, '0')}:${ss}`;
}

/** HH:MM New York of an instant. */
export function newYorkClock(ms: number): string {
  const local = ms + newYorkOffsetMs(ms);
  const minute = Math.floor(local / 60_000);
  const m = ((minute % 1440) + 1440) % 1440;
  return `${String(Math.floor(m / 60)).padStart(2, '0')}:${String(m % 60).padStart(2, '0')}`;
}

function sourceLabel(feed: string | undefined, presence: Presence): string {
  if (feed === 'databento') return 'Databento';
  if (feed === 'rithmic') return presence.rithmicPractice ? RITHMIC_TEST : 'Rithmic';
  return 'IB';
}

/** A text with its source: whole in the full form, the detail alone in the compact one. */
function withSource(source: string, detail: string, full: boolean): string {
  return full || source === RITHMIC_TEST ? `${source}: ${detail}` : detail;
}

export interface CellStatusInput {
  status: HubStatus | null | undefined;
  presence: Presence;
  /** The label of the feed the grid chose and waits for; none when it reads whatever serves. */
  waitingFor?: string | null;
  /** A Databento daily note, appended when the cell shows no daily series. */
  dailyNote?: string | null;
}

/** The status line of an intraday cell. */
export function cellStatusText(input: CellStatusInput, full = true): string {
  const text = intradayText(input, full);
  return input.dailyNote ? `${text}, ${input.dailyNote}` : text;
}

function intradayText({ status, presence, waitingFor }: CellStatusInput, full: boolean): string {
  const state = status?.state ?? 'waiting';
  const source = sourceLabel(status?.feed, presence);
  const history = status?.historyNote ? `, history: ${status.historyNote}` : '';
  switch (state) {
    case 'error':
      return withSource(source, status?.error || 'error', full);
    case 'waiting':
      return waitingFor ? `Waiting for ${waitingFor}` : noFeedText(presence);
    case 'loading':
      if (status?.feed) return withSource(source, `joining${history}`, full);
      return withSource(
        source,
        status?.askDays ? `loading ${plural(status.askDays, 'day')}` : 'loading',
        full,
      );
    case 'live': {
      const at = status?.lastBarAt ? ` ${newYorkClock(status.lastBarAt)}` : '';
      return withSource(source, `live${at}${history}`, full);
    }
  }
}

export interface DailyStatusInput {
  source: 'ib' | 'databento';
  state: DailyState | null | undefined;
  presence: Presence;
  waitingFor?: string | null;
  note?: string | null;
}

/** The status line of a day, week or month cell; empty when there is nothing to say. */
export function dailyStatusText(input: DailyStatusInput, full = true): string {
  const { source, state, presence, waitingFor, note } = input;
  if (source === 'ib') {
    if (state === 'waiting') return noFeedText(presence);
    if (state === 'loading') return withSource('IB', 'loading', full);
    return '';
  }
  if (state === 'waiting') return waitingFor ? `Waiting for ${waitingFor}` : noFeedText(presence);
  if (state === 'loading') return withSource('Databento', 'loading daily bars', full);
  return note ? withSource('Databento', note, full) : '';
}
