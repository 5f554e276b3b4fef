// The battle plan of one chart: the day's scenarios for its symbol, kept in a ref so that one
// sweep's transitions reach the next, written through and re-read when another window writes.
import { useCallback, useEffect, useRef, useState } from 'react';
import { SYMBOL_STORE_EVENT, type SymbolStoreEventDetail } from '../../state/events';
import { writeSymbolStore } from '../../state/symbolStore';
import { addJournalEntry, EventLog, journalDay, type CompassSnapshot, type Journal } from '../alerts/records';
import { playAlertTone, readAlertKeep, readAlertTone, toastKeepFor } from '../alerts/tones';
import { showNotification, type Toaster, type Unseen } from '../alerts/useAlertCenter';
import {
  armScenario,
  disarm,
  duplicate,
  evaluatePlans,
  expireDay,
  findBacklog,
  latchEventsOfRefs,
  latchPlans,
  makeDraft,
  planDay,
  planKey,
  prefillFromBrief,
  recordOutcome,
  titleOf,
  type BriefPrefill,
  type LatchEvent,
  type OutcomeCall,
  type PlanContext,
  type PlanHandle,
  type Scenario,
  type Transition,
} from './model';
import { encodePlan, readPlan } from './store';

export interface PlansInputs {
  symbolKey: string;
  storeSymbol: string;
  token: string;
  toast: Toaster;
  setJournal: (f: (j: Journal) => Journal) => void;
  setUnseen: (f: (u: Unseen) => Unseen) => void;
  liveDay: string | null;
  compass: () => CompassSnapshot | undefined;
  /** A handle's value on the chart now. */
  handleValue: (h: PlanHandle) => number | undefined;
  context: () => PlanContext;
  currentPrice: number | null;
  outcomesOn: boolean;
  onToggleOutcomes: (on: boolean) => void;
  /** Sweeps pause during a debrief or a replay. */
  paused: () => boolean;
  now?: () => number;
}

const LOG_KIND: Partial<Record<Scenario['state'], string>> = {
  armed: 'scenario-armed',
  active: 'scenario-active',
  achieved: 'scenario-achieved',
  invalidated: 'scenario-invalidated',
};
const ALERT_TEXT: Partial<Record<Scenario['state'], string>> = {
  active: 'trigger met',
  achieved: 'target traded',
  invalidated: 'invalidated',
};

export function usePlans(o: PlansInputs) {
  const now = o.now ?? Date.now;
  const latest = useRef(o);
  latest.current = o;
  const [day, setDay] = useState(() => planDay(now()));
  const [scenarios, setScenarios] = useState<readonly Scenario[]>(() => readPlan(o.storeSymbol, day));
  const listRef = useRef(scenarios);
  const dayRef = useRef(day);
  const symRef = useRef(o.storeSymbol);
  const prefill = useRef<Partial<Scenario> | null>(null);
  const editorWanted = useRef(false);
  const [backlog, setBacklog] = useState<{ day: string; scenarios: Scenario[] } | null>(null);
  const backlogRef = useRef(backlog);
  backlogRef.current = backlog;
  const ceased = useRef(new Set<string>());

  const write = useCallback((sym: string, d: string, list: readonly Scenario[]) => {
    writeSymbolStore(planKey(sym, d), encodePlan(list), latest.current.token);
  }, []);
  const put = useCallback(
    (list: readonly Scenario[]) => {
      if (list === listRef.current) return;
      listRef.current = list;
      setScenarios(list);
      write(symRef.current, dayRef.current, list);
    },
    [write],
  );

  const alert = (text: string, d: string) => {
    const l = latest.current;
    l.toast(text, 'success', { ms: toastKeepFor('ref', readAlertKeep()) ?? undefined });
    playAlertTone(readAlertTone());
    showNotification(text, 'DevuverUziz plan');
    const compass = l.compass();
    const jd = d || l.liveDay || journalDay(now());
    l.setJournal((j) =>
      addJournalEntry(j, jd, { at: now(), kind: 'alert', text, ...(compass ? { compass } : {}) }),
    );
    l.setUnseen((u) => ({ count: u.count + 1, dayKey: jd }));
  };
  const publish = (ts: readonly Transition[]) => {
    for (const t of ts) {
      const kind = LOG_KIND[t.to];
      if (!kind) continue;
      const title = titleOf(t.scenario);
      EventLog.publish({
        kind,
        at: now(),
        day: t.scenario.day,
        symbol: latest.current.symbolKey,
        label: `Plan: ${title} (${t.reason})`,
        meta: { scenarioId: t.scenario.id },
      });
      const what = ALERT_TEXT[t.to];
      if (what) alert(`Plan: ${title}, ${what}`, t.scenario.day);
    }
  };

  const refreshBacklog = useCallback(() => {
    setBacklog(latest.current.outcomesOn ? findBacklog(now(), (d) => readPlan(symRef.current, d)) : null);
  }, []);

  // A new symbol: its plan day's list, without writing the load back.
  useEffect(() => {
    if (symRef.current === o.storeSymbol) return;
    symRef.current = o.storeSymbol;
    const d = planDay(now());
    dayRef.current = d;
    setDay(d);
    listRef.current = readPlan(o.storeSymbol, d);
    setScenarios(listRef.current);
    refreshBacklog();
  }, [o.storeSymbol]);

  const rollDay = useCallback(() => {
    const d = planDay(now());
    if (d === dayRef.current) return false;
    const expired = expireDay(listRef.current, now());
    if (expired) write(symRef.current, dayRef.current, expired);
    dayRef.current = d;
    setDay(d);
    listRef.current = readPlan(symRef.current, d);
    setScenarios(listRef.current);
    refreshBacklog();
    return true;
  }, [write, refreshBacklog]);

  useEffect(() => {
    const t = setInterval(rollDay, 5000);
    return () => clearInterval(t);
  }, [rollDay]);
  useEffect(() => refreshBacklog(), [o.outcomesOn, refreshBacklog]);

  /** Re-reads a day's list another instance wrote; only the current day is held. */
  const reload = useCallback((d: string) => {
    if (d !== dayRef.current) return;
    listRef.current = readPlan(symRef.current, d);
    setScenarios(listRef.current);
  }, []);

  // Another window, or another chart of this one, wrote the day's list.
  useEffect(() => {
    const take = (key: string) => {
      if (key === planKey(symRef.current, dayRef.current)) reload(dayRef.current);
      // An answer given elsewhere leaves the unanswered list shown here.
      else if (backlogRef.current && key === planKey(symRef.current, backlogRef.current.day))
        refreshBacklog();
    };
    const onStorage = (e: StorageEvent) => {
      if (e.key && e.newValue !== null) take(e.key);
    };
    const onLocal = (e: Event) => {
      const d = (e as CustomEvent<SymbolStoreEventDetail>).detail;
      if (d && d.from !== latest.current.token) take(d.key);
    };
    window.addEventListener('storage', onStorage);
    window.addEventListener(SYMBOL_STORE_EVENT, onLocal);
    return () => {
      window.removeEventListener('storage', onStorage);
      window.removeEventListener(SYMBOL_STORE_EVENT, onLocal);
    };
  }, [reload, refreshBacklog]);

  const latch = (events: readonly LatchEvent[]) => {
    for (const e of events) {
      const r = latchPlans(listRef.current, e, now());
      put(r.scenarios);
      publish(r.transitions);
    }
  };

  /** The plan step of the live sweep: repairs from the fired references, then the span. */
  const sweep = (
    span: { lo: number; hi: number } | null,
    close: number | null,
    refsFired: readonly { kind: string; label: string }[],
  ) => {
    if (rollDay() || latest.current.paused()) return;
    latch(latchEventsOfRefs(refsFired));
    if (!span || close === null) return;
    const r = evaluatePlans(
      listRef.current,
      { lo: span.lo, hi: span.hi, close, atMs: now() },
      latest.current.context(),
    );
    put(r.scenarios);
    publish(r.transitions);
  };

  /** A run of the latest session ceased: latched once per symbol, day, period and direction. */
  const trendCeased = (direction: 'up' | 'down', period: string) => {
    const key = `${symRef.current}|${dayRef.current}|${period}|${direction}`;
    if (ceased.current.has(key) || latest.current.paused()) return;
    ceased.current.add(key);
    latch([{ kind: 'trend-cessation', direction }]);
  };

  const save = (s: Scenario): readonly Scenario[] => {
    const saved = { ...s, day: dayRef.current };
    const list = listRef.current.some((x) => x.id === s.id)
      ? listRef.current.map((x) => (x.id === s.id ? saved : x))
      : [...listRef.current, saved];
    put(list);
    return list;
  };
  const arm = (s: Scenario): boolean => {
    const r = armScenario(s, latest.current.handleValue, now());
    if (!r.ok) {
      latest.current.toast(r.error, 'error');
      return false;
    }
    put(listRef.current.map((x) => (x.id === s.id ? r.scenario : x)));
    publish([{ scenario: r.scenario, to: 'armed', reason: 'armed' }]);
    latest.current.toast(`Armed: ${titleOf(r.scenario)}`, 'success');
    return true;
  };
  const outcome = (id: string, call: OutcomeCall) => {
    const s = listRef.current.find((x) => x.id === id);
    const r = s && recordOutcome(s, call, now());
    if (!r) return;
    put(listRef.current.map((x) => (x.id === id ? r.scenario : x)));
    if (r.note)
      latest.current.setJournal((j) =>
        addJournalEntry(j, r.scenario.day, { at: now(), kind: 'note', text: r.note! }),
      );
  };
  const backlogOutcome = (id: string, call: OutcomeCall) => {
    if (!backlog) return;
    const list = readPlan(symRef.current, backlog.day);
    const s = list.find((x) => x.id === id);
    const r = s && recordOutcome(s, call, now());
    if (!r) return;
    write(
      symRef.current,
      backlog.day,
      list.map((x) => (x.id === id ? r.scenario : x)),
    );
    if (r.note)
      latest.current.setJournal((j) =>
        addJournalEntry(j, backlog.day, { at: now(), kind: 'note', text: r.note! }),
      );
    refreshBacklog();
  };

  const planTab = {
    scenarios,
    /** True once after the editor was asked for (a raised plan signal). */
    takeEditorRequest: () => {
      const w = editorWanted.current;
      editorWanted.current = false;
      return w;
    },
    currentPrice: o.currentPrice,
    makeDraft: () => {
      const p = prefill.current;
      prefill.current = null;
      return makeDraft(o.symbolKey, now(), p ?? undefined);
    },
    onSave: (s: Scenario) => void save(s),
    onArm: (id: string) => {
      const s = listRef.current.find((x) => x.id === id);
      if (s) arm(s);
    },
    onSaveAndArm: (s: Scenario) => {
      save(s);
      return arm({ ...s, day: dayRef.current });
    },
    onDisarm: (id: string) => put(listRef.current.map((x) => (x.id === id ? disarm(x) : x))),
    onDuplicate: (id: string) => {
      const s = listRef.current.find((x) => x.id === id);
      if (s) put([...listRef.current, duplicate(s, now())]);
    },
    onRemove: (id: string) => put(listRef.current.filter((x) => x.id !== id)),
    outcomesOn: o.outcomesOn,
    onToggleOutcomes: o.onToggleOutcomes,
    onOutcome: outcome,
    backlog,
    onBacklogOutcome: backlogOutcome,
  };

  /** Lays a brief row's draft over the next new scenario. */
  const prefillFromBriefRow = (arm: BriefPrefill, text: string) => {
    prefill.current = prefillFromBrief(arm, text);
  };

  const requestEditor = () => {
    editorWanted.current = true;
  };

  return { day, scenarios, planTab, sweep, trendCeased, prefillFromBriefRow, requestEditor, reload };
}

export type PlanTabOps = ReturnType<typeof usePlans>['planTab'];
