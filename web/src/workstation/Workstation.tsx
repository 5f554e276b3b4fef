// One chart workstation: the single-chart page of a window or of a chart tab. It owns the
// instance's settings and layout memory; the panels around the chart read and change them.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { ChartDataSet } from '../data/sources';
import { csvRefusalText } from '../data/csv';
import { loadCsvFile } from './csvImport';
import { inShell } from '../native/bridge';
import { check as checkForUpdate } from '../native/plugins/updater';
import { restart as relaunch } from '../native/plugins/process';
import { openChartWindow, useWindowCheck, type ChartHandoff } from '../shell/windows';
import { useMenuHandlers } from '../shell/menu';
import { KeyboardShortcutsModal, readKeymapOverrides, writeKeymapOverrides } from '../shell/keymap';
import type { KeymapOverrides } from '../shell/keymap';
import { FeedbackDialog } from '../shell/feedback/FeedbackDialog';
import { notify, setHelpCardsEnabled } from '../shell/ui';
import { saveFile } from '../native/download';
import { drawingListOf } from '../zevirov-chart/drawings/model';
import { DrawingMenu } from './drawings/DrawingMenu';
import { DrawingToolbar } from './drawings/DrawingToolbar';
import { useDrawings } from './drawings/useDrawings';
import { addOvernight } from './sync/setOps';
import { chartCanvasIn, exportPngData, plainCapture, pngExportName } from './sync/exports';
import { instanceToken, useStoreSync } from './sync/storeSync';
import { reloadOnPrefsWrite, resetToDefaults } from './sync/reset';
import { restartNameKeyFor } from '../state/keys';
import { captureLookOf, useWorkspaceManager, type WorkspaceState } from '../state/workspaces';
import { CHART_THEMES, themeForMode, type ChartTheme, type ChartThemeId } from '../zevirov-chart/themes';
import { ZevirovChart } from '../zevirov-chart/component/ZevirovChart';
import { WorkstationFrame } from './chartArea';
import { openConnections, useFileInputs } from './overlays';
import { modifierLabel } from '../shell/ui';
import { nakedPocLines } from '../structure/lvns';
import { useCrosshairSync } from './crosshair/crosshairSync';
import { anchoredVwap, anchorPeriodOf, overlays, vwapLine, vwapSteps } from './levels/overlays';
import { useHeldLevels } from './levels/heldLevels';
import { liveTailOf } from './levels/liveTail';
import { compassExtras } from './reads/compassInputs';
import { useDrawerReads } from './reads/useDrawerReads';
import { paletteCommands } from './palette/commands';
import { useKeyboardDispatch } from './palette/keyboard';
import { keyActions, latestCommandActions, type ControlDeps } from './palette/wiring';
import { OPEN_MINUTE, useReplay, useReplayDriver } from './replay/useReplay';
import { shownWatchSymbols, useIbWatchRows } from './watch/ibWatch';
import { useSessionNotices } from './replay/sessionNotices';
import { useNotes } from './journal/useNotes';
import { useDebrief } from './debrief/useDebrief';
import type { Bar } from '../zevirov/types';
import type { BaseRateRow } from '../structure';
import { NotesTab } from './journal/NotesTab';
import { compassSnapshot } from './alerts/useAlertCenter';
import {
  AboutDialog,
  aboutImages,
  SettingsDialog,
  TermsDialog,
  UpdateDialog,
  LATEST_VERSION,
  WhatsNewDialog,
} from './dialogs';
import { DEFAULT_CONTINUOUS_ROOTS, DEFAULT_IMPORT_ROOT } from './constants';
import { FIRST_SAMPLE_SEED, sampleDataSet, storeSymbolOf, symbolKeyOf } from './dataSets';
import {
  applyLayout,
  applySymbolMemory,
  captureLayout,
  LayoutKeeper,
  NO_LAYOUT_EXTRAS,
  type LayoutExtras,
  type LayoutRecord,
} from './layout';
import { menuHandlers, nextCamCmd, openLinkTarget, sendViewMenu, type CamCmd, type DialogId } from './menu';
import {
  candidateFeeds,
  openPicked,
  requestNewChart,
  type ChartPick,
  type NewChartDeps,
  type NewChartTarget,
} from './newChart';
import { firstRunFeedAtLaunch } from './legacy';
import { useLiveChart } from './live/useLiveChart';
import { ChartPickerDialog } from '../feeds/ChartPicker';
import { applyReadingOptions, applyShellMode } from './reading';
import { normalizeWorkspaceState, type FeedId, type WorkstationSettings } from './settings';
import { startInstance, type StartState } from './start';
import { readInputsOfView, useStructureReads } from './structureReads';
import { hoverZoneOf } from './zones';
import { sameCumulativeSettings, useKeptWhile, useSettingsApartFromLook } from './lookApart';
import { kept } from './keepRender';
import { ReferencesPanel, useRefCollapse } from './references/ReferencesPanel';
import { AlertsSection } from './alerts/AlertsPanel';
import { WorkstationRail } from './rail/WorkstationRail';
import { useDebouncedRecord } from './rail/throttle';
import { getText } from '../state/storage';
import { RITHMIC_UI } from './legacy';
import type { CsvZone } from '../data/csv';
import { useChartAlerts } from './alerts/useChartAlerts';
import { catalogRootOf } from '../data/symbols';
import { FUTURES_CATALOG, pricePrecisionOf } from '../data/catalog';
import { cumulativeSides, priorLevelLines, useChartOverlays } from './viewOverlays';
import { useMorningBrief } from './brief/useBrief';
import type { BriefPrefill } from './plans/model';
import { planLines } from './plans/lines';
import {
  clearExpandedUndo,
  NO_EXPANDED,
  SESSION_ZONE,
  toggleExpanded,
  undoExpanded,
  viewProfiles,
  type ExpandedState,
} from './viewProfiles';
import {
  afterStarted,
  installOffer,
  skipOffer,
  STARTED_AFTER_MS,
  updateAtStart,
  updateOnRequest,
  whatsNewAtStart,
  type UpdateOffer,
} from './startChecks';

export interface WorkstationProps {
  /** The tab's label from the tab host; a plain window uses its own label. */
  instance?: string;
  /** Only the active instance takes menu clicks and keeps the View menu in step. */
  active?: boolean;
  /** Bumped by the tab host to ask the active instance for a new chart tab. */
  newChartSignal?: number;
  /** The tab host's way to open a chart tab; a plain window has none. */
  onNewChartTab?: (handoff?: ChartHandoff) => void;
  /** Told the chart title and feed whenever either changes. */
  onSymbol?: (title: string, feed: FeedId) => void;
}

type Dialog = DialogId | { whatsNewSince: string | null } | null;

const NO_RECORDS: never[] = [];

const PREFS_WRITE_MS = 200;

/** The drawing toolbar renders again only when its tool or switches change. */
const Toolbar = kept(DrawingToolbar);

function chartTheme(s: WorkstationSettings): ChartTheme {
  const base = CHART_THEMES[s.themeName as ChartThemeId] ?? CHART_THEMES.dark;
  const overrides = Object.keys(s.styleOverrides).length > 0 ? { ...base, ...s.styleOverrides } : base;
  return themeForMode(overrides, s.chartMode);
}

function tickerOf(feed: FeedId, symbols: StartState['symbols']): string {
  return feed === 'rithmic' ? symbols.rithmicRoot : feed === 'databento' ? symbols.databentoRoot : symbols.ib;
}

function chartTitle(feed: FeedId, symbols: StartState['symbols']): string {
  return tickerOf(feed, symbols) || 'Chart';
}

export function Workstation({
  instance,
  active = true,
  newChartSignal,
  onNewChartTab,
  onSymbol,
}: WorkstationProps) {
  const [start] = useState(() =>
    startInstance({ instanceLabel: instance, firstRunFeed: firstRunFeedAtLaunch }),
  );
  const [keeper] = useState(() => new LayoutKeeper(start.prefsKey));
  const [settings, setSettings] = useState<WorkstationSettings>(start.settings);
  const [extras, setExtras] = useState<LayoutExtras>(NO_LAYOUT_EXTRAS);
  // The zoom panel sits left of the chart's price axis, which widens as the chart zooms in.
  const [priceAxisWidth, setPriceAxisWidth] = useState<number | undefined>(undefined);
  const [dataSet, setDataSet] = useState<ChartDataSet>(start.dataSet);
  const [symbols, setSymbols] = useState(start.symbols);
  const [camCmd, setCamCmd] = useState<CamCmd | null>(null);
  const [dialog, setDialog] = useState<Dialog>(null);
  // The palette's reset opens the settings on the reset confirmation; cleared once they close.
  const [resetAsked, setResetAsked] = useState(0);
  useEffect(() => {
    if (dialog !== 'settings') setResetAsked(0);
  }, [dialog]);
  const [offer, setOffer] = useState<UpdateOffer | null>(null);
  const [installing, setInstalling] = useState(false);
  const [picker, setPicker] = useState<{ target: NewChartTarget; feeds: FeedId[] } | null>(null);
  const [keymap, setKeymap] = useState<KeymapOverrides>(readKeymapOverrides);
  const [restartTick, setRestartTick] = useState(0);
  const [expanded, setExpanded] = useState<ExpandedState>(NO_EXPANDED);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [tourSignal, setTourSignal] = useState(0);
  const refCollapse = useRefCollapse();
  const chartBox = useRef<HTMLDivElement>(null);
  // The frame canvas holds the chart; the layers above it only hover marks.
  const chartCanvas = () => chartCanvasIn(chartBox.current);
  const [token] = useState(instanceToken);
  const [drawingMenu, setDrawingMenu] = useState<{ id: string; x: number; y: number } | null>(null);

  // The workstation holds the chart area's place, so instance "main" keeps the window list.
  useWindowCheck(start.label);

  const symbolKey = symbolKeyOf(dataSet);
  const storeSym = storeSymbolOf(dataSet);
  const draw = useDrawings({ sym: storeSym, token });
  const drawRef = useRef(draw);
  drawRef.current = draw;
  const levelList = draw.d;
  const cameraList = draw.cd;
  const levelLines = useMemo(() => levelList.filter((d) => d.tool === 'hline'), [levelList]);
  const journalReload = useRef(() => {});
  useStoreSync(storeSym, token, {
    kinds: { draw: draw.loaders.draw, cdraw: draw.loaders.cdraw, journal: () => journalReload.current() },
  });
  const latest = useRef({ settings, extras });
  // Workspaces capture the drawing lists as they are now.
  latest.current = {
    settings,
    extras: { ...extras, drawings: [...levelList], cameraDrawings: [...cameraList] },
  };

  const patch = useCallback((p: Partial<WorkstationSettings>) => setSettings((s) => ({ ...s, ...p })), []);
  const sweepRef = useRef<(lo: number, hi: number, last: number | null) => void>(() => {});
  const [storeToken] = useState(() => `${start.owner}:${Math.random().toString(36).slice(2, 8)}`);

  // The chart's feed: chart start and hand-off, launch view, IB live chart, pill, banners, doctor.
  const live = useLiveChart({
    start,
    settings,
    patch,
    symbols,
    setSymbols,
    dataSet,
    setDataSet,
    hasTicker: tickerOf(settings.feed, symbols) !== '',
    sweep: (lo, hi, last) => sweepRef.current(lo, hi, last),
  });

  // The user's lines and zones live with the alerts; workspaces take and replace them there.
  const userLayout = useRef<{
    capture: () => Pick<LayoutExtras, 'manualLines' | 'manualZones'>;
    apply: (record: Record<string, unknown>) => void;
  } | null>(null);
  const capture = useCallback(
    (): LayoutRecord =>
      captureLayout(latest.current.settings, { ...latest.current.extras, ...userLayout.current?.capture() }),
    [],
  );
  const apply = useCallback((record: WorkspaceState) => {
    const next = applyLayout(latest.current.settings, latest.current.extras, record);
    setSettings(next.settings);
    setExtras(next.extras);
    userLayout.current?.apply(record);
    if (Array.isArray(record.drawings) || Array.isArray(record.cameraDrawings)) {
      drawRef.current.ops.replaceLists(
        drawingListOf(next.extras.drawings),
        drawingListOf(next.extras.cameraDrawings),
      );
    }
  }, []);
  const restart = useCallback(
    (look: Record<string, unknown>, name: string) => {
      keeper.requestRestart(look, name);
      setRestartTick((n) => n + 1);
    },
    [keeper],
  );
  const workspaces = useWorkspaceManager({
    capture,
    apply,
    toast: (text, kind) => notify(text, kind),
    captureLook: () => captureLookOf(start.prefsKey),
    restart,
    restartNameKey: restartNameKeyFor(start.prefsKey),
    normalizeState: normalizeWorkspaceState,
  });

  // The root's memory goes in before the write below, which then skips writing it back.
  useEffect(() => {
    const memory = keeper.restore(symbolKey, settings.symbolMemoryOn, latest.current.settings);
    if (!memory) return;
    const next = applySymbolMemory(latest.current.settings, latest.current.extras, memory);
    setSettings(next.settings);
    setExtras(next.extras);
  }, [keeper, symbolKey, settings.symbolMemoryOn]);

  // A drag of a rail slider changes the settings every frame: the record is written once it pauses.
  useDebouncedRecord(
    () => keeper.write(settings, symbolKey, capture),
    () => getText(start.prefsKey),
    [settings, symbolKey],
    PREFS_WRITE_MS,
  );

  useEffect(() => {
    if (restartTick > 0)
      keeper.runPendingRestart(
        undefined,
        latest.current.settings.symbolMemoryOn ? { symbolKey, layout: capture() } : undefined,
      );
  }, [keeper, restartTick, symbolKey, capture]);

  useEffect(() => reloadOnPrefsWrite(start.prefsKey, () => keeper.hold()), [keeper, start.prefsKey]);

  useEffect(() => {
    if (active) setHelpCardsEnabled(settings.helpCards);
  }, [active, settings.helpCards]);

  useEffect(() => {
    applyReadingOptions(document.documentElement.style, settings);
  }, [settings.readingFont, settings.readingZoom, settings.crowsNestZoom, settings.readingTracking]);

  useEffect(() => {
    if (active) applyShellMode(document.documentElement.style, settings.shellMode);
  }, [active, settings.shellMode]);

  useEffect(() => {
    if (active) sendViewMenu(settings);
  }, [active, settings.view, settings.railCollapsed, settings.insightsOpen]);

  useEffect(() => {
    onSymbol?.(chartTitle(settings.feed, symbols), settings.feed);
  }, [onSymbol, settings.feed, symbols]);

  useEffect(() => {
    const timer = setTimeout(() => afterStarted(start), STARTED_AFTER_MS);
    return () => clearTimeout(timer);
  }, [start]);

  useEffect(() => {
    if (start.label !== 'main') return;
    const since = whatsNewAtStart(LATEST_VERSION);
    if (since) setDialog({ whatsNewSince: since.since });
    if (!inShell()) return;
    let gone = false;
    void updateAtStart(checkForUpdate).then((o) => {
      if (!gone && o) setOffer(o);
    });
    return () => {
      gone = true;
    };
  }, [start]);

  const newChartDeps: NewChartDeps = {
    inShell: inShell(),
    hasTabHost: onNewChartTab !== undefined,
    candidates: () => {
      const on = live.liveFeeds();
      return candidateFeeds(on, on, live.streamingFeed);
    },
    openPicker: (target, feeds) => setPicker({ target, feeds }),
    openWindow: (handoff) => void openChartWindow(undefined, handoff),
    openTab: (handoff) => onNewChartTab?.(handoff),
  };
  const deps = useRef(newChartDeps);
  deps.current = newChartDeps;

  const lastSignal = useRef(newChartSignal);
  useEffect(() => {
    if (newChartSignal === lastSignal.current) return;
    lastSignal.current = newChartSignal;
    if (active) requestNewChart('tab', deps.current);
  }, [newChartSignal, active]);

  // The Data rail's "Import as" and "Timestamps are in", for every way a CSV comes in.
  const [csvChoice, setCsvChoice] = useState<{ root: string; zone: CsvZone }>({
    root: DEFAULT_IMPORT_ROOT,
    zone: 'local',
  });
  const csvChoiceRef = useRef(csvChoice);
  csvChoiceRef.current = csvChoice;
  const importCsvFile = async (file: File) => {
    const choice = csvChoiceRef.current;
    const loaded = await loadCsvFile(file, { zone: choice.zone });
    if (!loaded) return;
    if (loaded.sessions.length === 0) {
      // The chart stays; its warnings say why the file gave nothing.
      setDataSet((ds) => ({
        ...ds,
        warnings: loaded.warnings.length > 0 ? loaded.warnings : ['No rows parsed.'],
      }));
      notify(csvRefusalText(loaded.warnings), 'error');
      return;
    }
    setDataSet({ source: 'imported', ...loaded, instrument: choice.root });
    patch({ selIndex: Math.max(0, loaded.sessions.length - 1), view: 'multi' });
  };
  const files = useFileInputs({
    csv: (file) => void importCsvFile(file),
    workspace: (file) => void workspaces.importWorkspaceFile(file),
    levels: (file) => void chartAlerts.levels.importLevelSetFile(file),
  });
  const importCsv = () => files.open('csv');

  // The sample seed counts up for the page load; each new sample opens on its latest session.
  const sampleSeed = useRef(FIRST_SAMPLE_SEED);
  const newSample = () => {
    sampleSeed.current += 1;
    const next = sampleDataSet(sampleSeed.current);
    setDataSet(next);
    patch({ selIndex: Math.max(0, next.sessions.length - 1) });
  };

  const savePng = async () => {
    const data = await exportPngData(chartCanvas(), dataSet.source === 'sample');
    if (!data) return;
    const saved = await saveFile(
      pngExportName(dataSet, settings.view === 'composite' ? 'composite' : 'multi'),
      data,
    );
    if (saved.ok) notify('Chart saved to Downloads', 'success');
    else notify(saved.error, 'error');
  };
  const exportPng = () => void savePng();

  const checkUpdates = () => void updateOnRequest(checkForUpdate, notify).then((o) => o && setOffer(o));
  useMenuHandlers(
    menuHandlers({
      importCsv,
      exportPng,
      exportWorkspace: () => void workspaces.exportCurrent(),
      importWorkspace: () => files.open('workspace'),
      setView: (view) => patch({ view }),
      camera: (dir) => setCamCmd((c) => nextCamCmd(c, dir)),
      toggleRail: () => setSettings((s) => ({ ...s, railCollapsed: !s.railCollapsed })),
      toggleInsights: () => setSettings((s) => ({ ...s, insightsOpen: !s.insightsOpen })),
      newChartWindow: () => requestNewChart('window', deps.current),
      newChartTab: () => requestNewChart('tab', deps.current),
      openDialog: (id) => setDialog(id === 'whatsnew' ? { whatsNewSince: null } : id),
      checkUpdates,
      openLink: openLinkTarget,
    }),
    active,
  );

  const theme = useMemo(
    () => chartTheme(settings),
    [settings.themeName, settings.styleOverrides, settings.chartMode],
  );
  // What the reads and overlays compute from: unchanged by a colour or theme change.
  const readSettings = useSettingsApartFromLook(settings);
  const settingsTheme = useMemo(
    () => ({
      ...(CHART_THEMES[settings.themeName as ChartThemeId] ?? CHART_THEMES.dark),
      ...settings.styleOverrides,
    }),
    [settings.themeName, settings.styleOverrides],
  );

  // Period times on the chart read in the display zone, labelled with its abbreviation.
  const hoverTz = useMemo(() => hoverZoneOf(settings.timezone), [settings.timezone]);

  const root = catalogRootOf(dataSet.instrument) ?? 'ES';
  const continuousRoot =
    dataSet.source === 'tick' &&
    (DEFAULT_CONTINUOUS_ROOTS.includes(root) || settings.continuousRoots.includes(root))
      ? root
      : null;
  const selectedForReplay = useRef(-1);
  const momentsRef = useRef<(bars: readonly Bar[]) => readonly unknown[]>(() => []);
  const historyRowsRef = useRef<readonly BaseRateRow[]>([]);
  const replay = useReplay({
    settings,
    patch,
    sessions: dataSet.sessions,
    storeSymbol: storeSymbolOf(dataSet),
    selectedIndex: () => selectedForReplay.current,
    findMoments: (bars) => momentsRef.current(bars),
    addJournalNote: (day, e) => notesRef.current.addEntry(day, e),
  });
  const view = useMemo(
    () =>
      viewProfiles({
        symbol: dataSet,
        settings: readSettings,
        expanded: expanded.overrides,
        continuousRoot,
        pocColor: theme.poc,
        clock: hoverTz,
        vap: live.vap,
        replay: replay.cut,
        replayStep: replay.state.step,
      }),
    [
      dataSet,
      readSettings,
      expanded.overrides,
      continuousRoot,
      theme.poc,
      hoverTz,
      live.vap,
      replay.cut,
      replay.state.step,
    ],
  );
  selectedForReplay.current = view.selectedIndex;
  const debriefReadInputs = useMemo(
    () =>
      readInputsOfView({
        profiles: view.profiles,
        selectedIndex: view.selectedIndex,
        readBars: view.readBars,
        dayBars: view.chartSessions[view.selectedIndex]?.bars,
      }),
    [view],
  );
  const debrief = useDebrief({
    replay,
    profiles: view.profiles,
    overnight: view.overnightZevirovs,
    selectedIndex: view.selectedIndex,
    sessions: dataSet.sessions,
    overnightBars: debriefReadInputs.overnightBars,
    openFramework: settings.openFramework,
    historyRows: historyRowsRef.current,
    storeSymbol: storeSym,
    zone: hoverTz.zone,
    composite: settings.view === 'composite',
  });
  momentsRef.current = debrief.findMoments;
  const transport = useReplayDriver(replay, {
    settings,
    patch,
    view,
    findMoments: debrief.findMoments,
    zoneAbbr: hoverTz.abbr ?? '',
  });
  const compositeView = settings.view === 'composite';
  const groups = compositeView ? view.compositeGroups : view.dayGroups;
  const priorLines = useMemo(
    () => priorLevelLines(view.priorDayZevirovs, view.dayGroups, readSettings),
    [view.priorDayZevirovs, view.dayGroups, readSettings],
  );
  const readInputs = debriefReadInputs;
  const overlayTheme = useMemo(
    () => ({ up: theme.up, down: theme.down, vwap: theme.vwap }),
    [theme.up, theme.down, theme.vwap],
  );
  const levels = useMemo(
    () =>
      compositeView
        ? null
        : overlays({ groups: view.dayGroups, settings: readSettings, theme: overlayTheme }),
    [compositeView, view.dayGroups, readSettings, overlayTheme],
  );
  const weakStacks = useMemo(
    () => (levels?.weak ?? []).map((w) => ({ anchor: w.anchor, size: w.periods.length })),
    [levels],
  );
  const reads = useStructureReads({
    inputs: readInputs,
    sessions: dataSet.sessions,
    groups: view.dayGroups,
    selIndex: settings.selIndex,
    instrument: dataSet.instrument,
    ibSymbol: symbols.ib,
    composite: settings.view === 'composite',
    developing: live.livePrice !== null || replay.state.on,
    replaying: replay.state.on,
    openFramework: settings.openFramework,
    cessationOn: settings.cessationOn,
    cessationColor: settings.refLineColors.cessation,
    cessationTextColor: settings.refTextColors.cessation,
    lvn: { interiorMax: settings.lvnInteriorMax, edgeMax: settings.lvnEdgeMax },
    weakStacks,
    overnight: view.overnightZevirovs[readInputs.selected] ?? null,
  });
  // The statistics read each day's bars inside the chart's window, not its overnight hours.
  const daySessionBars = useMemo(
    () => (view.windowBars.length === readInputs.profiles.length ? view.windowBars : undefined),
    [view.windowBars, readInputs.profiles],
  );
  const drawerReads = useDrawerReads({
    profiles: readInputs.profiles,
    bars: daySessionBars,
    selectedIndex: readInputs.selected,
    developing: live.livePrice !== null || replay.state.on,
    composite: compositeView,
    hasDayRead: reads.read !== null,
    settings: readSettings,
    records: levels?.records ?? NO_RECORDS,
    weak: levels?.weak ?? NO_RECORDS,
    priorLines,
  });
  historyRowsRef.current = drawerReads.statistics.rows;
  const compassMore = useMemo(
    () =>
      compassExtras({
        profiles: view.profiles,
        read: reads.read,
        readIsNewest: view.selectedIndex === view.profiles.length - 1,
        developing: live.livePrice !== null || replay.state.on,
        now: Date.now(),
      }),
    [view.profiles, view.selectedIndex, reads.read, live.livePrice, replay.state.on],
  );
  const notesSessions = useMemo(
    () =>
      view.chartSessions.map((c, i) => ({
        label: c.label,
        start: view.profiles[i]?.periods[0]?.startTime ?? c.bars[0]?.time ?? NaN,
        hasLevels: (view.profiles[i]?.levels.length ?? 0) > 0,
      })),
    [view.chartSessions, view.profiles],
  );
  const alertsRef = useRef<{
    compass: Parameters<typeof compassSnapshot>[0];
    addLine: (p: number, l: string, n?: string) => void;
  } | null>(null);
  const focusedProfile = readInputs.profiles[readInputs.selected];
  const notes = useNotes({
    storeSymbol: storeSym,
    token,
    precision: focusedProfile?.config.pricePrecision ?? 2,
    sessions: notesSessions,
    focused: view.selectedIndex,
    lastPrice:
      live.livePrice ??
      (focusedProfile && Number.isFinite(focusedProfile.close) ? focusedProfile.close : null),
    snapOn: settings.notesSnapOn,
    onToggleSnap: (on) => patch({ notesSnapOn: on }),
    compass: () => compassSnapshot(alertsRef.current?.compass ?? null),
    canvas: chartCanvas,
    background: theme.bg,
    drawerOpen: settings.insightsOpen,
    followNewest: () => patch({ selIndex: 999 }),
    selIndex: settings.selIndex,
    replaying: replay.state.on,
  });
  journalReload.current = notes.reload;
  const notesRef = useRef(notes);
  notesRef.current = notes;
  const [noteFocus, setNoteFocus] = useState(0);
  const chartAlerts = useChartAlerts({
    setJournal: notes.setJournal,
    onJournalDay: notes.chooseDay,
    journalTab: notes.tab && (
      <NotesTab
        data={notes.tab}
        onOpenDebrief={replay.startDebrief}
        onPinLine={(p, l, n) => alertsRef.current?.addLine(p, l, n)}
        focusSignal={noteFocus}
      />
    ),
    token: storeToken,
    settings,
    patch,
    symbolKey,
    storeSymbol: storeSymbolOf(dataSet),
    contract: symbols.ib,
    profiles: readInputs.profiles,
    overnightProfiles: view.overnightZevirovs,
    selected: readInputs.selected,
    composite: compositeView ? (view.compositeGroups.at(-1)?.cols[0]?.zevirov ?? null) : null,
    read: reads.read,
    dayCharacter: reads.dayCharacter,
    cessationLine: reads.cessationLine,
    developing: live.livePrice !== null,
    loading: live.loading,
    readBars: readInputs.selectedBars,
    overnightBars: readInputs.overnightBars,
    rollNote: view.spliceNotice,
    livePrice: live.livePrice,
    reads: drawerReads,
    compassExtras: compassMore,
    openLevelsFile: () => files.open('levels'),
    replayOn: replay.state.on,
    replayDay: (index) => replay.jumpToTime(index, OPEN_MINUTE),
  });
  sweepRef.current = chartAlerts.sweep;
  alertsRef.current = chartAlerts;
  const [briefOpen, setBriefOpen] = useState(false);
  const brief = useMorningBrief({
    open: briefOpen && !live.loading,
    profiles: readInputs.profiles,
    sessionBars: daySessionBars,
    symbol: symbolKey,
    developing: live.livePrice !== null,
  });
  const chartOverlays = useChartOverlays(view, readSettings, theme, live.livePrice);
  const heldRays = useHeldLevels({
    on: chartAlerts.levels.holdLevels && !compositeView,
    records: levels?.records ?? null,
    groups: view.dayGroups,
    held: chartAlerts.levels.heldLevels,
    setHeld: chartAlerts.levels.setHeldLevels,
  });
  const vwapView = useMemo(
    () =>
      compositeView
        ? null
        : vwapSteps({
            groups: view.dayGroups,
            settings: readSettings,
            theme: overlayTheme,
            live: live.livePrice !== null,
            now: Date.now(),
          }),
    [compositeView, view.dayGroups, readSettings, overlayTheme, live.livePrice],
  );
  const armedPlanLines = useMemo(() => {
    const prec = view.readZevirov?.config.pricePrecision ?? 2;
    return planLines(
      chartAlerts.plans.scenarios,
      { muted: theme.textMuted, up: theme.up, down: theme.down },
      (p) => p.toFixed(prec),
      Date.now(),
    );
  }, [chartAlerts.plans.scenarios, theme, view.readZevirov]);
  const autoLines = useMemo(() => {
    const out = [];
    if (settings.autoRefsOn) {
      const last = compositeView ? view.selectedIndex : view.profiles.length - 1;
      out.push(...nakedPocLines(view.profiles, last));
    }
    const anchorAt = extras.vwapAnchored && !compositeView ? view.profiles[view.selectedIndex] : undefined;
    const anchorBars = view.chartSessions[view.selectedIndex]?.bars;
    const vwap = anchorAt
      ? vwapLine(
          settings.showVwap,
          (anchorBars ? anchoredVwap(anchorAt, anchorBars, extras.vwapAnchorPeriod) : null) ??
            view.readZevirov?.vwap,
          `aVWAP·P${anchorPeriodOf(anchorAt, extras.vwapAnchorPeriod)}`,
        )
      : vwapLine(settings.showVwap, view.readZevirov?.vwap);
    if (vwap) out.push(vwap);
    out.push(...armedPlanLines);
    return out;
  }, [
    armedPlanLines,
    extras.vwapAnchored,
    extras.vwapAnchorPeriod,
    view.chartSessions,
    settings.autoRefsOn,
    settings.showVwap,
    compositeView,
    view.profiles,
    view.selectedIndex,
    view.readZevirov,
  ]);
  const generatedRefs = useMemo(() => {
    // Automatic lines run the plot's full width.
    const own = autoLines.map((l) => ({
      id: l.id,
      price: l.price,
      color: l.color,
      style: l.style,
      label: l.label,
      full: true,
      width: 1,
    }));
    const prior = [...heldRays, ...priorLines];
    return reads.cessation ? [...prior, reads.cessation, ...own] : [...prior, ...own];
  }, [heldRays, priorLines, reads.cessation, autoLines]);
  const ibLiveNow = live.ib.ibLive;
  const ibTape = live.ib.tape;
  const liveTail = useMemo(
    () =>
      liveTailOf({
        on: settings.liveTailOn && ibLiveNow && inShell() && !compositeView,
        groups: view.dayGroups,
        now: Date.now(),
        tape: ibTape,
      }),
    [settings.liveTailOn, ibLiveNow, compositeView, view.dayGroups, ibTape],
  );
  const virginRays = useMemo(() => levels?.lines.filter((l) => l.meta?.kind === 'virgin') ?? [], [levels]);
  const weakRays = useMemo(
    () => (levels ? [...levels.lines.filter((l) => l.meta?.kind !== 'virgin'), ...levels.gapFillLines] : []),
    [levels],
  );
  const latestProfile = view.profiles[view.profiles.length - 1];
  const crosshair = useCrosshairSync({
    on: settings.syncCrosshair,
    symbol: root,
    range:
      latestProfile && latestProfile.levels.length > 0
        ? { low: latestProfile.rangeLow, high: latestProfile.rangeHigh }
        : null,
    decimals: latestProfile?.config.pricePrecision ?? 2,
  });
  userLayout.current = chartAlerts.layoutLevels;
  // Hiding all drawings hides the user's lines and zones with them.
  const chartRefs = useMemo(
    () => [...generatedRefs, ...chartAlerts.chartLines],
    [generatedRefs, chartAlerts.chartLines],
  );
  // The side profiles stay the same objects while their own settings hold.
  const cumSettings = useKeptWhile(readSettings, sameCumulativeSettings);
  const [cumulative, cumulative2] = useMemo(() => {
    const tickSize = FUTURES_CATALOG[root]?.tickSize ?? 0.25;
    const tickMult = Math.max(1, Math.round(Number(cumSettings.display.tickMult)) || 1);
    return cumulativeSides({
      settings: cumSettings,
      sessions: view.chartSessions,
      base: {
        tickSize,
        pricePrecision: pricePrecisionOf(tickSize),
        initialBalancePeriods: cumSettings.ibPeriods,
        sessionZone: SESSION_ZONE,
      },
      tickSize,
      tickMult,
      composite: compositeView,
    });
  }, [cumSettings, view.chartSessions, root, compositeView]);
  // What the chart was handed, for the browser tests and for a look in the inspector.
  const handed = useMemo(
    () => ({
      groups: JSON.stringify(
        groups.map((g) => ({ label: g.label, date: g.date ?? '', sets: g.cols.map((c) => c.setId ?? '') })),
      ),
      lines: JSON.stringify(
        priorLines.map((l) => ({ label: l.label, price: l.price, color: l.color, style: l.style })),
      ),
      levels: JSON.stringify({
        auto: autoLines.map((l) => ({ id: l.id, label: l.label, price: l.price })),
        lines: [...virginRays, ...weakRays].map((l) => ({ label: l.label, cardLines: l.cardLines ?? [] })),
        gaps: (levels?.gapZones ?? []).map((g) => ({
          dir: g.dir,
          top: g.top,
          bottom: g.bottom,
          label: g.label ?? '',
        })),
        vwap: vwapView ? (vwapView.byZevirov as Map<unknown, unknown>).size : 0,
      }),
      balance: JSON.stringify(chartOverlays.balanceAreas ?? []),
      cone: JSON.stringify(
        chartOverlays.cone
          ? { up: chartOverlays.cone.up, down: chartOverlays.cone.down, label: chartOverlays.cone.label }
          : null,
      ),
    }),
    [
      groups,
      priorLines,
      autoLines,
      virginRays,
      weakRays,
      levels,
      vwapView,
      chartOverlays.balanceAreas,
      chartOverlays.cone,
    ],
  );

  const controls: ControlDeps = {
    settings,
    patch,
    camera: (dir) => setCamCmd((c) => nextCamCmd(c, dir)),
    replay,
    ibLive: live.ib.ibLive,
    connectIb: live.connectIb,
    disconnectIb: () => void live.ib.disconnectIB(),
    openConnections,
    openDialog: (id) => setDialog(id === 'whatsnew' ? { whatsNewSince: null } : id),
    toggleShortcuts: () => setDialog((d) => (d === 'shortcuts' ? null : 'shortcuts')),
    togglePalette: () => setPaletteOpen((o) => !o),
    newWindow: () => requestNewChart('window', deps.current),
    importCsv,
    exportPng,
    morningBrief: () => setBriefOpen(true),
    planNew: chartAlerts.raisePlan,
    journalNote: () => {
      chartAlerts.raiseJournal();
      setNoteFocus((n) => n + 1);
    },
    debrief: replay.startDebrief,
    addLine: chartAlerts.levelOps.addLineAtPoc,
    addZone: chartAlerts.levelOps.addValueAreaZone,
    compass: chartAlerts.raiseCompass,
    glossary: chartAlerts.raiseLearn,
    // The rail shown on its Style group with the Theme section open.
    reading: () =>
      patch({
        railCollapsed: false,
        railGroup: 'style',
        openSections: { ...settings.openSections, Theme: true },
      }),
    replayTour: () => setTourSignal((n) => n + 1),
    toggleRail: () => setSettings((s) => ({ ...s, railCollapsed: !s.railCollapsed })),
    selectTool: draw.ops.selectTool,
    undo: () => void draw.ops.undo(),
    redo: () => void draw.ops.redo(),
    newSample,
    addOvernight: () => {
      const r = addOvernight(settings.zevirovSets);
      if (r.sets !== settings.zevirovSets) patch({ zevirovSets: [...r.sets] });
      notify(r.toast, r.kind);
    },
    // The reset asks for its confirmation in the settings modal.
    reset: () => {
      setResetAsked((n) => n + 1);
      setDialog('settings');
    },
  };
  const ibLive = live.ib.ibLive;
  const latestControls = useRef(controls);
  latestControls.current = controls;
  // Rebuilt when the days or the IB feed change; each command runs against the latest render.
  const commands = useMemo(
    () =>
      paletteCommands(
        latestCommandActions(() => latestControls.current),
        { ibLive, mod: modifierLabel() },
      ),
    // The profiles only mark when to rebuild.
    [view.profiles, ibLive],
  );
  useKeyboardDispatch(active, keymap, keyActions(controls));
  const watchIbSymbol = settings.feed === 'ib' ? symbols.ib || settings.ibContract : settings.ibContract;
  const watched = useMemo(
    () => shownWatchSymbols(settings.watchSymbols, watchIbSymbol),
    [settings.watchSymbols, watchIbSymbol],
  );
  const watchRows = useIbWatchRows({ on: settings.watchboardOn, ibLive, symbols: watched, settings });
  useSessionNotices({ ibLive, ibDelayed: live.ib.ibDelayed, sessionEnd: settings.sessionEnd });
  const toggleColumn = useCallback(
    (col: { setId: string; date: string; expanded?: boolean }) =>
      setExpanded((e) => toggleExpanded(e, col.setId, col.date, !!col.expanded)),
    [],
  );

  const closeDialog = () => setDialog(null);
  const pick = (p: ChartPick) => {
    const target = picker?.target ?? 'window';
    setPicker(null);
    openPicked(target, p, deps.current);
  };

  return (
    <div
      className="flex h-screen flex-col bg-abyss text-fog"
      data-chart-instance={start.label}
      data-store-symbol={storeSymbolOf(dataSet)}
    >
      {files.inputs}
      <WorkstationFrame
        settings={settings}
        priceAxisWidth={priceAxisWidth}
        patch={patch}
        dataSet={dataSet}
        hasTicker={tickerOf(settings.feed, symbols) !== ''}
        ticker={tickerOf(settings.feed, symbols)}
        feedPhases={live.feedPhases}
        feedState={live.feedState}
        feedLine={live.feedLine}
        livePrice={replay.state.on ? null : live.livePrice}
        banners={live.banners}
        onStopHistory={live.stopHistory}
        doctor={live.doctor}
        onPickSymbol={live.pickSymbol}
        onPickFeed={live.pickFeed}
        groups={groups}
        selected={view.selectedZevirov}
        sessionKey={view.chartSessions[view.selectedIndex]?.key ?? null}
        allComposite={view.compositeAll}
        overnight={view.selectedOvernight}
        onToggleColumn={toggleColumn}
        inShell={inShell()}
        onCamera={(dir) => setCamCmd((c) => nextCamCmd(c, dir))}
        onNewWindow={() => requestNewChart('window', deps.current)}
        onFeedback={() => setDialog('feedback')}
        onSettings={() => setDialog('settings')}
        onImportCsv={importCsv}
        onDropCsv={(file) => void importCsvFile(file)}
        onNewSample={newSample}
        loading={live.loading}
        paletteCommands={commands}
        palette={{ open: paletteOpen, onOpen: setPaletteOpen }}
        brief={brief}
        briefControl={{ open: briefOpen, onOpen: setBriefOpen }}
        onArmScenario={(prefill, text) => {
          setBriefOpen(false);
          chartAlerts.plans.prefillFromBriefRow(prefill as BriefPrefill, text);
          chartAlerts.raisePlan();
        }}
        tourSignal={tourSignal}
        onStartDebrief={replay.startDebrief}
        replay={transport}
        debrief={debrief.slot}
        chips={reads.chips}
        watchRow={reads.watchRow}
        watchRows={watchRows}
        balanceText={chartOverlays.balanceText}
        onExportPng={exportPng}
        drawingBar={
          <Toolbar
            tool={draw.tool}
            measuring={draw.measuring}
            onSelect={draw.ops.selectTool}
            drawingsHidden={draw.allHidden}
            onToggleDrawings={draw.ops.toggleAllHidden}
            onExportPng={exportPng}
            hidden={settings.hidePalette}
            onShowAgain={() => patch({ hidePalette: false })}
          />
        }
        drawer={chartAlerts.drawer}
        unseenAlerts={chartAlerts.unseen}
        onOpenAlert={chartAlerts.openAlert}
        onAddAlert={chartAlerts.center.addAlertAt}
        onAddLine={(line) => chartAlerts.addLineAt(line.price)}
        onToggleRail={() => setSettings((s) => ({ ...s, railCollapsed: !s.railCollapsed }))}
        onConnectData={() => patch({ railCollapsed: false, railGroup: 'data' })}
        rail={
          <WorkstationRail
            settings={settings}
            patch={patch}
            theme={theme}
            inShell={inShell()}
            rithmicUi={RITHMIC_UI}
            prefsKey={start.prefsKey}
            dataSet={dataSet}
            view={view}
            zoneAbbr={hoverTz.abbr ?? ''}
            replay={{
              on: replay.state.on,
              dayLabel: dataSet.sessions.find((d) => d.key === replay.state.sessionKey)?.label || null,
              start: replay.jumpToTime,
              stop: replay.endReplay,
            }}
            workspaces={{
              names: workspaces.workspaces.map((w) => w.name),
              name: workspaces.wsName,
              setName: workspaces.setWsName,
              save: workspaces.saveWorkspace,
              load: (n) => {
                const w = workspaces.workspaces.find((x) => x.name === n);
                if (w) workspaces.loadWorkspace(w);
              },
              remove: workspaces.deleteWorkspace,
              exportOne: (n) => {
                const w = workspaces.workspaces.find((x) => x.name === n);
                if (w) void workspaces.exportWorkspace(w);
              },
              importFile: () => files.open('workspace'),
            }}
            draw={draw}
            alerts={<AlertsSection center={chartAlerts.center} precision={chartAlerts.precision} />}
            references={
              <ReferencesPanel
                settings={settings}
                patch={patch}
                levels={chartAlerts.levels}
                onImport={() => files.open('levels')}
                precision={chartAlerts.precision}
                collapse={refCollapse}
              />
            }
            cone={chartOverlays.cone}
            anchor={{
              on: extras.vwapAnchored,
              period: extras.vwapAnchorPeriod,
              set: (a) => setExtras((e) => ({ ...e, ...a })),
            }}
            live={live}
            ibSymbol={symbols.ib || settings.ibContract}
            databentoRoot={symbols.databentoRoot}
            openSettings={() => setDialog('settings')}
            openConnections={openConnections}
            importCsv={importCsv}
            newSample={newSample}
            exportPng={exportPng}
            importRoot={csvChoice.root}
            setImportRoot={(root) => setCsvChoice((c) => ({ ...c, root }))}
            csvZone={csvChoice.zone}
            setCsvZone={(zone) => setCsvChoice((c) => ({ ...c, zone }))}
          />
        }
        chart={(hookup) => (
          <div
            ref={chartBox}
            className="relative h-full w-full"
            data-view-groups={handed.groups}
            data-prior-lines={handed.lines}
            data-balance-areas={handed.balance}
            data-ib-cone={handed.cone}
            data-cessation={reads.cessationLine ?? undefined}
            data-levels={handed.levels}
            data-sync-ghost={crosshair.ghost?.label}
            data-replay-step={replay.state.on ? replay.state.step : undefined}
            data-replay-playing={replay.state.on ? String(replay.state.playing) : undefined}
          >
            <ZevirovChart
              onAxisWidth={setPriceAxisWidth}
              viewMin={hookup.viewMin}
              viewMax={hookup.viewMax}
              onContextAt={hookup.onContextAt}
              onPan={hookup.onPan}
              panEnabled={settings.display.proportionalZoom}
              key={compositeView ? 'composite' : 'multi'}
              groups={groups}
              references={draw.allHidden ? generatedRefs : chartRefs}
              zones={draw.allHidden ? undefined : chartAlerts.chartZones}
              virginRays={virginRays}
              weakRays={weakRays}
              gaps={levels?.gapZones}
              vwapView={vwapView}
              liveTail={liveTail}
              syncGhost={crosshair.ghost}
              onHoverPrice={crosshair.publish}
              cumulative={cumulative}
              cumulative2={cumulative2}
              rollMarks={view.rollMarks}
              ibCone={chartOverlays.cone}
              balanceOverlay={chartOverlays.balanceAreas}
              balanceStyle={chartOverlays.balanceStyle}
              pendingExpand={expanded.last}
              onExpandKeep={() => setExpanded(clearExpandedUndo)}
              onExpandUndo={() => setExpanded(undoExpanded)}
              options={settings.display}
              theme={theme}
              camCmd={camCmd}
              showLegend={settings.showSetLegend}
              datasetKey={symbolKey}
              camKey={compositeView ? 'composite' : 'multi'}
              autoCenter={settings.autoCenter}
              autoCenterBias={settings.autoCenterBias}
              autoCenterRightPct={settings.autoCenterRightPct}
              onAutoCenterOff={() => patch({ autoCenter: false })}
              currentPrice={replay.state.on ? null : live.livePrice}
              hoverTz={hoverTz}
              levelDrawings={draw.allHidden ? undefined : levelLines}
              cameraDrawings={draw.allHidden ? undefined : cameraList}
              selectedDrawingId={draw.selectedId}
              drawTool={draw.tool === 'hline' ? 'cursor' : draw.tool}
              drawColor={draw.color}
              placeTool={draw.tool === 'hline' ? 'hline' : null}
              placeColor={draw.color}
              measureMode={draw.measuring}
              onPlaceLevel={draw.ops.placeLevel}
              onUpdateDrawing={draw.ops.update}
              onCreateCameraDrawing={draw.ops.addCameraDrawing}
              onSelectDrawing={draw.setSelectedId}
              onDeleteDrawing={draw.ops.remove}
              onDrawToolDone={draw.ops.toolDone}
              onMeasureEnd={draw.ops.endMeasure}
              onDrawingContext={(id, x, y) => setDrawingMenu({ id, x, y })}
            />
          </div>
        )}
      />
      <KeyboardShortcutsModal
        open={dialog === 'shortcuts'}
        onClose={closeDialog}
        overrides={keymap}
        onChange={(next) => {
          setKeymap(next);
          writeKeymapOverrides(next);
        }}
      />
      <FeedbackDialog
        open={dialog === 'feedback'}
        onClose={closeDialog}
        capturePng={() => plainCapture(chartCanvas()) ?? undefined}
        context={{ view: settings.view, symbol: symbolKey, feedStatus: live.feedStatus }}
      />
      <SettingsDialog
        open={dialog === 'settings'}
        onClose={closeDialog}
        resetAsked={resetAsked}
        settings={settings}
        patch={patch}
        theme={settingsTheme}
        inShell={inShell()}
        onCheckUpdates={checkUpdates}
        onHelp={() => openLinkTarget('support')}
        onOpenPalette={() => setPaletteOpen(true)}
        onShortcuts={() => setDialog('shortcuts')}
        onWhatsNew={() => setDialog({ whatsNewSince: null })}
        onReplayTour={() => setTourSignal((n) => n + 1)}
        onViewTerms={() => setDialog('terms')}
        onReset={() => {
          keeper.hold();
          resetToDefaults(start.prefsKey);
        }}
      />
      <AboutDialog open={dialog === 'about'} onClose={closeDialog} {...aboutImages(settings.shellMode)} />
      <TermsDialog open={dialog === 'terms'} onClose={closeDialog} />
      <WhatsNewDialog
        open={typeof dialog === 'object' && dialog !== null}
        sinceVersion={typeof dialog === 'object' && dialog !== null ? dialog.whatsNewSince : null}
        onClose={closeDialog}
      />
      <UpdateDialog
        offer={offer}
        busy={installing}
        onClose={() => setOffer(null)}
        onSkip={(o) => {
          skipOffer(o);
          setOffer(null);
        }}
        onInstall={(o) => {
          setInstalling(true);
          void installOffer(o, relaunch, notify).then((ok) => {
            if (!ok) setInstalling(false);
          });
        }}
      />
      {drawingMenu &&
        (() => {
          const d = [...levelList, ...cameraList].find((x) => x.id === drawingMenu.id);
          return d ? (
            <DrawingMenu
              drawing={d}
              x={drawingMenu.x}
              y={drawingMenu.y}
              onUpdate={draw.ops.update}
              onRemove={draw.ops.remove}
              onRemoveAll={draw.ops.clearAll}
              onClose={() => setDrawingMenu(null)}
            />
          ) : null;
        })()}
      {picker && <ChartPickerDialog feeds={picker.feeds} onOpen={pick} onCancel={() => setPicker(null)} />}
    </div>
  );
}
