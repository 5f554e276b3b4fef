import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  connectFailureSummary,
  connectIbGateway,
  countsTowardHint,
  dropIbFeed,
  holdIbFeed,
  ibClientIdFor,
  ibEndpointCandidates,
  ibErrorKind,
  noteIbActivity,
  requestIbBars,
  requestIbContinuous,
  requestIbDaily,
  resetIbClientState,
  startIbTicks,
  windowClientId,
} from './client';

type Answer = (cmd: string, args: Record<string, unknown>) => unknown;

function installShell(answer: Answer, label = 'main') {
  const fn = vi.fn(async (cmd: string, args: Record<string, unknown>) => answer(cmd, args));
  vi.stubGlobal('window', { __bx: { label, invoke: fn } });
  return fn;
}

const connected = { connected: true, server_version: 176, connection_time: 'x', feeds: [], tickers: [] };
const refused = (host: string, port: number) => `Could not connect to ${host}:${port}: Connection refused`;

beforeEach(() => resetIbClientState());
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('endpoint candidates and client ids', () => {
  const auto = [4002, 7497, 4001, 7496].map((port) => ({ host: '127.0.0.1', port }));
  it.each([
    ['', auto],
    ['  AUTO ', auto],
    ['4001', [{ host: '127.0.0.1', port: 4001 }]],
    ['70000', [{ host: '127.0.0.1', port: 4002 }]],
    ['0', [{ host: '127.0.0.1', port: 4002 }]],
    ['10.0.0.5', [{ host: '10.0.0.5', port: 4002 }]],
    ['gw:7497', [{ host: 'gw', port: 7497 }]],
    ['gw:abc', [{ host: 'gw', port: 4002 }]],
    ['gw:', [{ host: 'gw', port: 4002 }]],
    ['10.0.0.5:99999', [{ host: '10.0.0.5', port: 4002 }]],
  ])('%j', (setting, expected) => {
    expect(ibEndpointCandidates(setting)).toEqual(expected);
  });

  it.each([
    ['main', 7],
    ['chart-1', 7],
    ['chart-3', 9],
    ['chart-12', 18],
    ['chart-x', 7],
    ['grid-2', 7],
  ])('%s connects with client id %i', (label, id) => {
    expect(ibClientIdFor(label)).toBe(id);
  });

  it('reads the current window label', () => {
    installShell(() => null, 'chart-3');
    expect(windowClientId()).toBe(9);
  });
});

describe('ibErrorKind', () => {
  it.each([
    ['Error 326: Unable to connect as the client id is already in use.', 'id-in-use'],
    ['client id already in use', 'id-in-use'],
    ['Could not connect to 127.0.0.1:4002: Connection rejected by peer', 'rejected'],
    ['Could not connect to 127.0.0.1:4002: Connection refused', 'refused'],
    ['Could not connect to h:1: No answer within 3 seconds (timed out)', 'timeout'],
    ['socket timeout', 'timeout'],
    ['Connection reset by peer', 'reset'],
    ['Port 13260 busy', 'error'],
    ['', 'error'],
  ])('%j is %s', (text, kind) => {
    expect(ibErrorKind(text)).toBe(kind);
  });
});

describe('connectIbGateway', () => {
  it('retries a client id in use once after 2 s on the same port before trying the next', async () => {
    vi.useFakeTimers();
    const calls: string[] = [];
    installShell((cmd, a) => {
      calls.push(`${a.port}/${a.clientId}@${Date.now()}`);
      if (a.port === 4002)
        throw new Error('Could not connect to 127.0.0.1:4002: Error 326 client id is already in use');
      return connected;
    }, 'chart-2');
    const start = Date.now();
    const result = connectIbGateway('auto');
    await vi.advanceTimersByTimeAsync(1999);
    expect(calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    await expect(result).resolves.toEqual({ ok: true, host: '127.0.0.1', port: 7497 });
    expect(calls).toEqual([`4002/8@${start}`, `4002/8@${start + 2000}`, `7497/8@${start + 2000}`]);
  });

  it('records a refused port at once and summarises every port', async () => {
    installShell((_cmd, a) => {
      throw new Error(refused('127.0.0.1', a.port as number));
    });
    const result = await connectIbGateway('');
    expect(result).toEqual({
      ok: false,
      error:
        'Could not connect to IB Gateway or TWS on 127.0.0.1 (ports 4002, 7497, 4001, 7496). Every port: Connection refused. Make sure IB Gateway is running and logged in. If you use TWS, also turn on API connections and add 127.0.0.1 to its Trusted IPs.',
      portErrors: [4002, 7497, 4001, 7496].map((port) => ({
        host: '127.0.0.1',
        port,
        error: refused('127.0.0.1', port),
      })),
    });
  });

  it('keeps both texts of a failed retry, or says it still could not connect', async () => {
    vi.useFakeTimers();
    let n = 0;
    installShell(() => {
      n++;
      throw new Error(n === 1 ? 'Could not connect to gw:7497: Connection reset by peer' : '');
    });
    const result = connectIbGateway('gw:7497');
    await vi.advanceTimersByTimeAsync(2000);
    const r = await result;
    expect(r.ok).toBe(false);
    if (r.ok) return;
    expect(r.portErrors[0].error).toBe(
      'Could not connect to gw:7497: Connection reset by peer (retried on the same client id after 2 s: Could not connect to IB Gateway.)',
    );
  });
});

describe('connectFailureSummary', () => {
  const e = (host: string, port: number, error: string) => ({ host, port, error });
  it.each([
    [[], 'Could not connect to IB Gateway or TWS.'],
    [
      [
        e(
          '127.0.0.1',
          4002,
          'Could not connect to 127.0.0.1:4002: It answered, but the IB handshake did not finish within 30 seconds (timed out)',
        ),
      ],
      'Could not connect to IB Gateway or TWS on 127.0.0.1:4002. It answered, but the IB handshake did not finish within 30 seconds (timed out). If Gateway or TWS is running, turn on API connections and add 127.0.0.1 to its Trusted IPs.',
    ],
    [
      [e('gw', 4002, refused('gw', 4002))],
      'Could not connect to IB Gateway or TWS on gw:4002. Connection refused. Make sure IB Gateway is running and logged in on that computer.',
    ],
    [
      [e('10.0.0.5', 4002, 'Could not connect to 10.0.0.5:4002: No answer within 3 seconds (timed out)')],
      "Could not connect to IB Gateway or TWS on 10.0.0.5:4002. No answer within 3 seconds (timed out). Check the address, and allow IB Gateway through that computer's firewall.",
    ],
    [
      [
        e(
          '10.0.0.5',
          4002,
          'Could not connect to 10.0.0.5:4002: It answered, but the IB handshake did not finish within 30 seconds (timed out)',
        ),
      ],
      'Could not connect to IB Gateway or TWS on 10.0.0.5:4002. It answered, but the IB handshake did not finish within 30 seconds (timed out). On that computer, untick "Allow connections from localhost only" in IB Gateway\'s API settings and add this computer\'s network address to Trusted IPs.',
    ],
    [
      [
        e('localhost', 4002, refused('localhost', 4002)),
        e('localhost', 7497, 'Could not connect to localhost:7497: No answer within 3 seconds (timed out)'),
      ],
      'Could not connect to IB Gateway or TWS on localhost. Port 4002: Connection refused. Port 7497: No answer within 3 seconds (timed out). If Gateway or TWS is running, turn on API connections and add 127.0.0.1 to its Trusted IPs.',
    ],
  ])('case %#', (entries, text) => {
    expect(connectFailureSummary(entries)).toBe(text);
  });
});

describe('requestIbBars', () => {
  it('inside the shell connects, then asks the connector for the resolved contract', async () => {
    const fn = installShell((cmd) => {
      if (cmd === 'ib_direct_connect') return connected;
      return {
        contract: 'ES:202609',
        status: 'live',
        count: 1,
        bars: [{ time: 60_000, open: 1, high: 2, low: 0.5, close: 1.5, volume: null }],
      };
    });
    const answer = await requestIbBars({ symbol: 'ESU6', endpoint: '4002' }, 120);
    expect(answer.status).toBe('live');
    expect(answer.bars[0]).toMatchObject({ time: 60_000, close: 1.5 });
    expect(answer.bars[0].volume).toBeNaN();
    expect(fn.mock.calls[1]).toEqual([
      'ib_bars',
      { symbol: 'ES', exchange: 'CME', contractMonth: '202609', days: 10, sinceMs: 120 },
    ]);
  });

  it.each([
    ['status error', { status: 'error', error: 'Bar stream closed.', bars: [] }, 'Bar stream closed.'],
    ['status error without text', { status: 'error', bars: [] }, 'IB feed error.'],
    ['rejected', new Error('boom'), 'boom'],
  ])('%s', async (_name, reply, error) => {
    installShell((cmd) => {
      if (cmd === 'ib_direct_connect') return connected;
      if (reply instanceof Error) throw reply;
      return reply;
    });
    expect(await requestIbBars({ symbol: 'ESU6' }, 0)).toEqual({ bars: [], error });
  });

  it('reports a contract it cannot resolve without calling the connector', async () => {
    const fn = installShell(() => connected);
    const answer = await requestIbBars({ symbol: 'AAPL' }, 0);
    expect(answer.error).toMatch(/futures only/);
    expect(fn).not.toHaveBeenCalled();
  });

  describe('outside the shell', () => {
    const reply = (status: number, body: string) => vi.fn(async () => new Response(body, { status }));
    it.each([
      [() => reply(404, ''), 'Chart feed not found. Restart the engine so it includes /api/chart/bars.'],
      [() => reply(503, ''), 'Engine returned 503.'],
      [() => reply(200, '<html>'), 'Engine sent an unexpected response. Restart the engine and try again.'],
      [() => reply(200, '{"status":"error"}'), 'IB feed error.'],
      [
        () => vi.fn(async () => Promise.reject(new TypeError('offline'))),
        'Could not reach the engine. Start it, then Connect.',
      ],
    ])('case %#', async (make, error) => {
      vi.stubGlobal('window', {});
      vi.stubGlobal('fetch', make());
      expect(await requestIbBars({ symbol: 'NQ' }, 0)).toEqual({ bars: [], error });
    });

    it('asks the engine with the symbol, days and a positive since', async () => {
      vi.stubGlobal('window', {});
      const fetch = vi.fn(async () => new Response('{"status":"loading"}', { status: 200 }));
      vi.stubGlobal('fetch', fetch);
      expect(await requestIbBars({ symbol: 'ES U6', days: 3 }, 99)).toEqual({ bars: [], status: 'loading' });
      await requestIbBars({ symbol: 'ES' }, 0);
      expect(fetch.mock.calls.map((c) => (c as unknown[])[0])).toEqual([
        '/engine/api/chart/bars?contract=ES%20U6&days=3&since=99',
        '/engine/api/chart/bars?contract=ES&days=10',
      ]);
    });
  });
});

describe('feed references, ticks and history', () => {
  it('releases a key when the last use of the window goes, and only then', async () => {
    const fn = installShell(() => null);
    holdIbFeed('ES:202609');
    holdIbFeed('ES:202609');
    dropIbFeed('ES:202609');
    expect(fn).not.toHaveBeenCalled();
    dropIbFeed('ES:202609');
    dropIbFeed('ES:202609');
    dropIbFeed('NQ:202609');
    expect(fn.mock.calls).toEqual([['ib_release', { symbol: 'ES', contractMonth: '202609' }]]);
  });

  it('starts ticks and answers the feed key, or nothing on failure', async () => {
    const fn = installShell((cmd, a) => {
      if (a.symbol === 'NQ') throw new Error('Not connected to IB Gateway. Connect first, then try again.');
      return null;
    });
    expect(await startIbTicks('ESU6')).toBe('ES:202609');
    expect(await startIbTicks('NQU6')).toBeUndefined();
    expect(fn.mock.calls[0]).toEqual([
      'ib_ticks',
      { symbol: 'ES', exchange: 'CME', contractMonth: '202609' },
    ]);
  });

  it('daily and continuous history: no data is no error, other failures carry their text', async () => {
    const fn = installShell((cmd) => {
      if (cmd === 'ib_bars_daily')
        throw new Error('Historical Market Data Service error message:HMDS query returned no data');
      throw new Error('');
    });
    expect(await requestIbDaily(' es ', '202609', 2.7, 1234.9)).toEqual({ bars: [] });
    expect(fn.mock.calls[0]).toEqual([
      'ib_bars_daily',
      { symbol: 'ES', exchange: 'CME', contractMonth: '202609', years: 2, endMs: 1234 },
    ]);
    expect(await requestIbContinuous('CL')).toEqual({ bars: [], error: 'IB history error.' });
    expect(await requestIbDaily('XX', '202609', 1, 0)).toEqual({
      bars: [],
      error: 'Unknown contract root "XX".',
    });
  });
});

describe('activity clock', () => {
  it('counts failures toward the hint only while no IB data came within a minute', () => {
    expect(countsTowardHint('refused', 1_000_000)).toBe(true);
    noteIbActivity(1_000_000);
    expect(countsTowardHint('refused', 1_059_999)).toBe(false);
    expect(countsTowardHint('timeout', 1_059_999)).toBe(false);
    expect(countsTowardHint('refused', 1_060_000)).toBe(true);
  });
});
