// Run inside the real app by ib_live.sh through the shell's test hook: it watches the app's own
// workstation (never a page of its own) and reports what a user would see. ib_live.sh puts
// `window.__bxRun` and `window.__bxPort`, and helpers.js (`bxDesk`), in front of this file.
/* global window, document, MutationObserver, setInterval, clearInterval, localStorage, performance, Event, bxDesk */
(async () => {
  const bx = window.__bx;
  const run = window.__bxRun;
  const { sleep, storeSymbol, pill, header, toasts, until, waitFor, chartPainted, snapshot } = bxDesk;
  // The newest bar time the gateway pushed, and the newest the history cache holds.
  let newestPushed = 0;
  bxDesk.onEvents((name, payload) => {
    if (name === 'bx-bar' && payload?.bar?.time > newestPushed) newestPushed = payload.bar.time;
  });
  const newestStored = async () =>
    Number((await bxDesk.sql("SELECT max(t) AS t FROM bars WHERE tf = '1m'"))[0]?.t ?? 0);
  // Every state the user could see, in order (the store symbol and the pill line).
  const seen = [];
  const note = () => {
    const s = { store: storeSymbol(), pill: pill() };
    const last = seen.at(-1);
    if (!last || last.store !== s.store || last.pill !== s.pill) seen.push({ ...s, at: Date.now() });
  };
  new MutationObserver(note).observe(document.body, {
    subtree: true,
    childList: true,
    characterData: true,
    attributes: true,
  });
  note();
  const out = { stage: 'workstation', run };
  const everToasts = new Set();
  const toastTimer = setInterval(() => toasts().forEach((t) => everToasts.add(t)), 200);

  try {
    if (run === 0) {
      // The user's set-up: IB on the fake's port, connect when the app opens, tour taken.
      bxDesk.setUpIb(window.__bxPort);
    } else if (run === 1) {
      // Launch connects IB, the chart fills from the fake's history and follows it live.
      out.live = await until(() => storeSymbol() === 'ES' && (pill() ?? '').startsWith('IB live'), 30_000);
      out.store = storeSymbol();
      out.pill = pill();
      const status = await bx.invoke('ib_direct_status', {});
      out.feeds = status.feeds;
      out.tickers = status.tickers;
      await waitFor("the chart painted with the gateway's days", chartPainted, 30_000);
      out.headerA = header();
      out.shotA = await snapshot('live-a');
      // Two more changes of the header's numbers: the live bars have moved the chart too. A
      // price can come back to where it was, so every text the header showed is kept, not only
      // the last.
      out.headers = [out.headerA];
      await waitFor(
        'the live bars to move the header twice',
        () => {
          if (header() !== out.headers[out.headers.length - 1]) out.headers.push(header());
          return out.headers.length >= 3 && chartPainted();
        },
        30_000,
      );
      out.shotB = await snapshot('live-b');
      // The user turns "connect when the app opens" off before closing, once the cache holds
      // the newest bar the gateway pushed.
      const feeds = JSON.parse(localStorage.getItem('tp:feeds'));
      feeds.data.auto.ib = false;
      localStorage.setItem('tp:feeds', JSON.stringify(feeds));
      const pushed = newestPushed;
      await waitFor(
        `the history cache to hold the bar of ${new Date(pushed).toISOString()}`,
        async () => pushed > 0 && (await newestStored()) >= pushed,
        30_000,
      );
    } else {
      // Reopened with the gateway gone: the stored days show at once, and nothing nags.
      await bxDesk.passGate();
      out.saved = await until(() => storeSymbol() === 'ES', 8000);
      out.savedAtMs = (seen.find((s) => s.store === 'ES')?.at ?? Date.now()) - performance.timeOrigin;
      out.pillSaved = pill();
      await waitFor('the stored days painted', chartPainted, 15_000);
      out.shotSaved = await snapshot('saved');
      await sleep(6000);
      out.toastsWhileDown = [...everToasts];
      out.pillStill = pill();
      // The gateway is back (ib_live.sh restarted the fake): the Connections screen would now
      // tell this window's charts that IB joined.
      window.dispatchEvent(new Event('bx-ib-join'));
      out.liveAgain = await until(() => (pill() ?? '').startsWith('IB live'), 20_000);
      out.pillAgain = pill();
      await waitFor('the chart painted again once live', chartPainted, 15_000);
      out.shotAgain = await snapshot('live-again');
    }
  } catch (e) {
    out.error = String(e instanceof Error ? e.stack : e);
  }
  clearInterval(toastTimer);
  out.seen = seen.map(({ store, pill: p }) => ({ store, pill: p }));
  out.toasts = [...everToasts];
  await bx.invoke('__test|report', out);
  // Quit the way the app quits, so the live sessions end before the process does.
  await bx.invoke('plugin:process|exit', { code: 0 });
})();
