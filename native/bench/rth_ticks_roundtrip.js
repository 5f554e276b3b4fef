// Page side of the tick-replay benchmark in scripts/bench-native: `rth_load_ticks` through the
// bridge against fake_rithmic serving 300,000 trades a replay. scripts/bench-native puts
// `window.__bxUrl` in front of this file.
(async () => {
  const bx = window.__bx;
  const report = (o) => bx.invoke("__test|report", o);
  try {
    await bx.invoke("rth_live_start", {
      symbol: "ESH7",
      exchange: "CME",
      storeKey: "bench",
      generation: 1,
      user: "bench",
      password: "pw",
      systemName: "Rithmic Test",
      url: window.__bxUrl,
      remember: false,
    });
    const args = { symbol: "ESH7", exchange: "CME", startMs: 1766000000000, endMs: 1766010000000 };
    const perCall = [];
    let ok = true;
    for (let i = 0; i < 8; i++) {
      const t0 = performance.now();
      const r = await bx.invoke("rth_load_ticks", args);
      perCall.push(performance.now() - t0);
      ok = ok && r.length === 300000;
    }
    perCall.splice(0, 2);  // the history login and a warm-up
    await report({ stage: "rth_ticks", perCall, ok, exit: true });
  } catch (e) {
    await report({ stage: "rth_ticks", perCall: [], ok: false, error: String(e), exit: true });
  }
})();
