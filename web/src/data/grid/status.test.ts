import { describe, expect, it } from 'vitest';
import type { Presence } from '../feedStore';
import type { HubStatus } from './hub';
import { cellStatusText, dailyStatusText, elapsedText } from './status';

const none: Presence = { ib: false, databento: false, rithmic: false };
const at1005 = Date.UTC(2026, 5, 16, 14, 5); // 10:05 New York
const st = (s: Partial<HubStatus>): HubStatus => ({ state: 'waiting', lastBarAt: 0, key: 'ES:202609', ...s });

describe('cellStatusText', () => {
  it.each<[string, HubStatus | null, Presence, string, string]>([
    ['no feed at all', null, none, 'Waiting for a chart to connect', 'Waiting for a chart to connect'],
    [
      'trade feeds up, none serving this grid',
      st({}),
      { ...none, databento: true, rithmic: true },
      'Databento and Rithmic connected: saved history only for now',
      'Databento and Rithmic connected: saved history only for now',
    ],
    ['IB asking for days', st({ state: 'loading', askDays: 1 }), none, 'IB: loading 1 day', 'loading 1 day'],
    ['IB loading', st({ state: 'loading' }), none, 'IB: loading', 'loading'],
    [
      'a stream joining with its history note',
      st({ state: 'loading', feed: 'databento', historyNote: 'loading 12 days' }),
      none,
      'Databento: joining, history: loading 12 days',
      'joining, history: loading 12 days',
    ],
    [
      'live with the New York time',
      st({ state: 'live', lastBarAt: at1005 }),
      none,
      'IB: live 10:05',
      'live 10:05',
    ],
    ['live before any bar', st({ state: 'live' }), none, 'IB: live', 'live'],
    [
      'an error',
      st({ state: 'error', feed: 'rithmic', error: 'refused ESU6 (no permission)' }),
      { ...none, rithmic: true },
      'Rithmic: refused ESU6 (no permission)',
      'refused ESU6 (no permission)',
    ],
    [
      'a Rithmic test login keeps its source',
      st({ state: 'live', feed: 'rithmic', lastBarAt: at1005 }),
      { ...none, rithmic: true, rithmicPractice: true },
      'Rithmic Test: live 10:05',
      'Rithmic Test: live 10:05',
    ],
  ])('%s', (_what, status, presence, full, compact) => {
    expect(cellStatusText({ status, presence }, true)).toBe(full);
    expect(cellStatusText({ status, presence }, false)).toBe(compact);
  });

  it('waits for the chosen feed by name and appends a daily note', () => {
    expect(
      cellStatusText({
        status: null,
        presence: none,
        waitingFor: 'Databento',
        dailyNote: 'Databento: 2 days',
      }),
    ).toBe('Waiting for Databento, Databento: 2 days');
  });
});

describe('dailyStatusText', () => {
  it.each<[string, Parameters<typeof dailyStatusText>[0], string]>([
    ['IB waiting', { source: 'ib', state: 'waiting', presence: none }, 'Waiting for a chart to connect'],
    ['IB loading', { source: 'ib', state: 'loading', presence: none }, 'IB: loading'],
    [
      'Databento loading',
      { source: 'databento', state: 'loading', presence: none },
      'Databento: loading daily bars',
    ],
    [
      'Databento note',
      {
        source: 'databento',
        state: 'ready',
        presence: none,
        note: 'daily bars would cost $1.20, not downloaded',
      },
      'Databento: daily bars would cost $1.20, not downloaded',
    ],
  ])('%s', (_what, input, text) => {
    expect(dailyStatusText(input)).toBe(text);
  });
});

describe('elapsedText', () => {
  it.each([
    [0, '0:00'],
    [59_999, '0:59'],
    [725_000, '12:05'],
    [3_600_000, '1:00:00'],
    [3_725_000, '1:02:05'],
  ])('%d ms is %s', (ms, text) => expect(elapsedText(ms)).toBe(text));
});
