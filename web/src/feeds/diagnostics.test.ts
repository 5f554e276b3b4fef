import { describe, expect, it, vi } from 'vitest';
import { ibErrorKind } from '../data/ib/client';
import {
  connectionReport,
  diagnoseIbLive,
  diagnoseRithmic,
  doctorPortLine,
  doctorVerdict,
  frontMonthCheckText,
  hintWithVerdict,
  isLocalHost,
  marketPhase,
  rithmicReport,
  runIbDoctor,
  type DoctorProbe,
  type HelpLinks,
  type RithmicRecord,
} from './diagnostics';

const LINKS: HelpLinks = { guide: 'https://devuveruziz.com/guide/ib', support: 'help@devuveruziz.com' };
const NONE: HelpLinks = { guide: '', support: '' };
const OPEN = Date.UTC(2026, 11, 16, 15, 0); // a Wednesday, 10:00 New York
const SATURDAY = Date.UTC(2026, 11, 19, 15, 0);

const live = (lastError: string | null, health = 'down', delayed = false, nowMs = OPEN) =>
  diagnoseIbLive({ health, lastError, nowMs, delayed }, LINKS);

describe('the IB live-state diagnosis', () => {
  it.each([
    ['Could not connect to 127.0.0.1:4002: Connection refused (os error 61)', 'gateway-unreachable'],
    ['Error 10167: Requested market data is not subscribed.', 'no-subscription'],
    ['Error 354 for ES', 'no-subscription'],
    ['Error 200: No security definition has been found for the request', 'bad-contract'],
    ['request 2000 rows went quiet', 'stream-quiet'],
    ['Unknown contract symbol "XX"', 'bad-contract'],
    ['Unrecognized timezone "AEST" from IB Gateway', 'gateway-timezone'],
    ['Could not reach the engine', 'engine-down'],
    ['Not connected to IB Gateway. Connect first, then try again.', 'not-connected'],
    ['something odd', 'unknown'],
  ])('%s -> %s', (error, id) => {
    expect(live(error).id).toBe(id);
  });

  it('reads the error text as its kind, and a number inside a longer one does not count', () => {
    expect(ibErrorKind('Could not connect to 127.0.0.1:4002: Connection refused (os error 61)')).toBe(
      'refused',
    );
    expect(live('Error 2000: bad things').id).not.toBe('bad-contract');
  });

  it('names the zone of a timezone failure and says the settings are fine only when a port answered', () => {
    const d = live('Unrecognized timezone "AEST" from IB Gateway');
    expect(d.steps[0]).toBe(
      'IB Gateway connected but reported a timezone ("AEST") DevuverUziz could not match to a known zone. This is not an API-settings problem.',
    );
    expect(d.steps.at(-1)).toBe(
      'If it still will not connect, press Copy report and email it to help@devuveruziz.com and we will add your timezone to the app.',
    );
  });

  it('without an error: closed market, delayed, live and quiet', () => {
    expect(live(null, 'idle', false, SATURDAY)).toMatchObject({
      id: 'market-closed',
      title: 'Market closed (weekend)',
    });
    expect(live(null, 'live', true).id).toBe('delayed-data');
    expect(live(null, 'live').title).toBe('Connected and receiving bars');
    expect(live(null, 'connecting').id).toBe('unknown');
  });

  it('leaves out the guide and support steps when their addresses are empty', () => {
    const withLinks = live('Connection refused');
    const without = diagnoseIbLive(
      { health: 'down', lastError: 'Connection refused', nowMs: OPEN, delayed: false },
      NONE,
    );
    expect(withLinks.steps.at(-1)).toBe('The full guide is at https://devuveruziz.com/guide/ib');
    expect(without.steps).toHaveLength(withLinks.steps.length - 1);
  });
});

const port = (p: number, tcp: DoctorProbe['ports'][number]['tcp'], handshake?: string, raw?: string) =>
  ({
    port: p,
    tcp,
    ...(handshake ? { handshake } : {}),
    ...(raw ? { raw } : {}),
  }) as DoctorProbe['ports'][number];
const probe = (over: Partial<DoctorProbe>): DoctorProbe => ({
  host: '127.0.0.1',
  ports: [],
  atMs: OPEN,
  ...over,
});

describe("the doctor's verdict", () => {
  it.each<[string, DoctorProbe, string, string?]>([
    [
      'a working port with a live error: in use elsewhere, whatever the other ports did',
      probe({ ports: [port(4001, 'refused'), port(4002, 'accepted', 'ok')], liveError: 'client id 326' }),
      'live-connect-blocked',
    ],
    [
      'a working port that served data',
      probe({ ports: [port(4002, 'accepted', 'ok')], barCheck: { ok: true, raw: '' } }),
      'probe-ok',
      'Connected: Gateway answered on port 4002 and served data',
    ],
    [
      'an old session holds the id',
      probe({ ports: [port(4002, 'accepted', 'id-in-use', 'Error 326')] }),
      'client-id-busy',
    ],
    [
      'a refused handshake',
      probe({ ports: [port(4002, 'accepted', 'rejected', 'connection rejected')] }),
      'api-rejected',
    ],
    ['a handshake that hung', probe({ ports: [port(4002, 'accepted', 'timeout')] }), 'api-stalled'],
    [
      'every local port timed out',
      probe({ ports: [port(4001, 'timeout'), port(4002, 'timeout')] }),
      'ports-filtered',
      'Something on this PC is blocking the local connection',
    ],
    [
      '... unless the live error was a refusal',
      probe({ ports: [port(4002, 'timeout')], liveError: 'Connection refused' }),
      'gateway-not-listening',
    ],
    [
      'another host with every port refused',
      probe({ host: '10.0.0.5', ports: [port(4002, 'refused'), port(4001, 'refused')] }),
      'remote-unreachable',
      'Could not reach IB Gateway at 10.0.0.5:4002',
    ],
    [
      'nothing listening here',
      probe({
        ports: [port(4001, 'refused'), port(4002, 'refused'), port(7496, 'refused'), port(7497, 'refused')],
      }),
      'gateway-not-listening',
      'IB Gateway is not running or is not logged in',
    ],
  ])('%s', (_name, p, id, title) => {
    const d = doctorVerdict(p, LINKS);
    expect(d.id).toBe(id);
    if (title) expect(d.title).toBe(title);
  });

  it('a failed bar check is read as a live error, with the sentence for IB on a missing subscription', () => {
    const d = doctorVerdict(
      probe({
        ports: [port(4002, 'accepted', 'ok')],
        barCheck: { ok: false, raw: 'Error 10168: not subscribed' },
      }),
      LINKS,
    );
    expect(d.id).toBe('no-subscription');
    expect(d.ibSupportLine).toBe(
      'If you call IB, read them this: "My API connection works on port 4002, but a market data request returns: Error 10168: not subscribed."',
    );
  });

  it('tells another computer its own address when the connector knows it', () => {
    const d = doctorVerdict(
      probe({ host: '10.0.0.5', localAddress: '10.0.0.25', ports: [port(4002, 'accepted', 'rejected')] }),
      LINKS,
    );
    expect(d.steps[1]).toContain("add this computer's network address, 10.0.0.25, to Trusted IPs.");
  });

  it('a timezone refusal on a port is the timezone verdict with that port', () => {
    const d = doctorVerdict(
      probe({ ports: [port(4002, 'accepted', 'error', 'register_timezone_alias: timezone "XST" unknown')] }),
      LINKS,
    );
    expect(d.id).toBe('gateway-timezone');
    expect(d.steps[0]).toContain('Gateway answered on port 4002 and the API handshake started');
    expect(d.steps[0]).toContain('("XST")');
  });
});

describe('the connection report', () => {
  it.each([
    [port(4001, 'refused'), 'Port 4001: nothing listening (connection refused)'],
    [port(4002, 'timeout'), 'Port 4002: no answer (timed out)'],
    [port(4002, 'error'), 'Port 4002: dial failed (unknown error)'],
    [port(4002, 'accepted', 'ok'), 'Port 4002: answered; IB handshake OK'],
    [
      port(4002, 'accepted', 'id-in-use', 'Error 326'),
      'Port 4002: answered; handshake rejected, client id in use: Error 326',
    ],
    [port(4002, 'accepted', 'timeout'), 'Port 4002: answered; handshake hung'],
    [port(4002, 'accepted', 'reset', 'reset by peer'), 'Port 4002: answered; handshake reset: reset by peer'],
    [port(4002, 'accepted'), 'Port 4002: answered; handshake error'],
  ])('port line %#', (p, line) => {
    expect(doctorPortLine(p)).toBe(line);
  });

  it('writes every part in order', () => {
    const p = probe({
      host: '10.0.0.5',
      localAddress: '10.0.0.25',
      appVersion: '0.2.9',
      os: 'Debian GNU/Linux 13 (trixie) (x86_64)',
      ports: [port(4002, 'accepted', 'id-in-use', 'Error 326'), port(4001, 'refused')],
      barCheck: { ok: false, raw: 'IB returned no bars for the request.' },
      liveError: 'Could not connect',
      atMs: Date.UTC(2026, 11, 16, 15, 0, 5),
    });
    expect(connectionReport(p, doctorVerdict(p, LINKS))).toBe(
      [
        'DevuverUziz connection report (2026-12-16T15:00:05.000Z)',
        'App 0.2.9 on Debian GNU/Linux 13 (trixie) (x86_64)',
        'Checked 10.0.0.5',
        'This computer, as the Gateway sees it: 10.0.0.25',
        'Verdict: Gateway is holding an old DevuverUziz session',
        '',
        'Port 4002: answered; handshake rejected, client id in use: Error 326',
        'Port 4001: nothing listening (connection refused)',
        'Bar check: failed: IB returned no bars for the request.',
        'Live connect error: Could not connect',
        '',
        'Gateway on port 4002 rejects my API client id as already in use: Error 326.',
      ].join('\n'),
    );
  });

  it('without a probe is the short form', () => {
    expect(
      connectionReport(null, { id: 'x', title: 'IB Gateway is not reachable', steps: [] }, 'refused'),
    ).toBe(
      'DevuverUziz connection report\nVerdict: IB Gateway is not reachable\nLive connect error: refused',
    );
  });

  it('the chart hint turns into the verdict while the feed is down', () => {
    const p = probe({ ports: [port(4002, 'refused')] });
    expect(hintWithVerdict('Connecting...', true, p)).toBe('IB Gateway is not running or is not logged in.');
    expect(hintWithVerdict('Connecting...', false, p)).toBe('Connecting...');
    expect(hintWithVerdict('Connecting...', true, null)).toBe('Connecting...');
  });
});

describe('running the doctor', () => {
  const deps = (over = {}) => ({
    inShell: () => true,
    windowLabel: () => 'chart-2',
    check: vi.fn(async () => ({
      ports: [
        {
          port: 4002,
          tcp: 'accepted' as const,
          handshake: 'failed' as const,
          raw: 'Connection rejected by the peer',
        },
        { port: 4001, tcp: 'refused' as const },
      ],
      os: 'linux (x86_64)',
      localAddress: '192.168.1.4',
    })),
    appVersion: async () => '0.2.9',
    now: () => OPEN,
    ...over,
  });

  it("asks the endpoint's candidates with the window's id + 900 and reads a failed handshake as its kind", async () => {
    const d = deps();
    const p = await runIbDoctor('', null, d);
    expect(d.check).toHaveBeenCalledWith({
      host: '127.0.0.1',
      ports: [4002, 7497, 4001, 7496],
      clientId: 908, // chart-2's 8, plus 900
      symbol: null,
      exchange: null,
      contractMonth: null,
    });
    expect(p).toMatchObject({ host: '127.0.0.1', appVersion: '0.2.9', os: 'linux (x86_64)', atMs: OPEN });
    expect(p!.ports[0].handshake).toBe('rejected');
    expect(p!.localAddress).toBeUndefined();
    const remote = await runIbDoctor('10.0.0.5:4002', 'ES', d);
    expect(remote!.localAddress).toBe('192.168.1.4');
  });

  it('answers null outside the shell and on any failure', async () => {
    expect(await runIbDoctor('', null, deps({ inShell: () => false }))).toBeNull();
    expect(await runIbDoctor('', null, deps({ check: () => Promise.reject(new Error('boom')) }))).toBeNull();
  });

  it('tells local hosts apart', () => {
    expect(['localhost', '::1', '127.0.0.2'].every(isLocalHost)).toBe(true);
    expect(['10.0.0.5', 'gw.local', '::2'].some(isLocalHost)).toBe(false);
    expect(marketPhase(SATURDAY).phase).toBe('weekend');
    expect(marketPhase(OPEN)).toEqual({ phase: 'open', line: '', title: '' });
  });
});

const rithmic = (over: Partial<RithmicRecord>): RithmicRecord => ({
  running: true,
  connected: true,
  loggedIn: true,
  systemName: 'Rithmic 01',
  forcedLogout: false,
  lastError: null,
  sub: null,
  lastTradeMs: OPEN - 1000,
  nowMs: OPEN,
  ...over,
});

describe('the Rithmic diagnosis', () => {
  it.each<[string, Partial<RithmicRecord>, string]>([
    [
      'forced logout first',
      { forcedLogout: true, lastError: 'Rithmic rejected the login: x' },
      'forced-logout',
    ],
    ['history login', { lastError: 'Rithmic rejected the history login: no' }, 'history-login-rejected'],
    ['login', { lastError: 'Rithmic rejected the login: bad password' }, 'login-rejected'],
    [
      'symbol',
      { sub: { symbol: 'ESZ6', subscribed: false, rejected: 'no such', lastTradeMs: null } },
      'symbol-refused',
    ],
    [
      'stopped, unreachable',
      { running: false, lastError: 'Rithmic did not answer the login in time.' },
      'unreachable',
    ],
    [
      'stopped with an error',
      { running: false, lastError: 'Rithmic stopped answering heartbeats.' },
      'stopped',
    ],
    ['never started', { running: false }, 'not-connected'],
    ['dropped', { connected: false }, 'reconnecting'],
    ['logging in', { loggedIn: false }, 'connecting'],
    ['closed market', { nowMs: SATURDAY, lastTradeMs: SATURDAY - 100_000 }, 'market-closed'],
    [
      'subscribing',
      { sub: { symbol: 'ESZ6', subscribed: false, rejected: null, lastTradeMs: null } },
      'subscribing',
    ],
    ['Rithmic Test quiet 100 s', { systemName: 'Rithmic Test', lastTradeMs: OPEN - 100_000 }, 'stream-quiet'],
    [
      'Rithmic Test quiet 130 s',
      { systemName: 'Rithmic Test', lastTradeMs: OPEN - 130_000 },
      'test-system-quiet',
    ],
    ['any case of "test"', { systemName: 'RITHMIC TEST', lastTradeMs: OPEN - 130_000 }, 'test-system-quiet'],
    ['quiet', { lastTradeMs: OPEN - 95_000 }, 'stream-quiet'],
    ['well', {}, 'all-well'],
  ])('%s', (_name, over, id) => {
    expect(diagnoseRithmic(rithmic(over), LINKS).id).toBe(id);
  });

  it('reads the reason of a refused login without its prefix', () => {
    expect(
      diagnoseRithmic(rithmic({ lastError: 'Rithmic rejected the login: bad password' }), LINKS).steps[0],
    ).toBe('Rithmic said: bad password');
    expect(diagnoseRithmic(rithmic({ lastError: 'Rithmic rejected the login.' }), LINKS).steps[0]).toBe(
      'Rithmic gave no reason.',
    );
  });

  it('writes its report with ages and numbered steps', () => {
    const r = rithmic({
      systemName: 'Rithmic Test',
      sub: { symbol: 'ESZ6', subscribed: true, rejected: null, lastTradeMs: OPEN - 2500 },
      lastTradeMs: null,
      lastError: 'old error',
    });
    const v = diagnoseRithmic(r, LINKS);
    expect(
      rithmicReport(r, v, '0.2.9', 'linux', ['Front month for ES: Rithmic says ESZ6, matches ours.']),
    ).toBe(
      [
        'DevuverUziz Rithmic report (2026-12-16T15:00:00.000Z)',
        'App 0.2.9 on linux',
        'System: Rithmic Test',
        'Session: running, connected, logged in',
        'Last trade: never',
        'Symbol ESZ6: subscribed, last trade 2s ago',
        'Last error: old error',
        'Front month for ES: Rithmic says ESZ6, matches ours.',
        'Verdict: Connected and receiving trades.',
        '',
        '1. Nothing to fix.',
      ].join('\n'),
    );
  });

  it('compares front months as canonical dated codes', () => {
    expect(frontMonthCheckText({ root: 'ES', ours: 'ESH27', theirs: 'ESH7' }, OPEN)).toEqual({
      text: 'Front month for ES: Rithmic says ESH7, matches ours.',
      agrees: true,
    });
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    expect(frontMonthCheckText({ root: 'ES', ours: 'ESH7', theirs: 'ESM7' }, OPEN).agrees).toBe(false);
    expect(log).toHaveBeenCalledWith(
      '[rithmic] front month check: Front month for ES: Rithmic says ESM7; ours is ESH7 and the chart uses ours.',
    );
    expect(frontMonthCheckText({ root: 'ES', ours: 'ESH7', theirs: null }).agrees).toBeNull();
    expect(frontMonthCheckText({ root: 'ES', ours: 'ESH7', theirs: null, error: 'timed out' }).text).toBe(
      'Rithmic did not answer the front-month check: timed out',
    );
  });
});
