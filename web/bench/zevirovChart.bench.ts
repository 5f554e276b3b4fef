// Per-frame costs of the profile-chart model: layouts of many days, time-split
// buckets, tier ranks and batched rectangles.
import { bench, benchRate } from './harness.ts';
import type { Level, Period, VapCell, Zevirov } from '../src/zevirov/types';
import { DEFAULT_ZEVIROV_CONFIG } from '../src/zevirov/builder';
import { layoutGroups, type DayGroup } from '../src/zevirov-chart/layout';
import { splitBuckets } from '../src/zevirov-chart/volumeColumns';
import { volumeTierColor } from '../src/zevirov-chart/themes';
import { RectBatcher, type RectTarget } from '../src/zevirov-chart/batch';

const MIN = 60_000;
const T0 = Date.UTC(2026, 2, 2, 22, 0);

function makeProfile(rows: number, periodCount: number, vap?: Zevirov['config']['vap']): Zevirov {
  const levels: Level[] = Array.from({ length: rows }, (_, i) => ({
    price: 5000 + i * 0.25,
    tickIndex: 20000 + i,
    tpoCount: 1 + (i % 13),
    letters: ['A'],
    volume: 100 + ((i * 37) % 900),
    bv: 50,
    av: 40,
    inValueArea: false,
    node: 'normal',
  }));
  const periods: Period[] = Array.from({ length: periodCount }, (_, i) => ({
    index: i,
    letter: 'A',
    startTime: T0 + i * 30 * MIN,
    endTime: T0 + (i + 1) * 30 * MIN,
    high: 0,
    low: 0,
    volume: 0,
    order: { ups: [], downs: [] },
  }));
  return {
    levels,
    periods,
    periodVolumes: [],
    poc: NaN,
    vah: NaN,
    val: NaN,
    tpoc: NaN,
    vpoc: NaN,
    rangeHigh: levels[rows - 1].price,
    rangeLow: levels[0].price,
    open: NaN,
    close: NaN,
    vwap: NaN,
    vwapSums: { pv: 0, v: 0 },
    droppedBars: 0,
    ibHigh: NaN,
    ibLow: NaN,
    totalTpo: 0,
    totalVolume: 0,
    valueAreaTpo: 0,
    valueAreaVolume: 0,
    hasSide: true,
    config: { ...DEFAULT_ZEVIROV_CONFIG, vap },
  };
}

const style = { showTpo: true, showVolume: true, volumes: [{}, { footprint: true, split: '5m', width: 2 }] };
let groups: DayGroup[] = [];
function freshGroups() {
  groups = Array.from({ length: 60 }, (_, d) => ({
    label: `${d}`,
    date: `3/${d + 1}/26`,
    cols: [
      { zevirov: makeProfile(400, 46), style },
      { zevirov: makeProfile(400, 13), style },
    ],
  }));
}
bench('layoutGroups: 60 days × 2 sets, every profile new', 8, () => layoutGroups(groups), {
  setup: freshGroups,
  runs: 30,
});
freshGroups();
layoutGroups(groups);
// Live updates: a new list each minute in which only the forming day's profile is new.
bench('layoutGroups: new list, only the last profile new', 0.5, () => layoutGroups(groups), {
  setup: () => {
    const last = groups[groups.length - 1];
    groups = [
      ...groups.slice(0, -1),
      { ...last, cols: [{ zevirov: makeProfile(400, 46), style }, last.cols[1]] },
    ];
  },
  runs: 50,
});
benchRate('layoutGroups: remembered list', 5_000_000, 10_000, () => {
  for (let i = 0; i < 10_000; i++) layoutGroups(groups);
});

const cells = new Map<number, VapCell[]>();
for (let m = 0; m < 23 * 60; m++) {
  cells.set(
    T0 + m * MIN,
    Array.from({ length: 20 }, (_, k) => ({ p: 20000 + ((m + k) % 80), v: 5 + k, bv: 3, av: 2 })),
  );
}
const vap = { key: 'bench', at: (t: number) => cells.get(t) ?? null };
let day = makeProfile(80, 46, vap);
bench('splitBuckets: 23 h at 5 min, 20 cells a minute, cold', 20, () => splitBuckets(day, 5), {
  setup: () => {
    day = makeProfile(80, 46, vap);
  },
  runs: 20,
});

const sorted = Array.from({ length: 500 }, (_, i) => i * 3);
const tiers = { high: 'h', mid: 'm', low: 'l' };
benchRate('volumeTierColor: rank among 500 rows', 5_000_000, 100_000, () => {
  for (let i = 0; i < 100_000; i++) volumeTierColor(i % 1500, sorted, tiers);
});

const batcher = new RectBatcher();
const sink: RectTarget = { fillStyle: '', globalAlpha: 1, beginPath() {}, rect() {}, fill() {} };
const colors = ['#ff0000', '#ff2ea8', '#f0f0f0', '#00c853'];
bench('RectBatcher: 20,000 cells in 4 colours, add and flush', 2, () => {
  for (let i = 0; i < 20_000; i++) batcher.add(i, i, 1, 1, colors[i & 3], i & 4 ? 0.5 : 1);
  batcher.flush(sink);
});
