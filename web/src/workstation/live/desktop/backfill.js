// Run inside the real app by ib_backfill.sh through the shell's test hook; it watches the app's
// own workstation and reads the history cache through the SQL plugin. ib_backfill.sh puts
// `window.__bxRun`, `window.__bxPort` and `window.__bxGap` in front of this file.
/* global window, document, setTimeout, setInterval, clearInterval, localStorage */
(async () => {
  const bx = window.__bx;
  const run = window.__bxRun;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const root = () => document.querySelector('[data-chart-instance]');
  const storeSymbol = () => root()?.getAttribute('data-store-symbol') ?? null;
  const pill = () => document.querySelector('header [data-tone]')?.dataset.status ?? null;
  const toasts = () =>
    [...document.querySelectorAll('[role="status"] > div')].map((t) => t.textContent.trim()).filter(Boolean);
  const until = async (test, ms) => {
    for (const end = Date.now() + ms; Date.now() < end; await sleep(100)) if (test()) return true;
    return test();
  };
  // No feed is set to connect at launch, so the connect screen comes first; the charts open
  // from its link (and carry out a hand-off).
  const passGate = async () => {
    const link = () =>
      [...document.querySelectorAll('button')].find(
        (b) => b.textContent.trim() === 'Open my charts without connecting',
      );
    if (await until(() => link() || root(), 10_000)) link()?.click();
  };
  const db = 'sqlite:brenvikedge-history.db';
  const storedDays = async () => {
    await bx.invoke('plugin:sql|load', { db });
    const rows = await bx.invoke('plugin:sql|select', {
      db,
      query:
        "SELECT DISTINCT day FROM day_summary WHERE contract LIKE 'ES:%' AND tf = '1m' AND bar_count > 0 ORDER BY day",
      values: [],
    });
    return rows.map((r) => r.day);
  };
  const out = { stage: 'backfill', run };
  const everToasts = new Set();
  const toastTimer = setInterval(() => toasts().forEach((t) => everToasts.add(t)), 100);
  try {
    if (run === 0) {
      localStorage.setItem(
        'tp:feeds',
        JSON.stringify({ v: 1, data: { ibEndpoint: `127.0.0.1:${window.__bxPort}`, onboarded: true } }),
      );
      localStorage.setItem('tp:toured', '1');
      // The test-only spacing between IB history requests (shipped: 12000 ms).
      localStorage.setItem('bx:test:ib-spacing-ms', '700');
      // What the chart picker writes for a new chart window: ES from IB with 5 fill days.
      localStorage.setItem(
        'tp:boot:main',
        JSON.stringify({ root: 'ES', fillDays: 5, at: Date.now(), source: 'ib' }),
      );
    } else if (run === 1) {
      await passGate();
      out.live = await until(() => storeSymbol() === 'ES' && (pill() ?? '').startsWith('IB live'), 40_000);
      out.pill = pill();
      // The header's history banner while the back-fill walks.
      if (await until(() => toasts().some((t) => t.includes(' history: ')), 20_000))
        out.shot = await bx.invoke('__test|snapshot', {
          label: 'main',
          path: `${window.__bxOut}/progress.png`,
        });
      const done = () => [...everToasts].find((t) => t.startsWith('Backfill '));
      await until(() => done() !== undefined, 90_000);
      out.text = done() ?? null;
      out.daysAfter = await storedDays();
      // Quit after the 2 s flush so nothing is left unsaved.
      localStorage.removeItem('bx:test:ib-spacing-ms');
      await sleep(2500);
    } else {
      await passGate();
      out.saved = await until(() => storeSymbol() === 'ES', 15_000);
      out.days = await storedDays();
    }
  } catch (e) {
    out.error = String(e instanceof Error ? e.stack : e);
  }
  clearInterval(toastTimer);
  out.toasts = [...everToasts];
  await bx.invoke('__test|report', out);
  await bx.invoke('plugin:process|exit', { code: 0 });
})();
