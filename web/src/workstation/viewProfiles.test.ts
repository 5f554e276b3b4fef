import { describe, expect, it } from 'vitest';
import { newYorkOffsetMs, shiftDayKey } from '../zevirov/session';
import type { Bar } from '../zevirov/types';
import { DEFAULT_ZEVIROV_SET, type ZevirovSet } from './constants';
import { defaultSettings } from './settings';
import {
  activeWindow,
  addComposite,
  chartSessionsAt,
  clearExpandedUndo,
  NO_EXPANDED,
  removeComposite,
  toggleExpanded,
  undoExpanded,
  viewProfiles,
  type ViewSession,
  type ViewSettings,
} from './viewProfiles';

const MIN = 60_000;

/** The instant of hh:mm New York time on `key`. */
function ny(key: string, hh: number, mm = 0): number {
  const guess = Date.parse(`${key}T00:00:00Z`) + (hh * 60 + mm) * MIN;
  return guess - newYorkOffsetMs(guess);
}

/** A trading day with one bar each half hour from 9:30 to 15:30 New York time. */
function rthDay(key: string, base = 5000, volume = 100): ViewSession {
  const bars: Bar[] = [];
  for (let k = 0; k < 13; k++) {
    const t = ny(key, 9, 30) + k * 30 * MIN;
    const lo = base + (k % 4);
    bars.push({ time: t, open: lo, high: lo + 2, low: lo, close: lo + 1, volume });
  }
  return { key, label: key, bars };
}

function weekdays(from: string, count: number): string[] {
  const out: string[] = [];
  for (let key = from; out.length < count; key = shiftDayKey(key, 1)) {
    const wd = new Date(`${key}T00:00:00Z`).getUTCDay();
    if (wd !== 0 && wd !== 6) out.push(key);
  }
  return out;
}

const rth: ZevirovSet = { ...DEFAULT_ZEVIROV_SET, id: 'rth', name: 'RTH' };
const full: ZevirovSet = {
  ...DEFAULT_ZEVIROV_SET,
  id: 'full',
  name: 'Full day',
  sessionStart: 1080,
  sessionEnd: 1020,
};

function settings(patch: Partial<ViewSettings> = {}): ViewSettings {
  return { ...defaultSettings(), ...patch } as ViewSettings;
}

function view(sessions: ViewSession[], patch: Partial<ViewSettings> = {}, extra = {}) {
  return viewProfiles({
    symbol: { name: 'ES', source: 'imported', instrument: 'ES', sessions },
    settings: settings(patch),
    now: Date.parse('2026-04-01T00:00:00Z'),
    ...extra,
  });
}

describe('activeWindow', () => {
  const fallback = { sessionStart: 570, sessionEnd: 960, periodMinutes: 30, ticksPerLevel: 1 };
  it.each([
    ['an 11:00 bar lies in RTH and Full day: the shorter RTH drives', 11, 0, 'live', 'rth'],
    ['a 16:30 bar lies only in Full day', 16, 30, 'live', 'full'],
    ['after both closed the one that closed last drives', 17, 30, 'live', 'full'],
    ['closed mode at 16:30 picks RTH, closed half an hour before', 16, 30, 'closed', 'rth'],
  ] as const)('%s', (_, hh, mm, mode, want) => {
    expect(activeWindow([full, rth], ny('2026-03-11', hh, mm), mode, fallback, 1).setId).toBe(want);
  });

  it('uses the chart window without sets and multiplies ticks', () => {
    expect(activeWindow([], null, 'live', fallback, 2)).toEqual({
      setId: null,
      start: 570,
      end: 960,
      period: 30,
      ticks: 2,
    });
    expect(activeWindow([{ ...rth, ticksPerLevel: 2 }], null, 'live', fallback, 3).ticks).toBe(6);
  });
});

describe('day groups', () => {
  const keys = weekdays('2026-03-02', 6); // 3/2 … 3/9
  const sessions = keys.map((k) => rthDay(k));

  it('drops a set from sessions 2–4 days old when its "thisWeek" flag is off', () => {
    const set = { ...rth, display: { thisWeek: false } };
    const v = view(sessions, { zevirovSets: [set] });
    expect(v.dayGroups.map((g) => g.key)).toEqual([keys[0], keys[4], keys[5]]);
  });

  it('gives no group to a session outside every window', () => {
    const eu = { ...rth, id: 'eu', sessionStart: 180, sessionEnd: 540 };
    expect(view(sessions, { zevirovSets: [eu] }).dayGroups).toEqual([]);
  });

  it('puts a weekly span composite only on each week’s last session, without TPO letters', () => {
    const weekly = {
      ...rth,
      id: 'wk',
      name: 'Weekly RTH',
      span: 'week',
      style: { ...rth.style, showData: true, showIb: true },
    };
    const v = view(sessions, { zevirovSets: [rth, weekly] });
    const spanCols = v.dayGroups.flatMap((g) => g.cols.filter((c) => c.setId === 'wk').map(() => g.key));
    expect(spanCols).toEqual(['2026-03-06', '2026-03-09']);
    const col = v.dayGroups[4].cols[1];
    expect(col.style?.showTpo).toBe(false);
    expect(col.style?.showIb).toBe(false);
    // Data numbers are among what a span set still draws.
    expect(col.style?.showData).toBe(true);
    expect(col.zevirov.label).toBe('Weekly RTH');
    expect(col.zevirov.totalVolume).toBeCloseTo(5 * 13 * 100, 6);
  });

  it('keeps older columns identical after a new bar in the newest session', () => {
    const sets = [rth, { ...rth, id: 'wk', span: 'week' }];
    const before = view(sessions, { zevirovSets: sets });
    const last = sessions[sessions.length - 1];
    const grown = [
      ...sessions.slice(0, -1),
      { ...last, bars: [...last.bars, { ...last.bars[0], time: ny(last.key, 15, 45) }] },
    ];
    const after = view(grown, { zevirovSets: sets });
    expect(after.dayGroups[0]).toBe(before.dayGroups[0]);
    expect(after.dayGroups[3].cols[1]).toBe(before.dayGroups[3].cols[1]);
    expect(after.dayGroups[5].cols[0]).not.toBe(before.dayGroups[5].cols[0]);
  });

  it('answers the same record while only settings it does not read change', () => {
    const base = settings({ zevirovSets: [rth] });
    const at = (s: ViewSettings) =>
      viewProfiles({
        symbol: { name: 'ES', source: 'imported', instrument: 'ES', sessions },
        settings: s,
        now: Date.parse('2026-04-01T00:00:00Z'),
      });
    const first = at(base);
    const display = (base as unknown as { display: object }).display;
    expect(at({ ...base, weakRefsOn: true } as ViewSettings)).toBe(first);
    expect(at({ ...base, display: { ...display, vScale: 0.5 } } as ViewSettings)).toBe(first);
    expect(at({ ...base, vaPercent: 60 })).not.toBe(first);
    expect(at({ ...base, display: { ...display, tickMult: 2 } } as ViewSettings)).not.toBe(at(base));
  });

  it('expands a column by its override, and undo puts it back', () => {
    const date = '3/9/26';
    let s = toggleExpanded(NO_EXPANDED, 'rth', date, false);
    expect(
      view(sessions, { zevirovSets: [rth] }, { expanded: s.overrides }).dayGroups[5].cols[0].style
        ?.showExpanded,
    ).toBe(true);
    s = undoExpanded(s);
    expect(s).toEqual({ overrides: {}, last: null });
    s = clearExpandedUndo(toggleExpanded(s, 'rth', date, false));
    expect(s.last).toBeNull();
    expect(undoExpanded(s).overrides).toEqual({ [`rth|${date}`]: true });
  });

  it('expands only the newest days the set’s style asks for, unless a day is overridden', () => {
    const recent = { ...rth, style: { ...rth.style, showExpanded: true, expandRecentDays: 2 } };
    const expandedDays = (extra = {}) =>
      view(sessions, { zevirovSets: [recent] }, extra).dayGroups.map((g) => !!g.cols[0].style?.showExpanded);
    expect(expandedDays()).toEqual([false, false, false, false, true, true]);
    const s = toggleExpanded(NO_EXPANDED, 'rth', '3/2/26', false);
    expect(expandedDays({ expanded: s.overrides })).toEqual([true, false, false, false, true, true]);
    const all = { ...recent, style: { ...recent.style, expandRecentDays: 0 } };
    expect(view(sessions, { zevirovSets: [all] }).dayGroups.every((g) => g.cols[0].style?.showExpanded)).toBe(
      true,
    );
  });
});

describe('columns in the chart mode', () => {
  const sessions = weekdays('2026-03-02', 6).map((k) => rthDay(k));
  const style = {
    ...rth.style,
    cVolHigh: '#ff0000',
    cVolLow: '#f0f0f0',
    vaFillColor: '#153fe5',
    cIb: '#00c853',
    volumes: [{ mode: 'total', cHigh: '#ff0000', cLow: '#f0f0f0', cellNumberColor: '#00ff00', width: 3 }],
  };
  const set = { ...rth, color: '#3a86ff', style };
  const weekly = { ...set, id: 'wk', span: 'week' };
  const columns = (chartMode: string) => {
    const v = view(sessions, { zevirovSets: [set, weekly], compositeStyle: style, chartMode });
    const [day, span] = v.dayGroups[4].cols;
    return { day, span, composite: v.compositeGroups[0].cols[0] };
  };

  // Day, span and composite columns, with the colours the style panel's chips show.
  it.each([
    ['dark', ['#ff0000', '#f0f0f0', '#153fe5', '#00c853'], ['#ff0000', '#f0f0f0', '#00ff00']],
    ['grey', ['#4c4c4c', '#f0f0f0', '#454545', '#7f7f7f'], ['#4c4c4c', '#f0f0f0', '#969696']],
    ['light', ['#ff0000', '#0f0f0f', '#153fe5', '#00c853'], ['#ff0000', '#0f0f0f', '#00ff00']],
  ])('%s mode draws the style colours and the volume columns’ as the mode shows them', (mode, own, vol) => {
    for (const c of Object.values(columns(mode))) {
      const st = c.style!;
      expect([st.cVolHigh, st.cVolLow, st.vaFillColor, st.cIb]).toEqual(own);
      const [high, low, number] = vol;
      expect(st.volumes?.[0]).toMatchObject({ cHigh: high, cLow: low, cellNumberColor: number, width: 3 });
    }
    expect(columns(mode).day).toBe(columns(mode).day);
    expect(style.cVolLow).toBe('#f0f0f0');
  });

  it('hands dark mode the stored styles themselves', () => {
    const { day, composite } = columns('dark');
    expect(day.style).toBe(style);
    expect(composite.style).toBe(style);
  });
});

describe('value-area metric', () => {
  const sessions = weekdays('2026-03-02', 3).map((k) => rthDay(k));

  it.each([
    ['tpo', 'volume'],
    ['volume', 'tpo'],
  ])('follows the style’s choice over the chart metric %s', (chart, chosen) => {
    const style = { ...rth.style, valueAreaMetric: chosen };
    const v = view(sessions, { metric: chart, zevirovSets: [{ ...rth, style }], compositeStyle: style });
    expect(v.profiles[2].config.valueAreaMetric).toBe(chosen);
    expect(v.dayGroups[2].cols[0].zevirov.config.valueAreaMetric).toBe(chosen);
    expect(v.compositeGroups[0].cols[0].zevirov.config.valueAreaMetric).toBe(chosen);
  });

  it('falls back to the chart metric when the style names none', () => {
    const v = view(sessions, { metric: 'volume', zevirovSets: [rth] });
    expect(v.profiles[2].config.valueAreaMetric).toBe('volume');
  });
});

describe('composites', () => {
  const keys = weekdays('2026-03-09', 10); // 3/9 … 3/20, across the March roll on 3/16
  const sessions = keys.map((k, i) => rthDay(k, 5000 + i));

  it('merges continuous sessions across a roll into one composite and marks the roll', () => {
    const v = view(sessions, { zevirovSets: [rth] }, { continuousRoot: 'ES' });
    expect(v.compositeGroups.map((g) => g.label)).toEqual(['Composite · 10d']);
    expect(v.compositeGroups[0].cols[0].zevirov.totalVolume).toBeCloseTo(10 * 13 * 100, 6);
    expect(v.spliceNotice).toBe(
      'Sessions spliced across 1 roll boundary (continuous history). Roll gaps count as normal gaps.',
    );
    expect(v.rollMarks).toEqual([{ date: '3/16/26', label: 'ESH6 → ESM6' }]);
  });

  it('gives no roll mark when the roll lies outside the loaded days', () => {
    const v = view(sessions.slice(0, 5), { zevirovSets: [rth] }, { continuousRoot: 'ES' });
    expect([v.rollMarks, v.spliceNotice]).toEqual([[], null]);
  });

  it('labels several ranges by their days and sorts them by start', () => {
    const v = view(sessions, {
      zevirovSets: [rth],
      compositeRangeMode: 'week',
      compositeExtras: [{ mode: 'custom', start: '2026-03-09', end: '2026-03-13' }],
    });
    expect(v.compositeGroups.map((g) => g.label)).toEqual(['3/9–3/13 · 5d', '3/16–3/20 · 5d']);
    expect(v.compositeGroups.map((g) => g.rangeIndex)).toEqual([1, 0]);
  });

  it('allows the eighth composite and refuses the ninth', () => {
    const extras = (n: number) =>
      Array.from({ length: n }, () => ({ mode: 'custom', start: '', end: '2026-03-13' }));
    const six = addComposite(settings({ compositeExtras: extras(6) }));
    expect(six.ok && six.patch.compositeExtras).toHaveLength(7);
    expect(addComposite(settings({ compositeExtras: extras(7) }))).toEqual({
      ok: false,
      message: 'The chart holds at most 8 composites.',
    });
  });

  it('promotes the first extra when composite 0 is removed', () => {
    const s = settings({
      compositeRangeMode: 'week',
      compositeExtras: [
        { mode: 'month', start: '', end: '' },
        { mode: 'custom', start: '2026-03-09', end: '' },
      ],
    });
    expect(removeComposite(s, 0)).toEqual({
      compositeRangeMode: 'month',
      compositeStartDate: '',
      compositeEndDate: '',
      compositeExtras: [{ mode: 'custom', start: '2026-03-09', end: '' }],
    });
    expect(removeComposite(s, 2)).toEqual({ compositeExtras: [{ mode: 'month', start: '', end: '' }] });
  });

  it('shows the newest composite as the read profile in composite view', () => {
    const v = view(sessions, { zevirovSets: [rth], view: 'composite' });
    expect(v.readZevirov).toBe(v.compositeGroups[0].cols[0].zevirov);
  });
});

describe('overnight profiles', () => {
  it('take the bars outside the active window, or the session’s own overnight bars', () => {
    const key = '2026-03-11';
    const day = rthDay(key);
    const evening = { ...day.bars[0], time: ny('2026-03-10', 20), volume: 7 };
    const withEvening = { ...day, bars: [evening, ...day.bars] };
    const given = { ...day, overnight: [{ ...evening, volume: 11 }] };
    const v = view([withEvening, given], { zevirovSets: [rth] });
    expect(v.overnightZevirovs.map((z) => z?.totalVolume)).toEqual([7, 11]);
    expect(v.overnightZevirovs[0]?.label).toBe('overnight');
    expect(view([day], { zevirovSets: [rth] }).overnightZevirovs).toEqual([null]);
  });

  it('leave the window bars of each day to the session statistics', () => {
    const key = '2026-03-11';
    const day = rthDay(key);
    const evening = { ...day.bars[0], time: ny('2026-03-10', 20), volume: 7 };
    const late = { ...day.bars[0], time: ny(key, 16, 30), volume: 7 };
    const sessions = [{ ...day, bars: [evening, ...day.bars, late] }];
    const v = view(sessions, { zevirovSets: [rth] });
    expect(v.windowBars).toEqual([day.bars]);
    // Unchanged days answer the same lists, so the statistics stay cached.
    expect(view(sessions, { zevirovSets: [rth] }).windowBars[0]).toBe(v.windowBars[0]);
  });
});

describe('replay', () => {
  const keys = weekdays('2026-03-09', 3);
  const sessions = keys.map((k) => rthDay(k));

  it('cuts later sessions and the cut session at the replay instant', () => {
    const cut = chartSessionsAt(sessions, { sessionKey: keys[1], at: ny(keys[1], 10, 31) });
    expect(cut.map((s) => s.bars.length)).toEqual([13, 3, 0]);
    expect(cut[0]).toBe(sessions[0]);
  });

  it('reads the clock at the end of the n-th bar with its period letter', () => {
    const v = view(
      sessions,
      { zevirovSets: [rth], selIndex: 1 },
      {
        replay: { sessionKey: keys[1], at: ny(keys[1], 16) },
        clock: { zone: 'America/New_York' },
      },
    );
    expect(v.selectedIndex).toBe(1);
    expect(v.replayWindow?.boundaries).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13]);
    expect(v.replayClockLabel(1)).toBe('A 9:31');
    expect(v.replayClockLabel(3)).toBe('C 10:31');
  });

  describe('keeps the day set as the window while the clock moves through the overnight', () => {
    const on: ZevirovSet = { ...rth, id: 'on', name: 'ON', sessionStart: 960, sessionEnd: 570 };
    /** Bars each half hour from 18:00 the evening before to 16:30. */
    const aroundTheClock = (key: string): ViewSession => {
      const bars: Bar[] = [];
      for (let t = ny(key, -6); t <= ny(key, 16, 30); t += 30 * MIN)
        bars.push({ time: t, open: 5000, high: 5002, low: 4999, close: 5001, volume: 10 });
      return { key, label: key, bars };
    };
    const days = keys.map(aroundTheClock);
    // Day bars only, the last one ending at the close.
    const dayOnly = sessions.map((d) => ({
      ...d,
      bars: [...d.bars, { ...d.bars[0], time: ny(d.key, 15, 59) }],
    }));
    it.each([
      ['before the first step', days, null, 13],
      ['at the session’s first bar', days, days[1].bars[0].time, 13],
      ['in the overnight', days, ny(keys[1], 9), 13],
      ['in the day', days, ny(keys[1], 12), 13],
      ['on days of day bars only', dayOnly, ny(keys[1], 12), 14],
    ] as const)('%s', (_, list, at, count) => {
      const v = view(
        [...list],
        { zevirovSets: [on, rth], selIndex: 1 },
        {
          replay: { sessionKey: keys[1], at },
        },
      );
      expect(v.activeWindow.setId).toBe('rth');
      expect(v.replayWindow?.bars[0]?.time).toBe(ny(keys[1], 9, 30));
      expect(v.replayWindow?.bars).toHaveLength(count);
    });
  });

  it('selects the newest session with levels in the multi view', () => {
    const v = view([...sessions, { key: '2026-03-12', label: 'Mar 12', bars: [] }], {
      zevirovSets: [rth],
      selIndex: 0,
    });
    expect(v.selectedIndex).toBe(2);
    expect(v.readBars).toBe(sessions[2].bars);
  });
});
