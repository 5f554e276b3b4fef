// The chart's side of the Connection doctor: the IB health classification the dialog shows
// without a check result, the IB doctor check, and the rules of when a check runs.
//
// Stand-in: the classification covers the common rows (not reachable, not connected, quiet
// stream, market closed, delayed, all well) without the guide line, and the verdict over a
// probe only names the first port's outcome; the full diagnosis tables and the support report
// replace both later.
import { ibClientIdFor, ibEndpointCandidates, ibErrorKind } from '../../data/ib/client';
import { resolveIbContract } from '../../data/symbols';
import { windowLabel } from '../../native/bridge';
import { ibDoctorCheck, type DoctorCheckArgs, type DoctorCheckResult } from '../../native/ib';
import { marketClosedStatus } from '../../zevirov/calendar';
import { doctorOnHealth, type Diagnosis } from '../overlays/doctor';

export interface IbLiveState {
  health: string;
  lastError: string | null;
  nowMs: number;
  delayed: boolean;
}

const UNREACHABLE: Omit<Diagnosis, 'raw'> = {
  id: 'gateway-unreachable',
  title: 'IB Gateway is not reachable',
  steps: [
    'Is IB Gateway (or TWS) running and logged in?',
    'Port: leave "Gateway on another computer or port?" in Connections empty; DevuverUziz tries all four standard ports for you (Gateway 4001/4002, TWS 7496/7497).',
    'IB Gateway: open Configure, then Settings, then API, then Settings, and add 127.0.0.1 to Trusted IPs. There is no ActiveX checkbox in Gateway. If you use TWS instead, also tick "Enable ActiveX and Socket Clients".',
    'IB allows ONE login per username at a time; close other sessions (another machine, the mobile app, a website login).',
  ],
};

const ERROR_ROWS: { when: readonly string[]; d: Omit<Diagnosis, 'raw'> }[] = [
  { when: ['could not connect to', 'refused', 'timed out', 'os error'], d: UNREACHABLE },
  {
    when: ['not connected to ib gateway'],
    d: {
      id: 'not-connected',
      title: 'Not connected yet',
      steps: ['Open Connections and press Connect on IB Gateway. If it fails, the reason shows in that row.'],
    },
  },
  {
    when: ['went quiet', 'stream closed'],
    d: {
      id: 'stream-quiet',
      title: 'The bar stream went quiet',
      steps: [
        'The app resubscribes on its own; give it a minute.',
        'IB Gateway restarts itself once a day (the restart time is in its settings); the feed drops briefly then.',
        'If it stays quiet, check Gateway is still logged in.',
      ],
    },
  },
];

/** What the chart's IB state says, for the doctor without a result and for the pill. */
export function diagnoseIbLive(s: IbLiveState): Diagnosis {
  if (s.lastError) {
    const text = s.lastError.toLowerCase();
    const row = ERROR_ROWS.find((r) => r.when.some((w) => text.includes(w)));
    if (row) return { ...row.d, raw: s.lastError };
  }
  const closed = marketClosedStatus(s.nowMs);
  if (closed && (s.health === 'idle' || s.health === 'down' || s.health === 'off')) {
    return {
      id: 'market-closed',
      title: closed.title,
      steps: [
        closed.line,
        'Nothing is wrong; the feed goes quiet when the market does. Loaded history stays on the chart.',
      ],
    };
  }
  if (s.health === 'live' && s.delayed) {
    return {
      id: 'delayed-data',
      title: 'Connected, but IB is sending delayed data (about 15 minutes behind)',
      steps: [
        'You are connected and data is arriving, but IB flagged it as delayed, about 15 minutes behind. The chart works; it is just late.',
      ],
    };
  }
  if (s.health === 'live')
    return { id: 'all-well', title: 'Connected and receiving bars', steps: ['Nothing to fix.'] };
  return {
    id: 'unknown',
    title: 'Feed is quiet and no error was reported',
    steps: [
      'Check IB Gateway is running and logged in. DevuverUziz keeps trying every 5 seconds and connects by itself.',
      'If it keeps happening, use the feedback button and describe what you see; the report carries the connection state.',
    ],
  };
}

export interface DoctorProbe extends DoctorCheckResult {
  host: string;
  atMs: number;
  liveError?: string;
}

/** The connector has no doctor check yet: its refusal ends with this. */
export function isNotAvailable(e: unknown): boolean {
  const text = e instanceof Error ? e.message : String(e);
  return /is not available yet\.?$/.test(text.trim());
}

/** The check's arguments: the setting's candidates, the window's id + 900, the chart's contract. */
export function doctorArgs(
  endpoint: string,
  symbol: string | null,
  label: string,
  nowMs: number,
): DoctorCheckArgs {
  const candidates = ibEndpointCandidates(endpoint);
  let contract: ReturnType<typeof resolveIbContract> | null = null;
  if (symbol && symbol.trim() !== '') {
    try {
      contract = resolveIbContract(symbol, nowMs);
    } catch {
      contract = null;
    }
  }
  return {
    host: candidates[0].host,
    ports: candidates.map((c) => c.port),
    clientId: ibClientIdFor(label) + 900,
    symbol: contract?.symbol ?? null,
    exchange: contract?.exchange ?? null,
    contractMonth: contract?.contractMonth ?? null,
  };
}

/** Runs the connector's check; a failed handshake carries the kind of its text. Throws its failure. */
export async function runIbDoctor(
  endpoint: string,
  symbol: string | null,
  check: (a: DoctorCheckArgs) => Promise<DoctorCheckResult> = ibDoctorCheck,
  nowMs: number = Date.now(),
): Promise<DoctorProbe> {
  const args = doctorArgs(endpoint, symbol, windowLabel(), nowMs);
  const answer = await check(args);
  const ports = answer.ports.map((p) =>
    p.handshake === 'failed' ? { ...p, handshake: ibErrorKind(p.raw ?? '') as typeof p.handshake } : p,
  );
  return { ...answer, ports, host: args.host, atMs: nowMs };
}

/** The verdict of a probe (stand-in: the first telling port decides). */
export function doctorVerdict(probe: DoctorProbe): Diagnosis {
  const ok = probe.ports.find((p) => p.handshake === 'ok');
  if (ok) {
    if (probe.liveError)
      return {
        id: 'live-connect-blocked',
        title: 'IB Gateway is already in use by DevuverUziz',
        steps: [],
        raw: probe.liveError,
      };
    if (probe.barCheck && !probe.barCheck.ok)
      return diagnoseIbLive({
        health: 'down',
        lastError: probe.barCheck.raw || 'IB returned no data.',
        nowMs: probe.atMs,
        delayed: false,
      });
    return {
      id: 'probe-ok',
      title: `Connected: Gateway answered on port ${ok.port} and served data`,
      steps: ['Nothing to fix: Gateway, the port, and your data all answered.'],
    };
  }
  const busy = probe.ports.find((p) => (p.handshake as string) === 'id-in-use');
  if (busy)
    return {
      id: 'client-id-busy',
      title: 'Gateway is holding an old DevuverUziz session',
      steps: [],
      raw: busy.raw,
    };
  const accepted = probe.ports.find((p) => p.tcp === 'accepted');
  if (accepted)
    return {
      id: 'api-rejected',
      title: 'Gateway answered but refused the connection',
      steps: [],
      raw: accepted.raw,
    };
  return { ...UNREACHABLE, raw: probe.liveError };
}

export interface DoctorRunnerDeps {
  inShell: boolean;
  /** Runs one check; resolves with its diagnosis. */
  check: () => Promise<Diagnosis>;
  onChange: () => void;
}

/**
 * One check at a time. A failed check leaves the previous result; a check the connector does
 * not offer yet marks the check unavailable, so the dialog says so instead of offering it.
 */
export class DoctorRunner {
  result: Diagnosis | null = null;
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
