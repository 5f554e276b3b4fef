// Driven by db_live.sh through the shell's test hook: the page's own bridge against fake_databento.
(async () => {
  const bx = window.__bx;
  const report = (o) => bx.invoke('__test|report', o);
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const batches = [];
  const prev = window.__bxDispatch;
  window.__bxDispatch = (name, payload) => {
    if (name === 'bx-db-trades') batches.push(payload);
    if (prev) prev(name, payload);
  };
  // Waits (bounded) for `pred` over the session's status; fails with what it waited for.
  const statusUntil = async (what, pred, ms = 20000) => {
    const until = performance.now() + ms;
    let s;
    while (performance.now() < until) {
      s = await bx.invoke('db_live_status', {});
      if (pred(s)) return s;
      await sleep(50);
    }
    throw new Error(`timed out waiting for ${what}; last status ${JSON.stringify(s)}`);
  };
  const waitFor = async (what, pred, ms = 20000) => {
    const until = performance.now() + ms;
    while (performance.now() < until) {
      if (pred()) return;
      await sleep(50);
    }
    throw new Error(`timed out waiting for ${what}`);
  };
  const out = { stage: 'done' };
  try {
    const now = Date.now();
    out.start = await bx.invoke('db_live_start', {
      key: window.__bxKey,
      dataset: 'GLBX.MDP3',
      symbol: ' es ',
      storeKey: 'db:ES:main',
      generation: 41,
      replayStartMs: now - 3600000,
      owner: 'main',
    });
    await waitFor('ES batches', () => batches.some((b) => b.storeKey === 'db:ES:main' && b.trades.length > 0));
    const es = await statusUntil('ES replay done', (s) => s.subs[0]?.replayDone === true);
    out.esReplayDone = es.subs[0].replayDone;
    out.esBatch = batches.find((b) => b.storeKey === 'db:ES:main');
    out.esOldest = Math.min(...batches.filter((b) => b.storeKey === 'db:ES:main').flatMap((b) => b.trades.map((t) => t.tMs)));
    out.replayStartMs = now - 3600000;

    out.subscribe = await bx.invoke('db_live_subscribe', {
      symbol: 'NQ',
      storeKey: 'db:NQ:watch',
      generation: 7,
      replayStartMs: now - 1800000,
    });
    await waitFor('NQ batches', () => batches.some((b) => b.storeKey === 'db:NQ:watch' && b.trades.length > 0));
    const nq = await statusUntil('NQ replay done', (s) => s.subs[1]?.replayDone === true);
    out.nqReplayDone = nq.subs[1].replayDone;
    out.nqOldest = Math.min(...batches.filter((b) => b.storeKey === 'db:NQ:watch').flatMap((b) => b.trades.map((t) => t.tMs)));
    out.nqReplayStartMs = now - 1800000;

    // A chart in window chart-2 holds YM; closing the window releases it.
    await bx.invoke('plugin:webview|create_webview_window', {
      label: 'chart-2',
      url: 'index.html',
      title: 'DevuverUziz',
      width: 800,
      height: 600,
    });
    out.ym = await bx.invoke('db_live_start', {
      key: window.__bxKey,
      dataset: 'GLBX.MDP3',
      symbol: 'YM',
      storeKey: 'db:YM:chart-2',
      generation: 3,
      replayStartMs: now - 600000,
      owner: 'chart-2/c1',
    });
    out.ymOwner = out.ym.subs[2]?.owner;
    for (let i = 0; i < 100; i++) {
      const ws = await bx.invoke('__test|windows', {});
      if (ws.some((w) => w.label === 'chart-2' && w.ready)) break;
      await sleep(50);
    }
    await bx.invoke('plugin:window|close', { label: 'chart-2' });
    const released = await statusUntil('chart-2 released', (s) => s.subs[2] && s.subs[2].owner === null);
    out.ymOwnerAfterClose = released.subs[2].owner;
    out.final = released;
    out.snapshot = await bx.invoke('__test|snapshot', { label: 'main', path: window.__bxOut + '/main.png' });
    await report({ ...out, exit: true });
  } catch (e) {
    await report({ stage: 'error', error: String(e && e.stack ? e.stack : e), partial: out, exit: true, code: 3 });
  }
})();
