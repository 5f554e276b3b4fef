import { FULL_DAY, fullDayLists, yearOfBars } from './pagePath.ts';
import { groupSessions } from '../src/zevirov/session.ts';
import { cachedZevirov } from '../src/zevirov/builder.ts';
const year = yearOfBars();
for (let r = 0; r < 8; r++) {
  const t0 = performance.now();
  const days = groupSessions(year, {}, 960);
  const t1 = performance.now();
  const lists = fullDayLists(days);
  const t2 = performance.now();
  for (const l of lists) cachedZevirov(l, FULL_DAY);
  const t3 = performance.now();
  console.log((t1-t0).toFixed(1), (t2-t1).toFixed(1), (t3-t2).toFixed(1));
}
