// Run inside the real app by ib_watch.sh through the shell's test hook, after helpers.js: the
// watch board's NQ row filled from the gateway, then NQ taken off the board.
/* global window, document, localStorage, bxDesk */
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
