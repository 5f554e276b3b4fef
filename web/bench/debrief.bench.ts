// The debrief's moment finder with its ranking over a cash session and a 23-hour session, and the
// journal and event-log writes into in-memory storage.
import { bench } from './harness.ts';
import { MemoryStorage } from '../src/state/testStorage.ts';
import { setText } from '../src/state/storage.ts';
import { ET, PRIOR, sessionBars } from '../src/workstation/debrief/fixture.ts';
import { findMoments } from '../src/workstation/debrief/moments.ts';
import { createEventLog, eventsKey } from '../src/workstation/journal/eventLog.ts';
import {
  addJournalEntry,
  encodeJournal,
  journalKey,
  type Journal,
} from '../src/workstation/journal/journal.ts';
import { writeStored } from '../src/state/storage.ts';

const cfg = {
  tickSize: 0.25,
  pricePrecision: 2,
  periodMinutes: 30,
  initialBalancePeriods: 2,
  ticksPerLevel: 1,
};
const ctx = {
  priorVah: PRIOR.vah,
  priorVal: PRIOR.val,
  priorHigh: PRIOR.high,
  priorLow: PRIOR.low,
  priorPoorHigh: PRIOR.poorHigh,
};
const rth = sessionBars();
// 23 hours from 18:00 the evening before: the cash day's path drawn out, with swings.
const long = sessionBars(
  ET(9, 30) - 930 * 60_000,
  Array.from(
    { length: 47 },
    (_, k) => [k * 30 - (k === 46 ? 1 : 0), 5000 + 12 * Math.sin(k / 3) + k / 2] as [number, number],
  ),
);
if (long.length !== 1380) throw new Error(`the long session holds ${long.length} bars`);
if (findMoments(rth, cfg, ctx).length !== 3) throw new Error('the cash session has three moments');
bench('debrief: findMoments with ranking, RTH session (390 bars)', 4, () => findMoments(rth, cfg, ctx), {
  runs: 50,
  warmup: 5,
});
bench(
  'debrief: findMoments with ranking, 23-hour session (1,380 bars)',
  20,
  () => findMoments(long, cfg, ctx),
  {
    runs: 30,
    warmup: 3,
  },
);

(globalThis as { localStorage?: Storage }).localStorage = new MemoryStorage() as unknown as Storage;
const DAY = '2027-01-12';
const ev = (i: number) => ({
  kind: 'alert-fired',
  at: ET(10, 0) + i,
  day: DAY,
  symbol: 'ES',
  label: `Alert ${i}`,
  price: 5000 + i / 4,
});
const log = createEventLog();
const full = Array.from({ length: 500 }, (_, i) => ({ id: `${i}-${i}`, ...ev(i) }));
let n = 0;
bench('event log: publish into a day holding 500 events', 1.5, () => log.publish(ev(++n)), {
  runs: 200,
  warmup: 20,
  setup: () => writeStored(eventsKey('ES', DAY), full),
});

let journal: Journal = { days: {} };
for (let d = 0; d < 60; d++)
  for (let i = 0; i < 100; i++)
    journal = addJournalEntry(
      journal,
      `2026-${String(1 + Math.floor(d / 28)).padStart(2, '0')}-${String(1 + (d % 28)).padStart(2, '0')}`,
      {
        at: ET(10, 0) + i,
        kind: i % 3 === 0 ? 'alert' : 'note',
        text: `Note ${d}/${i}: price held the value area high on the second test`,
        price: 5000 + i / 4,
        compass: { long: 'edge', short: 'neutral', factors: ['Above value'] },
      },
    );
let at = ET(11, 0);
encodeJournal(journal);
bench(
  'journal: a note added to 60 days × 100 entries, written whole',
  5,
  () => {
    const next = addJournalEntry(journal, '2026-02-20', { at: ++at, kind: 'note', text: 'One more note' });
    return setText(journalKey('ES'), encodeJournal(next));
  },
  { runs: 100, warmup: 10 },
);
