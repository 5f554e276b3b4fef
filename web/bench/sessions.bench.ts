// Grouping a year of one-minute bars into New York trading days, as every live and
// stored series does on load.
import { bench } from './harness.ts';
import { weekdayBars } from './weekdayBars.ts';
import { groupSessions } from '../src/zevirov/session.ts';

const bars = weekdayBars(250, 23 * 60, 7);
let days = 0;
bench(`groupSessions 250 days (${bars.length} bars)`, 30, () => {
  days = groupSessions(bars, {}, 960).length;
});
if (days < 250) throw new Error(`expected at least 250 trading days, got ${days}`);
