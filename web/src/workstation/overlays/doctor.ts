// The Connection doctor dialog's inputs and the rules that say when its check runs.

export type { Diagnosis } from '../../feeds/diagnostics';

export interface FrontMonthLine {
  text: string;
  /** True, false, or null when the check could not say. */
  agrees: boolean | null;
}

export type DoctorKind = 'ib' | 'rithmic';

/** The Rithmic doctor's part of the dialog: the chart reads Rithmic and keeps its session's status. */
export interface RithmicDoctor {
  loggedIn: boolean;
  frontMonth: FrontMonthLine | null;
  /**
   * The front-month check, while the chart streams from a logged-in Rithmic session; `key`
   * names what it asks, so the open dialog asks again only when that changes.
   */
  frontMonthCheck: { key: string; run: () => void } | null;
}

export function doctorTitle(kind: DoctorKind, rithmicDiagnosis: boolean): string {
  return kind === 'rithmic' && rithmicDiagnosis ? 'Rithmic doctor' : 'Connection doctor';
}

export const FRONT_MONTH_DISAGREES = '#E0B04A';
export const FRONT_MONTH_QUIET = '#8a97ab';

export function frontMonthText(
  check: FrontMonthLine | null,
  loggedIn: boolean,
): { text: string; color: string } {
  if (check)
    return { text: check.text, color: check.agrees === false ? FRONT_MONTH_DISAGREES : FRONT_MONTH_QUIET };
  return {
    text: loggedIn
      ? 'Checking the front month with Rithmic...'
      : 'Front-month check waits for a logged-in session.',
    color: FRONT_MONTH_QUIET,
  };
}

/**
 * What a change of IB health does to the doctor: a drop from "connecting" to "down" runs the
 * check by itself (inside the shell), a new "live" clears the last result.
 */
export function doctorOnHealth(prev: string | null, next: string, inShell: boolean): 'run' | 'clear' | null {
  if (next === 'live' && prev !== 'live') return 'clear';
  if (inShell && prev === 'connecting' && next === 'down') return 'run';
  return null;
}

/** The feedback report's feed status: "<health> (<status text>)" while IB is live, else the data source. */
export function feedbackFeedStatus(
  ibLive: boolean,
  health: string,
  statusText: string,
  source: string,
): string {
  return ibLive ? `${health} (${statusText})` : source;
}

/** The hidden file inputs of the workstation. */
export const FILE_INPUTS = {
  csv: '.csv,text/csv',
  settings: '.json,application/json',
  workspace: '.json,application/json',
  levels: '.json,application/json',
} as const;
