// The chart's side of the Connection doctor: when its check runs, one at a time, and what it
// keeps. The diagnoses themselves live with the feeds.
import type { Diagnosis } from '../overlays/doctor';
import { doctorOnHealth } from '../overlays/doctor';

export {
  connectionReport,
  diagnoseIbLive,
  doctorVerdict,
  runIbDoctor,
  type DoctorProbe,
  type IbLiveState,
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
