import { describe, expect, it } from 'vitest';
import { filterByLoadRange } from './loadRange';

// Noon in New York on the given date (UTC-5 in winter, UTC-4 in summer is close enough at noon).
const nyNoon = (day: string) => Date.parse(`${day}T17:00:00Z`);

function daysBetween(from: string, to: string): { key: string }[] {
  const out: { key: string }[] = [];
  for (let t = Date.parse(`${from}T00:00:00Z`); t <= Date.parse(`${to}T00:00:00Z`); t += 86_400_000) {
    out.push({ key: new Date(t).toISOString().slice(0, 10) });
  }
  return out;
}

const SESSIONS = daysBetween('2023-12-01', '2025-01-10');
const first = (range: unknown, now: number) => filterByLoadRange(SESSIONS, range, now)[0]?.key;

describe('filterByLoadRange', () => {
  it.each([
    ['week on a Wednesday starts on its Monday', { mode: 'week' }, nyNoon('2024-06-12'), '2024-06-10'],
    ['week on a Monday starts that day', { mode: 'week' }, nyNoon('2024-06-10'), '2024-06-10'],
    [
      'week on a Sunday starts on the Monday before',
      { mode: 'week' },
      Date.parse('2024-06-16T15:00:00Z'),
      '2024-06-10',
    ],
    ['month', { mode: 'month' }, nyNoon('2024-06-12'), '2024-06-01'],
    ['2months on 31 December starts on 31 October', { mode: '2months' }, nyNoon('2024-12-31'), '2024-10-31'],
    [
      '2months on 30 April of a leap year rolls to 1 March',
      { mode: '2months' },
      nyNoon('2024-04-30'),
      '2024-03-01',
    ],
    ['custom start', { mode: 'custom', start: '2024-02-03' }, nyNoon('2024-06-12'), '2024-02-03'],
    ['custom with empty start keeps all', { mode: 'custom', start: '' }, nyNoon('2024-06-12'), '2023-12-01'],
  ])('%s', (_, range, now, expected) => {
    expect(first(range, now)).toBe(expected);
  });

  it('rolls the reference day at 18:00 New York time', () => {
    // Sunday 17:59 still belongs to the week of Monday the 10th; the 18:00 open is Monday the 17th.
    const sunday1759 = Date.parse('2024-06-16T21:59:00Z');
    const sunday1800 = Date.parse('2024-06-16T22:00:00Z');
    expect(first({ mode: 'week' }, sunday1759)).toBe('2024-06-10');
    expect(first({ mode: 'week' }, sunday1800)).toBe('2024-06-17');
  });

  it('2months on 30 April of a common year rolls to 2 March', () => {
    const sessions = daysBetween('2025-01-01', '2025-05-01');
    expect(filterByLoadRange(sessions, { mode: '2months' }, nyNoon('2025-04-30'))[0].key).toBe('2025-03-02');
  });

  it('a custom end bounds the range from above', () => {
    const kept = filterByLoadRange(SESSIONS, { mode: 'custom', start: '2024-03-01', end: '2024-03-03' }, 0);
    expect(kept.map((s) => s.key)).toEqual(['2024-03-01', '2024-03-02', '2024-03-03']);
  });

  it.each([[{ mode: 'all' }], [{ mode: 'decade' }], [null], ['week'], [{}]])(
    '%j filters nothing and keeps the list itself',
    (range) => {
      expect(filterByLoadRange(SESSIONS, range, nyNoon('2024-06-12'))).toBe(SESSIONS);
    },
  );
});
