// The chart's trade feed (Databento or Rithmic): the tick state under the chart, the connect
// flows on top of it, and what the frame shows of them (pill, feed line, volume at price).
import { useCallback, useEffect, useRef, useState } from 'react';
import { openHistoryCache } from '../../data/history/historyCache';
import type { ChartDataSet } from '../../data/sources';
import {
  loginOf,
  savedRithmicLogin,
  TradeFeedFlows,
  withSavedLogin,
  type HistoryProgress,
  type RithmicLoginFields,
} from '../../data/connectFlows';
import { DEFAULT_GATEWAY, type SavedLogin } from '../../feeds/gateways';
import { attachTickChart, TickChart, type TradeSource } from '../../data/ticks/tickChart';
import { inShell } from '../../native/bridge';
import { RITHMIC_UI, SUPPORT_ADDRESS } from '../../feeds/labels';
import type { VapSource } from '../../zevirov/types';
import type { PillInput } from '../header';
import type { FeedId } from '../settings';
import type { TradeFeedPort } from './flows';

export interface TradeFeedInputs {
  owner: string;
  feed: FeedId;
  setFeed(feed: FeedId): void;
  setDataSet(d: ChartDataSet): void;
  databentoRoot: string;
  rithmicRoot: string;
  readsIb(): boolean;
  disconnectIb(): Promise<void>;
  toast(text: string, tone: 'error' | 'info' | 'success'): void;
  /** The alert sweep over each ingested price span (low, high, last price). */
  sweep?: (lo: number, hi: number, last: number | null) => void;
  /** The chart's "remember the Rithmic login" preference (true when unset). */
  rthRemember?: boolean;
}

/** What the Rithmic login form of the chart shows and does. */
export interface RithmicLoginState {
  fields: RithmicLoginFields;
  setFields(next: RithmicLoginFields): void;
  saved: SavedLogin | null;
  busy: boolean;
  onConnect(): void;
  /** Connects with a password the caller holds; the fields here never hold it. */
  connect(password: string): Promise<void>;
}

/** The Data rail's tick fill as the connect flows see it: its days setting, and whether it runs. */
export interface TickFillLink {
  days(): number;
  running(): boolean;
}

const NO_TICK_FILL: TickFillLink = { days: () => 60, running: () => false };

export interface TradeFeed {
  /** The rail hands in its tick fill (null when it goes); until then 60 days and none running. */
  linkTickFill(link: TickFillLink | null): void;
  chart: TickChart;
  flows: TradeFeedFlows;
  port: TradeFeedPort;
  vap: VapSource | null;
  /** The flows' status line (empty when none). */
  line: string;
  /** The tick-fill, update and top-up line. */
  fillLine: string;
  progress: HistoryProgress | null;
  livePrice: number | null;
  /** The chart streams from a trade feed now. */
  live: boolean;
  source: TradeSource | null;
  pill(feed: 'databento' | 'rithmic', data: ChartDataSet, nowMs: number): PillInput;
  rithmic: RithmicLoginState;
  /** Keeps the saved login's summary and fills the form from it. */
  readSavedRithmicLogin(): Promise<void>;
}

export function useTradeFeed(inputs: TradeFeedInputs): TradeFeed {
  const [, setTick] = useState(0);
  const redraw = () => setTick((n) => n + 1);
  const latest = useRef(inputs);
  latest.current = inputs;
  const tickFill = useRef(NO_TICK_FILL);
  const linkTickFill = useCallback((link: TickFillLink | null) => {
    tickFill.current = link ?? NO_TICK_FILL;
  }, []);
  const state = useRef({
    vap: null as VapSource | null,
    line: '',
    fillLine: '',
    progress: null as HistoryProgress | null,
    price: null as number | null,
    source: null as TradeSource | null,
  });

  const loginRef = useRef<RithmicLoginFields>({
    user: '',
    password: '',
    systemName: '',
    url: DEFAULT_GATEWAY,
    remember: inputs.rthRemember ?? true,
    gatewayEdited: false,
  });
  const [saved, setSaved] = useState<SavedLogin | null>(null);
  const setLogin = (next: RithmicLoginFields) => {
    loginRef.current = next;
    redraw();
  };
  const readSavedRithmicLogin = async () => {
    const found = await savedRithmicLogin();
    setSaved(found);
    if (found) setLogin(withSavedLogin(loginRef.current, found));
  };

  const made = useRef<{ chart: TickChart; flows: TradeFeedFlows } | null>(null);
  if (made.current === null) {
    const s = state.current;
    const chart = new TickChart({
      owner: inputs.owner,
      supportAddress: SUPPORT_ADDRESS,
      openCache: () => openHistoryCache(),
      source: () => s.source ?? (latest.current.feed === 'rithmic' ? 'rithmic' : 'databento'),
      view: {
        setDataSet: (d) => latest.current.setDataSet({ ...d, feed: s.source ?? undefined }),
        setVap: (v) => {
          s.vap = v;
          redraw();
        },
        setHasSide: () => undefined,
        selectLastSession: () => undefined,
        setStatusLine: (text) => {
          s.line = text;
          redraw();
        },
        setLivePrice: (p) => {
          s.price = p?.price ?? null;
          redraw();
        },
        sweepIngestedSpan: (lo, hi, last) => latest.current.sweep?.(lo, hi, last),
        loginSaved: (ok) => {
          if (ok) {
            latest.current.toast('Rithmic login saved on this machine.', 'success');
            void readSavedRithmicLogin();
          } else latest.current.toast('Your Rithmic login could not be saved on this machine.', 'error');
        },
        reconnect: () => {
          const f = made.current?.flows;
          if (!f) return;
          if (s.source === 'rithmic')
            void f.startRithmicChart(chart.root ?? undefined, undefined, { quiet: true });
          else void f.startDatabentoChart(chart.root ?? undefined, { quiet: true });
        },
      },
    });
    const flows = new TradeFeedFlows({
      chart,
      owner: inputs.owner,
      toast: (t, tone) => latest.current.toast(t, tone),
      setSource: (feed) => {
        s.source = feed;
        latest.current.setFeed(feed);
        redraw();
      },
      readsIb: () => latest.current.readsIb(),
      disconnectIb: () => latest.current.disconnectIb(),
      databentoRoot: () => latest.current.databentoRoot,
      rithmicRoot: () => latest.current.rithmicRoot,
      daysSetting: () => tickFill.current.days(),
      tickFillRunning: () => tickFill.current.running(),
      setTickFill: (text) => {
        s.fillLine = text;
        redraw();
      },
      setProgress: (p) => {
        s.progress = p;
        redraw();
      },
      clearPassword: () => setLogin({ ...loginRef.current, password: '' }),
    });
    made.current = { chart, flows };
  }
  const { chart, flows } = made.current;

  useEffect(() => {
    if (!inShell()) return;
    return attachTickChart(chart, { flushTimer: true });
  }, [chart]);

  // The login form is filled from a saved login at start (it shows only with the Rithmic choices).
  useEffect(() => {
    if (inShell() && RITHMIC_UI) void readSavedRithmicLogin();
  }, []);

  const s = state.current;
  const port: TradeFeedPort = {
    startDatabentoChart: (root, o) => flows.startDatabentoChart(root, o),
    startRithmicChart: (root, _login, o) => flows.startRithmicChart(root, undefined, o),
    // The chart opens at once; the connect and its fill run behind it (the connect mark is set
    // before the first await, so the launch view and auto-connect leave it alone).
    handOffFill: (root, days, source) => {
      void flows.handOffFill(root, days, source);
      return Promise.resolve();
    },
    liveRoot: () => (chart.live ? chart.root : null),
    stopTradeFeed: async () => {
      await chart.stopTradeFeed();
      s.source = null;
      s.price = null;
      redraw();
    },
    ownerConflict: (cmd, root) => flows.ownerConflict(cmd, root),
  };
  return {
    linkTickFill,
    chart,
    flows,
    port,
    vap: s.vap,
    line: s.line,
    fillLine: s.fillLine,
    progress: s.progress,
    livePrice: chart.live ? s.price : null,
    live: chart.live,
    source: s.source,
    rithmic: {
      fields: loginRef.current,
      setFields: setLogin,
      saved,
      busy: chart.connecting,
      onConnect: () => {
        const l = latest.current;
        void flows.startRithmicChart(l.rithmicRoot, loginOf(loginRef.current));
      },
      connect: (password) =>
        flows.startRithmicChart(latest.current.rithmicRoot, loginOf({ ...loginRef.current, password })),
    },
    readSavedRithmicLogin,
    pill: (feed, data, nowMs) => ({
      feed,
      data: { source: data.source, feed: data.feed, empty: data.sessions.length === 0 },
      loading: chart.connecting && !chart.live,
      started: chart.live && s.source === feed,
      // Before its first connection the stream is still connecting; after it, a lost one reconnects.
      connected: chart.live && (chart.feedStatus !== 'reconnecting' || chart.everConnected),
      streamState: chart.live ? chart.feedStatus : null,
      lastTradeMs: chart.acc && chart.acc.trades > 0 ? chart.acc.lastTradeMs : null,
      nowMs,
      doctor: feed === 'rithmic' && chart.rthStatus !== null,
    }),
  };
}
