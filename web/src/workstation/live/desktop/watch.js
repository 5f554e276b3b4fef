// Run inside the real app by ib_watch.sh through the shell's test hook, after helpers.js: the
// watch board's NQ row filled from the gateway, then NQ taken off the board.
/* global window, document, localStorage, PointerEvent, KeyboardEvent, bxDesk */
(async () => {
  const bx = window.__bx;
  const run = window.__bxRun;
  const { waitFor, until, chartPainted, pill, storeSymbol } = bxDesk;
  const out = { stage: 'watch', run };
  const status = () => bx.invoke('ib_direct_status', {});
  const streams = (s, root) =>
    [...s.feeds, ...s.tickers].some((k) => typeof k === 'string' && k.startsWith(`${root}:`));
  const nqRow = () => {
    const load = document.querySelector('[title="Load NQ on the chart"]');
    return load ? load.parentElement.textContent.trim() : null;
  };
  // Ctrl+K, then the palette's "Toggle synced crosshair" row; its text runs in chart-2 as well.
  const toggleSync = async () => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true }));
    const row = () => document.querySelector('[data-command="tg-synccrosshair"]');
    if (!(await bxDesk.until(row, 5000))) return 'no palette';
    row().click();
    return 'toggled';
  };
  // The stored preferences, bare or in their versioned envelope.
  const readPrefs = () => JSON.parse(localStorage.getItem('tp:prefs') ?? '{}');
  const withPrefs = (stored, more) =>
    stored && typeof stored.v === 'number' && stored.data
      ? { ...stored, data: { ...stored.data, ...more } }
      : { ...stored, ...more };
  try {
    if (run === 0) {
      bxDesk.setUpIb(window.__bxPort);
      const prefs = JSON.parse(localStorage.getItem('tp:prefs') ?? '{}');
      localStorage.setItem(
        'tp:prefs',
        JSON.stringify({ ...prefs, watchboardOn: true, watchSymbols: ['NQ'] }),
      );
    } else {
      await waitFor(
        "the chart live on ES with the gateway's days",
        () => storeSymbol() === 'ES' && (pill() ?? '').startsWith('IB live') && chartPainted(),
        40_000,
      );
      // A filled row shows the last price where an empty one says what it waits for.
      out.nqLive = await until(() => /NQ\s*[\d,]+\.\d+/.test(nqRow() ?? ''), 30_000);
      out.nqRow = nqRow();
      out.whileWatched = await status();
      out.nqStreamed = streams(out.whileWatched, 'NQ');
      document.querySelector('[aria-label="Remove NQ from the watchlist"]').click();
      out.nqGone = await until(async () => !streams(await status(), 'NQ'), 15_000);
      out.afterRemove = await status();
      out.esKept = streams(out.afterRemove, 'ES');

      // A second window on ES, as "New Window" opens it, with the crosshair synced there too.
      localStorage.setItem(
        'tp:prefs:chart-2',
        JSON.stringify(withPrefs(readPrefs(), { syncCrosshair: true })),
      );
      await bx.invoke('plugin:webview|create_webview_window', {
        options: { label: 'chart-2', url: 'index.html', title: 'DevuverUziz', width: 1100, height: 700 },
      });
      await waitFor(
        'window chart-2 to load',
        async () => (await bx.invoke('__test|windows', {})).some((w) => w.label === 'chart-2' && w.ready),
        20_000,
      );
      const inChart2 = (expr) =>
        bx.invoke('__test|eval', { label: 'chart-2', body: `${window.__bxHelpers}\nreturn (${expr});` });
      // The user picks ES in chart-2's symbol picker: the header button, then the row.
      out.picked = await inChart2(`(async () => {
        const button = () => document.querySelector('[data-testid="symbol-button"]');
        if (!(await bxDesk.until(button, 20000))) return 'no symbol button';
        button().click();
        const rows = () => [...document.querySelectorAll('[role="dialog"][aria-label="Symbol search"] [role="option"]')];
        await bxDesk.until(() => rows().length > 0, 5000);
        const row = rows().find((o) => o.textContent.trim().startsWith('ES'));
        if (!row) return 'no ES row';
        row.click();
        return 'ES';
      })()`);
      await waitFor(
        'window chart-2 live on ES',
        async () => {
          const v = await inChart2('bxDesk.view()');
          return v.store === 'ES' && v.painted;
        },
        40_000,
      );
      // The user turns the synced crosshair on in each window from its command palette.
      // The windows may share the switch; chart-2 is only toggled when it has not followed.
      const sync2 = () =>
        inChart2(
          "(() => { const p = JSON.parse(localStorage.getItem('tp:prefs:chart-2') ?? 'null'); return (p?.data ?? p)?.syncCrosshair === true; })()",
        );
      out.syncMain = await toggleSync();
      if (!(await until(sync2, 3000))) out.sync2 = await inChart2(`(${toggleSync.toString()})()`);
      await waitFor('the synced crosshair on in chart-2', sync2, 10_000);
      // The pointer rests over the chart in window main; chart-2 draws its ghost.
      const box = document.querySelector('[data-levels]');
      const r = box.getBoundingClientRect();
      const ghostIn2 = () =>
        inChart2(`document.querySelector('[data-levels]')?.getAttribute('data-sync-ghost') ?? null`);
      await waitFor(
        'the crosshair of window main in chart-2',
        async () => {
          const target = document.elementFromPoint(r.left + r.width * 0.5, r.top + r.height * 0.4);
          for (const dy of [0, 1]) {
            target.dispatchEvent(
              new PointerEvent('pointermove', {
                bubbles: true,
                clientX: r.left + r.width * 0.5,
                clientY: r.top + r.height * 0.4 + dy,
                pointerType: 'mouse',
              }),
            );
          }
          const g = await ghostIn2();
          out.ghost = g;
          return g !== null;
        },
        20_000,
      );
      await bx
        .invoke('__test|snapshot', { label: 'chart-2', path: `${window.__bxOut}/ghost.png` })
        .catch(() => null);
    }
  } catch (e) {
    out.error = String(e instanceof Error ? e.message : e);
    out.view = bxDesk.view();
    out.nqRow = nqRow();
    await bx
      .invoke('__test|snapshot', { label: 'main', path: `${window.__bxOut}/failed.png` })
      .catch(() => null);
  }
  await bx.invoke('__test|report', out);
  await bx.invoke('plugin:process|exit', { code: 0 });
})();
