// The rail as the workstation mounts it: the four groups wired to the workstation's state, its
// live chart, history cache, drawings, alerts, replay and workspaces.
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import type { CsvZone } from '../../data/csv';
import { listedRoot, purgeBlocker } from '../../data/history/clearOlder';
import { useClearOlderThan } from '../../data/history/hooks';
import { rootSummaries, type RootSummary } from '../../data/history/summaries';
import type { PurgeScope } from '../../data/history/historyCache';
import { TickFill } from '../../data/backfill/tickFill';
import { openHistoryCache, type HistoryCache } from '../../data/history/historyCache';
import type { ChartDataSet } from '../../data/sources';
import { catalogRootOf } from '../../data/symbols';
import { FUTURES_CATALOG, pricePrecisionOf } from '../../data/catalog';
import { RithmicLogin } from '../../feeds/RithmicLogin';
import { applyCaptainWorkspace, hasCaptainUndo, restoreCaptainUndo } from '../../state/preset';
import { coneSample, coneWindow, ibRowLabel } from '../../structure/ibCone';
import type { ChartTheme } from '../../zevirov-chart/themes';
import type { DrawingsState } from '../drawings/useDrawings';
import { historyStageLine } from '../header/banners';
import type { LiveChart } from '../live/useLiveChart';
import type { WorkstationSettings } from '../settings';
import type { ViewProfiles } from '../viewProfiles';
import { isClosedDayStub } from '../../zevirov/session';
import { ChartGroup, type ReplayHook, type WorkspaceHook } from './ChartGroup';
import { DataGroup } from './DataGroup';
import { RailFrame, Section } from './Rail';
import { sectionOpen } from './sections';
import { StyleGroup } from './StyleGroup';
import { ToolsGroup } from './ToolsGroup';
import { kept } from '../keepRender';

// Each group renders again only when a setting or theme colour it read, or another of its
// inputs, changed. The Data group reads the clear flow and the fills as they run, so it renders
// with the rail.
const KeptChartGroup = kept(ChartGroup, ['settings', 'theme']);
const KeptStyleGroup = kept(StyleGroup, ['settings', 'theme']);
const KeptToolsGroup = kept(ToolsGroup, ['settings', 'theme']);

// The Tools group holds the alerts and references panels through slots, so a change of either
// panel renders that panel alone.
const AlertsContext = createContext<ReactNode>(null);
const ReferencesContext = createContext<ReactNode>(null);
function AlertsSlot() {
  return useContext(AlertsContext);
}
function ReferencesSlot() {
  return useContext(ReferencesContext);
}
const ALERTS_SLOT = <AlertsSlot />;
const REFERENCES_SLOT = <ReferencesSlot />;

export interface WorkstationRailProps {
  settings: WorkstationSettings;
  patch: (p: Partial<WorkstationSettings>) => void;
  theme: ChartTheme;
  inShell: boolean;
  rithmicUi: boolean;
  prefsKey: string;
  dataSet: ChartDataSet;
  view: Pick<ViewProfiles, 'profiles' | 'dayGroups' | 'selectedIndex'>;
  zoneAbbr: string;
  replay: ReplayHook;
  workspaces: Omit<WorkspaceHook, 'hasCaptainUndo' | 'applyCaptain' | 'restoreCaptain'>;
  draw: DrawingsState;
  alerts: ReactNode;
  /** The References section's panel. */
  references: ReactNode;
  cone: { n: number; rows: readonly { id: string; hits: number; n: number }[] } | null;
  anchor: {
    on: boolean;
    period: number;
    set(p: { vwapAnchored?: boolean; vwapAnchorPeriod?: number }): void;
  };
  live: LiveChart;
  ibSymbol: string;
  databentoRoot: string;
  openSettings(): void;
  openConnections(): void;
  importCsv(): void;
  newSample(): void;
  exportPng(): void;
  importRoot: string;
  setImportRoot(root: string): void;
  csvZone: CsvZone;
  setCsvZone(zone: CsvZone): void;
}

export function WorkstationRail(p: WorkstationRailProps) {
  const s = p.settings;
  const sessions = p.dataSet.sessions;
  const root = catalogRootOf(p.dataSet.instrument) ?? 'ES';
  const tickSize = FUTURES_CATALOG[root]?.tickSize ?? 0.25;
  const decimals = pricePrecisionOf(tickSize);
  const loaded = useMemo(() => {
    let last = '';
    for (let i = sessions.length - 1; i >= 0 && !last; i--)
      if (!isClosedDayStub(sessions[i])) last = sessions[i].key;
    return { first: sessions[0]?.key ?? '', last };
  }, [sessions]);
  const days = useMemo(
    () => sessions.map((d) => ({ key: d.key, label: d.label, bars: d.bars.length })),
    [sessions],
  );
  const sided = useMemo(
    () => sessions.some((d) => d.bars.some((b) => (b as { buyVolume?: number }).buyVolume !== undefined)),
    [sessions],
  );
  const [undo, setUndo] = useState(hasCaptainUndo);
  useEffect(() => setUndo(hasCaptainUndo()), []);
  const workspace: WorkspaceHook = {
    ...p.workspaces,
    hasCaptainUndo: undo,
    applyCaptain: () => applyCaptainWorkspace(p.prefsKey),
    restoreCaptain: () => restoreCaptainUndo(),
  };
  const coneAvailable = useMemo(() => {
    const found = coneSample(p.view.dayGroups);
    return found ? coneWindow(found.sample, { ibConeMode: 'default' }).length : 0;
  }, [p.view.dayGroups]);
  const selected = p.view.profiles[p.view.selectedIndex];

  const data = useDataHooks(p, root);

  return (
    <AlertsContext.Provider value={p.alerts}>
      <ReferencesContext.Provider value={p.references}>
        <RailFrame
          settings={s}
          patch={p.patch}
          groups={{
            chart: (
              <KeptChartGroup
                settings={s}
                patch={p.patch}
                theme={p.theme}
                inShell={p.inShell}
                zoneAbbr={p.zoneAbbr}
                days={days}
                loaded={loaded}
                selectedIndex={p.view.selectedIndex}
                tickSize={tickSize}
                decimals={decimals}
                sided={sided}
                hasVap={p.live.vap !== null}
                replay={p.replay}
                workspace={workspace}
              />
            ),
            style: (
              <KeptStyleGroup settings={s} patch={p.patch} theme={p.theme} openSettings={p.openSettings} />
            ),
            levels: (
              <KeptToolsGroup
                settings={s}
                patch={p.patch}
                theme={p.theme}
                decimals={decimals}
                drawings={{
                  list: p.draw.d,
                  camera: p.draw.cd,
                  update: p.draw.ops.update,
                  remove: p.draw.ops.remove,
                  clearAll: p.draw.ops.clearAll,
                  measuring: p.draw.measuring,
                  setMeasuring: (on) => (on ? p.draw.ops.selectTool('measure') : p.draw.ops.endMeasure()),
                }}
                alerts={ALERTS_SLOT}
                references={REFERENCES_SLOT}
                cone={{
                  cone: p.cone,
                  available: coneAvailable,
                  hasProfiles: p.view.profiles.length > 0,
                  rowLabel: ibRowLabel,
                }}
                periods={selected?.periods.length ?? 0}
                anchor={p.anchor}
                sided={sided}
              />
            ),
            data: (
              <DataGroup
                settings={s}
                inShell={p.inShell}
                openConnections={p.openConnections}
                importCsv={p.importCsv}
                newSample={p.newSample}
                exportPng={p.exportPng}
                warnings={p.dataSet.warnings}
                importRoot={p.importRoot}
                setImportRoot={p.setImportRoot}
                csvZone={p.csvZone}
                setCsvZone={p.setCsvZone}
                {...data}
              />
            ),
          }}
        />
      </ReferencesContext.Provider>
    </AlertsContext.Provider>
  );
}

/** The Data group's live parts: IB, the clears, the tick fill, the stored days and Rithmic. */
function useDataHooks(p: WorkstationRailProps, chartRoot: string) {
  const live = p.live;
  const ib = live.ib;
  const trade = live.trade;
  const s = p.settings;
  const ibRoot = catalogRootOf(p.ibSymbol) ?? null;
  const [tickRoot, setTickRoot] = useState<string | null>(null);

  // The tick fill holds its own cache handle, opened once.
  const cache = useRef<HistoryCache | null>(null);
  const [, redraw] = useState(0);
  const latest = useRef(p);
  latest.current = p;
  const [fill] = useState(
    () =>
      new TickFill({
        root: () => latest.current.databentoRoot || null,
        days: () => daysRef.current,
        cache: () => cache.current,
        ibBackfillRunning: () => latest.current.live.backfillRunning,
        onChange: () => redraw((n) => n + 1),
      }),
  );
  const daysRef = useRef(60);
  // A connect refuses while this fill runs, and tops up by the same days setting.
  const { linkTickFill } = trade;
  useEffect(() => {
    linkTickFill({ days: () => daysRef.current, running: () => fill.status.running });
    return () => linkTickFill(null);
  }, [linkTickFill, fill]);
  useEffect(() => {
    if (!p.inShell) return;
    let gone = false;
    void openHistoryCache().then((c) => {
      if (!gone) cache.current = c;
    });
    return () => {
      gone = true;
    };
  }, [p.inShell]);

  const liveTradeFeed = trade.live ? (trade.source === 'rithmic' ? 'Rithmic' : 'Databento') : null;
  const tickFillRunning = fill.status.running || trade.progress !== null;
  const [stored, setStored] = useState<readonly RootSummary[] | null | 'none'>(null);
  // A chosen ticker narrows a clear only while the list shows it: once its days are gone the
  // choice lapses and a clear covers every ticker again. While the list is read, it holds.
  const listedTickRoot = stored === null ? tickRoot : listedRoot(tickRoot, stored === 'none' ? [] : stored);
  useEffect(() => {
    if (listedTickRoot !== tickRoot) setTickRoot(listedTickRoot);
  }, [listedTickRoot, tickRoot]);
  const clear = useClearOlderThan({
    conditions: { liveTradeFeed, tickFillRunning, ibBackfillRunning: live.backfillRunning },
    tickRoot: listedTickRoot,
    afterBarsPurge: async () => {
      await ib.flushIbCache();
      // The depth first: the coverage read with the summaries counts the depth as it now is.
      await ib.loadContinuousDepth();
      await ib.reloadDaySummaries();
      if (ib.ibLive) ib.rebuild();
    },
  });
  const tickOpen = sectionOpen(s.openSections, 'Tick history');
  // The stored tick days, read while the section is open: again after a clear, when a fill
  // ends and when a trade stream starts, stops or connects; not while a fill runs.
  const feedState = `${trade.live}|${trade.source}|${trade.chart.connecting}`;
  useEffect(() => {
    if (!tickOpen || !p.inShell || tickFillRunning) return;
    let current = true;
    setStored(null);
    void openHistoryCache()
      .then(async (c) => (c ? rootSummaries(await c.dayCountsByContract('tick-1m')) : ('none' as const)))
      .catch(() => 'none' as const)
      .then((list) => {
        if (current) setStored(list);
      });
    return () => {
      current = false;
    };
  }, [tickOpen, p.inShell, tickFillRunning, feedState, ib.ibLive, clear.purges]);
  const noop = useCallback(() => {}, []);

  const progress =
    live.backfillRunning && p.live.banners.history ? historyStageLine(p.live.banners.history) : null;
  const rithmic = p.rithmicUi ? (
    <RithmicBlock
      login={trade.rithmic}
      lines={[trade.line, trade.fillLine].filter((t) => t && trade.source === 'rithmic')}
    />
  ) : null;
  return {
    ib: {
      root: ibRoot,
      continuousOn: ibRoot !== null && s.continuousRoots.includes(ibRoot),
      setContinuous: (on: boolean) => {
        if (ibRoot) void ib.setContinuous(ibRoot, on);
      },
      cacheLine: ib.cacheLine,
      canBackfill: ib.ibLive && live.cacheOpen,
      cacheOpen: live.cacheOpen,
      backfillRunning: live.backfillRunning,
      progressText: progress ?? live.backfillText,
      statusText: live.backfillRunning ? '' : live.backfillText,
      runBackfill: live.runBackfill,
      stopBackfill: live.stopHistory,
    },
    clear: clear.flow,
    clearBlocked: (scope: PurgeScope) =>
      purgeBlocker(scope, {
        liveTradeFeed,
        tickFillRunning,
        ibBackfillRunning: live.backfillRunning,
        running: clear.running,
        confirming: clear.confirmation?.scope ?? null,
      }) !== null,
    databento: {
      root: p.databentoRoot || null,
      running: fill.status.running || (trade.progress !== null && trade.source !== 'rithmic'),
      progressText: fill.status.running
        ? fill.status.text
        : trade.progress
          ? historyStageLine(trade.progress)
          : null,
      stop: () => {
        fill.stop();
        trade.flows.stopFill();
      },
      checking: fill.checking,
      quote: fill.quote,
      checkCost: (days: number) => {
        daysRef.current = days;
        void fill.checkTickFillCost();
      },
      start: () => void fill.startTickFill(),
      daysEdited: (days: number) => {
        daysRef.current = days;
        fill.inputsChanged();
      },
      fillText: fill.status.text || (trade.source !== 'rithmic' ? trade.fillLine : ''),
      streamLine: trade.source !== 'rithmic' ? trade.line : '',
      unsavedMinutes: trade.chart.unsaved,
    },
    tickDays: {
      list: stored,
      read: noop,
      root: listedTickRoot,
      setRoot: setTickRoot,
    },
    rithmic,
    chartRoot,
  };
}

/**
 * The Rithmic login. The password lives only in this block's own state: it goes to the start and
 * is dropped once the start has answered, whichever way.
 */
export function RithmicBlock(p: {
  login: LiveChart['trade']['rithmic'];
  lines: readonly string[];
  readSaved?: () => Promise<void>;
  setRemember?: (on: boolean) => void;
}) {
  const { login } = p;
  const [password, setPassword] = useState('');
  const readSaved = useRef(p.readSaved);
  // Filled from a saved login once, when the block first shows.
  useEffect(() => {
    void readSaved.current?.();
  }, []);
  return (
    <Section title="Rithmic">
      <div data-testid="rithmic-block">
        <RithmicLogin
          fields={{ ...login.fields, password }}
          setFields={(next) => {
            setPassword(next.password);
            if (next.remember !== login.fields.remember) p.setRemember?.(next.remember);
            login.setFields({ ...next, password: '' });
          }}
          saved={login.saved}
          busy={login.busy}
          onConnect={() => {
            const forget = () => setPassword('');
            void login.connect(password).then(forget, forget);
          }}
        />
        {p.lines.map((l, i) => (
          <p key={i} className="mt-1 text-[11px] text-fog">
            {l}
          </p>
        ))}
      </div>
    </Section>
  );
}
