import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryStorage } from '../../state/testStorage';
import { fromErrorEvent, fromRejection, installErrorCapture, isNoise } from './capture';
import { crashReportsOn, setCrashReports } from './crashSetting';
import { diagnosticsText, errorKey } from './diagnostics';
import { ANY_ERROR_QUIET_MS, sendCrashReport } from './report';
import { countCrash, readCrashStreak, restorePoint } from './streak';

let store: MemoryStorage;
beforeEach(() => {
  store = new MemoryStorage();
  vi.stubGlobal('localStorage', store);
});
afterEach(() => vi.unstubAllGlobals());

const env = (o: Record<string, string>) => Object.entries(o).forEach(([k, v]) => store.setItem(k, v));
const boom = {
  name: 'TypeError',
  message: 'x is undefined',
  stack: 'TypeError: x is undefined\n    at draw (chart.js:10:5)\n    at run (app.js:1:1)',
};

describe('diagnostics text', () => {
  it('lists the time, kind, agent, shell, error, stack and the shape of the stored records', () => {
    env({
      'tp:prefs': '{"v":1,"data":{"theme":"dark","vaPercent":70}}',
      'tp:workspaces': '{"v":1,"data":[{},{}]}',
    });
    const text = diagnosticsText(boom, 'render', { now: 0, userAgent: 'UA/1', inShell: true });
    expect(text.split('\n')).toEqual([
      'DevuverUziz diagnostics',
      'time: 1970-01-01T00:00:00.000Z',
      'kind: render crash (crash screen shown)',
      'agent: UA/1',
      'desktop app: yes',
      'error: TypeError: x is undefined',
      'TypeError: x is undefined',
      '    at draw (chart.js:10:5)',
      '    at run (app.js:1:1)',
      'prefs keys (2): theme, vaPercent',
      'workspaces: 2',
    ]);
  });

  it.each([
    ['a prefs record that is not an object', { 'tp:prefs': '[1]' }],
    ['prefs that are not JSON', { 'tp:prefs': '{oops' }],
    ['workspaces that are not a list', { 'tp:workspaces': '{"v":1,"data":{}}' }],
  ])('says "prefs: unreadable" for %s', (_, records) => {
    env(records);
    const text = diagnosticsText({ name: 'Error', message: 'm' }, 'uncaught', {
      userAgent: '',
      inShell: false,
    });
    expect(text.split('\n').slice(3)).toEqual([
      'agent: n/a',
      'desktop app: no',
      'error: Error: m',
      'prefs: unreadable',
    ]);
  });

  it.each([
    ['a V8 frame', boom, 'TypeError|x is undefined|at draw (chart.js:10:5)'],
    [
      'a WebKit frame',
      { name: 'E', message: 'm', stack: '\n  draw@chart.js:10:5\nrun@app.js' },
      'E|m|draw@chart.js:10:5',
    ],
    ['no frame', { name: 'E', message: 'm', stack: 'E: m' }, 'E|m|'],
    ['no stack', { name: 'E', message: 'm' }, 'E|m|'],
  ])('keys an error by name, message and its first frame (%s)', (_, error, key) => {
    expect(errorKey(error)).toBe(key);
  });

  it('cuts the key to 200 characters', () => {
    expect(errorKey({ name: 'E', message: 'y'.repeat(300) })).toHaveLength(200);
  });
});

describe('error capture', () => {
  it('makes errors of events and rejections', () => {
    expect(fromErrorEvent({ error: undefined, message: '' }).error).toEqual({
      name: 'Error',
      message: 'Unknown error',
    });
    expect(fromErrorEvent({ error: 'thrown text', message: 'Uncaught thrown text' }).error.message).toBe(
      'Uncaught thrown text',
    );
    const err = new RangeError('too far');
    expect(fromRejection(err).error).toMatchObject({ name: 'RangeError', message: 'too far' });
    expect(fromRejection('plain').error).toEqual({ name: 'Error', message: 'plain' });
    expect(fromRejection({ a: 1 }).error.message).toBe('{"a":1}');
    expect(fromRejection({ big: 'z'.repeat(900) }).error.message).toHaveLength(500);
    const circular: Record<string, unknown> = {};
    circular.self = circular;
    expect(fromRejection(circular).error.message).toBe('[object Object]');
  });

  it('reports a rejected object by its key names only, while "tp:lastCrash" keeps its text', () => {
    const sent: { message: string; diagnostics: string }[] = [];
    const kept: string[] = [];
    const target = new EventTarget() as unknown as Window;
    installErrorCapture(target, {
      reportsOn: () => true,
      store: (t) => kept.push(t),
      send: async (e, diagnostics) => {
        sent.push({ message: e.message, diagnostics });
        return 'sent';
      },
    });
    const ev = new Event('unhandledrejection') as Event & { reason: unknown };
    ev.reason = { note: 'my plan', symbol: 'ESZ6' };
    target.dispatchEvent(ev);
    expect(kept[0]).toContain('my plan');
    expect(sent).toHaveLength(1);
    expect(sent[0].message).toBe('rejected with an object (keys: note, symbol)');
    expect(JSON.stringify(sent)).not.toMatch(/my plan|ESZ6/);
  });

  it.each([
    [{ name: 'AbortError', message: 'The operation was aborted.' }, true],
    [{ name: 'Error', message: 'ResizeObserver loop completed with undelivered notifications.' }, true],
    [{ name: 'TypeError', message: 'Failed to fetch' }, true],
    [{ name: 'TypeError', message: 'NetworkError when attempting to fetch resource.' }, true],
    [{ name: 'TypeError', message: 'Load failed' }, true],
    [{ name: 'Error', message: 'connect ECONNREFUSED 127.0.0.1' }, true],
    [{ name: 'TypeError', message: 'Network request failed' }, true],
    [{ name: 'TypeError', message: 'x is undefined' }, false],
  ])('%o is noise: %s', (error, noise) => {
    expect(isNoise(error)).toBe(noise);
  });

  it('handles five errors per load, skips noise without counting it, and can be removed', () => {
    const kept: string[] = [];
    const send = vi.fn(async () => 'sent' as const);
    const target = new EventTarget() as unknown as Window;
    let on = false;
    const remove = installErrorCapture(target, { reportsOn: () => on, store: (t) => kept.push(t), send });
    const fire = (message: string) => {
      const ev = new Event('error') as Event & { error: unknown; message: string };
      ev.error = new Error(message);
      ev.message = message;
      target.dispatchEvent(ev);
    };
    fire('Failed to fetch');
    fire('one');
    expect(send).not.toHaveBeenCalled(); // reports are off
    on = true;
    for (const m of ['two', 'three', 'four', 'five', 'six']) fire(m);
    expect(kept.map((t) => /error: Error: (\w+)/.exec(t)?.[1])).toEqual([
      'one',
      'two',
      'three',
      'four',
      'five',
    ]);
    expect(send).toHaveBeenCalledTimes(4);
    remove();
  });
});

describe('crash reports', () => {
  const H = 60 * 60 * 1000;
  const M = 60 * 1000;
  const posted: { url: string; body: FormData; headers: Record<string, string> }[] = [];
  const channel = { url: 'https://feedback.example/report', token: 'a'.repeat(32) };
  const fakeFetch = (async (url: string, init: RequestInit) => {
    posted.push({ url, body: init.body as FormData, headers: init.headers as Record<string, string> });
    return new Response(null, { status: 204 });
  }) as unknown as typeof fetch;
  beforeEach(() => (posted.length = 0));
  const send = (error: typeof boom, now: number, automatic = true) =>
    sendCrashReport(error, 'diag', automatic, { now, channel, fetch: fakeFetch, inShell: true });

  it('posts the form with the token header and a plain-text file', async () => {
    expect(await send(boom, 0, false)).toBe('sent');
    const { body, headers } = posted[0];
    expect(headers).toEqual({ 'X-BX-Beta': channel.token });
    expect(body.get('category')).toBe('Crash');
    expect(body.get('note')).toBe('TypeError: x is undefined');
    expect(body.get('context')).toMatch(/^v[\w.]+ · desktop · sent from crash screen$/);
    const file = body.get('file') as File;
    expect(file.name).toBe('crash.txt');
    expect(await file.text()).toBe('diag');
  });

  it.each([
    ['the same error 5 h later', boom, 5 * H, 'throttled'],
    ['the same error 7 h later', boom, 7 * H, 'sent'],
    ['another error 4 min later', { ...boom, message: 'other' }, 4 * M, 'throttled'],
    ['another error 6 min later', { ...boom, message: 'other' }, 6 * M, 'sent'],
  ])('throttles an automatic report of %s: %s', async (_, error, after, result) => {
    await send(boom, 1_000_000);
    expect(await send(error, 1_000_000 + after)).toBe(result);
  });

  it('sends from the crash screen without throttle, and fails without an address and with no request', async () => {
    await send(boom, 0);
    expect(await send(boom, 1, false)).toBe('sent');
    expect(JSON.parse(store.getItem('tp:crashSent') ?? '').data).toEqual({ at: 1, key: errorKey(boom) });
    const fetchSpy = vi.fn(fakeFetch);
    const r = await sendCrashReport(boom, 'd', true, {
      now: ANY_ERROR_QUIET_MS * 100,
      channel: { url: '', token: '' },
      fetch: fetchSpy,
    });
    expect(r).toBe('failed');
    expect(fetchSpy).not.toHaveBeenCalled();
  });

  it('answers "failed" for an error status and a network failure', async () => {
    const status = (async () => new Response(null, { status: 500 })) as unknown as typeof fetch;
    const offline = (async () => {
      throw new TypeError('Failed to fetch');
    }) as unknown as typeof fetch;
    for (const f of [status, offline])
      expect(await sendCrashReport(boom, 'd', false, { channel, fetch: f })).toBe('failed');
  });
});

describe('opt-in and streak', () => {
  it.each([
    [{}, false],
    [{ 'tp:prefs': '{"v":1,"data":{"crashReports":true}}' }, true],
    [{ 'tp:prefs': '{"v":1,"data":{"crashReports":"yes"}}' }, false],
    [
      { 'tp:prefs': '{"v":1,"data":{"crashReports":true}}', 'tp:crashReports': '{"v":1,"data":false}' },
      false,
    ],
    [{ 'tp:crashReports': '{"v":1,"data":"on"}', 'tp:prefs': '{"v":1,"data":{"crashReports":true}}' }, true],
  ])('records %o: reports on %s', (records, on) => {
    env(records);
    expect(crashReportsOn()).toBe(on);
  });

  it('stores the opt-in in its own record', () => {
    setCrashReports(true);
    expect(crashReportsOn()).toBe(true);
  });

  it.each(['{"n":"2","first":5}', '{"n":2}', '{"n":null,"first":5}', '[2,5]', 'nope'])(
    'reads the malformed streak %s as absent and starts a new one',
    (text) => {
      env({ 'tp:crashStreak': text });
      expect(readCrashStreak()).toBeNull();
      expect(countCrash(77)).toEqual({ n: 1, first: 77 });
    },
  );

  it('grows the streak keeping its start, and restores the newest backup before it', () => {
    countCrash(100);
    expect(countCrash(200)).toEqual({ n: 2, first: 100 });
    const backups = [
      { at: 150, keys: 3 },
      { at: 90, keys: 3 },
      { at: 50, keys: 2 },
    ];
    expect(restorePoint(backups, 100)).toEqual({ at: 90, keys: 3 });
    expect(restorePoint(backups, 40)).toBeNull();
  });
});
