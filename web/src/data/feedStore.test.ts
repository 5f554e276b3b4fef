import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DoctorProbe } from '../feeds/diagnostics';
import { encodeStored } from '../state/storage';
import { MemoryStorage } from '../state/testStorage';
import type { LegacyValues } from '../workstation/legacy';
import {
  databentoStatusText,
  decideLaunch,
  displayedPhase,
  feedPrefs,
  FeedStore,
  ibDiagnosis,
  launchIntents,
  parseFeedPrefs,
  PRESENCE_POLL_MS,
  stepsWithoutFooter,
  updateFeedPrefs,
  type FeedStoreDeps,
} from './feedStore';

let store: MemoryStorage;
beforeEach(() => {
  store = new MemoryStorage();
  vi.stubGlobal('localStorage', store);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const LEGACY: LegacyValues = {
  ibAutoConnect: null,
  tickMode: '',
  tickSource: '',
  databentoKeySaved: false,
  rithmicUi: false,
};

const probe: DoctorProbe = { host: '127.0.0.1', ports: [{ port: 4002, tcp: 'refused' }], atMs: 0 };

function harness(over: Partial<FeedStoreDeps> = {}) {
  const raised: { name: string; detail?: unknown }[] = [];
  const signals: { key: string; text: string }[] = [];
  const timers: { fn: () => void; ms: number }[] = [];
  let storageListener: ((key: string | null, text: string | null) => void) | null = null;
  const deps: FeedStoreDeps = {
    inShell: () => true,
    windowLabel: () => 'main',
    ibStatus: async () => ({
      connected: false,
      server_version: null,
      connection_time: null,
      feeds: [],
      tickers: [],
    }),
    dbStatus: async () => ({ running: false, subs: [] }),
    rthStatus: async () => ({ running: false, subs: [] }),
    connect: async () => ({ ok: true, host: '127.0.0.1', port: 4002 }),
    disconnect: vi.fn(async () => undefined),
    dbStop: vi.fn(async () => null),
    rthStop: vi.fn(async () => null),
    runDoctor: vi.fn(async () => probe),
    fetch: vi.fn(async () => ({ status: 200, body: '{}' })),
    readKey: async () => '',
    saveKey: vi.fn(async () => null),
    eraseKey: vi.fn(async () => null),
    setEndpointInUse: vi.fn(),
    raise: (name, detail) => raised.push({ name, detail }),
    legacy: async () => LEGACY,
    storedKeys: () => Array.from({ length: store.length }, (_, i) => store.key(i) ?? ''),
    readSignal: (k) => store.getItem(k),
    writeSignal: (key, text) => signals.push({ key, text }),
    onStorage: (l) => {
      storageListener = l;
      return () => undefined;
    },
    setTimer: (fn, ms) => timers.push({ fn, ms }),
    clearTimer: () => undefined,
    setRepeat: () => 0,
    now: () => 1_000,
    ...over,
  };
  const fire = (key: string, value: unknown) => storageListener?.(key, JSON.stringify(value));
  const runTimers = async (ms: number) => {
    for (const t of timers.splice(0).filter((x) => x.ms === ms)) t.fn();
    await settle();
  };
  return { deps, raised, signals, timers, fire, runTimers, feedStore: new FeedStore(deps) };
}

const settle = async () => {
  for (let i = 0; i < 5; i++) await new Promise((done) => setTimeout(done, 0));
};

describe('the IB connect loop', () => {
  it('runs the doctor on the first failure and again only when the text changes', async () => {
    const errors = [
      'Could not connect to 127.0.0.1:4002: refused',
      'Could not connect to 127.0.0.1:4002: refused',
      'other',
    ];
    const connect = vi.fn(async () => ({
      ok: false as const,
      error: errors.shift() ?? 'other',
      portErrors: [],
    }));
    const h = harness({ connect });
    await h.feedStore.connectIb();
    await settle();
    expect(h.feedStore.snapshot().ib).toMatchObject({ phase: 'failed', retrying: true, checking: false });
    expect(h.feedStore.snapshot().ib.probe?.liveError).toBe('Could not connect to 127.0.0.1:4002: refused');
    await h.runTimers(5000);
    await h.runTimers(5000);
    expect(connect).toHaveBeenCalledTimes(3);
    expect(h.deps.runDoctor).toHaveBeenCalledTimes(2);
  });

  it('drops a late answer after a cancel', async () => {
    let answer!: (r: { ok: true; host: string; port: number }) => void;
    const h = harness({ connect: () => new Promise((done) => (answer = done)) });
    const connecting = h.feedStore.connectIb();
    h.feedStore.cancelFeed('ib');
    answer({ ok: true, host: '127.0.0.1', port: 4002 });
    await connecting;
    expect(h.feedStore.snapshot().ib.phase).toBe('off');
    expect(h.raised).toEqual([]);
  });

  it('a switch-off during a connect disconnects again 1.5 s later', async () => {
    let connected = false;
    const h = harness({
      ibStatus: async () => ({
        connected,
        server_version: null,
        connection_time: null,
        feeds: [],
        tickers: [],
      }),
    });
    await h.feedStore.switchOffFeed('ib');
    expect(h.raised).toContainEqual({ name: 'bx-feed-stop', detail: { feed: 'ib' } });
    expect(h.signals[0].key).toBe('tp:feeds:stop');
    expect(JSON.parse(h.signals[0].text)).toMatchObject({ feed: 'ib', from: 'main', n: 1 });
    expect(h.deps.disconnect).toHaveBeenCalledTimes(1);
    connected = true; // the connect that was under way lands
    await h.runTimers(1500);
    expect(h.deps.disconnect).toHaveBeenCalledTimes(2);
  });

  it('a success says IB joined and writes the up signal', async () => {
    const h = harness();
    await h.feedStore.connectIb();
    expect(h.feedStore.snapshot().ib).toMatchObject({ phase: 'on', port: 4002 });
    expect(h.raised.map((r) => r.name)).toEqual(['bx-ib-join']);
    expect(h.signals.map((s) => s.key)).toEqual(['tp:feeds:up']);
  });
});

describe('the Databento key', () => {
  const harnessWith = (status: number | 'down', stored = '', over: Partial<FeedStoreDeps> = {}) =>
    harness({
      readKey: async () => stored,
      fetch: vi.fn(async () => {
        if (status === 'down') throw new Error('Databento request failed: could not connect');
        return { status, body: 'x'.repeat(400) };
      }),
      ...over,
    });

  it('a key that passes is saved, the feed is on and the other windows hear it', async () => {
    const h = harnessWith(200);
    await h.feedStore.connectDatabento(' db-new ');
    expect(h.deps.saveKey).toHaveBeenCalledWith('db-new');
    expect(h.deps.fetch).toHaveBeenCalledWith({
      method: 'GET',
      path: 'metadata.get_dataset_range',
      params: [['dataset', 'GLBX.MDP3']],
      key: 'db-new',
    });
    expect(h.feedStore.snapshot().databento).toMatchObject({ phase: 'on', ready: true, keySaved: true });
    expect(displayedPhase('databento', h.feedStore.snapshot())).toBe('on');
    expect(h.signals.map((s) => s.key)).toEqual(['tp:feeds:up']);
  });

  it.each<[number | 'down', string]>([
    [
      401,
      'Databento did not accept that API key. Check the key in your Databento account and paste it again.',
    ],
    [
      403,
      'Your Databento account is not entitled to this dataset (GLBX.MDP3). Check your Databento subscription.',
    ],
    [429, 'Databento is rate limiting these requests. Wait a minute and try again.'],
    [500, `Databento 500: ${'x'.repeat(300)}`],
    ['down', 'Could not reach Databento: Databento request failed: could not connect'],
  ])('a check answered %s fails with its text', async (status, text) => {
    const h = harnessWith(status);
    await h.feedStore.connectDatabento('db-new');
    expect(h.feedStore.snapshot().databento).toMatchObject({ phase: 'failed', error: text });
    expect(h.deps.saveKey).not.toHaveBeenCalled();
  });

  it('a new key that fails keeps the old one and opens the editor with the reason', async () => {
    const h = harnessWith(401, 'db-old');
    await h.feedStore.connectDatabento('db-new');
    expect(h.feedStore.snapshot().databento).toMatchObject({ phase: 'off', keyEditing: true });
    expect(h.feedStore.snapshot().databento.error).toContain('did not accept');
    expect(h.deps.saveKey).not.toHaveBeenCalled();
  });

  it('a key that could not be saved leaves the feed failed, never "on"', async () => {
    const h = harnessWith(200, '', { saveKey: vi.fn(() => Promise.reject(new Error('keyring locked'))) });
    await h.feedStore.connectDatabento('db-new');
    expect(h.feedStore.snapshot().databento).toMatchObject({
      phase: 'failed',
      error: 'Could not save the key: keyring locked',
    });
    expect(h.feedStore.snapshot().databento.keySaved).not.toBe(true);
    expect(h.feedStore.snapshot().databento.ready).toBeFalsy();
    expect(h.signals).toEqual([]);
  });

  it('without a typed or stored key stays off', async () => {
    const h = harnessWith(200);
    await h.feedStore.connectDatabento();
    expect(h.feedStore.snapshot().databento).toMatchObject({ phase: 'off', keySaved: false });
    expect(h.deps.fetch).not.toHaveBeenCalled();
  });

  it('removing the key stops the session, turns auto-connect off and erases it', async () => {
    const h = harnessWith(200, 'db-old');
    await h.feedStore.connectDatabento();
    await h.feedStore.removeDatabentoKey();
    expect(h.deps.dbStop).toHaveBeenCalled();
    expect(h.deps.eraseKey).toHaveBeenCalled();
    expect(feedPrefs().auto.databento).toBe(false);
    expect(h.feedStore.snapshot().databento).toMatchObject({ phase: 'off', keySaved: false, ready: false });
  });

  it('a second window readies Databento when the first one says it is up', async () => {
    const h = harnessWith(200, 'db-old', { windowLabel: () => 'chart-2' });
    h.feedStore.start();
    await settle();
    h.fire('tp:feeds:up', { feed: 'databento', at: 1, n: 1, from: 'main' });
    await settle();
    expect(h.feedStore.snapshot().databento.phase).toBe('on');
  });
});

describe('presence and signals', () => {
  it('a failed status call counts as down, and listeners hear only changes', async () => {
    let rth: Promise<{ running: boolean; systemName?: string }> = Promise.resolve({
      running: true,
      systemName: ' Rithmic Paper Trading ',
    });
    const h = harness({ ibStatus: () => Promise.reject(new Error('no shell')), rthStatus: () => rth });
    const heard = vi.fn();
    h.feedStore.onPresenceChange(heard);
    await h.feedStore.refreshPresence();
    expect(h.feedStore.presence()).toEqual({
      ib: false,
      databento: false,
      rithmic: true,
      rithmicPractice: true,
    });
    await h.feedStore.refreshPresence();
    expect(heard).toHaveBeenCalledTimes(1);
    rth = Promise.reject(new Error('gone'));
    await h.feedStore.refreshPresence();
    expect(h.feedStore.presence()).toEqual({ ib: false, databento: false, rithmic: false });
    expect(heard).toHaveBeenCalledTimes(2);
  });

  it('a stopped feed is not brought up by a status from before the stop or while it ends', async () => {
    let clock = 10_000;
    let answer: (v: { running: boolean }) => void = () => {};
    const h = harness({
      now: () => clock,
      rthStatus: () => new Promise<{ running: boolean }>((r) => (answer = r)),
    });
    const heard = vi.fn();
    h.feedStore.onPresenceChange(heard);
    const ask = async (running: boolean, stopFirst = false) => {
      const p = h.feedStore.refreshPresence();
      if (stopFirst) h.feedStore.feedStopped('rithmic');
      answer({ running });
      await p;
      return h.feedStore.presence().rithmic;
    };
    // Asked before the stop, answered after it.
    expect(await ask(true, true)).toBe(false);
    // Asked while the shell is still ending the session.
    clock += 1_000;
    expect(await ask(true)).toBe(false);
    expect(heard).not.toHaveBeenCalled();
    // A poll's length after the stop the feed runs again (started elsewhere, say).
    clock += PRESENCE_POLL_MS;
    expect(await ask(true)).toBe(true);
    expect(heard).toHaveBeenCalledTimes(1);
    // A stop does not hold a feed that is up, and once a status shows it down the next "running"
    // is the feed coming up again, however soon.
    expect(await ask(false, true)).toBe(false);
    clock += 100;
    expect(await ask(true)).toBe(true);
  });

  it("another window's stop turns the feed off here and tells this window's charts", async () => {
    const h = harness();
    h.feedStore.start();
    await h.feedStore.connectIb();
    h.raised.length = 0;
    h.fire('tp:feeds:stop', { feed: 'ib', at: 2, n: 1, from: 'chart-2' });
    expect(h.feedStore.snapshot().ib.phase).toBe('off');
    expect(h.deps.setEndpointInUse).toHaveBeenLastCalledWith(null);
    expect(h.raised).toEqual([{ name: 'bx-feed-stop', detail: { feed: 'ib' } }]);
    h.fire('tp:feeds:stop', { feed: 'nope', at: 3, n: 2, from: 'chart-2' });
    expect(h.raised).toHaveLength(1);
  });

  it('streams are listed by root and by symbol, and feeds that come up join the order', async () => {
    const h = harness({
      ibStatus: async () => ({
        connected: true,
        server_version: 176,
        connection_time: null,
        feeds: ['ES:202603', 'ES:202606', 'NQ:202603'],
        tickers: [],
      }),
      dbStatus: async () => ({
        running: true,
        subs: [{ symbol: 'ESH6' }, { symbol: 'ESH6' }, { symbol: 'NQH6' }],
      }),
    });
    h.feedStore.start();
    await settle();
    expect(h.feedStore.snapshot().ib.streaming).toEqual(['ES', 'NQ']);
    expect(h.feedStore.snapshot().databento.streaming).toEqual(['ESH6', 'NQH6']);
    expect(feedPrefs().order).toEqual(['ib', 'databento']);
  });
});

describe('the launch decision', () => {
  it.each<[string, () => void, Partial<LegacyValues>, string, string[]]>([
    ['no preferences at all', () => undefined, {}, 'first-run', []],
    [
      'window preferences alone count as onboarded',
      () => store.setItem('tp:prefs:chart-2', encodeStored({})),
      {},
      'returning',
      [],
    ],
    [
      'IB on from the older flag',
      () => store.setItem('tp:prefs', encodeStored({ autoConnect: true })),
      { ibAutoConnect: true },
      'pass-through',
      ['ib'],
    ],
    [
      'a tick mode in the meta connects Databento',
      () => updateFeedPrefs({ onboarded: true }),
      { tickMode: 'ES', tickSource: 'databento' },
      'pass-through',
      ['databento'],
    ],
  ])('%s', async (_name, setUp, legacy, kind, feeds) => {
    setUp();
    const h = harness({ legacy: async () => ({ ...LEGACY, ...legacy }) });
    const d = await h.feedStore.launchDecision();
    expect(d).toMatchObject({ kind, feeds });
    expect(h.feedStore.launchDecision()).toBe(h.feedStore.launchDecision());
  });

  it('a Rithmic tick source on a public build stays off with its note, and carry-over is written once', async () => {
    const intents = launchIntents(parseFeedPrefs({}), { ...LEGACY, tickMode: 'MES', tickSource: 'rithmic' });
    expect(intents.rithmic).toEqual({
      on: false,
      from: 'meta',
      note: 'set in the meta, ignored on a public build',
    });
    expect(intents.databento).toEqual({ on: false, from: 'meta' });
    const h = harness({
      legacy: async () => ({ ...LEGACY, tickMode: 'MES', tickSource: 'rithmic', ibAutoConnect: true }),
    });
    await h.feedStore.launchDecision();
    expect(feedPrefs().auto).toEqual({ ib: true, databento: false, rithmic: false });
    const written = store.getItem('tp:feeds');
    updateFeedPrefs({ auto: { ib: true } });
    expect(store.getItem('tp:feeds')).toBe(written);
    expect(decideLaunch(intents, true).line).toBe(
      'returning: no feed set to connect on launch, the connect screen',
    );
  });

  it('pass-through connects IB only from window "main"', async () => {
    updateFeedPrefs({ auto: { ib: true }, onboarded: true });
    const connect = vi.fn(async () => ({ ok: true as const, host: '127.0.0.1', port: 4002 }));
    const other = harness({ windowLabel: () => 'chart-2', connect });
    other.feedStore.start();
    await settle();
    expect(connect).not.toHaveBeenCalled();
    const main = harness({ connect });
    main.feedStore.start();
    await settle();
    expect(connect).toHaveBeenCalledTimes(1);
  });
});

describe('texts', () => {
  it('the failed IB row reads the probe when there is one', () => {
    expect(ibDiagnosis({ phase: 'failed', streaming: [], probe }, 0).title).toBe(
      'IB Gateway is not running or is not logged in',
    );
    expect(ibDiagnosis({ phase: 'failed', streaming: [], error: 'Connection refused' }, 0).id).toBe(
      'gateway-unreachable',
    );
    expect(
      stepsWithoutFooter({
        id: 'x',
        title: 't',
        steps: ['a', 'The full guide is at g', 'Still stuck? Press'],
      }),
    ).toEqual(['a']);
    expect(databentoStatusText(418, 'teapot')).toBe('Databento 418: teapot');
  });
});
