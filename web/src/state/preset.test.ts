import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  applyCaptainWorkspace,
  CAPTAIN_PRESET,
  CLEAN_DEFAULTS,
  hasCaptainUndo,
  readWindowPrefs,
  resetPrefsKeeping,
  restoreCaptainUndo,
} from './preset';
import { encodeStored } from './storage';
import { MemoryStorage } from './testStorage';

// The preset written out again from its description, table by table, so that a slip in either
// transcription shows up as a difference.
const ON = 'set:1782128700838';
const RTH = 'rth';
const CUR = 'set:1782169498064';

const general: [string, unknown][] = [
  ['themeName', 'dark'],
  ['view', 'multi'],
  ['showComposite', false],
  ['vaPercent', 70],
  ['metric', 'tpo'],
  ['periodMinutes', 30],
  ['ticksPerLevel', 2],
  ['sessionStart', 570],
  ['sessionEnd', 960],
  ['ibPeriods', 2],
  ['loadRange', { mode: 'all' }],
  ['styleOverrides', { vwap: '#ff9300' }],
  ['insightsOpen', true],
  ['railGroup', 'chart'],
  ['openFramework', 'both'],
  ['hidePalette', false],
  ['shellMode', 'dark'],
  ['chartMode', 'dark'],
  ['autoCenter', false],
  ['autoCenterBias', 0.4],
  ['autoCenterRightPct', 0.32],
  ['syncCrosshair', false],
  ['showSetLegend', false],
  ['holdLevels', true],
  ['carryLevels', true],
  ['planOutcomesOn', true],
  ['notesSnapOn', true],
  ['liveTailOn', true],
];

const display: [string, unknown][] = [
  ['showLetters', true],
  ['showVolume', true],
  ['blockMode', false],
  ['showValueArea', true],
  ['showInitialBalance', true],
  ['tierVolume', true],
  ['showVolumeNumbers', true],
  ['showHalfback', true],
  ['showMarkers', true],
  ['showTpoc', false],
  ['showVpoc', false],
  ['showExpanded', true],
  ['showOvernight', true],
  ['showCurrentPeriodVolume', true],
  ['proportionalZoom', true],
  ['vScale', 1],
  ['tickMult', 2],
  ['tpoColorScheme', 'tovrin'],
  ['refTextSize', 12],
  ['priceAxisScale', 1.5],
  ['priceAxisDense', true],
  ['vaEdgeWidth', 2],
  ['vaFillColor', '#0523ff'],
  ['vaFillOpacity', 0.28],
  ['onVaFillOpacity', 0],
  ['vaEdgeColor', '#0523fd'],
  ['priceAxisColor', '#ffffff'],
  ['dateAxis', 'top'],
];

// family: on-switch, generating sets, scope, repair sets
const families: [string, boolean, string, string[], string | null, string[] | null][] = [
  ['autoRefsOn', false, 'virginGenSets', [ON, RTH], 'virginScope', [RTH, CUR]],
  ['weakRefsOn', true, 'weakGenSets', [RTH, CUR], 'weakScope', [CUR, RTH]],
  ['poorRefsOn', true, 'poorGenSets', [RTH, CUR], 'poorScope', [RTH, CUR]],
  ['sessionHiLoOn', true, 'sessionHiLoGenSets', [ON, RTH], 'sessionHiLoScope', [CUR, RTH]],
  ['singlePrintsOn', true, 'spGenSets', [RTH, CUR], 'spScope', [RTH, CUR]],
  ['lvnOn', true, 'lvnGenSets', [], 'lvnScope', []],
  ['gapsOn', true, 'gapGenSets', [RTH, CUR], null, null],
];
const scopes: Record<string, string> = { lvnScope: 'same' };
const repairKey: Record<string, string> = {
  virginScope: 'virginRepairSets',
  weakScope: 'weakRepairSets',
  poorScope: 'poorRepairSets',
  sessionHiLoScope: 'sessionHiLoRepairSets',
  spScope: 'spRepairSets',
  lvnScope: 'lvnRepairSets',
};

const referenceFurther: [string, unknown][] = [
  ['weakSourceSets', {}],
  ['lvnInteriorMax', 200],
  ['lvnEdgeMax', 100],
  ['gapMode', 'rth'],
  ['gapIncludeRay', false],
  ['ibConeOn', true],
  ['ibConeMode', 'default'],
  ['ibConeDays', 21],
  ['cessationOn', true],
  ['priorLevelsOn', false],
  [
    'priorLevelSet',
    [
      'day:high',
      'day:low',
      'day:vah',
      'day:val',
      'day:poc',
      'week:high',
      'week:low',
      'week:vah',
      'week:val',
      'week:poc',
    ],
  ],
  ['priorCrossed', 'keep'],
  ['priorLineWidth', 1.5],
  ['priorSetId', null],
  ['priorSetKinds', ['high', 'low']],
  ['ibZoneUpColor', null],
  ['ibZoneDownColor', null],
  ['ibZoneFillOpacity', 0.15],
  ['ibZoneLineWidth', 1.5],
];

const grey = '#9aa0a6';
const prior = '#8fb3d9';
const refLineColors = {
  virgin: 'set',
  weakHigh: grey,
  weakLow: grey,
  poorHigh: grey,
  poorLow: grey,
  sessionhilo: grey,
  singleprint: grey,
  lvn: grey,
  gap: '#ffffff',
  priorHigh: prior,
  priorLow: prior,
  priorVah: prior,
  priorVal: prior,
  priorPoc: prior,
  priorVpoc: prior,
  cessation: '#a855f7',
};
const refTextColors = {
  virgin: 'set',
  weak: 'auto',
  poor: 'auto',
  gap: 'auto',
  sessionhilo: '#ffffff',
  singleprint: '#ffd23f',
  lvn: '#8fd0ff',
  cessation: '#a855f7',
};

const balanceAndVwap: [string, unknown][] = [
  ['balanceStripOn', false],
  ['balanceOverlayOn', true],
  ['bmShow', 'all'],
  ['bmFade', false],
  ['bmFillColor', ''],
  ['bmEdgeColor', ''],
  ['bmRangeColor', ''],
  ['bmFillOpacity', 0.16],
  ['bmEdgeWidth', 2],
  ['bmRangeWidth', 4],
  ['showVwap', true],
  ['vwapSets', []],
  ['vwapBandCount', 0],
  ['vwapBandColors', ['#ff9300', '#ff9300', '#ff9300']],
  ['vwapWidth', 1],
  ['vwapBandWidth', 4],
  ['cvdOn', false],
  ['cvdPosColor', '#00c853'],
  ['cvdNegColor', '#ff1744'],
  ['cvdLineWidth', 1.5],
  ['cvdStripHeight', 64],
  ['cvdOpacity', 1],
];

// prefix, On, Days, Dock, FarColor, WidthPct, Opacity
const cumulative: [string, boolean, number, string | null, string, number, number][] = [
  ['cum', true, 200, 'left', '#85642c', 0.1, 0.8],
  ['cum2', true, 7, null, '#7c4a10', 0.07, 1],
  ['ccum', true, 390, 'left', '#7c4a10', 0.13, 1],
  ['ccum2', true, 5, null, '#7c4a10', 0.13, 1],
];

const commonColumn = {
  showVolume: true,
  tierVolume: true,
  showValueArea: true,
  showTpo: true,
  showPoc: false,
  blockMode: false,
  cIb: '#00c853',
  cOpen: '#00c853',
  cClose: '#00c853',
  cBuyTail: '#00c853',
  openSize: 2.5,
  closeSize: 1.5,
  showBuyTail: true,
  showSellTail: true,
  cSellTail: '#ff1744',
  showSingles: true,
  cSingles: '#ffff00',
  showHalfback: true,
};

const compositeStyle = {
  ...commonColumn,
  tpoColorScheme: 'volume',
  showExpanded: false,
  showCurrentVol: false,
  showData: false,
  volNumberFull: false,
  showCpData: false,
  cpNumberFull: false,
  cVolHigh: '#ff0000',
  cVolMid: '#ff2ea8',
  cVolLow: '#f0f0f0',
  vaEdgeColor: '#2f6fdf',
  vaEdgeWidth: 3.5,
  vaFillColor: '#2f6fdf',
  vaFillOpacity: 0.12,
  volGamma: 1,
  volWidth: 5,
  letterScale: 1.15,
  objectGap: 4,
  letterSpacing: 2.5,
  mirrorVolume: false,
  objectOrder: ['data', 'volume', 'tpo', 'cp', 'cpdata', 'expanded'],
  showIb: false,
  showOpen: false,
  showClose: false,
  cHalfback: '#ffffff',
  expandHalfback: false,
  volumes: [
    {
      mode: 'total',
      bidAskLayout: 'mirror',
      cVolPos: '#00c853',
      cVolNeg: '#ff1744',
      width: 49.8,
      gamma: 1,
      mirror: false,
      tiered: true,
      cHigh: '#ff0000',
      cMid: '#ff2ea8',
      cLow: '#f0f0f0',
      tierTopPct: 30,
      tierBotPct: 30,
    },
  ],
};

const composite: [string, unknown][] = [
  ['compositeAllDay', true],
  ['compositeWinStart', 570],
  ['compositeWinEnd', 960],
  ['compositeStartDate', '2025-12-21'],
  ['compositeEndDate', '2026-09-16'],
  ['compositeRangeMode', 'week'],
  ['compositeExtras', []],
  ['compositePeriod', 60],
  ['compositeTick', 1],
  ['compositeStyle', compositeStyle],
];

// The profile-set table, one column per set: [ON, RTH, RTH Current Session].
type Col<T> = [T, T, T];
const sets = {
  id: [ON, RTH, CUR] as Col<string>,
  name: ['ON', 'RTH', 'RTH Current Session'] as Col<string>,
  enabled: [true, true, true] as Col<boolean>,
  color: ['#3a8af2', '#fcfcfc', '#00c853'] as Col<string>,
  session: [
    [960, 570],
    [570, 960],
    [570, 960],
  ] as Col<[number, number]>,
  period: [
    [30, 1],
    [30, 1],
    [30, 1],
  ] as Col<[number, number]>,
  display: ['on on on on off', 'off on on on on', 'on off off off off'] as Col<string>,
  flags: [
    [false, false, false, false],
    [false, false, false, false],
    [true, true, true, true],
  ] as Col<boolean[]>,
  vol: [
    ['#002afa', '#47b2f5', '#f0f0f0'],
    ['#ff0000', '#ff2ea8', '#f0f0f0'],
    ['#ff0000', '#ff2ea8', '#f0f0f0'],
  ] as Col<string[]>,
  vaEdge: [
    ['#2f6fdf', 1],
    ['#2f6fdf', 2],
    ['#2470f5', 2],
  ] as Col<[string, number]>,
  vaFill: [
    ['#2f6fdf', 0.12],
    ['#153fe5', 0.26],
    ['#0b1fb1', 0.36],
  ] as Col<[string, number]>,
  volGW: [
    [0.5, 1],
    [0.4, 1],
    [1, 2.1],
  ] as Col<[number, number]>,
  letters: [
    [1.2, 3.6, 1.4],
    [1.15, 4, 1.4],
    [1.2, 4, 1.9],
  ] as Col<number[]>,
  order: [
    'data, volume, tpo, cp, expanded',
    'data, volume, tpo, cp, expanded',
    'data, volume, tpo, cpdata, cp, expanded',
  ] as Col<string>,
  halfback: [
    ['#696969', false],
    ['#8a8585', false],
    ['#8d8b8b', true],
  ] as Col<[string, boolean]>,
  column: [
    [1, 0.5],
    [1, 0.4],
    [1.1, 1],
  ] as Col<[number, number]>,
  further: [{}, {}, { cpTierTopPct: 15, cpTierBotPct: 55, valueAreaMetric: 'tpo' }] as Col<
    Record<string, unknown>
  >,
};

function expectedSet(i: 0 | 1 | 2) {
  const buckets = sets.display[i].split(' ').map((w) => w === 'on');
  const [cVolHigh, cVolMid, cVolLow] = sets.vol[i];
  return {
    id: sets.id[i],
    name: sets.name[i],
    enabled: sets.enabled[i],
    color: sets.color[i],
    sessionStart: sets.session[i][0],
    sessionEnd: sets.session[i][1],
    periodMinutes: sets.period[i][0],
    ticksPerLevel: sets.period[i][1],
    display: {
      today: buckets[0],
      yesterday: buckets[1],
      thisWeek: buckets[2],
      thisMonth: buckets[3],
      everythingElse: buckets[4],
    },
    style: {
      ...commonColumn,
      cVa: '#2f6fdf',
      showData: true,
      volNumberFull: true,
      tpoColorScheme: 'tovrin',
      mirrorVolume: true,
      showIb: true,
      showOpen: true,
      showClose: true,
      dataTierTopPct: 15,
      dataTierBotPct: 55,
      showExpanded: sets.flags[i][0],
      showCurrentVol: sets.flags[i][1],
      showCpData: sets.flags[i][2],
      cpNumberFull: sets.flags[i][3],
      cVolHigh,
      cVolMid,
      cVolLow,
      vaEdgeColor: sets.vaEdge[i][0],
      vaEdgeWidth: sets.vaEdge[i][1],
      vaFillColor: sets.vaFill[i][0],
      vaFillOpacity: sets.vaFill[i][1],
      volGamma: sets.volGW[i][0],
      volWidth: sets.volGW[i][1],
      letterScale: sets.letters[i][0],
      objectGap: sets.letters[i][1],
      letterSpacing: sets.letters[i][2],
      objectOrder: sets.order[i].split(', '),
      cHalfback: sets.halfback[i][0],
      expandHalfback: sets.halfback[i][1],
      volumes: [
        {
          mode: 'total',
          bidAskLayout: 'mirror',
          cVolPos: '#00c853',
          cVolNeg: '#ff1744',
          mirror: true,
          tiered: true,
          tierTopPct: 15,
          tierBotPct: 55,
          width: sets.column[i][0],
          gamma: sets.column[i][1],
          cHigh: cVolHigh,
          cMid: cVolMid,
          cLow: cVolLow,
        },
      ],
      ...sets.further[i],
    },
  };
}

const openTrue = ['Zevirov sets', 'Composite', 'Drawings'];
const openFalse =
  'Display|Zoom|Compression|Synced crosshair|IB extension zones|Live tail|References|Alerts|Balance map|Workspace|Cumulative volume|IB|View|POC|Value area|TPO periods|VWAP|Replay|Databento|Data|CVD|Rithmic|Tick history|Zevirov defaults'.split(
    '|',
  );

function expectedPreset(): Record<string, unknown> {
  const out: Record<string, unknown> = Object.fromEntries(general);
  out.display = Object.fromEntries(display);
  for (const [onKey, on, genKey, gen, scopeKey, repair] of families) {
    out[onKey] = on;
    out[genKey] = gen;
    if (scopeKey) {
      out[scopeKey] = scopes[scopeKey] ?? 'specific';
      out[repairKey[scopeKey]] = repair;
    }
  }
  Object.assign(out, Object.fromEntries(referenceFurther));
  out.refLineColors = refLineColors;
  out.refTextColors = refTextColors;
  Object.assign(out, Object.fromEntries(balanceAndVwap));
  for (const [p, on, days, dock, far, width, opacity] of cumulative) {
    Object.assign(out, {
      [`${p}On`]: on,
      [`${p}Days`]: days,
      [`${p}FarColor`]: far,
      [`${p}WidthPct`]: width,
      [`${p}Opacity`]: opacity,
      [`${p}FromSets`]: [],
      [`${p}VaShow`]: false,
      [`${p}VaColor`]: '#8ab4ff',
      [`${p}VaPercent`]: 0.7,
      [`${p}VolFilterOn`]: false,
      [`${p}VolThreshold`]: 0,
      [`${p}Range`]: false,
      [`${p}Start`]: '',
      [`${p}End`]: '',
      [`${p}NearColor`]: '#e8b04b',
    });
    if (dock) out[`${p}Dock`] = dock;
  }
  Object.assign(out, Object.fromEntries(composite));
  out.zevirovSets = [expectedSet(0), expectedSet(1), expectedSet(2)];
  out.openSections = Object.fromEntries([
    ...openTrue.map((t) => [t, true]),
    ...openFalse.map((t) => [t, false]),
  ]);
  return out;
}

const EXPECTED = expectedPreset();
const preset = CAPTAIN_PRESET as unknown as Record<string, unknown>;

describe("the Dazurur'u Zadovurev preset", () => {
  it('holds exactly the described keys', () => {
    expect(Object.keys(preset).sort()).toEqual(Object.keys(EXPECTED).sort());
  });

  it.each(Object.keys(EXPECTED).map((k) => [k]))('%s', (key) => {
    expect(preset[key]).toEqual(EXPECTED[key]);
  });

  it.each([0, 1, 2] as const)('profile set %i, key by key', (i) => {
    const set = (CAPTAIN_PRESET.zevirovSets[i] ?? {}) as unknown as Record<string, unknown>;
    const want = expectedSet(i);
    expect(Object.keys(set).sort()).toEqual(Object.keys(want).sort());
    expect(Object.keys(set.style as object).sort()).toEqual(Object.keys(want.style).sort());
    for (const [k, v] of Object.entries(want.style))
      expect([k, (set.style as Record<string, unknown>)[k]]).toEqual([k, v]);
  });

  it('compositeStyle, key by key', () => {
    const style = CAPTAIN_PRESET.compositeStyle as unknown as Record<string, unknown>;
    expect(Object.keys(style).sort()).toEqual(Object.keys(compositeStyle).sort());
    for (const [k, v] of Object.entries(compositeStyle)) expect([k, style[k]]).toEqual([k, v]);
  });

  it('cannot be changed through the constant', () => {
    expect(() => {
      (CAPTAIN_PRESET.display as { vScale: number }).vScale = 9;
    }).toThrow();
    expect(Object.isFrozen(CAPTAIN_PRESET.zevirovSets[0].style.volumes[0])).toBe(true);
  });
});

const OFF = [
  'ibConeOn',
  'showVwap',
  'cvdOn',
  'balanceStripOn',
  'balanceOverlayOn',
  'autoRefsOn',
  'weakRefsOn',
  'poorRefsOn',
  'sessionHiLoOn',
  'singlePrintsOn',
  'lvnOn',
  'gapsOn',
  'priorLevelsOn',
  'cessationOn',
];

describe('clean defaults', () => {
  it('are the preset with the fourteen switches off', () => {
    const want = { ...EXPECTED, ...Object.fromEntries(OFF.map((k) => [k, false])) };
    expect(CLEAN_DEFAULTS).toEqual(want);
    expect(Object.isFrozen(CLEAN_DEFAULTS.display)).toBe(true);
  });
});

let store: MemoryStorage;
const NOW = Date.parse('2026-03-10T15:00:00Z');
beforeEach(() => {
  store = new MemoryStorage();
  vi.stubGlobal('localStorage', store);
});
afterEach(() => vi.unstubAllGlobals());

const stored = (key: string) => JSON.parse(store.getItem(key)!).data;
const done = (key: string) => store.setItem(`tp:szmig1:${key}`, '1');
// Keeps the session-zone migration out of tests about other things.
const noZoneMigration = (...keys: string[]) => [...keys, 'tp:workspaces'].forEach(done);

describe('applying, restoring and resetting', () => {
  it('applied twice then restored gives back the exact texts, absent keys removed', () => {
    const before = {
      'tp:prefs': encodeStored({ themeName: 'calm', vaPercent: 68, readingFont: 'lato' }),
      'tp:prefs:chart-2': '{"v":1,"data":{"view":"composite"}}',
      'symprefs:ES': encodeStored({ vaPercent: 80 }),
      'symprefs:NQ': 'not json at all',
      'refs:ES': encodeStored({ lines: [1] }),
      'tp:szmig1:tp:prefs': '1',
      'tp:szmig1:tp:prefs:chart-2': '1',
      'tp:szmig1:tp:prefs:chart-5': '1',
    };
    for (const [k, v] of Object.entries(before)) store.setItem(k, v);
    const reload = vi.fn();

    applyCaptainWorkspace('tp:prefs:chart-5', NOW, reload);
    expect(reload).toHaveBeenCalledTimes(1);
    expect(hasCaptainUndo()).toBe(true);
    const main = stored('tp:prefs');
    expect(main.themeName).toBe('dark');
    expect(main.readingFont).toBe('lato');
    expect(main.openSections.Workspace).toBe(false);
    const asker = stored('tp:prefs:chart-5');
    expect(asker.openSections).toEqual({ ...(EXPECTED.openSections as object), Workspace: true });
    expect(store.getItem('symprefs:ES')).toBeNull();
    expect(store.getItem('refs:ES')).toBe(before['refs:ES']);

    applyCaptainWorkspace('tp:prefs', NOW + 1, reload);
    expect(JSON.parse(store.getItem('tp:captain-undo')!).savedAt).toBe(NOW);

    restoreCaptainUndo(reload);
    expect(store.dump()).toEqual(before);
    expect(hasCaptainUndo()).toBe(false);
    expect(reload).toHaveBeenCalledTimes(3);
  });

  it('brings windows that have not started since the upgrade up to date before writing them', () => {
    const july = Date.parse('2026-07-01T12:00:00Z');
    store.setItem('tp:prefs', encodeStored({ sessionStart: 810 }));
    store.setItem('tp:prefs:chart-2', encodeStored({ sessionStart: 810 }));
    applyCaptainWorkspace('tp:prefs', july, () => {});
    expect(readWindowPrefs('tp:prefs:chart-2', july).prefs.sessionStart).toBe(570);
    restoreCaptainUndo(() => {});
    expect(readWindowPrefs('tp:prefs:chart-2', july).prefs).toEqual({ sessionStart: 570 });

    store.setItem('tp:prefs:chart-3', encodeStored({ sessionEnd: 1200 }));
    resetPrefsKeeping('tp:prefs', [], july);
    expect(readWindowPrefs('tp:prefs:chart-3', july).prefs.sessionEnd).toBe(960);
  });

  it('a new window copies the main record only once it holds New York minutes', () => {
    const july = Date.parse('2026-07-01T12:00:00Z');
    store.setItem('tp:prefs', encodeStored({ sessionStart: 810 }));
    expect(readWindowPrefs('tp:prefs:chart-2', july).prefs).toEqual({ sessionStart: 570 });
    expect(readWindowPrefs('tp:prefs', july).prefs).toEqual({ sessionStart: 570 });
  });

  it('tells the other windows whose records the preset and its undo replaced, leaving nothing stored', () => {
    noZoneMigration('tp:prefs', 'tp:prefs:chart-2', 'tp:prefs:chart-4');
    store.setItem('tp:prefs', encodeStored({ themeName: 'calm' }));
    store.setItem('tp:prefs:chart-2', encodeStored({ view: 'composite' }));
    const told: string[][] = [];
    const set = store.setItem.bind(store);
    store.setItem = (k: string, v: string) => {
      if (k === 'tp:prefs-replaced') told.push((JSON.parse(v) as { keys: string[] }).keys.sort());
      set(k, v);
    };
    applyCaptainWorkspace('tp:prefs:chart-4', NOW, () => {});
    // A window opened while the preset is on is not part of the undo.
    store.setItem('tp:prefs:chart-9', encodeStored({ view: 'multi' }));
    restoreCaptainUndo(() => {});
    const all = ['tp:prefs', 'tp:prefs:chart-2', 'tp:prefs:chart-4'];
    expect(told).toEqual([all, all]);
    expect(store.getItem('tp:prefs-replaced')).toBeNull();
  });

  it('restores nothing from an undo record of the wrong shape', () => {
    store.setItem('tp:prefs', encodeStored({ themeName: 'cb' }));
    store.setItem('tp:captain-undo', JSON.stringify({ savedAt: 1, prefs: ['x'], memory: {} }));
    const reload = vi.fn();
    restoreCaptainUndo(reload);
    expect(hasCaptainUndo()).toBe(false);
    expect(reload).not.toHaveBeenCalled();
    expect(stored('tp:prefs')).toEqual({ themeName: 'cb' });
  });

  it('skips only entries of the wrong type inside an undo record', () => {
    store.setItem('tp:prefs:x', 'keep?');
    store.setItem(
      'tp:captain-undo',
      JSON.stringify({
        savedAt: 1,
        prefs: { 'tp:prefs': '{"v":1,"data":{}}', 'tp:prefs:x': 7 },
        memory: { 'symprefs:ES': 3 },
      }),
    );
    restoreCaptainUndo(() => {});
    expect(store.dump()).toEqual({ 'tp:prefs': '{"v":1,"data":{}}', 'tp:prefs:x': 'keep?' });
  });

  it('still applies the preset when storage refuses the undo snapshot', () => {
    store.faults.failSet = (k) => k === 'tp:captain-undo';
    applyCaptainWorkspace('tp:prefs', NOW, () => {});
    expect(stored('tp:prefs').cumDays).toBe(200);
    expect(hasCaptainUndo()).toBe(false);
  });

  it("resets every window to the clean defaults, keeping each one's own reading settings", () => {
    store.setItem('tp:prefs', encodeStored({ readingFont: 'atkinson', readingZoom: 1.2, cvdOn: true }));
    store.setItem('tp:prefs:chart-2', encodeStored({ crowsNestZoom: 0.9 }));
    store.setItem('symprefs:ES', encodeStored({}));
    resetPrefsKeeping('tp:prefs:chart-3', ['readingFont', 'readingZoom', 'crowsNestZoom', 'readingTracking']);
    expect(stored('tp:prefs')).toEqual({ ...CLEAN_DEFAULTS, readingFont: 'atkinson', readingZoom: 1.2 });
    expect(stored('tp:prefs:chart-2')).toEqual({ ...CLEAN_DEFAULTS, crowsNestZoom: 0.9 });
    expect(stored('tp:prefs:chart-3')).toEqual(CLEAN_DEFAULTS);
    expect(store.getItem('symprefs:ES')).toBeNull();
  });
});

describe('readWindowPrefs', () => {
  it("takes the window's own record", () => {
    noZoneMigration('tp:prefs:chart-2');
    store.setItem('tp:prefs:chart-2', encodeStored({ view: 'composite' }));
    store.setItem('tp:prefs', encodeStored({ view: 'multi' }));
    expect(readWindowPrefs('tp:prefs:chart-2', NOW)).toEqual({ prefs: { view: 'composite' }, source: 'own' });
  });

  it("starts another window from the main window's settings", () => {
    noZoneMigration('tp:prefs:chart-2');
    store.setItem('tp:prefs', encodeStored({ view: 'multi' }));
    expect(readWindowPrefs('tp:prefs:chart-2', NOW)).toEqual({ prefs: { view: 'multi' }, source: 'main' });
  });

  it.each([
    ['nothing stored', null],
    ['a record that is not an object', encodeStored([1, 2])],
    ['a record that is not JSON', '{"v":1'],
  ])('starts a fresh install from the clean defaults (%s) and marks the one-time changes done', (_, text) => {
    noZoneMigration('tp:prefs');
    if (text) store.setItem('tp:prefs', text);
    const { prefs, source } = readWindowPrefs('tp:prefs', NOW);
    expect(source).toBe('defaults');
    expect(prefs).toEqual(CLEAN_DEFAULTS);
    expect(Object.isFrozen(prefs)).toBe(false);
    expect(store.getItem('tp:rail-collapse-206')).toBe('1');
    expect(store.getItem('tp:volnums-restore')).toBe('1');
    if (text) expect(store.getItem('tp:prefs')).toBe(text);
  });

  it('runs the session-zone migration first', () => {
    store.setItem('tp:prefs', encodeStored({ sessionStart: 810 }));
    expect(readWindowPrefs('tp:prefs', Date.parse('2026-07-01T12:00:00Z')).prefs).toEqual({
      sessionStart: 570,
    });
  });
});
