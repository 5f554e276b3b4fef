import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { encodeStored, readStored, writeStored } from '../../state/storage';
import { MemoryStorage } from '../../state/testStorage';
import { createEventLog, eventsKey } from './eventLog';
import {
  addJournalEntry,
  adjacentDays,
  EMPTY_JOURNAL,
  encodeJournal,
  journalDay,
  journalDays,
  sessionDay,
  journalOf,
  journalText,
  removeJournalEntry,
  type Journal,
} from './journal';

// New York is on standard time (UTC−5) in January 2027.
const ET = (d: number, h: number, m = 0) => Date.UTC(2027, 0, d, h + 5, m);

let store: MemoryStorage;
beforeEach(() => {
  store = new MemoryStorage();
  vi.stubGlobal('localStorage', store);
});
afterEach(() => vi.unstubAllGlobals());

describe('journal', () => {
  it.each([
    ['Tuesday 10:00', ET(12, 10), '2027-01-12'],
    ['Tuesday 16:30 rolls to Wednesday', ET(12, 16, 30), '2027-01-13'],
    ['Sunday 18:05 lands on Monday', ET(10, 18, 5), '2027-01-11'],
    ['Saturday lands on its own date', ET(9, 11), '2027-01-09'],
    ['Friday 17:00 stays on Friday', ET(8, 17), '2027-01-08'],
    ['a closed holiday keeps its date', ET(1, 10), '2027-01-01'],
  ])('the journal day of %s', (_name, at, day) => {
    expect(journalDay(at)).toBe(day);
  });

  it('adds trimmed entries with their ids, drops empty texts and keeps 500 a day', () => {
    expect(addJournalEntry(EMPTY_JOURNAL, 'd', { at: 1, kind: 'note', text: ' \n\t ' })).toBe(EMPTY_JOURNAL);
    let j: Journal = addJournalEntry(EMPTY_JOURNAL, 'other', { at: 1, kind: 'note', text: 'keep' });
    for (let i = 0; i < 501; i++)
      j = addJournalEntry(j, 'd', { at: 1000 + i, kind: 'alert', text: ` n${i} `, price: i === 0 ? NaN : i });
    expect(j.days.d).toHaveLength(500);
    expect(j.days.d[0].text).toBe('n1');
    expect(j.days.d[0].id).toMatch(/^j:1001:\d+$/);
    expect(j.days.d.at(-1)).toMatchObject({ text: 'n500', price: 500, kind: 'alert' });
    expect(j.days.other).toHaveLength(1);
    const first = addJournalEntry(EMPTY_JOURNAL, 'd', { at: 5, kind: 'note', text: 'x', price: NaN });
    expect('price' in first.days.d[0]).toBe(false);
  });

  it('removes an entry, and the day with its last one', () => {
    let j = addJournalEntry(EMPTY_JOURNAL, 'd', { at: 1, kind: 'note', text: 'a' });
    j = addJournalEntry(j, 'd', { at: 2, kind: 'note', text: 'b' });
    const [a, b] = j.days.d;
    j = removeJournalEntry(j, 'd', a.id);
    expect(j.days.d.map((e) => e.text)).toEqual(['b']);
    j = removeJournalEntry(j, 'd', b.id);
    expect(j.days).toEqual({});
  });

  it('writes the same stored text as the envelope, day lists encoded once', () => {
    let j = addJournalEntry(EMPTY_JOURNAL, '2027-01-12', {
      at: 1,
      kind: 'note',
      text: 'a "quoted" note',
      price: 5,
    });
    j = addJournalEntry(j, '2027-01-13', { at: 2, kind: 'alert', text: 'b' });
    expect(encodeJournal(j)).toBe(encodeStored(j));
    const next = addJournalEntry(j, '2027-01-12', { at: 3, kind: 'note', text: 'c' });
    expect(encodeJournal(next)).toBe(encodeStored(next));
    expect(encodeJournal(EMPTY_JOURNAL)).toBe(encodeStored(EMPTY_JOURNAL));
  });

  it('reads stored values leniently', () => {
    expect(journalOf(null)).toEqual({ days: {} });
    expect(journalOf({ days: [] })).toEqual({ days: {} });
    const j = journalOf({
      days: {
        '2027-01-12': [
          {
            id: 'j:1:1',
            at: 1,
            kind: 'alert',
            text: 'ok',
            price: 5000,
            compass: { long: 'edge', short: 'neutral' },
          },
          { at: '2', text: 'bad time' },
          { at: 3, text: 7 },
          { at: 4, text: 'no id', shot: 's:4:1' },
        ],
        '2027-01-13': [{ at: 'x' }],
        junk: 5,
      },
    });
    expect(Object.keys(j.days)).toEqual(['2027-01-12']);
    expect(j.days['2027-01-12'].map((e) => e.text)).toEqual(['ok', 'no id']);
    expect(j.days['2027-01-12'][0].compass).toEqual({ long: 'edge', short: 'neutral', factors: [] });
    expect(j.days['2027-01-12'][1]).toMatchObject({ kind: 'note', shot: 's:4:1' });
    expect(j.days['2027-01-12'][1].id).toMatch(/^j:4:/);
  });

  it('writes the copy text of a day', () => {
    const d = new Date(2027, 0, 12, 9, 5).getTime();
    let j = addJournalEntry(EMPTY_JOURNAL, 'd', { at: d, kind: 'note', text: 'first' });
    j = addJournalEntry(j, 'd', { at: d + 60_000, kind: 'alert', text: 'hit', price: 5012.5 });
    expect(journalText('d', j.days.d, { symbol: 'ES', dayLabel: 'Jan 12', precision: 2 })).toBe(
      'NOTES · ES · Jan 12\n09:05 · first\n09:06 @ 5012.50 · hit\n\nDevuverUziz · Tovrin Traders',
    );
    expect(journalText('d', [], { symbol: '', dayLabel: 'Jan 12 ', precision: 2 })).toBe(
      'NOTES · Jan 12\n(no entries)\n\nDevuverUziz · Tovrin Traders',
    );
  });

  it('lists the journal days of sessions and their neighbours', () => {
    const days = journalDays([{ start: ET(13, 9, 30) }, { start: ET(12, 9, 30) }, { start: ET(12, 12) }]);
    expect(days).toEqual(['2027-01-12', '2027-01-13']);
    expect(adjacentDays(days, '2027-01-12')).toEqual({ prev: undefined, next: '2027-01-13' });
    expect(adjacentDays(days, '2027-01-20')).toEqual({ prev: '2027-01-13', next: undefined });
  });

  it('gives a session on a closed holiday its own day whichever window its first period opens', () => {
    // Dec 31 and the closed Jan 1, each read from the evening before (18:00) and from 9:30.
    const starts = [ET(-1, 18), ET(0, 9, 30), ET(0, 18), ET(1, 9, 30)];
    expect(starts.map(sessionDay)).toEqual(['2026-12-31', '2026-12-31', '2027-01-01', '2027-01-01']);
    expect(journalDays(starts.map((start) => ({ start })))).toEqual(['2026-12-31', '2027-01-01']);
  });
});

describe('event log', () => {
  const ev = (day: string, at = 1, kind = 'alert-fired', symbol = 'ES') => ({
    kind,
    at,
    day,
    symbol,
    label: `e${at}`,
  });

  it('keeps 500 events in memory and per day, and calls matching subscribers past a failing one', () => {
    const log = createEventLog();
    const seen: string[] = [];
    log.subscribe({}, () => {
      throw new Error('broken');
    });
    log.subscribe({ kinds: ['ref-event'] }, (e) => seen.push(`ref ${e.label}`));
    log.subscribe({ symbol: 'NQ' }, (e) => seen.push(`nq ${e.label}`));
    const off = log.subscribe({}, (e) => seen.push(`all ${e.label}`));
    for (let i = 1; i <= 501; i++) log.publish(ev('2027-01-12', i));
    off();
    log.publish(ev('2027-01-12', 600, 'ref-event'));
    log.publish(ev('2027-01-12', 601, 'alert-fired', 'NQ'));
    expect(seen.filter((s) => s.startsWith('all'))).toHaveLength(501);
    expect(seen.filter((s) => !s.startsWith('all'))).toEqual(['ref e600', 'nq e601']);
    expect(log.recent()).toHaveLength(500);
    expect(log.recent()[0].label).toBe('e4');
    const day = log.dayLog('ES', '2027-01-12');
    expect(day).toHaveLength(500);
    expect(day[0].label).toBe('e3');
    expect(day.at(-1)?.id).toMatch(/^600-\d+$/);
  });

  it('writes each day as a whole write would, reading again what another window wrote', () => {
    const key = eventsKey('ES', '2027-01-12');
    const whole = () => encodeStored(readStored(key));
    const log = createEventLog();
    for (let i = 1; i <= 502; i++) {
      log.publish({ ...ev('2027-01-12', i), label: `e${i} "quoted", {braced}` });
      if (i === 1 || i === 501) expect(localStorage.getItem(key)).toBe(whole());
    }
    expect(log.dayLog('ES', '2027-01-12').map((e) => e.at)).toEqual(
      Array.from({ length: 500 }, (_, i) => i + 3),
    );
    writeStored(key, [{ ...ev('2027-01-12', 900), id: 'other' }]);
    log.publish(ev('2027-01-12', 901));
    expect(log.dayLog('ES', '2027-01-12').map((e) => e.label)).toEqual(['e900', 'e901']);
    localStorage.setItem(key, '{"data":[],"v":1}');
    log.publish(ev('2027-01-12', 902));
    expect(localStorage.getItem(key)).toBe(whole());
    expect(log.dayLog('ES', '2027-01-12').map((e) => e.label)).toEqual(['e902']);
  });

  it('prunes the days older than 30 days once per symbol, and never for an empty day', () => {
    for (const d of ['2026-12-12', '2026-12-13', '2027-01-01']) writeStored(eventsKey('ES', d), [ev(d)]);
    writeStored(eventsKey('NQ', '2026-11-01'), [ev('2026-11-01')]);
    const log = createEventLog();
    log.publish(ev(''));
    expect(readStored(eventsKey('ES', ''))).toHaveLength(1);
    expect(readStored(eventsKey('ES', '2026-12-12'))).not.toBeNull();
    log.publish(ev('2027-01-12'));
    expect(readStored(eventsKey('ES', '2026-12-12'))).toBeNull();
    expect(readStored(eventsKey('ES', '2026-12-13'))).not.toBeNull();
    expect(readStored(eventsKey('NQ', '2026-11-01'))).not.toBeNull();
    writeStored(eventsKey('ES', '2026-11-01'), [ev('2026-11-01')]);
    log.publish(ev('2027-01-12', 2));
    expect(readStored(eventsKey('ES', '2026-11-01'))).not.toBeNull();
  });
});
