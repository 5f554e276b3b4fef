// The drawer's reads after a new bar at 250 sessions, and one smooth replay frame over 30 loaded 23-hour sessions with two day sets (view profiles at the
// new cut, every reference overlay, the VWAP staircase and the automatic lines), and the
// overlays alone after one new live bar at 30 and at 250 sessions.
import { bench } from './harness.ts';
import { tradingDayMaker } from './tradingDays.ts';
import type { TradingDay } from '../src/zevirov/types.ts';
import { nakedPocLines } from '../src/structure/lvns.ts';
import { DEFAULT_ZEVIROV_SET, type ZevirovSet } from '../src/workstation/constants.ts';
import { defaultSettings } from '../src/workstation/settings.ts';
import { viewProfiles, type ViewInputs, type ViewProfiles } from '../src/workstation/viewProfiles.ts';
import { overlays, vwapLine, vwapSteps } from '../src/workstation/levels/overlays.ts';
import { cutInstant } from '../src/workstation/replay/replayControl.ts';
import { drawerReadsOf } from '../src/workstation/reads/drawerReads.ts';
import { baseRateCache } from '../src/structure/baseRates.ts';

const MIN = 60_000;
const TICK = 0.25;
const THEME = { up: '#00c853', down: '#ff1744', vwap: '#ffa500' };

const tradingDays = tradingDayMaker(4242);

const sets: ZevirovSet[] = [
  { ...DEFAULT_ZEVIROV_SET, id: 'rth', name: 'RTH' },
  { ...DEFAULT_ZEVIROV_SET, id: 'full', name: 'Full day', sessionStart: 1080, sessionEnd: 1020 },
];
const ids = sets.map((s) => s.id);
const settings = {
  ...defaultSettings(),
  zevirovSets: sets,
  autoRefsOn: true,
  weakRefsOn: true,
  weakGenSets: ids,
  poorRefsOn: true,
  poorGenSets: ids,
  sessionHiLoOn: true,
  sessionHiLoGenSets: ids,
  singlePrintsOn: true,
  spGenSets: ids,
  lvnOn: true,
  lvnGenSets: ids,
  gapsOn: true,
  gapIncludeRay: true,
  showVwap: true,
  vwapBandCount: 3,
};
const inputs = (list: TradingDay[], more: Partial<ViewInputs> = {}): ViewInputs => ({
  symbol: { name: 'ES', source: 'imported', instrument: 'ES', sessions: list },
  settings,
  now: Date.UTC(2026, 0, 1),
  ...more,
});

function drawn(view: ViewProfiles): unknown {
  const o = overlays({ groups: view.dayGroups, settings, theme: THEME });
  const v = vwapSteps({
    groups: view.dayGroups,
    settings,
    theme: THEME,
    live: true,
    now: Date.UTC(2026, 0, 1),
  });
  const auto = nakedPocLines(view.profiles, view.profiles.length - 1);
  return [o, v, auto, vwapLine(true, view.readZevirov?.vwap)];
}

// A replay of the newest of 30 sessions: each frame shows one more bar.
{
  const sessions = tradingDays(30);
  const last = sessions.length - 1;
  const sessionKey = sessions[last].key;
  const probe = viewProfiles(
    inputs(sessions, {
      replay: { sessionKey, at: null },
      replayStep: 1,
      settings: { ...settings, selIndex: last },
    }),
  );
  const bars = probe.replayWindow?.bars ?? [];
  const replaySettings = { ...settings, selIndex: last };
  let step = 30;
  bench(
    'replay frame: 30 sessions, 2 sets, overlays on (≤ 8 ms)',
    8,
    () => {
      const view = viewProfiles(
        inputs(sessions, {
          settings: replaySettings,
          replay: { sessionKey, at: cutInstant(bars, step) },
          replayStep: step,
        }),
      );
      return drawn(view);
    },
    {
      runs: 60,
      warmup: 5,
      setup: () => {
        step = step >= bars.length ? 30 : step + 1;
      },
    },
  );
}

/** The sessions with one more bar in the newest one (a new list and a new newest session). */
function withNewBar(list: TradingDay[], n: number): TradingDay[] {
  const last = list[list.length - 1];
  const prev = last.bars[last.bars.length - 1];
  const bar = { ...prev, time: prev.time + n * MIN };
  return [...list.slice(0, -1), { ...last, bars: [...last.bars, bar] }];
}

for (const [count, budget] of [
  [30, 4],
  [250, 25],
] as const) {
  const sessions = tradingDays(count + 1).slice(0, -1);
  let view = viewProfiles(inputs(sessions));
  drawn(view);
  let n = 0;
  bench(`overlays after a new bar: ${count} sessions, all on (≤ ${budget} ms)`, budget, () => drawn(view), {
    runs: 40,
    warmup: 5,
    setup: () => {
      n += 1;
      view = viewProfiles(inputs(withNewBar(sessions, n)));
    },
  });
}

// The drawer's reads after one new bar, 250 sessions, with the statistics cache kept.
{
  const sessions = tradingDays(251).slice(0, -1);
  const cache = baseRateCache();
  const readsOf = (view: ViewProfiles) => {
    const o = overlays({ groups: view.dayGroups, settings, theme: THEME });
    return () =>
      drawerReadsOf(
        {
          profiles: view.profiles,
          bars: view.chartSessions.map((s) => s.bars),
          selectedIndex: view.selectedIndex,
          developing: true,
          composite: false,
          hasDayRead: true,
          openFramework: 'tovrin',
          lvnInteriorMax: 200,
          lvnEdgeMax: 100,
          weakStacks: o.weak.map((w) => ({ anchor: w.anchor, size: w.periods.length })),
          livePrice: null,
          shown: view.selectedZevirov,
          tickSize: TICK,
          ticksPerLevel: 1,
          decimals: 2,
          priorCandidates: [],
          overlayReferences: [],
          chartReferences: [],
          priorLevels: [],
        },
        cache,
      );
  };
  let run = readsOf(viewProfiles(inputs(sessions)));
  run();
  let n = 0;
  bench('drawer reads after a new bar: 250 sessions (≤ 15 ms)', 15, () => run(), {
    runs: 40,
    warmup: 5,
    setup: () => {
      n += 1;
      run = readsOf(viewProfiles(inputs(withNewBar(sessions, n))));
    },
  });
}
