// Run in a fresh process by zevirov.bench.ts: times the first pass of 250 "Full day" profile
// builds (nothing compiled or cached yet) and prints the milliseconds. With the argument
// "floor", the minimal TPO counter's first pass over the same sessions instead.
import { groupSessions } from '../src/zevirov/session.ts';
import { cachedZevirov } from '../src/zevirov/builder.ts';
import { floorProfile } from './tpoFloor.ts';
import { FULL_DAY, fullDayLists, yearOfBars } from './pagePath.ts';

const floor = process.argv[2] === 'floor';
const lists = fullDayLists(groupSessions(yearOfBars(), {}, 960));
const t0 = performance.now();
let rows = 0;
for (const list of lists) {
  rows += floor ? floorProfile(list, 0.25, 30).totalTpo : cachedZevirov(list, FULL_DAY).levels.length;
}
const ms = performance.now() - t0;
process.stdout.write(JSON.stringify({ ms, sessions: lists.length, rows }) + '\n');
