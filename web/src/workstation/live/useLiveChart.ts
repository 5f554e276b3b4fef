// The workstation's live chart: the IB chart hook wired to the workstation's state, the chart
// start and launch view, connecting by itself when IB comes up, the cache flush timer, the
// header's picks, and what the frame shows of it (pill, banners, doctor, feedback status).
import { useEffect, useRef, useState, useSyncExternalStore, type Dispatch, type SetStateAction } from 'react';
import { newChartCacheState } from '../../data/ib/cache';
import { FLUSH_MS, useIbChart, type IbChart, type LivePrice } from '../../data/ib/useIbChart';
import { openHistoryCache } from '../../data/history/historyCache';
import type { ChartDataSet } from '../../data/sources';
import { inShell } from '../../native/bridge';
import { IB_JOIN_EVENT, raiseWindowEvent } from '../../state/events';
import { bootKey } from '../../state/keys';
import { removeKey } from '../../state/storage';
import { notify } from '../../shell/ui';
import type { BannerInput, PillInput } from '../header';
import type { Diagnosis, RithmicDoctor } from '../overlays/doctor';
import { feedbackFeedStatus } from '../overlays/doctor';
import { catalogRow } from '../../data/catalog';
import { rthFrontMonth } from '../../native/rithmic';
import { APP_VERSION } from '../../config/appConfig';
import type { FeedId, WorkstationSettings } from '../settings';
import { chartSymbolsOf, type ChartSymbols, type StartState } from '../start';
import { FIRST_SAMPLE_SEED, sampleDataSet } from '../dataSets';
import {
  displayedPhase,
  FEED_STOP_EVENT,
  feedPrefs,
  feedStore,
  liveFeedsOf,
  type FeedPhase,
} from '../../data/feedStore';
import {
  connectionReport,
  DoctorRunner,
  diagnoseIbLive,
  diagnoseRithmic,
  doctorVerdict,
  FrontMonthRunner,
  frontMonthKey,
  rithmicRecordOf,
  rithmicReport,
  runIbDoctor,
  type FrontMonthAsk,
} from './doctor';
import {
  autoConnectsIb,
  chartStart,
  launchView,
  pickFeed as pickFeedFlow,
  pickSymbol as pickSymbolFlow,
  switchToIb,
  type ChartStartDeps,
} from './flows';
import { bannerInput, pillInput } from './frameInputs';
import { IbBackfillRunner, startsHandoffBackfill } from './ibBackfillRunner';
import { useTradeFeed } from './useTradeFeed';
import { RITHMIC_UI } from '../../feeds/labels';
import type { VapSource } from '../../zevirov/types';

export interface LiveChartInputs {
  start: StartState;
  settings: WorkstationSettings;
  patch(p: Partial<WorkstationSettings>): void;
  symbols: ChartSymbols;
  setSymbols: Dispatch<SetStateAction<ChartSymbols>>;
  dataSet: ChartDataSet;
  setDataSet(d: ChartDataSet): void;
  /** The chart has a ticker (not a fresh window's empty chart). */
  hasTicker: boolean;
  /** The alert sweep over each ingested price span (low, high, last price). */
  sweep?: (lo: number, hi: number, last: number | null) => void;
}

export interface LiveDoctor {
  diagnosis: Diagnosis;
  report: string | null;
  runCheck: (() => Promise<unknown>) | null;
  /** The Rithmic doctor: the chart reads Rithmic and keeps its session's status. */
  rithmic?: RithmicDoctor | null;
}

export interface LiveChart {
  ib: IbChart;
  feedState: PillInput;
  banners: Omit<BannerInput, 'dismissed'>;
  doctor: LiveDoctor;
  /** The live price for the chart and header; none while IB is not live or idle. */
  livePrice: number | null;
  /** The feedback report's feed status. */
  feedStatus: string;
  /** The feeds that are on, in the user's feed order. */
  liveFeeds(): FeedId[];
  /** The feed streaming this chart: IB while its chart is live; none otherwise. */
  streamingFeed: FeedId | null;
  feedPhases: Record<'ib' | 'databento', FeedPhase>;
  /** The chart is reading its stored days or waiting for the gateway's first history. */
  loading: boolean;
  /** The IB back-fill's status text (for the Data rail), empty before one ran. */
  backfillText: string;
  backfillRunning: boolean;
  /** Starts the IB back-fill over `days` (the Data rail's "Backfill history"). */
  runBackfill(days: number): void;
  /** The history banner's "Stop". */
  stopHistory(): void;
  pickSymbol(symbol: string): void;
  pickFeed(feed: FeedId): void;
  /** Reads IB and connects it with the typed IB symbol, also when IB is already the chart's feed. */
  connectIb(): void;
  /** The trade feed's volume at price for the profiles; none on IB and the sample. */
  vap: VapSource | null;
  /** The trade feed's status and fill lines for the feed menu; none on IB. */
  feedLine: string | null;
  /** The chart's trade feed (Databento or Rithmic), for the Data rail. */
  trade: ReturnType<typeof useTradeFeed>;
  /** The history cache opened for this chart (false when unavailable or not read yet). */
  cacheOpen: boolean;
}

export function useLiveChart(inputs: LiveChartInputs): LiveChart {
  const { start, settings, patch, symbols, setSymbols } = inputs;
  const shell = inShell();
  const cacheState = useRef(newChartCacheState());
  const [livePrice, setLivePrice] = useState<LivePrice | null>(null);
  const [, setTick] = useState(0);
  const pendingFillDays = useRef<number | null>(null);
  const [launching, setLaunching] = useState(start.awaitsStoredDays);
  const store = feedStore();
  const storeState = useSyncExternalStore(store.subscribe, store.snapshot);
  const prefs = feedPrefs();

  const setChartSymbol = (text: string) => setSymbols(chartSymbolsOf(text.trim().toUpperCase()));

  const latestSweep = useRef(inputs.sweep);
  latestSweep.current = inputs.sweep;
  const ib = useIbChart({
    symbol: symbols.ib,
    setSymbol: setChartSymbol,
    endpoint: prefs.ibEndpoint ?? '',
    setDataSet: inputs.setDataSet,
    setSelection: (index) => patch({ selIndex: index }),
    setView: (view) => patch({ view }),
    setLivePrice,
    cacheState,
    continuousRoots: settings.continuousRoots,
    setContinuousRoots: (roots) => patch({ continuousRoots: roots }),
    externalFlushTimer: true,
    sweepIngestedSpan: (lo, hi, last) => latestSweep.current?.(lo, hi, last),
    onRollNotice: (text) => notify(text, 'info', { persist: true }),
  });

  const trade = useTradeFeed({
    owner: start.owner,
    feed: settings.feed,
    setFeed: (feed) => patch({ feed }),
    setDataSet: inputs.setDataSet,
    databentoRoot: symbols.databentoRoot,
    rithmicRoot: symbols.rithmicRoot,
    readsIb: () => latest.current.ib.armed,
    disconnectIb: () => latest.current.ib.disconnectIB(),
    toast: (text, tone) => notify(text, tone),
    sweep: (lo, hi, last) => latestSweep.current?.(lo, hi, last),
    rthRemember: settings.rthRemember,
  });

  const latest = useRef({ settings, symbols, ib, hasTicker: inputs.hasTicker, trade });
  latest.current = { settings, symbols, ib, hasTicker: inputs.hasTicker, trade };

  const deps = (): ChartStartDeps => ({
    feed: latest.current.settings.feed,
    typedIb: latest.current.symbols.ib,
    setFeed: (feed) => patch({ feed }),
    setChartSymbol,
    connectIB: (symbol) => latest.current.ib.connectIB(symbol),
    toast: (text, tone) => notify(text, tone),
    setPendingFillDays: (days) => {
      pendingFillDays.current = days;
    },
    openCache: async () => {
      cacheState.current.cache = await openHistoryCache();
    },
    removeHandoff: () => removeKey(bootKey(start.label)),
    setDatabentoRoot: (root) => setSymbols((s) => ({ ...s, databentoRoot: root })),
    trade: latest.current.trade.port,
  });

  useEffect(() => store.start(), [store]);

  // Chart start and launch view, once, after the first render.
  const started = useRef(false);
  useEffect(() => {
    if (started.current || !shell) return;
    started.current = true;
    const handoff = start.handoff;
    void chartStart(deps(), handoff)
      .then(() => {
        const now = latest.current;
        const feed = now.settings.feed;
        const show = launchView({
          inShell: shell,
          blank: !now.hasTicker,
          handoffFill: handoff !== null && !handoff.restore,
          feed,
          feedUp: displayedPhase(feed, store.snapshot()) === 'on',
          auto: feedPrefs().auto[feed],
        });
        if (show === 'databento') return showStoredTradeDays(now.symbols.databentoRoot);
        // The main window's Rithmic chart connects at launch when Rithmic is set to.
        if (RITHMIC_UI && handoff === null && start.label === 'main' && now.hasTicker && feed === 'rithmic')
          return store.launchDecision().then(
            (d) =>
              d.feeds.includes('rithmic')
                ? now.trade.flows.rithmicAtLaunch(now.symbols.rithmicRoot)
                : undefined,
            () => undefined,
          );
        // The feed came up before this chart started (a launch that connects it behind the charts).
        const fill = handoff !== null && !handoff.restore;
        if (feed !== 'ib' && now.hasTicker && !fill && tradeFeedUp(feed)) autoConnectTrade(feed);
        const onTradeFeed = () => latest.current.trade.chart.connecting || latest.current.trade.chart.live;
        const readSaved = show === 'ib' || (start.awaitsStoredDays && !now.ib.isArmed() && !onTradeFeed());
        return (readSaved ? now.ib.loadSavedIB(now.symbols.ib) : Promise.resolve(0)).then((n) => {
          // Nothing stored and no connect under way: the chart shows the sample after all.
          if (start.awaitsStoredDays && n === 0 && !latest.current.ib.isArmed() && !onTradeFeed())
            inputs.setDataSet(sampleDataSet(FIRST_SAMPLE_SEED));
        });
      })
      .finally(() => setLaunching(false));
  }, []);

  const tradeFeedUp = (feed: 'databento' | 'rithmic') => {
    const st = store.snapshot();
    return st.presence[feed] || (feed === 'databento' && !!st.databento.ready);
  };
  const autoConnectTrade = (feed: 'databento' | 'rithmic') => {
    const now = latest.current;
    const chart = now.trade.chart;
    if (now.settings.feed !== feed || chart.connecting || now.ib.ibLive || now.trade.flows.busy) return;
    if (chart.live && now.trade.source === feed) return;
    if (feed === 'databento')
      void now.trade.flows.startDatabentoChart(now.symbols.databentoRoot, { quiet: true });
    else void now.trade.flows.startRithmicChart(now.symbols.rithmicRoot, undefined, { quiet: true });
  };

  // The launch view of a Databento chart: its stored days, not connected.
  const showStoredTradeDays = async (root: string) => {
    const chart = latest.current.trade.chart;
    if (!root) return;
    const view = await chart.loadStoredTickDays(root, { paint: false });
    if (!view || view.bars.length === 0 || chart.connecting || chart.live) return;
    chart.showStoredTickView(
      root,
      view,
      view.lastDay
        ? `${view.dayCount} stored ${root} tick day(s) through ${view.lastDay}. Not connected.`
        : `Saved: today's ${root} session so far. Not connected.`,
    );
  };

  // A trade feed came up (Databento also when its key passed): a chart on it connects quietly.
  useEffect(() => {
    if (!shell) return;
    const was = { databento: tradeFeedUp('databento'), rithmic: tradeFeedUp('rithmic') };
    return store.subscribe(() => {
      for (const feed of ['databento', 'rithmic'] as const) {
        const up = tradeFeedUp(feed);
        const cameUp = up && !was[feed];
        was[feed] = up;
        if (cameUp) autoConnectTrade(feed);
      }
    });
  }, []);

  // IB came up (here or in another window): a chart on IB that is not connected connects.
  useEffect(() => {
    if (!shell) return;
    const maybeConnect = () => {
      const now = latest.current;
      const go = autoConnectsIb({
        inShell: shell,
        feed: now.settings.feed,
        fillRunning: false,
        ibArmed: now.ib.armed,
        tradeFeedOn: now.trade.live,
        typedIb: now.symbols.ib,
      });
      if (go) void switchToIb(deps());
    };
    let wasUp = store.snapshot().presence.ib;
    const off = store.subscribe(() => {
      const up = store.snapshot().presence.ib;
      if (up && !wasUp) maybeConnect();
      wasUp = up;
    });
    window.addEventListener(IB_JOIN_EVENT, maybeConnect);
    return () => {
      off();
      window.removeEventListener(IB_JOIN_EVENT, maybeConnect);
    };
  }, []);

  // A feed switched off here or in another window: a chart reading it lets go of it.
  useEffect(() => {
    const onStop = (e: Event) => {
      const feed = (e as CustomEvent<{ feed?: string }>).detail?.feed;
      const now = latest.current;
      if (feed === 'ib' || feed === 'databento' || feed === 'rithmic') store.feedStopped(feed);
      if (feed === 'ib') {
        if (now.ib.armed) void now.ib.disconnectIB();
        return;
      }
      const source = now.trade.source ?? 'databento';
      if (now.trade.live && source === feed) void now.trade.port.stopTradeFeed();
    };
    window.addEventListener(FEED_STOP_EVENT, onStop);
    return () => window.removeEventListener(FEED_STOP_EVENT, onStop);
  }, []);

  // When this chart's IB goes live the other charts of the window may connect too.
  const lastHealth = useRef(ib.feedHealth);
  useEffect(() => {
    const before = lastHealth.current;
    lastHealth.current = ib.feedHealth;
    if (shell && ib.feedHealth === 'live' && before !== 'live' && before !== 'idle')
      raiseWindowEvent(IB_JOIN_EVENT);
  }, [ib.feedHealth]);

  // A hand-off's fill days: the IB back-fill starts once the chart is live and its cache read.
  const backfill = useRef<IbBackfillRunner | null>(null);
  if (backfill.current === null) backfill.current = new IbBackfillRunner(() => setTick((n) => n + 1));
  const runBackfill = (days: number) =>
    void backfill
      .current!.run(days, () => latest.current.ib, cacheState.current, shell)
      .then((r) => {
        if (r) notify(r.text, r.ok ? 'info' : 'error');
      });
  useEffect(() => {
    const go = startsHandoffBackfill({
      inShell: shell,
      health: ib.feedHealth,
      pendingDays: pendingFillDays.current,
      cacheKnown: cacheState.current.health !== null,
      busy: backfill.current!.running,
    });
    if (!go) return;
    const days = pendingFillDays.current!;
    pendingFillDays.current = null;
    runBackfill(days);
  });

  useEffect(() => {
    const id = setInterval(() => void latest.current.ib.flushIbCache(), FLUSH_MS);
    return () => clearInterval(id);
  }, []);

  // ---- Connection doctor --------------------------------------------------------------------
  const runner = useRef<DoctorRunner | null>(null);
  const doctorDeps = {
    inShell: shell,
    check: async () => {
      const now = latest.current;
      const probe = await runIbDoctor(feedPrefs().ibEndpoint ?? '', now.symbols.ib || null);
      if (!probe) throw new Error('The connection check did not answer.');
      if (now.ib.feedHealth === 'down' && now.ib.ibStatus) probe.liveError = now.ib.ibStatus;
      const verdict = doctorVerdict(probe);
      return { ...verdict, report: connectionReport(probe, verdict) };
    },
    onChange: () => setTick((n) => n + 1),
  };
  if (runner.current === null) runner.current = new DoctorRunner(doctorDeps);
  runner.current.setDeps(doctorDeps);
  useEffect(() => {
    runner.current!.onHealth(ib.feedHealth);
  }, [ib.feedHealth]);

  const nowMs = Date.now();
  const lastError = ib.feedHealth === 'down' ? ib.ibStatus || null : null;
  const result = runner.current.result;
  // Before the chart's own check, a failed connect loop's probe speaks for IB.
  const storeProbe = !ib.ibLive && storeState.ib.phase === 'failed' ? (storeState.ib.probe ?? null) : null;
  const diagnosis =
    result ??
    (storeProbe
      ? doctorVerdict(storeProbe)
      : diagnoseIbLive({ health: ib.feedHealth, lastError, nowMs, delayed: ib.ibDelayed }));
  const run = runner.current;

  // The Rithmic doctor reads the session's status the chart keeps (live, or from a failed start).
  const frontRunner = useRef<FrontMonthRunner | null>(null);
  const frontDeps = { frontMonth: rthFrontMonth, onChange: () => setTick((n) => n + 1) };
  if (frontRunner.current === null) frontRunner.current = new FrontMonthRunner(frontDeps);
  frontRunner.current.setDeps(frontDeps);
  const rithmicDoctor = (): LiveDoctor | null => {
    const chart = trade.chart;
    if (settings.feed !== 'rithmic' || chart.rthStatus === null) return null;
    const record = rithmicRecordOf(chart.rthStatus, chart.acceptedKey, nowMs);
    const exchange = chart.root ? catalogRow(chart.root)?.exchange : undefined;
    const ask: FrontMonthAsk | null =
      chart.live && trade.source === 'rithmic' && record.loggedIn && chart.root && chart.symbol && exchange
        ? { root: chart.root, exchange, ours: chart.symbol }
        : null;
    const runner = frontRunner.current!;
    const front = runner.resultFor(ask);
    const verdict = diagnoseRithmic(record);
    const platform = (typeof navigator !== 'undefined' && navigator.platform) || 'unknown';
    const rithmic: RithmicDoctor = {
      loggedIn: record.loggedIn,
      frontMonth: front,
      frontMonthCheck: ask ? { key: frontMonthKey(ask), run: () => void runner.run(ask) } : null,
    };
    return {
      diagnosis: verdict,
      report: rithmicReport(record, verdict, APP_VERSION, platform, front ? [front.text] : []),
      runCheck: null,
      rithmic,
    };
  };

  const flowDeps = deps;
  const onTrade = settings.feed !== 'ib';
  const feedLine = onTrade ? [trade.line, trade.fillLine].filter((t) => t !== '').join(' ') || null : null;
  return {
    ib,
    feedState: onTrade
      ? trade.pill(settings.feed as 'databento' | 'rithmic', inputs.dataSet, nowMs)
      : pillInput(settings.feed, ib, inputs.dataSet, nowMs, storeState.ib.phase, storeState.ib.error ?? null),
    banners: {
      ...bannerInput(settings.feed, ib, storeState.ib, result?.title ?? null, shell, nowMs),
      history: trade.progress ?? backfill.current.progress,
    },
    doctor: rithmicDoctor() ?? {
      diagnosis,
      report: result?.report ?? connectionReport(storeProbe, diagnosis, lastError ?? storeState.ib.error),
      runCheck: shell && run.available ? () => run.run() : null,
    },
    // A stale price is not shown once the feed is down.
    livePrice: trade.live
      ? trade.livePrice
      : ib.feedHealth === 'live' || ib.feedHealth === 'idle'
        ? (livePrice?.price ?? null)
        : null,
    feedStatus: feedbackFeedStatus(ib.ibLive, ib.feedHealth, ib.ibStatus, inputs.dataSet.source),
    liveFeeds: () => liveFeedsOf(store.snapshot(), feedPrefs().order),
    streamingFeed: ib.ibLive ? 'ib' : trade.live ? trade.source : null,
    feedPhases: { ib: displayedPhase('ib', storeState), databento: displayedPhase('databento', storeState) },
    loading: launching || ib.loading,
    backfillText: backfill.current.text,
    backfillRunning: backfill.current.running,
    runBackfill,
    // The banner's Stop ends whichever history load it shows, before its next day.
    stopHistory: () => {
      if (trade.progress) trade.flows.stopFill();
      else backfill.current!.stop();
    },
    pickSymbol: (symbol) => void pickSymbolFlow(flowDeps(), symbol),
    pickFeed: (feed) => void pickFeedFlow(flowDeps(), feed),
    connectIb: () => void switchToIb(flowDeps()),
    vap: onTrade || inputs.dataSet.source === 'tick' ? trade.vap : null,
    feedLine,
    trade,
    cacheOpen: cacheState.current.cache !== null && cacheState.current.health !== 'unavailable',
  };
}
