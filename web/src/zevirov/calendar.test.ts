import { describe, expect, it } from 'vitest';
import { closedMessage, holidayCalendar, holidayOf, marketClosedStatus } from './calendar';

const at = (iso: string) => Date.parse(iso);
const STORED = 'Your stored days are shown.';
const WEEKEND = {
  reason: 'weekend',
  title: 'Market closed (weekend)',
  line: 'Markets are closed for the weekend. No live data until Sunday 6:00 PM ET. Your stored days are shown.',
};
const BREAK = {
  reason: 'break',
  title: 'Market closed (daily pause)',
  line: 'Markets are on the daily break (5:00 to 6:00 PM ET). Live data returns when trading does.',
};
const early = (name: string, when: string, session: string) => ({
  reason: 'holiday',
  title: `Market closed early (${name})`,
  line: `Futures closed early for ${name}. Trading reopens ${when} at 6:00 PM ET, the start of ${session}'s session. ${STORED}`,
  holiday: holidayOf(holidayCalendar.find((e) => e.name === name)!.date),
});
const closed = (date: string, when: string, session: string) => {
  const entry = holidayOf(date)!;
  return {
    reason: 'holiday',
    title: `Market closed (${entry.name})`,
    line: `Futures are closed for ${entry.name}. Trading reopens ${when} at 6:00 PM ET, the start of ${session}'s session. ${STORED}`,
    holiday: entry,
  };
};

describe('marketClosedStatus', () => {
  it.each([
    ['Thanksgiving 12:59', '2026-11-26T12:59:00-05:00', null],
    ['Thanksgiving 13:00', '2026-11-26T13:00:00-05:00', early('Thanksgiving', 'tonight', 'Friday')],
    ['Thanksgiving 17:30', '2026-11-26T17:30:00-05:00', early('Thanksgiving', 'tonight', 'Friday')],
    ['Thanksgiving evening reopened', '2026-11-26T18:00:00-05:00', null],
    ['Thanksgiving Friday 13:10', '2026-11-27T13:10:00-05:00', null],
    [
      'Thanksgiving Friday 13:15',
      '2026-11-27T13:15:00-05:00',
      early('Thanksgiving Friday', 'Sunday', 'Monday'),
    ],
    ['Thanksgiving Friday 17:00: the weekend wins', '2026-11-27T17:00:00-05:00', WEEKEND],
    ['Christmas Eve 13:14', '2026-12-24T13:14:00-05:00', null],
    ['Christmas Eve 13:15', '2026-12-24T13:15:00-05:00', early('Christmas Eve', 'Sunday', 'Monday')],
    ['Christmas Day', '2026-12-25T10:00:00-05:00', closed('2026-12-25', 'Sunday', 'Monday')],
    ['Sunday after Christmas 17:59', '2026-12-27T17:59:00-05:00', WEEKEND],
    ['Sunday after Christmas 18:00', '2026-12-27T18:00:00-05:00', null],
    ['Thursday 2026-12-31 17:30', '2026-12-31T17:30:00-05:00', closed('2027-01-01', 'Sunday', 'Monday')],
    ['Thursday 2026-12-31 20:00', '2026-12-31T20:00:00-05:00', closed('2027-01-01', 'Sunday', 'Monday')],
    [
      'Thursday before Good Friday 17:00',
      '2027-03-25T17:00:00-04:00',
      closed('2027-03-26', 'Sunday', 'Monday'),
    ],
    [
      'Independence Day observed in summer time',
      '2027-07-05T13:00:00-04:00',
      early('Independence Day (observed)', 'tonight', 'Tuesday'),
    ],
    ['an ordinary Wednesday 16:59', '2026-12-16T16:59:00-05:00', null],
    ['an ordinary Wednesday 17:00', '2026-12-16T17:00:00-05:00', BREAK],
    ['an ordinary Wednesday 18:00', '2026-12-16T18:00:00-05:00', null],
    ['an ordinary Saturday', '2026-12-19T12:00:00-05:00', WEEKEND],
  ])('%s', (_name, iso, expected) => {
    expect(marketClosedStatus(at(iso))).toEqual(expected);
  });

  it('words an early close and a full closure exactly', () => {
    expect(marketClosedStatus(at('2026-11-26T13:00:00-05:00'))?.line).toBe(
      "Futures closed early for Thanksgiving. Trading reopens tonight at 6:00 PM ET, the start of Friday's session. Your stored days are shown.",
    );
    expect(marketClosedStatus(at('2026-12-25T10:00:00-05:00'))?.title).toBe('Market closed (Christmas Day)');
    expect(marketClosedStatus(at('2026-12-25T10:00:00-05:00'))?.line).toBe(
      "Futures are closed for Christmas Day. Trading reopens Sunday at 6:00 PM ET, the start of Monday's session. Your stored days are shown.",
    );
  });
});

describe('closedMessage', () => {
  it.each([
    ['weekend', undefined, WEEKEND.line],
    ['break', undefined, BREAK.line],
    ['holiday', at('2026-12-31T17:30:00-05:00'), closed('2027-01-01', 'Sunday', 'Monday').line],
    [
      'holiday',
      at('2026-12-16T12:00:00-05:00'),
      'Markets are closed for an exchange holiday. Your stored days are shown.',
    ],
  ])('%s', (reason, instant, expected) => {
    expect(closedMessage(reason, instant)).toBe(expected);
  });
});
