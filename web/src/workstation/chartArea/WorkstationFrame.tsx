// The frame the chart workstation draws around its chart: header, banners, the chart area with
// its price window, the context menu and the drawer. It holds only transient page-load state
// (dismissals, the open menu, the manual price window); everything lasting comes in as props.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { ChartDataSet } from '../../data/sources';
import { pricePrecisionOf } from '../../data/catalog';
import { tickerProblem } from '../../data/symbols';
import { readRecentSymbols, rememberRecentSymbol, SymbolPicker } from '../../shell/symbols';
import { notify, sayNotBuilt } from '../../shell/ui';
import { Watchboard, withWatchSymbol, type WatchRow } from '../../shell/watchboard';
import { FeedTag, useShowFeedName } from '../../feeds/FeedTag';
import type { ContextAt } from '../../zevirov-chart/component/ZevirovChart';
import { layoutGroups, multiViewMargins, type DayGroup } from '../../zevirov-chart/layout';
import { legendSize } from '../../zevirov-chart/painter';
import type { Zevirov } from '../../zevirov/types';
import {
  BalanceStrip,
  feedListItems,
  SampleBanner,
  StatusBanners,
  WorkstationHeader,
  headerChips,
  headerStats,
  loadingBanner,
  noticeBanner,
  offPillInput,
  pillStatus,
  symbolText,
  useBannerDismissals,
  type BannerInput,
  type FeedPhase,
  type PillInput,
  type ReadChip,
} from '../header';
import {
  ConnectionDoctor,
  DrawingToolbar,
  openConnections,
  WorkstationOverlays,
  type Diagnosis,
  type DrawingEdit,
  type DrawingOps,
  type MorningBrief,
  type PaletteCommand,
  type RithmicDoctor,
} from '../overlays';
import type { FeedId, WorkstationSettings } from '../settings';
import { ChartArea } from './ChartArea';
import { ChartContextMenu } from './ChartContextMenu';
import type { ManualLine } from './contextMenu';
import { InsightsDrawer } from './InsightsDrawer';
import { formatPrice } from '../alerts/format';
import { ReplayTransport, type ReplayTransportProps } from './ReplayTransport';
import { autoPriceBounds, boundsProfiles, type PriceSpan } from './priceWindow';
import { usePriceWindow } from './usePriceWindow';
import { aboutImages } from '../dialogs/AboutDialog';
import { kept } from '../keepRender';

/** The header renders again only when what it shows changed. */
const Header = kept(WorkstationHeader);

export type FrameCamera = 'in' | 'out' | 'reset' | 'reset-all';

/** What the profile chart needs from the frame. */
export interface ChartHookup {
  viewMin: number | undefined;
  viewMax: number | undefined;
  onPan: (priceDelta: number) => void;
  onContextAt: (at: ContextAt) => void;
  /** The drawing toolbar's tool and the hide-all switch. */
  tool: string;
  drawingsHidden: boolean;
  /** Opens the drawing editor for a drawing at a screen position. */
  onEditDrawing: (edit: DrawingEdit) => void;
}

export interface WorkstationFrameProps {
  settings: WorkstationSettings;
  patch: (p: Partial<WorkstationSettings>) => void;
  dataSet: ChartDataSet;
  hasTicker: boolean;
  /** The code on the chart (empty before the first ticker). */
  ticker?: string;
  groups: readonly DayGroup[];
  /** The session the reads use: the header's statistics read the same profile as the drawer. */
  selected?: Zevirov | null;
  /** The selected session's key; by default the selected profile's label. */
  sessionKey?: string | null;
  /** The composite of every session: in multi view with `showComposite` it joins the price fit. */
  allComposite?: PriceSpan | null;
  /** The selected session's overnight profile: outside multi view it joins the price fit with `showOvernight`. */
  overnight?: PriceSpan | null;
  inShell: boolean;
  /** The feed's state for the pill; without one the pill reads the feed as off. */
  feedState?: PillInput;
  /** The trade feed's own status line for the feed menu, in place of the pill's. */
  feedLine?: string | null;
  /** The live price while a feed streams; the header's last price. */
  livePrice?: number | null;
  banners?: Partial<Omit<BannerInput, 'dismissed'>>;
  /** The history banner's "Stop". */
  onStopHistory?: () => void;
  chips?: readonly ReadChip[];
  balanceText?: string | null;
  doctor?: {
    diagnosis: Diagnosis;
    report: string | null;
    runCheck: (() => Promise<unknown>) | null;
    /** The dialog opens as the Rithmic doctor. */
    rithmic?: RithmicDoctor | null;
  };
  lineColor?: string;
  onCamera: (dir: FrameCamera) => void;
  /** The profile chart's price axis width in pixels, as it last reported it. */
  priceAxisWidth?: number;
  /** Told when the symbol picker opens; the frame shows it by itself. */
  onOpenSymbols?: () => void;
  /** A code picked in the symbol picker or on the watch board. */
  onPickSymbol?: (code: string) => void;
  /** Why the chart's feed cannot take a code; by default the feed's own ticker check. */
  refuseSymbol?: (code: string) => string | null | undefined;
  /** The connection phase of each feed, for the feed list and the picker's badges. */
  feedPhases?: Readonly<Partial<Record<FeedId, FeedPhase>>>;
  onPickFeed?: (feed: FeedId) => void;
  /** The watch board's rows by code, and whether the feed that fills them is connected. */
  watchRows?: Readonly<Record<string, WatchRow | undefined>>;
  watchRow?: WatchRow | null;
  watchLive?: boolean;
  /** Told when the Morning Brief opens; the frame shows it by itself. */
  onMorningBrief?: () => void;
  brief?: MorningBrief | null;
  /** The brief's open state when the workstation keeps it. */
  briefControl?: { open: boolean; onOpen: (open: boolean) => void };
  onArmScenario?: (prefill: unknown, rowText: string) => void;
  paletteCommands?: readonly PaletteCommand[];
  /** The palette's open state when the workstation's keyboard also opens it. */
  palette?: { open: boolean; onOpen: (open: boolean) => void };
  /** Bumped to take the welcome tour again. */
  tourSignal?: number;
  /** A drawing tool picked from the keyboard (bumped `n` for each pick). */
  toolRequest?: { n: number; tool: string } | null;
  /** The replay transport while a replay (or a debrief's replay) has a day and bars. */
  replay?: ReplayTransportProps | null;
  /** A running Session Debrief in the multi view, with the moments it picked. */
  debrief?: { moments: number; panel: ReactNode } | null;
  onStartDebrief?: () => void;
  drawingOps?: Partial<DrawingOps>;
  onNewWindow: () => void;
  onFeedback: () => void;
  onSettings: () => void;
  onImportCsv: () => void;
  onDropCsv: (file: File) => void;
  onNewSample: () => void;
  onExportPng: () => void;
  /** The workstation's drawing toolbar, in place of the frame's own. */
  drawingBar?: ReactNode;
  /** The chart is reading its stored days or waiting for its feed's first history. */
  loading?: boolean;
  onAddLine?: (line: ManualLine) => void;
  onAddAlert?: (price: number) => void;
  onToggleColumn?: (col: { setId: string; date: string }) => void;
  onOpenConnections?: () => void;
  drawer?: ReactNode;
  /** Unseen alert firings for the header badge, and what its click does. */
  unseenAlerts?: number;
  onOpenAlert?: () => void;
  /** The header's controls toggle and the rail beside the chart. */
  onToggleRail?: () => void;
  rail?: ReactNode;
  /** The sample ribbon's "Connect your data". */
  onConnectData?: () => void;
  panel?: ReactNode;
  chart: (hookup: ChartHookup) => ReactNode;
}

/** The rail of controls, as the View menu and the header name it. */
export const CONTROLS = 'Controls';

const NO_BANNERS: Omit<BannerInput, 'dismissed'> = {
  load: null,
  history: null,
  ibConnecting: false,
  ibHint: null,
  ibDown: false,
  doctorTitle: null,
  inShell: false,
  feedIsIb: false,
  ibLive: false,
  ibPhase: 'off',
  ibFailureTitle: '',
};

export function WorkstationFrame(p: WorkstationFrameProps) {
  const s = p.settings;
  const composite = s.view === 'composite';
  const dayProfiles = useMemo(() => {
    const out: Zevirov[] = [];
    // A span set's column merges a week or more: it is not a day's profile.
    for (const g of p.groups)
      if (!g.composite) for (const c of g.cols) if (!(c as { span?: string }).span) out.push(c.zevirov);
    return out;
  }, [p.groups]);
  const compositeShown = useMemo(() => {
    for (let i = p.groups.length - 1; i >= 0; i--)
      if (p.groups[i].composite) return p.groups[i].cols[0]?.zevirov ?? null;
    return null;
  }, [p.groups]);
  // Without the reads' session: the newest day with something in its window (a developing day
  // that has only its evening so far, an import that ends after the close, has no levels yet).
  const guessed = useMemo(() => {
    for (let i = dayProfiles.length - 1; i >= 0; i--)
      if (dayProfiles[i].levels.length > 0) return dayProfiles[i];
    return dayProfiles.length > 0 ? dayProfiles[dayProfiles.length - 1] : null;
  }, [dayProfiles]);
  const selected = p.selected !== undefined ? p.selected : guessed;
  const tick = selected?.config.tickSize ?? 0.25;
  const decimals = pricePrecisionOf(tick);
  const hasProfiles = p.groups.length > 0;

  const allComposite = p.allComposite ?? null;
  const overnight = p.overnight ?? null;
  const showOvernight = s.display.showOvernight;
  const bounds = useMemo(
    () =>
      autoPriceBounds(
        boundsProfiles<PriceSpan>({
          view: s.view === 'composite' ? 'composite' : 'multi',
          dayProfiles,
          composite: allComposite,
          showComposite: s.showComposite,
          compositeShown,
          overnight,
          showOvernight,
        }),
        tick,
      ),
    [s.view, s.showComposite, dayProfiles, allComposite, compositeShown, overnight, showOvernight, tick],
  );
  // A stream renews its data set with every bar and stays the same data; any other new data set
  // (an import, a new sample) is other data.
  const ds = p.dataSet;
  const streaming = ds.source === 'tick' || !!ds.feed;
  const pw = usePriceWindow(bounds, tick, [
    s.view,
    `${ds.source}|${ds.feed ?? ''}|${ds.name}|${ds.instrument}`,
    streaming ? null : ds.sessions,
    p.sessionKey !== undefined ? p.sessionKey : (selected?.label ?? null),
    s.showComposite,
    s.display.proportionalZoom,
  ]);
  // The chart is handed the same groups, display record and legend switch.
  const legendWidth = useMemo(
    () => (s.showSetLegend && hasProfiles ? legendSize(layoutGroups(p.groups, s.display)).w : 0),
    [s.showSetLegend, hasProfiles, p.groups, s.display],
  );
  const [menu, setMenu] = useState<ContextAt | null>(null);
  const [doctorOpen, setDoctorOpen] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [recents, setRecents] = useState<string[]>([]);
  const [ownBriefOpen, setOwnBriefOpen] = useState(false);
  const briefOpen = p.briefControl ? p.briefControl.open : ownBriefOpen;
  const setBriefOpen = p.briefControl ? p.briefControl.onOpen : setOwnBriefOpen;
  const [ownPaletteOpen, setOwnPaletteOpen] = useState(false);
  const paletteOpen = p.palette ? p.palette.open : ownPaletteOpen;
  const setPaletteOpen = p.palette ? p.palette.onOpen : setOwnPaletteOpen;
  const [tool, setTool] = useState('cursor');
  const pickTool = (t: string) => (t === 'measure' ? sayNotBuilt('Measure') : setTool(t));
  const toolRequest = p.toolRequest;
  useEffect(() => {
    if (toolRequest) pickTool(toolRequest.tool);
    // Only a new request picks; the picker itself is rebuilt every render.
  }, [toolRequest]);
  // The Rithmic doctor checks the front month while it is open, once for each thing it can ask.
  const rithmicDoctor = p.doctor?.rithmic ?? null;
  const frontCheck = doctorOpen ? (rithmicDoctor?.frontMonthCheck ?? null) : null;
  const latestFrontCheck = useRef(frontCheck);
  latestFrontCheck.current = frontCheck;
  const frontKey = frontCheck?.key ?? null;
  useEffect(() => {
    if (frontKey !== null) latestFrontCheck.current?.run();
  }, [frontKey]);
  const [drawingsHidden, setDrawingsHidden] = useState(false);
  const [editor, setEditor] = useState<DrawingEdit | null>(null);

  const bannerState = { ...NO_BANNERS, inShell: p.inShell, feedIsIb: s.feed === 'ib', ...p.banners };
  const [dismissed, dismiss] = useBannerDismissals(bannerState.ibPhase);
  const banner: BannerInput = { ...bannerState, dismissed };

  const showName = useShowFeedName();
  const status = pillStatus(
    p.feedState ??
      offPillInput(
        s.feed,
        { source: p.dataSet.source, feed: p.dataSet.feed, empty: p.dataSet.sessions.length === 0 },
        Date.now(),
      ),
  );
  const shown = composite ? compositeShown : selected;
  const stats =
    shown && shown.levels.length > 0
      ? headerStats({
          profile: shown,
          composite,
          livePrice: p.livePrice ?? null,
          earlierDay: false,
          decimals,
        })
      : null;

  const sampleBanner =
    p.dataSet.source === 'sample' && hasProfiles && !s.connectRibbonDismissed && p.hasTicker;
  const symbol = symbolText(p.dataSet, p.hasTicker, p.ticker);
  const phases = p.feedPhases ?? {};
  const feedsUp = (Object.keys(phases) as FeedId[]).filter((f) => phases[f] === 'on');
  const openConnectionsDialog = p.onOpenConnections ?? openConnections;

  const openPicker = () => {
    setRecents(readRecentSymbols());
    setPickerOpen(true);
    p.onOpenSymbols?.();
  };
  const pickSymbol = (code: string) => {
    setRecents(rememberRecentSymbol(code));
    p.onPickSymbol?.(code);
  };
  const refuse = p.refuseSymbol ?? ((code: string) => tickerProblem(code, s.feed));
  // The board leaves out the chart's own IB symbol and any entry it begins with (ES for ESZ6).
  const ibSymbol = (s.feed === 'ib' ? (p.ticker ?? s.ibContract) : s.ibContract).trim().toUpperCase();
  const watchAdd = (code: string) => {
    const next = withWatchSymbol(s.watchSymbols, code);
    if (next !== s.watchSymbols) p.patch({ watchSymbols: [...next] });
  };
  const watchRemove = (code: string) => {
    if (s.watchSymbols.includes(code)) p.patch({ watchSymbols: s.watchSymbols.filter((c) => c !== code) });
  };
  const ops: DrawingOps = {
    onUpdate: (id, patch) => p.drawingOps?.onUpdate?.(id, patch),
    onRemove: (id) => p.drawingOps?.onRemove?.(id),
    onRemoveAll: () => p.drawingOps?.onRemoveAll?.(),
  };
  const onAddLine = p.onAddLine;
  const addLine = onAddLine
    ? (line: ManualLine) => {
        onAddLine(line);
        notify(`Line added at ${formatPrice(line.price, decimals)}`, 'success');
      }
    : undefined;

  return (
    <>
      <Header
        railCollapsed={s.railCollapsed}
        onToggleRail={p.onToggleRail ?? (() => sayNotBuilt(CONTROLS))}
        shellMode={s.shellMode}
        symbol={symbol}
        onOpenSymbols={openPicker}
        status={status}
        onOpenDoctor={() => setDoctorOpen(true)}
        feedMenu={
          <FeedTag
            feed={s.feed}
            ticker={symbol}
            tone={status.tone}
            statusLine={status.line}
            detail={p.feedLine}
            feeds={feedListItems(s.feed, phases)}
            onPick={(feed) => p.onPickFeed?.(feed)}
            onConnections={openConnectionsDialog}
            onDoctor={status.doctor ? () => setDoctorOpen(true) : undefined}
            showName={showName}
          />
        }
        stats={stats}
        unseenAlerts={p.unseenAlerts ?? 0}
        onOpenAlert={() => p.onOpenAlert?.()}
        chips={!composite && p.chips ? headerChips(p.chips) : null}
        insightsOpen={s.insightsOpen}
        onToggleInsights={() => p.patch({ insightsOpen: !s.insightsOpen })}
        onMorningBrief={() => {
          setBriefOpen(true);
          p.onMorningBrief?.();
        }}
        watchOn={s.watchboardOn}
        onToggleWatch={() => p.patch({ watchboardOn: !s.watchboardOn })}
        onNewWindow={p.onNewWindow}
        onFeedback={p.onFeedback}
        onSettings={p.onSettings}
      />
      {sampleBanner && (
        <SampleBanner
          onConnect={p.onConnectData ?? (() => sayNotBuilt('Connect your data'))}
          onDismiss={() => p.patch({ connectRibbonDismissed: true })}
        />
      )}
      {p.panel}
      {!composite && s.balanceStripOn && p.balanceText && <BalanceStrip text={p.balanceText} />}
      {s.watchboardOn && (
        <div className="reading-zoom border-b border-swell bg-deck-2 py-1" data-testid="watch-board-row">
          <Watchboard
            activeKey={symbol}
            activeRow={p.watchRow ?? null}
            symbols={s.watchSymbols}
            onChart={(c) => ibSymbol.startsWith(c)}
            rows={p.watchRows ?? {}}
            precision={decimals}
            feedLive={p.watchLive ?? status.tone === 'live'}
            onPick={(code) => p.onPickSymbol?.(code)}
            onAdd={watchAdd}
            onRemove={watchRemove}
          />
        </div>
      )}
      <div className="flex min-h-0 flex-1">
        {p.rail}
        <ChartArea
          view={composite ? 'composite' : 'multi'}
          sample={p.dataSet.source === 'sample'}
          hasProfiles={hasProfiles}
          hasTicker={p.hasTicker}
          compositeEmpty={composite && compositeShown === null}
          priceWindow={pw}
          multiMargins={multiViewMargins(s.display.dateAxis)}
          priceAxisWidth={p.priceAxisWidth}
          legendWidth={legendWidth}
          onCamera={p.onCamera}
          autoCenter={{ on: s.autoCenter, onToggle: () => p.patch({ autoCenter: !s.autoCenter }) }}
          onDropCsv={p.onDropCsv}
          onNewSample={p.onNewSample}
          onImportCsv={p.onImportCsv}
          markSrc={aboutImages(s.shellMode).markSrc}
          loading={p.loading ? `Loading ${p.ticker || 'your chart'}...` : null}
          overlays={
            <>
              {p.drawingBar ?? (
                <DrawingToolbar
                  tool={tool}
                  onSelect={pickTool}
                  drawingsHidden={drawingsHidden}
                  onToggleDrawings={() => setDrawingsHidden((h) => !h)}
                  onExportPng={p.onExportPng}
                  hidden={s.hidePalette}
                  onShowAgain={() => p.patch({ hidePalette: false })}
                />
              )}
              {p.replay && p.replay.bars > 0 && <ReplayTransport {...p.replay} />}
              {!composite && p.debrief && p.debrief.moments > 0 && p.debrief.panel}
            </>
          }
        >
          {p.chart({
            viewMin: pw.manual?.low,
            viewMax: pw.manual?.high,
            onPan: pw.pan,
            onContextAt: setMenu,
            tool,
            drawingsHidden,
            onEditDrawing: setEditor,
          })}
        </ChartArea>
        {hasProfiles && s.insightsOpen && (
          <InsightsDrawer
            width={s.insightsW}
            onWidth={(w) => p.patch({ insightsW: w })}
            onHide={() => p.patch({ insightsOpen: false })}
          >
            {p.drawer}
          </InsightsDrawer>
        )}
      </div>
      <StatusBanners
        loading={loadingBanner(banner)}
        notice={noticeBanner(banner)}
        onDismiss={dismiss}
        onStopHistory={() => p.onStopHistory?.()}
        onOpenDoctor={() => setDoctorOpen(true)}
        onOpenConnections={openConnectionsDialog}
      />
      {menu && (
        <ChartContextMenu
          at={menu}
          tick={tick}
          decimals={decimals}
          lineColor={p.lineColor ?? '#e8b04b'}
          onClose={() => setMenu(null)}
          onToggleColumn={p.onToggleColumn}
          onAddLine={addLine}
          onAddAlert={p.onAddAlert}
          onFit={(which) => p.onCamera(which === 'all' ? 'reset-all' : 'reset')}
          onExportPng={p.onExportPng}
        />
      )}
      <SymbolPicker
        open={pickerOpen}
        onClose={() => setPickerOpen(false)}
        current={p.ticker}
        recents={recents}
        onPick={pickSymbol}
        refuse={refuse}
        feedsUp={feedsUp}
      />
      <WorkstationOverlays
        isSample={p.dataSet.source === 'sample'}
        palette={{
          open: paletteOpen,
          onClose: () => setPaletteOpen(false),
          commands: p.paletteCommands ?? [],
        }}
        brief={{
          open: briefOpen,
          onClose: () => setBriefOpen(false),
          brief: p.brief ?? null,
          onArmScenario: (prefill, text) => p.onArmScenario?.(prefill, text),
        }}
        editor={editor}
        drawingOps={ops}
        onCloseEditor={() => setEditor(null)}
        feedPhases={phases}
        onStartDebrief={p.onStartDebrief ?? (() => sayNotBuilt('Try a debrief'))}
        tourSignal={p.tourSignal}
      />
      {p.doctor && (
        <ConnectionDoctor
          open={doctorOpen}
          onClose={() => setDoctorOpen(false)}
          kind={rithmicDoctor ? 'rithmic' : 'ib'}
          rithmicDiagnosis={rithmicDoctor !== null}
          diagnosis={p.doctor.diagnosis}
          report={p.doctor.report}
          frontMonth={rithmicDoctor?.frontMonth ?? null}
          rithmicLoggedIn={rithmicDoctor?.loggedIn ?? false}
          inShell={p.inShell}
          runCheck={p.doctor.runCheck}
        />
      )}
    </>
  );
}
