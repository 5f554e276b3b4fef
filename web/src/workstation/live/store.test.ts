import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Diagnosis } from '../overlays/doctor';
import { DoctorRunner, doctorArgs, isNotAvailable, runIbDoctor } from './doctor';
import { FeedStore, liveFeedsOf, parseFeedPrefs, type FeedStoreDeps } from './feedStore';

afterEach(() => vi.useRealTimers());

const verdict = (id: string): Diagnosis => ({ id, title: id, steps: [] });

function runner(inShell: boolean, checks: (() => Promise<Diagnosis>)[]) {
  let n = 0;
  const check = vi.fn(() => checks[Math.min(n++, checks.length - 1)]());
  const r = new DoctorRunner({ inShell, check, onChange: () => undefined });
  return { r, check };
}

describe('doctor runs', () => {
  it.each<[string, boolean, string[], number]>([
    ['connecting then down runs the check', true, ['off', 'connecting', 'down'], 1],
    ['down straight from live does not', true, ['live', 'down'], 0],
    ['down repeated does not run again', true, ['connecting', 'down', 'down'], 1],
    ['outside the shell never', false, ['connecting', 'down'], 0],
    ['each new drop runs once more', true, ['connecting', 'down', 'connecting', 'down'], 2],
  ])('%s', async (_n, shell, healths, runs) => {
    const { r, check } = runner(shell, [async () => verdict('a')]);
    for (const h of healths) {
      r.onHealth(h);
      await Promise.resolve();
      await new Promise((done) => setTimeout(done, 0));
    }
    expect(check).toHaveBeenCalledTimes(runs);
  });

  it('one check at a time; a failure keeps the previous result; live clears it', async () => {
    let release!: (d: Diagnosis) => void;
    const { r, check } = runner(true, [
      () => new Promise<Diagnosis>((done) => (release = done)),
      async () => Promise.reject(new Error('IB answered nothing')),
    ]);
    const first = r.run();
    const second = r.run();
    expect(check).toHaveBeenCalledTimes(1);
    release(verdict('probe-ok'));
    await Promise.all([first, second]);
    expect(r.result?.id).toBe('probe-ok');
    await r.run();
    expect(r.result?.id).toBe('probe-ok');
    expect(r.available).toBe(true);
    r.onHealth('live');
    expect(r.result).toBeNull();
  });

  it('a connector without the check marks it unavailable, and the drop does not ask again', async () => {
    const { r, check } = runner(true, [
      async () => Promise.reject(new Error('ib_doctor_check is not available yet')),
    ]);
    r.onHealth('connecting');
    r.onHealth('down');
    await new Promise((done) => setTimeout(done, 0));
    expect(r.available).toBe(false);
    expect(r.result).toBeNull();
    r.onHealth('connecting');
    r.onHealth('down');
    expect(check).toHaveBeenCalledTimes(1);
    expect(isNotAvailable('Could not connect to 127.0.0.1:4002: refused')).toBe(false);
  });

  it('asks every candidate port with the doctor client id and the chart contract', async () => {
    const args = doctorArgs('', 'ES', 'chart-3', Date.UTC(2026, 5, 1));
    expect(args).toMatchObject({
      host: '127.0.0.1',
      ports: [4002, 7497, 4001, 7496],
      clientId: 909,
      symbol: 'ES',
    });
    expect(args.contractMonth).toMatch(/^2026(06|09)$/);
    expect(doctorArgs('gw:7497', 'nonsense!', 'main', 0)).toMatchObject({
      host: 'gw',
      ports: [7497],
      clientId: 907,
      symbol: null,
      contractMonth: null,
    });
    const probe = await runIbDoctor('4001', null, async () => ({
      os: 'Linux x86_64',
      ports: [{ port: 4001, tcp: 'accepted', handshake: 'failed', raw: 'Connection rejected by peer' }],
    }));
    expect(probe.ports[0].handshake).toBe('rejected');
    expect(probe.host).toBe('127.0.0.1');
  });
});

function storeDeps(over: Partial<FeedStoreDeps> = {}) {
  const raised: string[] = [];
  const timers: (() => void)[] = [];
  const deps: FeedStoreDeps = {
    inShell: () => true,
    windowLabel: () => 'main',
    ibStatus: async () => ({ connected: false }),
    connect: async () => ({ ok: true, host: '127.0.0.1', port: 4002 }),
    feedPrefs: () => parseFeedPrefs({ auto: { ib: true }, ibEndpoint: ' 4002 ' }),
    legacyIbAutoConnect: () => null,
    setEndpointInUse: () => undefined,
    raise: (name) => raised.push(name),
    setTimer: (fn) => timers.push(fn),
    clearTimer: () => undefined,
    setRepeat: () => 0,
    ...over,
  };
  return { deps, raised, timers };
}

const settle = () => new Promise((done) => setTimeout(done, 0));

describe('feed store', () => {
  it('reads only well-formed preferences', () => {
    expect(
      parseFeedPrefs({
        auto: { ib: true, databento: 'yes' },
        order: ['rithmic', 'x', 'ib', 'ib'],
        ibEndpoint: '  ',
        onboarded: 1,
      }),
    ).toEqual({ auto: { ib: true }, order: ['rithmic', 'ib'] });
    expect(parseFeedPrefs({ ibEndpoint: 'x'.repeat(121) }).ibEndpoint).toBeUndefined();
    expect(parseFeedPrefs('junk')).toEqual({ auto: {}, order: [] });
  });

  it('connects IB at launch in window "main", then says IB joined', async () => {
    let up = false;
    const { deps, raised } = storeDeps({
      ibStatus: async () => ({ connected: up }),
      connect: async (setting) => {
        expect(setting).toBe('4002');
        up = true;
        return { ok: true, host: '127.0.0.1', port: 4002 };
      },
    });
    const store = new FeedStore(deps);
    store.start();
    await settle();
    expect(store.snapshot().ib).toMatchObject({ phase: 'on', port: 4002 });
    expect(store.snapshot().presence.ib).toBe(true);
    expect(raised).toEqual(['bx-ib-join']);
    expect(liveFeedsOf(store.snapshot(), ['databento', 'ib'])).toEqual(['ib']);
  });

  it.each<[string, Partial<FeedStoreDeps>]>([
    ['another window', { windowLabel: () => 'chart-2' }],
    [
      'auto-connect off',
      { feedPrefs: () => parseFeedPrefs({ auto: { ib: false } }), legacyIbAutoConnect: () => true },
    ],
    ['nothing set', { feedPrefs: () => parseFeedPrefs({}) }],
  ])('does not connect at launch: %s', async (_n, over) => {
    const connect = vi.fn(async () => ({ ok: true as const, host: 'h', port: 1 }));
    const store = new FeedStore(storeDeps({ ...over, connect }).deps);
    store.start();
    await settle();
    expect(connect).not.toHaveBeenCalled();
  });

  it('the older auto-connect flag counts when "tp:feeds" says nothing', async () => {
    const connect = vi.fn(async () => ({ ok: true as const, host: 'h', port: 1 }));
    const store = new FeedStore(
      storeDeps({ feedPrefs: () => parseFeedPrefs({}), legacyIbAutoConnect: () => true, connect }).deps,
    );
    store.start();
    await settle();
    expect(connect).toHaveBeenCalledTimes(1);
  });

  it('a failed connect stays failed and tries again; cancel ends the loop', async () => {
    const connect = vi.fn(async () => ({
      ok: false as const,
      error: 'Could not connect to IB Gateway or TWS.',
      portErrors: [],
    }));
    const { deps, timers, raised } = storeDeps({ connect });
    const store = new FeedStore(deps);
    store.start();
    await settle();
    expect(store.snapshot().ib).toMatchObject({
      phase: 'failed',
      retrying: true,
      error: 'Could not connect to IB Gateway or TWS.',
    });
    timers.shift()!();
    await settle();
    expect(connect).toHaveBeenCalledTimes(2);
    store.cancelIb();
    timers.shift()!();
    await settle();
    expect(connect).toHaveBeenCalledTimes(2);
    expect(store.snapshot().ib.phase).toBe('off');
    expect(raised).toEqual([]);
  });

  it('shares one presence refresh between callers', async () => {
    const ibStatus = vi.fn(async () => ({ connected: true }));
    const store = new FeedStore(storeDeps({ ibStatus }).deps);
    await Promise.all([store.refreshPresence(), store.refreshPresence()]);
    expect(ibStatus).toHaveBeenCalledTimes(1);
    expect(store.snapshot().presence.ib).toBe(true);
  });
});
