// What the page tells the user when a feed does not work: a diagnosis (a short title and steps
// to follow) instead of a raw error, and a plain-text report to copy for support. Every function
// here is total: unknown inputs end in a quiet "unknown", "not listening" or "all well" branch.
import { CONNECTION_GUIDE_URL, SUPPORT_EMAIL } from '../config/support';
import { ibClientIdFor, ibEndpointCandidates, ibErrorKind, type IbErrorKind } from '../data/ib/client';
import { canonicalDatedCode, resolveIbContract } from '../data/symbols';
import { inShell, windowLabel } from '../native/bridge';
import { ibDoctorCheck, type DoctorCheckArgs, type DoctorCheckResult } from '../native/ib';
import { getVersion as appVersion } from '../native/plugins/app';
import { marketClosedStatus } from '../zevirov/calendar';

export interface Diagnosis {
  id: string;
  title: string;
  steps: readonly string[];
  raw?: string;
  /** A sentence to read to IB's support. */
  ibSupportLine?: string;
  /** The sentence the report ends with. */
  supportSentence?: string;
}

/** Where the closing steps point; an empty address leaves its step out. */
export interface HelpLinks {
  guide: string;
  support: string;
}

const LINKS: HelpLinks = { guide: CONNECTION_GUIDE_URL, support: SUPPORT_EMAIL };

const guideLine = (l: HelpLinks): string[] => (l.guide ? [`The full guide is at ${l.guide}`] : []);
const supportLine = (l: HelpLinks): string[] =>
  l.support ? [`Still stuck? Press Copy report and email it to ${l.support}.`] : [];
const rithmicSupportLine = (l: HelpLinks): string[] =>
  l.support ? [`If it keeps happening, press Copy report and email it to ${l.support}.`] : [];

// ---- Market phase ------------------------------------------------------------------------------

export interface MarketPhase {
  phase: 'open' | 'weekend' | 'daily-pause' | 'holiday';
  line: string;
  title: string;
}

export function marketPhase(nowMs: number): MarketPhase {
  const closed = marketClosedStatus(nowMs);
  if (!closed) return { phase: 'open', line: '', title: '' };
  const phase =
    closed.reason === 'weekend' ? 'weekend' : closed.reason === 'break' ? 'daily-pause' : 'holiday';
  return { phase, line: closed.line, title: closed.title };
}

export function isLocalHost(host: string): boolean {
  return host === 'localhost' || host === '::1' || host.startsWith('127.');
}

// ---- IB ------------------------------------------------------------------------------------------

const TRUSTED_IPS_LOCAL =
  'IB Gateway: open Configure, then Settings, then API, then Settings, and add 127.0.0.1 to Trusted IPs. There is no ActiveX checkbox in Gateway.';

/** The zone name of a timezone failure, or undefined when the text is no such failure. */
function timezoneFailure(text: string): { zone: string | null } | undefined {
  const t = text.toLowerCase();
  if (!t.includes('timezone')) return undefined;
  if (!['unrecognized', 'register_timezone_alias', 'ibapi_timezone_aliases'].some((w) => t.includes(w)))
    return undefined;
  const after = text.slice(t.indexOf('timezone'));
  const m = /"([^"]*)"/.exec(after);
  return { zone: m ? m[1] : null };
}

function timezoneDiagnosis(
  raw: string,
  zone: string | null,
  port: number | null,
  links: HelpLinks,
): Diagnosis {
  const zonePart = zone !== null ? ` ("${zone}")` : '';
  const first =
    port !== null
      ? `Gateway answered on port ${port} and the API handshake started, so your API settings are fine. The block is IB Gateway's timezone${zonePart}: DevuverUziz could not match it to a known zone.`
      : `IB Gateway connected but reported a timezone${zonePart} DevuverUziz could not match to a known zone. This is not an API-settings problem.`;
  const steps = [
    first,
    'Fix it in IB Gateway: on the login screen open the settings gear and set the timezone to a full Region/City name (for example Australia/Sydney or America/New_York), not a short code. Then DevuverUziz connects by itself within a few seconds.',
  ];
  if (links.support)
    steps.push(
      `If it still will not connect, press Copy report and email it to ${links.support} and we will add your timezone to the app.`,
    );
  return {
    id: 'gateway-timezone',
    title: "IB Gateway's timezone is not one DevuverUziz recognizes",
    steps,
    raw,
  };
}

/** True when `text` holds `n` as a whole number (not inside a longer run of digits). */
function hasNumber(text: string, n: number): boolean {
  return new RegExp(`(^|[^0-9])${n}([^0-9]|$)`).test(text);
}

export interface IbLiveState {
  /** The chart hook's feed health. */
  health: string;
  lastError: string | null;
  nowMs: number;
  delayed: boolean;
}

function liveErrorRow(error: string, links: HelpLinks): Diagnosis | null {
  const t = error.toLowerCase();
  const has = (...words: string[]) => words.some((w) => t.includes(w));
  if (has('not subscribed', 'market data permissions') || [354, 10167, 10168].some((n) => hasNumber(t, n)))
    return {
      id: 'no-subscription',
      title: 'Your IB login has no live data subscription for this market',
      steps: [
        'Log in to IB Account Management (the website), open Settings, then Market Data Subscriptions.',
        'Add a CME real-time bundle (CME Real-Time NP is the usual one for ES).',
        'Log OUT of IB Gateway and back in; subscriptions load at login.',
        ...guideLine(links),
      ],
      raw: error,
    };
  if (
    has(
      'charts futures only',
      'rolls monthly',
      'could not resolve contract',
      'unknown contract symbol',
      'invalid contract string',
      'unknown month code',
      'invalid year',
    )
  )
    return {
      id: 'bad-contract',
      title: 'That symbol did not resolve',
      steps: [
        error || 'The symbol could not be resolved.',
        'Nothing was dialed; IB Gateway is not involved. Pick the symbol again with the ticker button at the top of the chart.',
        'A root like ES or NQ loads the front quarter automatically; a dated code (ESU6, ESU26) picks the month.',
      ],
      raw: error,
    };
  if (has('no security definition', 'invalid contract') || hasNumber(t, 200))
    return {
      id: 'bad-contract',
      title: 'IB does not recognize this contract',
      steps: [
        'Check the symbol: a root like ES or NQ loads the front quarter automatically; a dated code needs a month that has not expired.',
        'The front month rolls every quarter; an expired month returns nothing.',
        'Pick the symbol again from the symbol search.',
      ],
      raw: error,
    };
  const tz = timezoneFailure(error);
  if (tz) return timezoneDiagnosis(error, tz.zone, null, links);
  if (has('could not connect to', 'refused', 'timed out', 'os error'))
    return {
      id: 'gateway-unreachable',
      title: 'IB Gateway is not reachable',
      steps: [
        'Is IB Gateway (or TWS) running and logged in?',
        'Port: leave "Gateway on another computer or port?" in Connections empty; DevuverUziz tries all four standard ports for you (Gateway 4001/4002, TWS 7496/7497).',
        `${TRUSTED_IPS_LOCAL} If you use TWS instead, also tick "Enable ActiveX and Socket Clients".`,
        'IB allows ONE login per username at a time; close other sessions (another machine, the mobile app, a website login).',
        ...guideLine(links),
      ],
      raw: error,
    };
  if (has('could not reach the engine'))
    return {
      id: 'engine-down',
      title: 'The engine is not running (dev path)',
      steps: [
        'Start the engine, then press Connect again. Packaged builds talk to Gateway directly and never need it.',
      ],
      raw: error,
    };
  if (has('not connected to ib gateway'))
    return {
      id: 'not-connected',
      title: 'Not connected yet',
      steps: ['Open Connections and press Connect on IB Gateway. If it fails, the reason shows in that row.'],
      raw: error,
    };
  if (has('went quiet', 'stream closed'))
    return {
      id: 'stream-quiet',
      title: 'The bar stream went quiet',
      steps: [
        'The app resubscribes on its own; give it a minute.',
        'IB Gateway restarts itself once a day (the restart time is in its settings); the feed drops briefly then.',
        'If it stays quiet, check Gateway is still logged in.',
      ],
      raw: error,
    };
  return null;
}

/** What an IB chart's state says. */
export function diagnoseIbLive(s: IbLiveState, links: HelpLinks = LINKS): Diagnosis {
  if (s.lastError) {
    const row = liveErrorRow(s.lastError, links);
    if (row) return row;
  }
  const market = marketPhase(s.nowMs);
  if (market.phase !== 'open' && (s.health === 'idle' || s.health === 'down' || s.health === 'off'))
    return {
      id: 'market-closed',
      title: market.title,
      steps: [
        market.line,
        'Nothing is wrong; the feed goes quiet when the market does. Loaded history stays on the chart.',
      ],
    };
  if (s.health === 'live' && s.delayed)
    return {
      id: 'delayed-data',
      title: 'Connected, but IB is sending delayed data (about 15 minutes behind)',
      steps: [
        'You are connected and data is arriving, but IB flagged it as delayed, about 15 minutes behind. The chart works; it is just late.',
        'On a paper trading login, turn on real-time data: go to the Interactive Brokers website, open Account Settings, under Account Configuration, click on Paper Trading Account, and set "Share real-time market data subscriptions with paper trading account" to Yes. Give it a while to switch on.',
        'IB streams your market data to one login at a time. Close any other IB session on the same account, especially the IBKR app on your phone or a second Trader Workstation, then DevuverUziz connects by itself within a few seconds.',
        ...guideLine(links),
      ],
    };
  if (s.health === 'live')
    return { id: 'all-well', title: 'Connected and receiving bars', steps: ['Nothing to fix.'] };
  return {
    id: 'unknown',
    title: 'Feed is quiet and no error was reported',
    steps: [
      'Check IB Gateway is running and logged in. DevuverUziz keeps trying every 5 seconds and connects by itself.',
      'If it keeps happening, use the feedback button and describe what you see; the report carries the connection state.',
      ...guideLine(links),
    ],
  };
}

export type DoctorHandshake = 'ok' | 'timeout' | IbErrorKind;

export interface DoctorPort {
  port: number;
  tcp: 'accepted' | 'refused' | 'timeout' | 'error';
  handshake?: DoctorHandshake;
  raw?: string;
}

/** The page's form of the connector's doctor check. */
export interface DoctorProbe {
  host: string;
  ports: DoctorPort[];
  barCheck?: { ok: boolean; raw: string };
  appVersion?: string;
  os?: string;
  atMs: number;
  localAddress?: string;
  /** The live connect error, added by the caller. */
  liveError?: string;
}

export interface DoctorRunDeps {
  inShell: () => boolean;
  windowLabel: () => string;
  check: (args: DoctorCheckArgs) => Promise<DoctorCheckResult>;
  appVersion: () => Promise<string>;
  now: () => number;
}

const RUN_DEPS: DoctorRunDeps = {
  inShell,
  windowLabel,
  check: ibDoctorCheck,
  appVersion,
  now: () => Date.now(),
};

/** The connector's doctor check over the endpoint setting's candidates; null outside the shell or on any failure. */
export async function runIbDoctor(
  endpointSetting: string,
  symbol?: string | null,
  deps: DoctorRunDeps = RUN_DEPS,
): Promise<DoctorProbe | null> {
  if (!deps.inShell()) return null;
  try {
    const nowMs = deps.now();
    const candidates = ibEndpointCandidates(endpointSetting);
    let contract: ReturnType<typeof resolveIbContract> | null = null;
    if (symbol && symbol.trim() !== '') {
      try {
        contract = resolveIbContract(symbol, nowMs);
      } catch {
        contract = null;
      }
    }
    const host = candidates[0].host;
    const answer = await deps.check({
      host,
      ports: candidates.map((c) => c.port),
      clientId: ibClientIdFor(deps.windowLabel()) + 900,
      symbol: contract?.symbol ?? null,
      exchange: contract?.exchange ?? null,
      contractMonth: contract?.contractMonth ?? null,
    });
    const ports: DoctorPort[] = answer.ports.map((p) => {
      const out: DoctorPort = { port: p.port, tcp: p.tcp };
      if (p.handshake) out.handshake = p.handshake === 'failed' ? ibErrorKind(p.raw ?? '') : p.handshake;
      if (p.raw !== undefined) out.raw = p.raw;
      return out;
    });
    const probe: DoctorProbe = { host, ports, atMs: nowMs };
    if (answer.barCheck) probe.barCheck = answer.barCheck;
    const version = await deps.appVersion().catch(() => null);
    if (version) probe.appVersion = version;
    if (answer.os) probe.os = answer.os;
    if (!isLocalHost(host) && answer.localAddress) probe.localAddress = answer.localAddress;
    return probe;
  } catch {
    return null;
  }
}

/** The verdict over a probe: the first rule that matches. */
export function doctorVerdict(probe: DoctorProbe, links: HelpLinks = LINKS): Diagnosis {
  const local = isLocalHost(probe.host);
  const withHandshake = (h: DoctorHandshake) => probe.ports.find((p) => p.handshake === h);

  const ok = withHandshake('ok');
  if (ok) {
    if (probe.liveError)
      return {
        id: 'live-connect-blocked',
        title: 'IB Gateway is already in use by DevuverUziz',
        steps: [
          'IB Gateway is working, but DevuverUziz on another computer, or another copy on this one, is already connected to it. DevuverUziz uses IB Gateway from one place at a time: disconnect it there to chart here.',
          'If this computer was connected a moment ago (after sleep or a crash), IB Gateway may still be holding the old connection. Wait a minute or restart IB Gateway, then DevuverUziz connects by itself.',
          ...supportLine(links),
        ],
        raw: probe.liveError,
      };
    if (probe.barCheck && !probe.barCheck.ok) {
      const raw = probe.barCheck.raw;
      const d = diagnoseIbLive(
        { health: 'down', lastError: raw || 'IB returned no data.', nowMs: probe.atMs, delayed: false },
        links,
      );
      if (d.id === 'no-subscription')
        d.ibSupportLine = `If you call IB, read them this: "My API connection works on port ${ok.port}, but a market data request returns: ${raw || 'no data'}."`;
      return d;
    }
    return {
      id: 'probe-ok',
      title: `Connected: Gateway answered on port ${ok.port} and served data`,
      steps: ['Nothing to fix: Gateway, the port, and your data all answered.'],
    };
  }

  const busy = withHandshake('id-in-use');
  if (busy)
    return {
      id: 'client-id-busy',
      title: 'Gateway is holding an old DevuverUziz session',
      steps: [
        `Gateway answered on port ${busy.port}, but it thinks DevuverUziz is still connected from before, so it refused a second copy.`,
        'DevuverUziz normally fixes this by itself in a few seconds. If this message stays, restart IB Gateway and log in fully; DevuverUziz connects by itself.',
        ...supportLine(links),
      ],
      raw: busy.raw,
      supportSentence: `Gateway on port ${busy.port} rejects my API client id as already in use: ${busy.raw || 'error 326'}.`,
    };

  const refusedHandshake = withHandshake('rejected') ?? withHandshake('reset') ?? withHandshake('error');
  if (refusedHandshake) {
    const tz = timezoneFailure(refusedHandshake.raw ?? '');
    if (tz) return timezoneDiagnosis(refusedHandshake.raw ?? '', tz.zone, refusedHandshake.port, links);
    const p = refusedHandshake.port;
    const settings = local
      ? `${TRUSTED_IPS_LOCAL} On TWS, also tick "Enable ActiveX and Socket Clients".`
      : probe.localAddress
        ? `On the other computer, in IB Gateway, open Configure, then Settings, then API, then Settings. Untick "Allow connections from localhost only" and add this computer's network address, ${probe.localAddress}, to Trusted IPs.`
        : `On the other computer, in IB Gateway, open Configure, then Settings, then API, then Settings. Untick "Allow connections from localhost only" and add this computer's network address to Trusted IPs. Use the network address (like 10.0.0.25), not the MAC address.`;
    return {
      id: 'api-rejected',
      title: 'Gateway answered but refused the connection',
      steps: [
        `Something is listening on port ${p}, but it closed the door during the handshake. This is almost always the API settings.`,
        settings,
        'Then DevuverUziz connects by itself within a few seconds.',
        ...supportLine(links),
      ],
      raw: refusedHandshake.raw,
      supportSentence: `Gateway accepts the TCP connection on port ${p} but rejects the API handshake: ${refusedHandshake.raw || 'no reason given'}.`,
    };
  }

  const stalled = withHandshake('timeout') ?? probe.ports.find((p) => p.tcp === 'accepted');
  if (stalled) {
    const p = stalled.port;
    const look = local
      ? 'Look at the Gateway window: it may be showing a popup asking to accept an incoming connection. Click Accept, and add 127.0.0.1 to Trusted IPs so it stops asking.'
      : probe.localAddress
        ? `Look at the Gateway window on the other computer: it may be asking to accept an incoming connection. Click Accept, and add this computer's network address, ${probe.localAddress}, to Trusted IPs so it stops asking.`
        : "Look at the Gateway window on the other computer: it may be asking to accept an incoming connection. Click Accept, and add this computer's network address to Trusted IPs so it stops asking.";
    return {
      id: 'api-stalled',
      title: 'Gateway answered but never finished the handshake',
      steps: [
        `Something is listening on port ${p}, but the handshake hung.`,
        look,
        'If there is no popup, restart Gateway and log in fully; DevuverUziz connects by itself.',
        ...supportLine(links),
      ],
      raw: stalled.raw,
      supportSentence: `Gateway accepts the TCP connection on port ${p} but the API handshake never completes.`,
    };
  }

  if (
    local &&
    probe.ports.length > 0 &&
    probe.ports.every((p) => p.tcp === 'timeout') &&
    ibErrorKind(probe.liveError ?? '') !== 'refused'
  )
    return {
      id: 'ports-filtered',
      title: 'Something on this PC is blocking the local connection',
      steps: [
        'The app tried every IB port and each one timed out instead of answering. On this computer a closed port answers instantly, so a timeout means something is quietly dropping the connection.',
        'First, make sure IB Gateway or TWS is actually open and logged all the way in. If it is not, open it and finish the login; DevuverUziz connects by itself.',
        'If Gateway is already running, the usual cause is antivirus or firewall software (or a VPN) filtering local connections. Allow DevuverUziz and IB Gateway through it, or pause it briefly to test; DevuverUziz keeps trying and connects by itself.',
        ...guideLine(links),
        ...supportLine(links),
      ],
      raw: probe.liveError,
    };

  if (!local) {
    const first = probe.ports[0]?.port;
    const allRefused = probe.ports.length > 0 && probe.ports.every((p) => p.tcp === 'refused');
    return {
      id: 'remote-unreachable',
      title: `Could not reach IB Gateway at ${probe.host}${first !== undefined ? `:${first}` : ''}`,
      steps: [
        allRefused
          ? `That computer answered, but nothing is listening on port ${first}. Make sure IB Gateway is running and logged in there, and that ${first} is the Socket port in its API settings.`
          : `Nothing came back from ${probe.host}. Check that the other computer is on and awake and that the address is right. If it is, its firewall is likely blocking IB Gateway: allow IB Gateway through the firewall on private networks.`,
        ...guideLine(links),
        ...supportLine(links),
      ],
      raw: probe.liveError,
    };
  }

  return {
    id: 'gateway-not-listening',
    title: 'IB Gateway is not running or is not logged in',
    steps: [
      'Nothing answered on any IB port, so no Gateway or TWS is listening on this computer right now.',
      'Gateway signs itself out once a day. Open IB Gateway, log in all the way, and this connects by itself.',
      ...guideLine(links),
      ...supportLine(links),
    ],
    raw: probe.liveError,
  };
}

export function doctorPortLine(p: DoctorPort): string {
  const at = `Port ${p.port}`;
  if (p.tcp === 'refused') return `${at}: nothing listening (connection refused)`;
  if (p.tcp === 'timeout') return `${at}: no answer (timed out)`;
  if (p.tcp === 'error') return `${at}: dial failed (${p.raw || 'unknown error'})`;
  const h = p.handshake ?? 'error';
  if (h === 'ok') return `${at}: answered; IB handshake OK`;
  const tail = p.raw ? `: ${p.raw}` : '';
  if (h === 'id-in-use') return `${at}: answered; handshake rejected, client id in use${tail}`;
  if (h === 'timeout') return `${at}: answered; handshake hung${tail}`;
  return `${at}: answered; handshake ${h}${tail}`;
}

/** The support report of a doctor run; without a probe, the short form the Connections row copies. */
export function connectionReport(
  probe: DoctorProbe | null,
  verdict: Diagnosis,
  liveError?: string | null,
): string {
  if (!probe) {
    const lines = ['DevuverUziz connection report', `Verdict: ${verdict.title}`];
    if (liveError) lines.push(`Live connect error: ${liveError}`);
    return lines.join('\n');
  }
  const when = Number.isFinite(probe.atMs) ? ` (${new Date(probe.atMs).toISOString()})` : '';
  const lines = [
    `DevuverUziz connection report${when}`,
    `App ${probe.appVersion || 'unknown'} on ${probe.os || 'unknown'}`,
    `Checked ${probe.host}`,
  ];
  if (!isLocalHost(probe.host) && probe.localAddress)
    lines.push(`This computer, as the Gateway sees it: ${probe.localAddress}`);
  lines.push(`Verdict: ${verdict.title}`, '');
  for (const p of probe.ports) lines.push(doctorPortLine(p));
  if (probe.barCheck)
    lines.push(
      probe.barCheck.ok
        ? 'Bar check: OK, data served'
        : `Bar check: failed${probe.barCheck.raw ? `: ${probe.barCheck.raw}` : ''}`,
    );
  if (probe.liveError) lines.push(`Live connect error: ${probe.liveError}`);
  if (verdict.supportSentence) lines.push('', verdict.supportSentence);
  return lines.join('\n');
}

/** The connect hint of the chart: the verdict's title while the feed is down and a probe exists. */
export function hintWithVerdict(
  hint: string | null,
  healthDown: boolean,
  probe: DoctorProbe | null,
): string | null {
  if (healthDown && probe) return `${doctorVerdict(probe).title}.`;
  return hint;
}

// ---- Rithmic ---------------------------------------------------------------------------------------

export interface RithmicRecord {
  running: boolean;
  connected: boolean;
  loggedIn: boolean;
  systemName: string;
  forcedLogout: boolean;
  lastError: string | null;
  sub: { symbol: string; subscribed: boolean; rejected: string | null; lastTradeMs: number | null } | null;
  lastTradeMs: number | null;
  nowMs: number;
}

function loginReason(error: string): string {
  let r = error;
  for (const prefix of ['Rithmic rejected the history login', 'Rithmic rejected the login'])
    if (r.startsWith(prefix)) {
      r = r.slice(prefix.length);
      break;
    }
  r = r.replace(/^[:\s]+/, '');
  return r === '.' ? '' : r;
}

const reasonLine = (reason: string) => (reason ? `Rithmic said: ${reason}` : 'Rithmic gave no reason.');

function loginSteps(reason: string, links: HelpLinks): string[] {
  return [
    reasonLine(reason),
    'Check your username, password and system.',
    'If they are right, two things are common: your broker or prop firm may need to allow the DevuverUziz app for your login, or the login may be a demo or trial (DevuverUziz needs a paid market data subscription).',
    'To check the first, log in with the same details in R|Trader Pro. If that works, ask your firm to enable DevuverUziz.',
    ...rithmicSupportLine(links),
  ];
}

export function diagnoseRithmic(r: RithmicRecord, links: HelpLinks = LINKS): Diagnosis {
  const error = r.lastError ?? '';
  const raw = r.lastError ?? undefined;
  if (r.forcedLogout)
    return {
      id: 'forced-logout',
      title: 'Your Rithmic login opened a data session somewhere else.',
      steps: [
        'Rithmic allows one data session per login. Another app (Bookmap, Jigsaw, R|Trader Pro) or another computer took it, and Rithmic ended this one; DevuverUziz does not reconnect on its own so the two do not fight.',
        'Close the other session, then press Connect.',
        'To run both at once, ask your broker to set your login to 2 data sessions; the exchange charges its data fee per session.',
      ],
      raw,
    };
  if (error.startsWith('Rithmic rejected the history login'))
    return {
      id: 'history-login-rejected',
      title: 'Rithmic refused the history login.',
      steps: [
        "Live trades still stream; today's earlier trades and stored days wait on the history plant.",
        ...loginSteps(loginReason(error), links),
      ],
      raw,
    };
  if (error.startsWith('Rithmic rejected the login'))
    return {
      id: 'login-rejected',
      title: 'Rithmic did not accept this login.',
      steps: loginSteps(loginReason(error), links),
      raw,
    };
  if (r.sub?.rejected !== null && r.sub?.rejected !== undefined)
    return {
      id: 'symbol-refused',
      title: `Rithmic refused ${r.sub.symbol}.`,
      steps: [reasonLine(r.sub.rejected), 'Check with your broker for the correct symbol.'],
      raw,
    };
  if (!r.running) {
    const t = error.toLowerCase();
    if (
      error &&
      ['timed out', 'connection failed', 'connection closed', 'did not answer'].some((w) => t.includes(w))
    )
      return {
        id: 'unreachable',
        title: "Rithmic's gateway did not answer.",
        steps: [
          reasonLine(error),
          'Check the internet connection. The gateway address is wss on port 443, so a work firewall can block it.',
          'Rithmic posts outages on its status page.',
          'Press Connect to try again.',
        ],
        raw,
      };
    if (error)
      return {
        id: 'stopped',
        title: 'The Rithmic stream stopped.',
        steps: [reasonLine(error), 'Disconnect and reconnect to try again.', ...rithmicSupportLine(links)],
        raw,
      };
    return {
      id: 'not-connected',
      title: 'Not connected yet.',
      steps: ['Press Connect in the Data rail. If it fails, come back here for the reason.'],
    };
  }
  if (!r.connected)
    return {
      id: 'reconnecting',
      title: 'The Rithmic connection dropped; reconnecting.',
      steps: [
        reasonLine(error),
        "The app keeps retrying on its own, 1 second doubling to 30. Today's trades re-load when it reconnects.",
        'If it stays down, check the internet connection; Rithmic posts outages on its status page.',
      ],
      raw,
    };
  if (!r.loggedIn)
    return { id: 'connecting', title: 'Connecting to Rithmic.', steps: ['Logging in; give it a moment.'] };
  const last = Math.max(r.lastTradeMs ?? -Infinity, r.sub?.lastTradeMs ?? -Infinity);
  const quiet = Number.isFinite(last) ? r.nowMs - last : Infinity;
  const market = marketPhase(r.nowMs);
  if (market.phase !== 'open' && quiet > 90_000)
    return {
      id: 'market-closed',
      title: market.title,
      steps: [
        market.line,
        'Nothing is wrong; the feed goes quiet when the market does. Loaded history stays on the chart.',
      ],
    };
  if (r.sub && !r.sub.subscribed)
    return {
      id: 'subscribing',
      title: `Subscribing ${r.sub.symbol}.`,
      steps: ['Waiting for Rithmic to acknowledge the symbol; give it a moment.'],
    };
  // Any case: the system is named "Rithmic Test" in the gateway's list.
  if (r.systemName.toLowerCase().includes('test') && quiet > 120_000)
    return {
      id: 'test-system-quiet',
      title: 'Rithmic Test has gone quiet.',
      steps: [
        'Rithmic Test serves a simulated tape that pauses at times; nothing is wrong, and nothing from it is stored.',
        "For live data, connect through your broker's system (Rithmic 01 or your prop firm's).",
      ],
    };
  if (quiet > 90_000)
    return {
      id: 'stream-quiet',
      title: 'The trade stream went quiet.',
      steps: [
        'Rithmic is still answering heartbeats, so the line is up; the tape may simply be slow.',
        'If it stays quiet through active hours, disconnect and reconnect.',
        ...rithmicSupportLine(links),
      ],
    };
  return { id: 'all-well', title: 'Connected and receiving trades.', steps: ['Nothing to fix.'] };
}

function age(nowMs: number, at: number | null): string {
  if (at === null || !Number.isFinite(at)) return 'never';
  return `${Math.max(0, Math.floor((nowMs - at) / 1000))}s ago`;
}

export function rithmicReport(
  r: RithmicRecord,
  verdict: Diagnosis,
  appVersionText: string,
  platform: string,
  extraLines: readonly string[] = [],
): string {
  const session = [
    r.running ? 'running' : 'stopped',
    r.connected ? 'connected' : 'not connected',
    r.loggedIn ? 'logged in' : 'not logged in',
  ].join(', ');
  const lines = [
    `DevuverUziz Rithmic report (${new Date(r.nowMs).toISOString()})`,
    `App ${appVersionText} on ${platform}`,
    `System: ${r.systemName.trim() || 'none'}`,
    `Session: ${session}${r.forcedLogout ? ', forced logout' : ''}`,
    `Last trade: ${age(r.nowMs, r.lastTradeMs)}`,
  ];
  if (r.sub) {
    const state =
      r.sub.rejected !== null
        ? `refused (${r.sub.rejected})`
        : r.sub.subscribed
          ? 'subscribed'
          : 'not yet subscribed';
    lines.push(`Symbol ${r.sub.symbol}: ${state}, last trade ${age(r.nowMs, r.sub.lastTradeMs)}`);
  }
  if (r.lastError) lines.push(`Last error: ${r.lastError}`);
  lines.push(...extraLines, `Verdict: ${verdict.title}`, '');
  verdict.steps.forEach((s, i) => lines.push(`${i + 1}. ${s}`));
  return lines.join('\n');
}

export interface FrontMonthCheck {
  root: string;
  ours: string;
  theirs: string | null;
  error?: string;
}

function canonical(code: string, nowMs: number): string {
  try {
    return canonicalDatedCode(code, nowMs);
  } catch {
    return code.trim().toUpperCase();
  }
}

export function frontMonthCheckText(
  c: FrontMonthCheck,
  nowMs: number = Date.now(),
): { text: string; agrees: boolean | null } {
  if (c.error !== undefined)
    return { text: `Rithmic did not answer the front-month check: ${c.error}`, agrees: null };
  if (!c.theirs)
    return { text: `Rithmic's front-month check for ${c.root} returned no symbol.`, agrees: null };
  if (canonical(c.theirs, nowMs) === canonical(c.ours, nowMs))
    return { text: `Front month for ${c.root}: Rithmic says ${c.theirs}, matches ours.`, agrees: true };
  const text = `Front month for ${c.root}: Rithmic says ${c.theirs}; ours is ${c.ours} and the chart uses ours.`;
  console.log(`[rithmic] front month check: ${text}`);
  return { text, agrees: false };
}
