// Run inside the real app by ib_doctor.sh through the shell's test hook. ib_doctor.sh puts
// `window.__bxRun`, `window.__bxPort`, `window.__bxClosedPort` and `window.__bxOut` in front of
// this file. Run 0 sets the user's IB endpoint to the fake; run 1 calls the depth probe and the
// doctor check through the bridge, then uses the chart's Connection doctor while ib_doctor.sh
// stops and restarts the fake.
/* global window, document, setTimeout, localStorage, MutationObserver */
(async () => {
  const bx = window.__bx;
  const run = window.__bxRun;
  const port = window.__bxPort;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const report = (o) => bx.invoke('__test|report', o);
  const until = async (test, ms) => {
    for (const end = Date.now() + ms; Date.now() < end; await sleep(100)) if (test()) return true;
    return test();
  };
  const pill = () => document.querySelector('header [data-tone]');
  const dialog = () => document.querySelector('[role="dialog"]');
  const doctorItem = () =>
    [...document.querySelectorAll('[role="menuitem"]')].find(
      (b) => b.textContent.trim() === 'Open Connection Doctor',
    ) ?? null;
  const verdict = () => dialog()?.querySelector('.text-gold')?.textContent?.trim() ?? null;
  const runButton = () =>
    [...(dialog()?.querySelectorAll('button') ?? [])].find((b) => b.textContent.trim() === 'Run check') ??
    null;
  const snapshot = (name) =>
    bx.invoke('__test|snapshot', { label: 'main', path: `${window.__bxOut}/${name}.png` });
  const failText = async (p) => {
    try {
      return await p;
    } catch (e) {
      return { failed: e instanceof Error ? e.message : String(e) };
    }
  };
  // A check is running while the dialog's button reads "Checking..."; an observer sees even a
  // short one.
  const checks = { busy: false, n: 0 };
  new MutationObserver(() => {
    const busy = [...(dialog()?.querySelectorAll('button') ?? [])].some(
      (b) => b.textContent.trim() === 'Checking...',
    );
    if (busy && !checks.busy) checks.n += 1;
    checks.busy = busy;
  }).observe(document.body, { subtree: true, childList: true, characterData: true });
  // Presses "Run check" until a finished check leaves the verdict at `want`.
  const checkUntil = async (want, ms) => {
    const seen = [];
    for (const end = Date.now() + ms; Date.now() < end;) {
      const button = runButton();
      if (button) {
        const before = checks.n;
        button.click();
        const done = await until(() => checks.n > before && !checks.busy, 20_000);
        const v = verdict();
        if (seen.at(-1) !== v) seen.push(v);
        if (done && v === want) return { ok: true, seen };
      }
      await sleep(500);
    }
    return { ok: false, seen };
  };
  const out = { stage: 'doctor', run };
  try {
    if (run === 0) {
      localStorage.setItem(
        'tp:feeds',
        JSON.stringify({
          v: 1,
          data: { auto: { ib: true }, ibEndpoint: `127.0.0.1:${port}`, onboarded: true },
        }),
      );
      localStorage.setItem('tp:toured', '1');
    } else {
      out.live = await until(() => (pill()?.dataset.status ?? '').startsWith('IB live'), 30_000);
      await bx.invoke('ib_direct_connect', { host: '127.0.0.1', port, clientId: 1 });
      out.depth = await failText(bx.invoke('ib_depth_probe', { symbol: 'es', exchange: 'cme' }));
      out.check = await failText(
        bx.invoke('ib_doctor_check', {
          host: '127.0.0.1',
          ports: [window.__bxClosedPort, port],
          clientId: 901,
          symbol: 'ES',
          exchange: 'CME',
          contractMonth: '202703',
        }),
      );
      out.status = await bx.invoke('ib_direct_status', {});

      // The gateway goes away: the chart offers its Connection doctor, and the check says so.
      await report({ stage: 'stop-fake' });
      // The feed tag's menu offers it once the chart's feed is in trouble.
      out.trouble = await until(() => pill()?.dataset.tone === 'trouble', 40_000);
      pill()?.querySelector('button[aria-haspopup="menu"]')?.click();
      await until(() => doctorItem() !== null, 5000);
      doctorItem()?.click();
      out.dialog = await until(() => runButton() !== null, 5000);
      out.noCheckText = document.body.textContent.includes(
        'The connection check is not available in this build yet.',
      );
      out.down = await checkUntil('IB Gateway is not running or is not logged in', 30_000);
      out.shotDown = await snapshot('doctor-down');

      // The gateway is back on the same port.
      await report({ stage: 'start-fake' });
      out.up = await checkUntil(`Connected: Gateway answered on port ${port} and served data`, 40_000);
      out.shotUp = await snapshot('doctor-up');
    }
  } catch (e) {
    out.error = String(e instanceof Error ? e.stack : e);
  }
  await report(out);
  await bx.invoke('plugin:process|exit', { code: 0 });
})();
