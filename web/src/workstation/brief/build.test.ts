import { describe, expect, it } from 'vitest';
import { day } from '../../structure/testFixtures';
import type { Zevirov } from '../../zevirov/types';
import { briefFileName, briefText, buildBrief, formatBriefVolume, type MorningBrief } from './build';

const DAY = 86_400_000;
const T = Date.UTC(2026, 2, 2, 14, 30);
function session(
  ranges: [number, number][],
  i: number,
  o: { open?: number; close?: number; tickSize?: number } = {},
): Zevirov {
  return { ...day(ranges, { ...o, start: T + i * DAY }), label: `Mar ${2 + i}` };
}
// Yesterday: 5000–5020, closing at 5010, so a 4-point inventory margin.
const Y = (i = 0) =>
  session(
    [
      [5000, 5010],
      [5000, 5010],
      [5000, 5020],
    ],
    i,
    { close: 5010 },
  );
const lines = (b: MorningBrief | null, id: string) =>
  b?.sections.find((s) => s.id === id)?.lines.map((l) => `${l.label ?? ''}|${l.text}`) ?? null;
const line = (b: MorningBrief | null, id: string, label: string) =>
  b?.sections.find((s) => s.id === id)?.lines.find((l) => l.label === label) ?? null;

describe('choosing the days', () => {
  it('reads the last session as yesterday without a live feed, and the one before with one', () => {
    const days = [Y(0), session([[5010, 5030]], 1)];
    const still = buildBrief(days, { symbol: 'ES' })!;
    expect(still.dateLabel).toBe('Mar 3');
    expect(lines(still, 'overnight')).toBeNull();
    const live = buildBrief(days, { symbol: 'ES', lastIsDeveloping: true })!;
    expect(live.dateLabel).toBe('Mar 2');
    expect(live.sections.map((s) => s.id)).toContain('overnight');
    expect(line(live, 'overnight', 'So far')).toMatchObject({
      text: "Ranged 5010.00–5030.00 · last 5020.00 (+10.00 vs yesterday's close)",
      tone: 'up',
    });
  });

  it('has no brief without a completed session', () => {
    expect(buildBrief([], {})).toBeNull();
    expect(buildBrief([Y(0)], { lastIsDeveloping: true })).toBeNull();
  });
});

describe('the overnight read', () => {
  it.each([
    ['mid exactly at close + 0.2 × range', Y(0), [5010, 5018], 'Overnight inventory roughly balanced'],
    ['mid one tick further', Y(0), [5010, 5018.5], 'Overnight inventory net long'],
    [
      'tiny range: the margin is one tick, at it',
      session([[5000, 5000.25]], 0, { close: 5000 }),
      [5000.25, 5000.25],
      'Overnight inventory roughly balanced',
    ],
    [
      'tiny range: past one tick',
      session([[5000, 5000.25]], 0, { close: 5000 }),
      [5000.5, 5000.5],
      'Overnight inventory net long',
    ],
    ['mid under the margin', Y(0), [4995, 5005], 'Overnight inventory net short'],
  ] as const)('inventory, %s', (_, y, [lo, hi], want) => {
    const b = buildBrief([y, session([[lo, hi]], 1)], { lastIsDeveloping: true });
    expect(line(b, 'overnight', 'Inventory')?.text).toBe(want);
  });

  it.each([
    ['one tick above the high', Y(0), 5020.25, 0.25, null],
    ['two ticks above the high', Y(0), 5020.5, 0.25, 'Gap up 0.50 pts in play (fill target 5020.00)'],
    ['two ticks below the low', Y(0), 4999.5, 0.25, 'Gap down 0.50 pts in play (fill target 5000.00)'],
    [
      'two whole ticks on a cent tick',
      session([[50, 50.02]], 0, { tickSize: 0.01 }),
      50.04,
      0.01,
      'Gap up 0.02 pts in play (fill target 50.02)',
    ],
  ] as const)('gap line without a gap clock, %s', (_, y, open, tick, want) => {
    const up = open > y.rangeHigh;
    const d = session([up ? [open, open + 5 * tick] : [open - 5 * tick, open]], 1, { open, tickSize: tick });
    expect(line(buildBrief([y, d], { lastIsDeveloping: true }), 'overnight', 'Gap')?.text ?? null).toBe(want);
  });

  it('a gap already traded back says so', () => {
    const d = session([[5015, 5025]], 1, { open: 5024 });
    expect(line(buildBrief([Y(0), d], { lastIsDeveloping: true }), 'overnight', 'Gap')).toEqual({
      label: 'Gap',
      text: 'Opening gap up 4.00 pts already traded back to 5020.00',
      tone: 'neutral',
    });
  });
});

describe('history and texts', () => {
  it('carries the small-history footnote below 8 sessions', () => {
    const days = (n: number) =>
      Array.from({ length: n }, (_, i) => (i % 2 ? session([[5000 + i, 5030 + i]], i) : Y(i)));
    const foot = (n: number) => buildBrief(days(n))?.sections.find((s) => s.id === 'history')?.footnote;
    expect(foot(7)).toBe('Small history (7 sessions): treat these as anecdotes, not rates.');
    expect(foot(8)).toBe('Base rates over the loaded history. History, not a signal.');
  });

  it('writes the copy text and a clean file name', () => {
    const b: MorningBrief = {
      symbol: '@ES#',
      dateLabel: 'Mon 3/2',
      generatedAt: 'Mar 3, 08:15',
      sections: [
        {
          id: 'yesterday',
          title: 'Yesterday',
          lines: [{ label: 'Read', text: 'Balanced' }, { text: 'a row' }],
          footnote: 'note',
        },
      ],
      disclaimer: 'D.',
    };
    expect(briefText(b)).toBe(
      'MORNING BRIEF · @ES# · Mar 3, 08:15\n\nYESTERDAY\nRead Balanced\n- a row\n(note)\n\nD.\nCharted with DevuverUziz · Tovrin Traders',
    );
    expect(briefFileName(b)).toBe('Morning Brief @ES# Mon 3-2.pdf');
    expect(briefFileName({ symbol: 'a:/b', dateLabel: ' x  |  y ' })).toBe('Morning Brief a-b x - y.pdf');
    expect([formatBriefVolume(999), formatBriefVolume(1500), formatBriefVolume(2_345_678)]).toEqual([
      '999',
      '2k',
      '2.35M',
    ]);
  });
});
