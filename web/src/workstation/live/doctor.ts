// The chart's side of the Connection doctor: when its check runs, one at a time, and what it
// keeps. The diagnoses themselves live with the feeds.
import type { Diagnosis, FrontMonthLine } from '../overlays/doctor';
import { doctorOnHealth } from '../overlays/doctor';
import { frontMonthCheckText, type RithmicRecord } from '../../feeds/diagnostics';
import type { RthFrontMonth } from '../../native/rithmic';
import { rithmicStatusSummary } from '../constants';

export {
  connectionReport,
  diagnoseIbLive,
  diagnoseRithmic,
  doctorVerdict,
  rithmicReport,
  runIbDoctor,
  type DoctorProbe,
  type IbLiveState,
  type RithmicRecord,
} from '../../feeds/diagnostics';

/** A connector without the check answers with this. */
export function isNotAvailable(e: unknown): boolean {
  const text = e instanceof Error ? e.message : String(e);
  return /is not available yet\.?$/.test(text.trim());
}

/** A check's outcome: the verdict and the support report written from its probe. */
export type DoctorResult = Diagnosis & { report?: string };

export interface DoctorRunnerDeps {
  inShell: boolean;
  /** Runs one check; resolves with its verdict and report. */
  check: () => Promise<DoctorResult>;
  onChange: () => void;
}

/**
 * One check at a time. A failed check leaves the previous result; a check the connector does
 * not offer yet marks the check unavailable, so the dialog says so instead of offering it.
 */
export class DoctorRunner {
  result: DoctorResult | null = null;
  available = true;
  private running: Promise<void> | null = null;
  private health: string | null = null;

  constructor(private deps: DoctorRunnerDeps) {}

  setDeps(deps: DoctorRunnerDeps): void {
    this.deps = deps;
  }

  run(): Promise<void> {
    if (this.running) return this.running;
    this.running = this.deps
      .check()
      .then(
        (d) => {
          this.result = d;
        },
        (e) => {
          if (isNotAvailable(e)) this.available = false;
        },
      )
      .finally(() => {
        this.running = null;
        this.deps.onChange();
      });
    return this.running;
  }

  /** Told every IB health the chart reports. */
  onHealth(next: string): void {
    const prev = this.health;
    if (prev === next) return;
    this.health = next;
    const action = doctorOnHealth(prev, next, this.deps.inShell);
    if (action === 'clear' && this.result !== null) {
      this.result = null;
      this.deps.onChange();
    } else if (action === 'run' && this.available) void this.run();
  }
}

const tradeTime = (ms: number): number | null => (ms > 0 ? ms : null);
const textOrNull = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);

/** The Rithmic diagnosis' view of a kept live status, with the chart's own subscription. */
export function rithmicRecordOf(status: object, storeKey: string | null, nowMs: number): RithmicRecord {
  const s = rithmicStatusSummary(status as Record<string, unknown>);
  const sub = storeKey === null ? undefined : s.subs.find((x) => x.storeKey === storeKey);
  return {
    running: s.running === true,
    connected: s.connected === true,
    loggedIn: s.loggedIn,
    systemName: s.systemName,
    forcedLogout: s.forcedLogout,
    lastError: textOrNull(s.lastError),
    sub: sub
      ? {
          symbol: typeof sub.symbol === 'string' ? sub.symbol : '',
          subscribed: sub.subscribed,
          rejected: textOrNull(sub.rejected),
          lastTradeMs: tradeTime(sub.lastTradeMs),
        }
      : null,
    lastTradeMs: tradeTime(s.lastTradeMs),
    nowMs,
  };
}

/** What the front-month check asks Rithmic about, and the dated symbol the chart streams. */
export interface FrontMonthAsk {
  root: string;
  exchange: string;
  ours: string;
}

export interface FrontMonthRunnerDeps {
  frontMonth: (symbol: string, exchange: string) => Promise<RthFrontMonth>;
  onChange: () => void;
}

export const frontMonthKey = (a: FrontMonthAsk): string => `${a.root}|${a.exchange}|${a.ours}`;

/**
 * The Rithmic doctor's front-month check: asked again each time it runs, and its line kept for
 * what it asked. An answer to an earlier ask is dropped.
 */
export class FrontMonthRunner {
  private line: FrontMonthLine | null = null;
  private key: string | null = null;
  private ask = 0;

  constructor(private deps: FrontMonthRunnerDeps) {}

  setDeps(deps: FrontMonthRunnerDeps): void {
    this.deps = deps;
  }

  /** The line of the last check of `ask`, or none while it runs or was about something else. */
  resultFor(ask: FrontMonthAsk | null): FrontMonthLine | null {
    return ask !== null && this.key === frontMonthKey(ask) ? this.line : null;
  }

  run(a: FrontMonthAsk): Promise<void> {
    const n = ++this.ask;
    this.key = frontMonthKey(a);
    this.line = null;
    this.deps.onChange();
    const keep = (line: FrontMonthLine) => {
      if (n !== this.ask) return;
      this.line = line;
      this.deps.onChange();
    };
    return this.deps.frontMonth(a.root, a.exchange).then(
      (r) => keep(frontMonthCheckText({ root: a.root, ours: a.ours, theirs: r?.tradingSymbol || null })),
      (e: unknown) =>
        keep(
          frontMonthCheckText({
            root: a.root,
            ours: a.ours,
            theirs: null,
            error: e instanceof Error ? e.message : String(e),
          }),
        ),
    );
  }
}
