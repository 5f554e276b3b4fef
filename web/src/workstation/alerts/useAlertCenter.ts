// The alert unit of one chart: price alerts, reference and balance-area alerts, and what a
// firing does (toast, tone, system notification, journal entry, event-log record, unseen count).
import { useCallback, useEffect, useRef, useState, type MutableRefObject } from 'react';
import type { BracketBuild, EdgeRead } from '../../structure';
import { edgeSummary } from '../../structure';
import { writeSymbolStore } from '../../state/symbolStore';
import type { ToastOptions, ToastTone } from '../../shell/ui/toast';
import type { RefAlertConfig } from '../setStyle';
import { formatPrice, roundPriceToTick } from './format';
import { addJournalEntry, EventLog, journalDay, type CompassSnapshot, type Journal } from './records';
import { alertsKey, encodeStored, readAlerts, readRefAlertState, refAlertsKey } from './stores';
import {
  newAlertId,
  sweepBrackets,
  sweepPriceAlerts,
  sweepRefLevels,
  type BracketEvent,
  type BracketMemory,
  type PriceAlert,
  type RefAlertState,
  type RefEvent,
  type SweepLevel,
  widenSpan,
} from './sweeps';
import { playAlertTone, readAlertKeep, readAlertTone, toastKeepFor } from './tones';

export type Toaster = (text: string, tone: ToastTone, options?: ToastOptions) => void;

export interface Unseen {
  count: number;
  dayKey: string;
}

export interface AlertCenterInputs {
  symbolKey: string;
  storeSymbol: string;
  /** This instance's token, so that its own store writes are not read back. */
  token: string;
  toast: Toaster;
  /** The focused session's close, for a new alert's `armedFrom` without a swept price. */
  focusedClose: number | null;
  contract: string;
  setJournal: (f: (j: Journal) => Journal) => void;
  setUnseen: (f: (u: Unseen) => Unseen) => void;
  liveDay: string | null;
  compass: EdgeRead | null;
  balance: BracketBuild | null;
  debriefOn: boolean;
  replayOn: boolean;
  candidates: () => readonly SweepLevel[];
  precision: () => number;
  tick: () => number;
  refAlerts: RefAlertConfig;
  onRefAlerts?: (cfg: RefAlertConfig) => void;
  now?: () => number;
}

export interface AlertCenter {
  alerts: readonly PriceAlert[];
  setAlerts: (f: (a: readonly PriceAlert[]) => readonly PriceAlert[]) => void;
  alertPriceInput: string;
  setAlertPriceInput: (t: string) => void;
  refAlertCfg: RefAlertConfig;
  setRefAlertCfg: (cfg: RefAlertConfig) => void;
  refEvents: readonly RefEvent[];
  setRefEvents: (e: readonly RefEvent[]) => void;
  addAlertAt: (price: number) => void;
  addAlertFromInput: () => void;
  rearm: (id: string) => void;
  sweepPriceAlertsSpan: (lo: number, hi: number, prev: number | null) => PriceAlert[];
  sweepRefEventAlerts: (lo: number, hi: number, prev: number | null) => RefEvent[];
  sweepBracketAlerts: (lo: number, hi: number, prev: number | null) => BracketEvent[];
  prevSweepCloseRef: MutableRefObject<number | null>;
  bracketFiredRef: MutableRefObject<Set<string>>;
  bracketBaselineRef: MutableRefObject<boolean>;
  refFiredRef: MutableRefObject<RefAlertState>;
  /** Reloads a store another window wrote; the reload itself is not written back. */
  reload: (kind: 'alerts' | 'refalerts') => void;
}

/** Asks for the notification permission while it is undecided; failures are quiet. */
export function askNotifications(): void {
  try {
    if (typeof Notification !== 'undefined' && Notification.permission === 'default')
      void Promise.resolve(Notification.requestPermission()).catch(() => {});
  } catch {
    // No notifications then.
  }
}

export function showNotification(body: string, title = 'DevuverUziz alert'): void {
  try {
    if (typeof Notification !== 'undefined' && Notification.permission === 'granted')
      new Notification(title, { body });
  } catch {
    // No notification then.
  }
}

export function compassSnapshot(c: EdgeRead | null): CompassSnapshot | undefined {
  if (!c) return undefined;
  const s = edgeSummary(c);
  return { long: s.long, short: s.short, factors: s.factors };
}

export function useAlertCenter(o: AlertCenterInputs): AlertCenter {
  const now = o.now ?? Date.now;
  const latest = useRef(o);
  latest.current = o;
  const [alerts, setAlertsState] = useState<readonly PriceAlert[]>(() => readAlerts(o.storeSymbol));
  const [refState, setRefState] = useState<RefAlertState>(() => readRefAlertState(o.storeSymbol));
  const [alertPriceInput, setAlertPriceInput] = useState('');
  const [refAlertCfg, setCfg] = useState<RefAlertConfig>(o.refAlerts);
  const alertsRef = useRef(alerts);
  const refFiredRef = useRef(refState);
  const cfgRef = useRef(refAlertCfg);
  const prevSweepCloseRef = useRef<number | null>(null);
  const bracketFiredRef = useRef<Set<string>>(new Set());
  const bracketBaselineRef = useRef(false);
  const skip = useRef({ alerts: true, refalerts: true });
  const loadedFor = useRef(o.storeSymbol);

  const setAlerts = useCallback((f: (a: readonly PriceAlert[]) => readonly PriceAlert[]) => {
    alertsRef.current = f(alertsRef.current);
    setAlertsState(alertsRef.current);
  }, []);
  const putRefState = useCallback((s: RefAlertState) => {
    refFiredRef.current = s;
    setRefState(s);
  }, []);

  // Another symbol: its own stores, and a fresh balance-area memory.
  useEffect(() => {
    if (loadedFor.current === o.storeSymbol) return;
    loadedFor.current = o.storeSymbol;
    skip.current = { alerts: true, refalerts: true };
    alertsRef.current = readAlerts(o.storeSymbol);
    refFiredRef.current = readRefAlertState(o.storeSymbol);
    setAlertsState(alertsRef.current);
    setRefState(refFiredRef.current);
  }, [o.storeSymbol]);
  useEffect(() => {
    bracketFiredRef.current = new Set();
    bracketBaselineRef.current = false;
  }, [o.symbolKey]);

  useEffect(() => {
    if (skip.current.alerts) {
      skip.current.alerts = false;
      return;
    }
    writeSymbolStore(alertsKey(loadedFor.current), encodeStored(alerts), latest.current.token);
  }, [alerts]);
  useEffect(() => {
    if (skip.current.refalerts) {
      skip.current.refalerts = false;
      return;
    }
    writeSymbolStore(refAlertsKey(loadedFor.current), encodeStored(refState), latest.current.token);
  }, [refState]);

  const reload = useCallback((kind: 'alerts' | 'refalerts') => {
    const sym = loadedFor.current;
    if (kind === 'alerts') {
      const next = readAlerts(sym);
      if (JSON.stringify(next) === JSON.stringify(alertsRef.current)) return;
      skip.current.alerts = true;
      alertsRef.current = next;
      setAlertsState(next);
    } else {
      const next = readRefAlertState(sym);
      if (JSON.stringify(next) === JSON.stringify(refFiredRef.current)) return;
      skip.current.refalerts = true;
      refFiredRef.current = next;
      setRefState(next);
    }
  }, []);

  const setRefAlertCfg = useCallback((cfg: RefAlertConfig) => {
    if (cfg.enabled && !cfgRef.current.enabled) askNotifications();
    cfgRef.current = cfg;
    setCfg(cfg);
    latest.current.onRefAlerts?.(cfg);
  }, []);

  const fmt = (p: number) => formatPrice(p, latest.current.precision());

  const addAlertAt = useCallback(
    (price: number) => {
      const l = latest.current;
      const at = now();
      const rounded = roundPriceToTick(price, l.tick());
      const armedFrom = prevSweepCloseRef.current ?? l.focusedClose ?? undefined;
      const a: PriceAlert = { id: newAlertId(at), price: rounded, enabled: true, createdAt: at };
      if (armedFrom !== undefined && Number.isFinite(armedFrom)) a.armedFrom = armedFrom;
      setAlerts((list) => [...list, a]);
      askNotifications();
      l.toast(`Alert set at ${fmt(rounded)}`, 'success');
    },
    [setAlerts],
  );

  const addAlertFromInput = () => {
    const text = alertPriceInput.trim();
    const v = text === '' ? NaN : Number(text);
    if (!Number.isFinite(v) || v <= 0) {
      latest.current.toast('Enter a price for the alert', 'error');
      return;
    }
    addAlertAt(v);
    setAlertPriceInput('');
  };

  const rearm = (id: string) =>
    setAlerts((list) =>
      list.map((a) => {
        if (a.id !== id) return a;
        const { triggeredAt: _, ...rest } = a;
        void _;
        const next: PriceAlert = { ...rest, enabled: true };
        if (prevSweepCloseRef.current !== null) next.armedFrom = prevSweepCloseRef.current;
        return next;
      }),
    );

  // One firing: toast, tone, notification, journal entry and one more unseen fire for its day.
  const announce = (
    text: string,
    toastText: string,
    body: string,
    keepMs: number | null,
    day: string,
    price: number,
  ) => {
    const l = latest.current;
    l.toast(toastText, 'success', keepMs === null ? { persist: true } : { ms: keepMs });
    playAlertTone(readAlertTone());
    showNotification(body);
    const compass = compassSnapshot(l.compass);
    l.setJournal((j) =>
      addJournalEntry(j, day, { at: now(), kind: 'alert', text, price, ...(compass ? { compass } : {}) }),
    );
    l.setUnseen((u) => ({ count: u.count + 1, dayKey: day }));
  };

  const sweepPriceAlertsSpan = (lo: number, hi: number, prev: number | null): PriceAlert[] => {
    const at = now();
    const r = sweepPriceAlerts(alertsRef.current, lo, hi, prev, at);
    if (r.fired.length === 0) return [];
    setAlerts(() => r.alerts);
    const l = latest.current;
    const day = l.liveDay ?? journalDay(at);
    for (const a of r.fired) {
      const what = `${l.symbolKey} touched ${fmt(a.price)}`;
      announce(`Alert fired: ${what}`, `Alert: ${what}`, what, toastKeepFor('price', 0), day, a.price);
    }
    for (const a of r.fired)
      EventLog.publish({
        kind: 'alert-fired',
        at,
        day: l.liveDay ?? '',
        symbol: l.contract,
        price: a.price,
        label: `Alert at ${a.price}`,
      });
    return r.fired;
  };

  const paused = () => latest.current.debriefOn || latest.current.replayOn;

  const sweepRefEventAlerts = (lo: number, hi: number, prev: number | null): RefEvent[] => {
    if (paused()) return [];
    const at = now();
    const l = latest.current;
    const r = sweepRefLevels(refFiredRef.current, l.candidates(), cfgRef.current, lo, hi, prev, at);
    if (r.fired.length === 0) return [];
    putRefState(r.state);
    const keep = toastKeepFor('ref', readAlertKeep(cfgRef.current.keepSeconds));
    const day = l.liveDay ?? journalDay(at);
    for (const e of r.fired)
      announce(
        `Alert fired: ${e.label}`,
        `Reference touched: ${e.label}`,
        `Reference touched: ${e.label}`,
        keep,
        day,
        e.price,
      );
    for (const e of r.fired)
      EventLog.publish({
        kind: 'ref-event',
        at,
        day: l.liveDay ?? '',
        symbol: l.contract,
        price: e.price,
        label: e.label,
        meta: { refKind: e.kind, key: e.key },
      });
    return r.fired;
  };

  const sweepBracketAlerts = (lo: number, hi: number, prev: number | null): BracketEvent[] => {
    if (paused()) return [];
    const l = latest.current;
    const at = now();
    const memory: BracketMemory = { fired: bracketFiredRef.current, baseline: bracketBaselineRef.current };
    const fired = sweepBrackets(l.balance, memory, cfgRef.current, {
      lo,
      hi,
      prev,
      day: l.liveDay ?? journalDay(at),
      now: at,
      fmt,
    });
    bracketBaselineRef.current = memory.baseline;
    if (fired.length === 0) return [];
    const cur = refFiredRef.current;
    putRefState({ fired: cur.fired, events: [...[...fired].reverse(), ...cur.events].slice(0, 20) });
    const keep = toastKeepFor('ref', readAlertKeep(cfgRef.current.keepSeconds));
    for (const e of fired)
      announce(
        `Alert fired: ${e.label}`,
        `Reference touched: ${e.label}`,
        `Reference touched: ${e.label}`,
        keep,
        e.day,
        e.price,
      );
    for (const e of fired)
      EventLog.publish({
        kind: e.kind,
        at,
        day: e.day,
        symbol: l.contract,
        level: e.price,
        label: e.label,
        meta: { bracketId: e.bracketId, side: e.side, key: e.key },
      });
    return fired;
  };

  // The outcomes the first balance areas of a symbol already hold are taken without firing.
  useEffect(() => {
    if (bracketBaselineRef.current || !o.balance || o.balance.brackets.length === 0) return;
    const memory: BracketMemory = { fired: bracketFiredRef.current, baseline: false };
    sweepBrackets(
      o.balance,
      memory,
      { enabled: false, kinds: {} },
      { lo: 0, hi: 0, prev: null, day: '', now: 0, fmt: String },
    );
    bracketBaselineRef.current = true;
  }, [o.balance]);

  return {
    alerts,
    setAlerts,
    alertPriceInput,
    setAlertPriceInput,
    refAlertCfg,
    setRefAlertCfg,
    refEvents: refState.events,
    setRefEvents: (events) => putRefState({ fired: refFiredRef.current.fired, events: [...events] }),
    addAlertAt,
    addAlertFromInput,
    rearm,
    sweepPriceAlertsSpan,
    sweepRefEventAlerts,
    sweepBracketAlerts,
    prevSweepCloseRef,
    bracketFiredRef,
    bracketBaselineRef,
    refFiredRef,
    reload,
  };
}

/**
 * The workstation's sweep after an ingested price span: price alerts, then references, then
 * balance areas; then the close becomes the previous price.
 */
export function sweepIngested(
  c: Pick<
    AlertCenter,
    'sweepPriceAlertsSpan' | 'sweepRefEventAlerts' | 'sweepBracketAlerts' | 'prevSweepCloseRef'
  >,
  lo: number,
  hi: number,
  last: number | null,
  plans?: (span: { lo: number; hi: number } | null, close: number | null, refs: readonly RefEvent[]) => void,
): void {
  const prev = c.prevSweepCloseRef.current;
  let refs: readonly RefEvent[] = [];
  if (Number.isFinite(lo)) {
    c.sweepPriceAlertsSpan(lo, hi, prev);
    refs = c.sweepRefEventAlerts(lo, hi, prev);
  }
  // Battle plans advance on the widened span, with the last price or else the previous one.
  if (plans && prev !== null)
    plans(widenSpan(lo, hi, prev), last !== null && Number.isFinite(last) ? last : prev, refs);
  c.sweepBracketAlerts(lo, hi, prev);
  if (last !== null && Number.isFinite(last)) c.prevSweepCloseRef.current = last;
}
