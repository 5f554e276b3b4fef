// Run inside the real app by ib_windows.sh through the shell's test hook, after helpers.js: two
// windows on one gateway, the gateway restarted under them, and the exports read back. Run 0
// sets IB up to connect on launch; run 1 does the rest and reports what a user would see.
/* global window, setInterval, clearInterval, bxDesk */
(async () => {
  const bx = window.__bx;
  const run = window.__bxRun;
  const { waitFor, until, chartPainted, pill, storeSymbol, toasts } = bxDesk;
  const out = { stage: 'windows', run };
  const status = () => bx.invoke('ib_direct_status', {});
  const isEs = (key) => typeof key === 'string' && key.startsWith('ES:');
  const isNq = (key) => typeof key === 'string' && key.startsWith('NQ:');
  // The trades and "Last" prices this window is given, with their arrival times.
  const esTicks = [];
  bxDesk.onEvents((name, p) => {
    if (name === 'bx-tick' && isEs(p?.contract)) esTicks.push(Date.now());
  });
  const downloads = [];
  bxDesk.onEvents((name, p) => {
    if (name === 'bx-download') downloads.push(p);
  });
  const lastPrice = () => /Last([\d,.]+)/.exec(bxDesk.header())?.[1] ?? null;
  const ticksSince = (t) => esTicks.filter((at) => at > t).length;
  // The second window, read through the test hook in the same terms.
  const inChart2 = (expr) =>
    bx.invoke('__test|eval', { label: 'chart-2', body: `${window.__bxHelpers}\nreturn (${expr});` });
  // Picks a symbol in chart-2's symbol picker as the user does: the header button, then the row.
  const pickIn2 = (sym) =>
    inChart2(`(async () => {
      const button = () => document.querySelector('[data-testid="symbol-button"]');
      if (!(await bxDesk.until(button, 20000))) return 'no symbol button';
      button().click();
      const rows = () => [...document.querySelectorAll('[role="dialog"][aria-label="Symbol search"] [role="option"]')];
      await bxDesk.until(() => rows().length > 0, 5000);
      const row = rows().find((o) => o.textContent.trim().startsWith(${JSON.stringify(sym)}));
      if (!row) return 'no ${sym} row';
      row.click();
      return ${JSON.stringify(sym)};
    })()`);
  const live = (v) => v && v.painted && (v.pill ?? '').startsWith('IB live');
  // Picks a symbol in chart-2 and waits for it live there with the gateway's days.
  const switchChart2 = async (sym) => {
    const picked = await pickIn2(sym);
    if (picked !== sym) throw new Error(`chart-2 could not pick ${sym}: ${picked}`);
    await waitFor(
      `window chart-2 live on ${sym}`,
      async () => {
        const v = await inChart2('bxDesk.view()');
        return v.store === sym && live(v);
      },
      40_000,
    );
    return picked;
  };
  const seenToasts = new Set();
  const noteToasts = setInterval(() => toasts().forEach((t) => seenToasts.add(t)), 100);

  try {
    if (run === 0) {
      bxDesk.setUpIb(window.__bxPort);
    } else {
      await waitFor(
        "window main live on ES with the gateway's days",
        () => storeSymbol() === 'ES' && (pill() ?? '').startsWith('IB live') && chartPainted(),
        40_000,
      );
      // A second window, as "New Window" opens it; the user picks ES there, from the same gateway.
      await bx.invoke('plugin:webview|create_webview_window', {
        options: { label: 'chart-2', url: 'index.html', title: 'DevuverUziz', width: 1100, height: 700 },
      });
      await waitFor(
        'window chart-2 to load',
        async () => (await bx.invoke('__test|windows', {})).some((w) => w.label === 'chart-2' && w.ready),
        20_000,
      );
      out.pickedEs = await switchChart2('ES');
      out.bothOnEs = await status();

      // The user switches chart-2 to NQ with the symbol picker.
      out.pickedNq = await switchChart2('NQ');
      // Window main keeps its ES trades: its hold is its own.
      const switched = Date.now();
      await until(() => ticksSince(switched) >= 5, 15_000);
      out.esTicksAfterSwitch = ticksSince(switched);
      out.afterSwitch = await status();
      out.mainPillAfterSwitch = pill();

      // chart-2 goes: its NQ streams end with it, main's ES streams stay.
      await bx.invoke('plugin:window|close', { label: 'chart-2' });
      out.nqGone = await until(async () => {
        const s = await status();
        return !s.feeds.some(isNq) && !s.tickers.some(isNq);
      }, 15_000);
      out.afterClose = await status();

      // The gateway goes and comes back (ib_windows.sh kills and restarts fake_tws).
      await bx.invoke('__test|report', { stage: 'kill-gateway' });
      await waitFor('the app to see the gateway gone', async () => !(await status()).connected, 30_000);
      await bx.invoke('__test|report', { stage: 'gateway-down-seen' });
      await waitFor(
        'the app to reconnect to the restarted gateway',
        async () => (await status()).connected,
        40_000,
      );
      const back = Date.now();
      out.ticksAgain = await until(() => ticksSince(back) > 0, 10_000);
      out.firstTickAfterMs = out.ticksAgain ? esTicks.find((t) => t > back) - back : null;
      out.afterRestart = await status();
      // The chart shows "Last" again once its bar feed is live again (a feed that failed young
      // is restarted 30 s after it was made), and from then on "Last" follows the trades.
      out.liveAgain = await until(() => (pill() ?? '').startsWith('IB live'), 60_000);
      const lastBack = lastPrice();
      out.lastMovesAgain = await until(() => lastPrice() !== null && lastPrice() !== lastBack, 10_000);
      out.pillAfterRestart = pill();

      // Exports: File > Export Workspace... twice (the second under a free name) and File >
      // Export Chart as PNG; each toast comes once the shell says the file is written.
      const saved = (n) => downloads.length >= n;
      await bx.invoke('__test|menu', { item: 'export-workspace' });
      await waitFor('the first workspace file', () => saved(1), 15_000);
      await bx.invoke('__test|menu', { item: 'export-workspace' });
      await waitFor('the second workspace file', () => saved(2), 15_000);
      await bx.invoke('__test|menu', { item: 'export-png' });
      await waitFor('the chart PNG', () => saved(3), 15_000);
      await waitFor(
        'the toasts of the three files',
        () =>
          seenToasts.has('Workspace "Current layout" saved to Downloads') &&
          seenToasts.has('Chart saved to Downloads'),
        10_000,
      );
      await bxDesk.frames();
      out.shotExported = await bx.invoke('__test|snapshot', {
        label: 'main',
        path: `${window.__bxOut}/exported.png`,
      });
      out.downloads = downloads;
      out.exportToasts = [...seenToasts].filter((t) => t.includes('saved'));
    }
  } catch (e) {
    out.error = String(e instanceof Error ? e.message : e);
    // What each window showed when it gave up.
    out.mainView = bxDesk.view();
    out.chart2View = await inChart2('bxDesk.view()').catch((x) => String(x));
    for (const label of ['main', 'chart-2'])
      await bx
        .invoke('__test|snapshot', { label, path: `${window.__bxOut}/failed-${label}.png` })
        .catch(() => null);
  }
  clearInterval(noteToasts);
  await bx.invoke('__test|report', out);
  await bx.invoke('plugin:process|exit', { code: 0 });
})();
