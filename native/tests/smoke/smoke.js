// Driven by the desktop smoke test through the shell's test hook (BX_TEST_SCRIPT).
(async () => {
  const bx = window.__bx;
  const report = (o) => bx.invoke('__test|report', o);
  const failText = async (p) => {
    try {
      await p;
      return 'resolved';
    } catch (e) {
      return e instanceof Error ? e.message : String(e);
    }
  };
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  // The page renders once its launch read is done; first paint is the first frame with it on screen.
  const rendered = async () => {
    const until = performance.now() + 10000;
    while (!(document.getElementById('root')?.childElementCount > 0) && performance.now() < until)
      await new Promise((r) => setTimeout(r, 10));
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  };
  try {
    await rendered();
    await report({ stage: 'paint' });
    const out = { stage: 'done' };
    out.href = location.href;
    out.title = document.title;
    out.rootChildren = document.getElementById('root')?.childElementCount ?? -1;
    out.stylesheets = document.styleSheets.length;
    out.label = bx.label;
    out.ping = await bx.invoke('ping', {});
    out.pingUpper = await failText(bx.invoke('PING', {}));
    out.openLinkBad = await failText(bx.invoke('open_link', { target: 'Website' }));
    // The app's own pages may show alerts as system notifications; nothing else is granted.
    out.notification = typeof Notification === 'undefined' ? 'none' : Notification.permission;
    out.geolocation = await new Promise((resolve) => {
      if (!navigator.geolocation) return resolve('none');
      navigator.geolocation.getCurrentPosition(
        () => resolve('granted'),
        (e) => resolve(e.code === 1 ? 'denied' : `error ${e.code}`),
        { timeout: 3000 },
      );
    });

    // performance.now() is coarse in the web view (about 1 ms), so calls are timed in batches.
    const batch = 25;
    const perCall = [];
    for (let b = 0; b < 24; b++) {
      const t0 = performance.now();
      for (let i = 0; i < batch; i++) await bx.invoke('ping', {});
      perCall.push((performance.now() - t0) / batch);
    }
    perCall.splice(0, 4);
    perCall.sort((a, b) => a - b);
    out.pingMedianMs = perCall[Math.floor(perCall.length / 2)];
    out.pingP10Ms = perCall[Math.floor(perCall.length * 0.1)];
    out.pingP90Ms = perCall[Math.floor(perCall.length * 0.9)];

    const event = new Promise((resolve) => {
      const prev = window.__bxDispatch;
      window.__bxDispatch = (name, payload) => {
        if (name === 'bx-smoke') resolve(payload);
        if (prev) prev(name, payload);
      };
      setTimeout(() => resolve('timeout'), 5000);
    });
    await bx.invoke('__test|emit', { target: 'main', event: 'bx-smoke', payload: { n: 1, x: 'ok' } });
    out.event = await event;

    // The menu bar: an item with an id reaches this window as "bx-menu", a check item flips before
    // its click is reported, system items send nothing, and sync_view_menu sets the View marks.
    const menuEvents = [];
    const beforeMenu = window.__bxDispatch;
    window.__bxDispatch = (name, payload) => {
      if (name === 'bx-menu') menuEvents.push(payload);
      if (beforeMenu) beforeMenu(name, payload);
    };
    // The page keeps the marks in step with its own (stored) view, so the clicks are judged
    // against the marks found before them.
    out.menuStart = await bx.invoke('__test|menu', {});
    out.menuFitAll = await bx.invoke('__test|menu', { item: 'fit-all' });
    out.menuComposite = await bx.invoke('__test|menu', { item: 'view-composite' });
    await bx.invoke('__test|menu', { item: 'system:copy' });
    await bx.invoke('__test|menu', { item: 'system:select-all' });
    for (let i = 0; i < 40 && menuEvents.length < 2; i++) await sleep(50);
    await sleep(500); // let the page finish its own answer to the clicks before syncing by hand
    out.menuEvents = menuEvents.slice();
    out.syncViewMenu = await failText(
      bx.invoke('sync_view_menu', { view: 'multi', railShown: false, insightsOpen: true }),
    );
    out.menuAfterSync = await bx.invoke('__test|menu', {});

    // IndexedDB: count the runs that wrote here before this one.
    out.idbRuns = await new Promise((resolve) => {
      const req = indexedDB.open('bx-smoke', 1);
      req.onupgradeneeded = () => req.result.createObjectStore('runs', { autoIncrement: true });
      req.onerror = () => resolve('error: ' + req.error);
      req.onsuccess = () => {
        const tx = req.result.transaction('runs', 'readwrite');
        const store = tx.objectStore('runs');
        const count = store.count();
        store.add(Date.now());
        tx.oncomplete = () => resolve(count.result);
        tx.onerror = () => resolve('error: ' + tx.error);
      };
    });

    // Links to other origins open in the browser; other navigations are refused. The page stays.
    window.__bxStillHere = true;
    const a = document.createElement('a');
    a.href = 'https://example.com/from-link';
    document.body.appendChild(a);
    a.click();
    a.remove();
    location.href = 'file:///etc/hostname';
    await sleep(400);
    out.afterNavigation = { href: location.href, same: window.__bxStillHere === true };

    out.previousRun = localStorage.getItem('bx-smoke-run');
    localStorage.setItem('bx-smoke-run', String(Date.now()));

    out.remoteWindow = await failText(
      bx.invoke('plugin:webview|create_webview_window', { label: 'chart-3', url: 'https://example.com/' }),
    );
    // The page may have reopened the chart windows of the last run: start from "main" alone.
    for (const label of await bx.invoke('plugin:window|get_all_windows', {}))
      if (label !== 'main') await bx.invoke('plugin:window|close', { label });
    for (let i = 0; i < 40; i++) {
      if ((await bx.invoke('plugin:window|get_all_windows', {})).length === 1) break;
      await sleep(50);
    }
    out.secondWindow = await failText(
      bx.invoke('plugin:webview|create_webview_window', {
        label: 'chart-2',
        url: 'index.html?view=grid',
        title: 'DevuverUziz',
        width: 900,
        height: 600,
      }),
    );
    for (let i = 0; i < 100; i++) {
      out.windows = await bx.invoke('__test|windows', {});
      if (out.windows.some((w) => w.label === 'chart-2' && w.ready)) break;
      await sleep(50);
    }
    out.snapshot = await bx.invoke('__test|snapshot', { label: 'main', path: window.__bxSnapshotPath || '' });
    out.snapshot2 = await bx.invoke('__test|snapshot', { label: 'chart-2', path: '' });
    out.closeSecond = await failText(bx.invoke('plugin:window|close', { label: 'chart-2' }));
    await sleep(200);
    out.windowsAfterClose = await bx.invoke('plugin:window|get_all_windows', {});
    await report({ ...out, exit: true });
  } catch (e) {
    await report({ stage: 'error', error: String(e && e.stack ? e.stack : e), exit: true, code: 3 });
  }
})();
