import { describe, expect, it } from 'vitest';
import { mergeDebriefRecord } from '../replay/useReplay';
import { CONFIG, ET, PRIOR, sessionBars } from './fixture';
import {
  candidateMoments,
  cutSessionsAt,
  debriefText,
  findMoments,
  followThrough,
  gradeMoment,
  historyIds,
  historyLines,
  knowableAt,
  marketCall,
  priceAt,
  rankMoments,
  revealTexts,
  signed,
  type DebriefMoment,
  type GradedMoment,
} from './moments';

const bars = sessionBars();
const ctx = {
  priorVah: PRIOR.vah,
  priorVal: PRIOR.val,
  priorHigh: PRIOR.high,
  priorLow: PRIOR.low,
  priorPoorHigh: PRIOR.poorHigh,
};
const hhmm = (at: number) => {
  const m = Math.round((at - ET(0, 0)) / 60_000);
  return `${String(Math.floor(m / 60)).padStart(2, '0')}:${String(m % 60).padStart(2, '0')}`;
};
const moment = (at: number, kind: DebriefMoment['kind'] = 'ib-complete', price = 5000): DebriefMoment => ({
  at,
  kind,
  title: `m ${hhmm(at)}`,
  price,
});

describe('the moment finder', () => {
  it('picks the open, the initial-balance break and the repaired poor high of the hand-worked day', () => {
    const found = findMoments(bars, CONFIG, ctx);
    expect(found.map((m) => [hhmm(m.at), m.kind, m.title, m.price])).toEqual([
      ['10:30', 'open-resolved', 'Open resolved: Inside open (chop zone)', 5005.5],
      ['11:23', 'ib-breakout-up', 'Initial balance broke up at 5005.50', 5006.25],
      ['12:12', 'poor-repair-high', 'Repaired the prior poor high 5020.00', 5020],
    ]);
    // Every candidate carries a price of a bar completed by its time.
    for (const m of candidateMoments(bars, CONFIG, ctx)) expect(m.price).toBe(priceAt(bars, m.at));
    expect(found.map((m) => gradeMoment(bars, m, 'up').score)).toEqual(['right', 'right', 'right']);
  });

  it.each([
    ['traditional', 'Open resolved: Open-Auction', ['open-auction-held']],
    ['tovrin', 'Open resolved: Inside open (chop zone)', []],
    ['both', 'Open resolved: Inside open (chop zone) · Traditional: Open-Auction', ['open-auction-held']],
  ] as const)('titles the open for the %s framework', (framework, title, ids) => {
    const open = candidateMoments(bars, CONFIG, { ...ctx, openFramework: framework }).find(
      (m) => m.kind === 'open-resolved',
    )!;
    expect(open.title).toBe(title);
    expect(historyIds(open, { framework, openType: 'Open-Auction' })).toEqual(ids);
  });

  it('finds nothing without levels, and drops a moment without a finite price', () => {
    expect(findMoments([], CONFIG, ctx)).toEqual([]);
    const broken = bars.map((b, i) => (i === 5 ? { ...b, high: 5030, close: NaN } : b));
    const kinds = candidateMoments(broken, CONFIG, { priorVah: 5025 }).map((m) => m.kind);
    expect(kinds).not.toContain('prior-va-breach-up');
    expect(priceAt(bars, bars[0].time + 59_999)).toBeNaN();
  });

  it('ranks by score, spaces 45 minutes and breaks ties by the earlier time', () => {
    const score = new Map([
      [ET(10, 0), 5],
      [ET(10, 20), 4.5],
      [ET(11, 30), 3],
    ]);
    const ms = [moment(ET(11, 30)), moment(ET(10, 20)), moment(ET(10, 0))];
    expect(rankMoments(ms, bars, 30, (m) => score.get(m.at)!).map((m) => hhmm(m.at))).toEqual([
      '10:00',
      '11:30',
    ]);
    const tied = [
      moment(ET(10, 30)),
      moment(ET(10, 0)),
      moment(ET(12, 0)),
      moment(ET(13, 0)),
      moment(ET(14, 0)),
    ];
    expect(rankMoments(tied, bars, 30, () => 1).map((m) => hhmm(m.at))).toEqual(['10:00', '12:00', '13:00']);
  });
});

describe('grading', () => {
  it.each([
    [14, 100, 'flat'],
    [15, 100, 'up'],
    [-15, 100, 'down'],
    [50, 0, 'flat'],
  ] as const)('a close %s from the price in a range of %s reads %s', (closeDelta, range, call) => {
    expect(marketCall({ closeDelta }, range)).toBe(call);
  });

  it('grades a flat session two sided and passes as passes', () => {
    const flat = sessionBars(ET(9, 30), [
      [0, 5000],
      [120, 5000],
    ]);
    const m = moment(ET(10, 0));
    expect(gradeMoment(flat, m, 'up')).toMatchObject({ actual: 'flat', score: 'wrong' });
    expect(gradeMoment(flat, m, 'flat').score).toBe('right');
    expect(gradeMoment(flat, m, undefined)).toMatchObject({ call: 'pass', score: 'pass' });
  });

  it('measures the follow-through from the bars after the moment only', () => {
    const m = { at: ET(12, 12), price: 5020 };
    const f = followThrough(bars, m);
    expect(f.closeDelta).toBeCloseTo(7.25);
    expect(f.maxDown).toBeGreaterThanOrEqual(0);
    expect(signed(-1e-12, 2)).toBe('+0.00');
    expect(signed(-0.5, 2)).toBe('-0.50');
    const [text] = revealTexts({
      bars,
      moment: { ...moment(m.at, 'poor-repair-high'), price: 5020 },
      config: CONFIG,
      precision: 2,
    });
    expect(text).toMatch(
      /^From 5020\.00: \+\d+\.\d\d high, [+-]\d+\.\d\d low, closed \+7\.25 from the moment\.$/,
    );
  });

  it('tells the break how far it traveled beyond the initial balance', () => {
    const m = findMoments(bars, CONFIG, ctx)[1];
    const lines = revealTexts({ bars, moment: m, config: CONFIG, precision: 2 });
    expect(lines[1]).toBe('Initial balance 9.50 points wide; the break traveled 22.00 beyond the edge.');
  });

  it('adds the history rows with samples and the caveat', () => {
    const rows = [
      { id: 'poor-high-repaired-1', group: 'Poor highs', label: 'repaired next session', hits: 3, n: 5 },
      { id: 'poor-high-repaired-3', group: 'Poor highs', label: 'repaired within 3', hits: 0, n: 0 },
    ];
    const ids = historyIds(moment(0, 'poor-repair-high'), { framework: 'tovrin' });
    expect(historyLines(ids, rows)).toEqual([
      'History: Poor highs, repaired next session: 3/5.',
      'History, not a signal.',
    ]);
    expect(historyLines(['x'], rows)).toEqual([]);
    expect(historyIds(moment(0, 'late-spike-up'), { framework: 'both', spikeConfirmed: false })).toEqual([]);
  });

  it('writes the summary with passes outside the answered reads and the plans', () => {
    const g = (at: number, call: GradedMoment['call'], actual: GradedMoment['actual']): GradedMoment => ({
      ...moment(at),
      call,
      actual,
      score: call === 'pass' ? 'pass' : call === actual ? 'right' : 'wrong',
    });
    const text = debriefText(
      ' Jan 12 ',
      'Trend day up',
      [g(ET(10, 30), 'up', 'up'), g(ET(11, 23), 'down', 'up'), g(ET(12, 12), 'pass', 'flat')],
      [
        { title: 'Long VAH', state: 'achieved', outcome: 'took it' },
        { scenario: 'Fade the high', state: 'invalidated' },
      ],
      hhmm,
    );
    expect(text.split('\n')).toEqual([
      'Session Debrief, Jan 12',
      'Trend day up',
      '',
      '10:30 m 10:30. My read: higher; the market: higher.',
      '11:23 m 11:23. My read: lower; the market: higher.',
      '12:12 m 12:12. No call from me; the market: two sided.',
      '',
      'Reads: 1 of 2 matched, 1 passed.',
      '',
      "Plan 'Long VAH': achieved. Outcome: took it.",
      "Plan 'Fade the high': invalidated.",
    ]);
  });
});

describe('no look-ahead', () => {
  it('knows only the bars completed by the moment', () => {
    const k = knowableAt(bars, ET(10, 0), CONFIG);
    expect(k.bars).toHaveLength(30);
    expect(k.bars.at(-1)!.time).toBe(ET(9, 59));
    expect(k.profile.periods).toHaveLength(1);
    expect(knowableAt(bars, ET(9, 59) + 59_999, CONFIG).bars).toHaveLength(29);
  });

  it('cuts the sessions of a replay at its start and clock', () => {
    const before = { key: 'a', bars: sessionBars(ET(9, 30) - 86_400_000).slice(0, 10) };
    const at = { key: 'b', bars: bars.slice(0, 10) };
    const after = { key: 'c', bars: sessionBars(ET(9, 30) + 86_400_000).slice(0, 10) };
    const cut = cutSessionsAt([before, at, after], ET(9, 30), ET(9, 33));
    expect(cut.map((s) => s.bars.length)).toEqual([10, 3, 0]);
    expect(cut[0]).toBe(before);
  });
});

describe('the stored debriefs', () => {
  it('drops unusable entries and stores nothing without a day', () => {
    const stored = { days: { good: { day: 'good', moments: [] }, bad: { day: 1, moments: [] }, worse: 'x' } };
    expect(mergeDebriefRecord(stored, { day: '' })).toBeNull();
    expect(mergeDebriefRecord(stored, {})).toBeNull();
    const next = mergeDebriefRecord(stored, { day: '2027-01-12', at: 5, moments: [] } as { day: string });
    expect(Object.keys((next as { days: object }).days).sort()).toEqual(['2027-01-12', 'good']);
  });
});
