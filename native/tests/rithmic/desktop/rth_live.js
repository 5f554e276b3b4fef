// Driven by rth_live.sh through the shell's test hook: the Rithmic live session of the real app
// against fake_rithmic. Run 1 logs in with a typed password and `remember`, follows the trade
// batches, gives a chart window its own pair and closes that window; run 2 starts on the saved
// login without a password.
(async () => {
  const bx = window.__bx;
  const run = window.__bxRun;
  const url = window.__bxUrl;
  const report = (o) => bx.invoke('__test|report', o);
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const waitFor = async (what, probe, limitMs = 20000) => {
    const until = performance.now() + limitMs;
    let last;
    while (performance.now() < until) {
      last = await probe();
      if (last.ok) return last.value;
      await sleep(50);
    }
    throw new Error(`timed out waiting for ${what}: ${JSON.stringify(last && last.value)}`);
  };
  const batches = [];
  const prev = window.__bxDispatch;
  window.__bxDispatch = (name, payload) => {
    if (name === 'bx-rth-trades') batches.push(payload);
    if (prev) prev(name, payload);
  };
  const status = () => bx.invoke('rth_live_status', {});
  const subscribedAll = async () => {
    const s = await status();
    return { ok: s.loggedIn && s.subs.length > 0 && s.subs.every((e) => e.subscribed), value: s };
  };
  try {
    const out = { stage: 'done', run };
    out.credsBefore = await bx.invoke('rth_creds_status', {});
    const login =
      run === 1 ? { user: 'trader', password: 'pw-typed', systemName: 'Rithmic Test', url, remember: true } : {};
    out.start = await bx.invoke('rth_live_start', {
      symbol: 'esh7',
      exchange: 'cme',
      storeKey: `es-run${run}`,
      generation: 10 + run,
      ...login,
    });
    out.loggedIn = await waitFor('login and subscription', subscribedAll);
    await waitFor('three batches', async () => ({ ok: batches.length >= 3, value: batches.length }));
    out.batches = batches.slice(0, 3);
    if (run === 1) {
      out.loginSaved = await waitFor('the login saved', async () => {
        const s = await status();
        return { ok: s.loginSaved !== undefined, value: s.loginSaved };
      });
      await bx.invoke('plugin:webview|create_webview_window', {
        label: 'chart-2',
        url: 'index.html?view=grid',
        title: 'DevuverUziz',
        width: 800,
        height: 500,
      });
      await waitFor('chart-2 ready', async () => {
        const w = await bx.invoke('__test|windows', {});
        return { ok: w.some((x) => x.label === 'chart-2' && x.ready), value: w };
      });
      await bx.invoke('rth_live_start', {
        symbol: 'NQH7',
        exchange: 'CME',
        storeKey: 'nq-chart-2',
        generation: 1,
        owner: 'chart-2/a',
      });
      out.withChart = await waitFor('the chart pair subscribed', subscribedAll);
      await bx.invoke('plugin:window|close', { label: 'chart-2' });
      out.afterClose = await waitFor('chart-2 released', async () => {
        const s = await status();
        const nq = s.subs.find((e) => e.symbol === 'NQH7');
        return { ok: nq && nq.owner === null, value: s };
      });
      const before = batches.filter((b) => b.storeKey === 'nq-chart-2').length;
      await waitFor('released pair still streaming', async () => ({
        ok: batches.filter((b) => b.storeKey === 'nq-chart-2').length > before,
        value: before,
      }));
    }
    out.credsAfter = await bx.invoke('rth_creds_status', {});
    await report({ ...out, exit: true });
  } catch (e) {
    await report({ stage: 'error', run, error: String(e && e.stack ? e.stack : e), exit: true, code: 3 });
  }
})();
