// Driven by rth_history.sh through the shell's test hook: the Rithmic history commands of the real
// app against fake_rithmic, from the page through the bridge. Run 1 starts the session, loads
// bars and trades, checks the front month and the system list, then stops the session; run 2
// starts again, opens the history connection and quits while the session runs.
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
  const status = () => bx.invoke('rth_live_status', {});
  const failure = async (p) => {
    try {
      await p;
      return '<no failure>';
    } catch (e) {
      return String(e && e.message ? e.message : e);
    }
  };
  try {
    const out = { stage: 'done', run };
    await bx.invoke('rth_live_start', {
      symbol: 'ESH7',
      exchange: 'CME',
      storeKey: `es-h${run}`,
      generation: run,
      user: 'trader',
      password: 'pw',
      systemName: 'Rithmic Test',
      url,
      remember: false,
    });
    await waitFor('the ticker login', async () => {
      const s = await status();
      return { ok: s.loggedIn, value: s };
    });
    const startMs = 1766000000000;
    const window_ = { symbol: ' es', exchange: 'cme ', startMs, endMs: startMs + 600000 };
    out.bars = await bx.invoke('rth_load_time_bars', window_);
    if (run === 1) {
      out.ticks = await bx.invoke('rth_load_ticks', window_);
      out.frontMonth = await bx.invoke('rth_front_month', { symbol: 'es', exchange: 'cme' });
      out.systems = await bx.invoke('rth_list_systems', { url: ` ${url} ` });
      out.badWindow = await failure(bx.invoke('rth_load_ticks', { ...window_, endMs: startMs }));
      out.badUrl = await failure(bx.invoke('rth_list_systems', { url: 'WSS://127.0.0.1:1' }));
      out.stop = await bx.invoke('rth_live_stop', {});
      out.afterStop = await status();
      out.noSession = await failure(bx.invoke('rth_load_time_bars', window_));
      await report({ ...out, exit: true });
    } else {
      await report({ ...out, quitAt: Date.now(), exit: true });
    }
  } catch (e) {
    await report({ stage: 'error', run, error: String(e && e.stack ? e.stack : e), exit: true, code: 3 });
  }
})();
