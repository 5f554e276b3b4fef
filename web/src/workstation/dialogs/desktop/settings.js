// Run inside the real app by settings.sh through the shell's test hook, after helpers.js: the
// Settings dialog's shell buttons, the feed-name switch across windows and the reset of every
// window. The steps after the reset run in a third window, because window main reloads with it.
/* global window, document, localStorage, setTimeout, bxDesk */
(async () => {
  const bx = window.__bx;
  const { waitFor, toasts, passGate } = bxDesk;
  const out = { stage: 'settings' };
  const inWindow = (label, expr) =>
    bx.invoke('__test|eval', { label, body: `${window.__bxHelpers}\nreturn (${expr});` });
  const windowReady = (label) =>
    waitFor(
      `window ${label} to load`,
      async () => (await bx.invoke('__test|windows', {})).some((w) => w.label === label && w.ready),
      20_000,
    );
  // Opens Settings in this window and presses the button named `name` in it.
  const pressInSettings = (name) => `(async () => {
      const find = (n) => [...document.querySelectorAll('button')].find(
        (b) => b.getAttribute('aria-label') === n || b.textContent.trim() === n);
      const dialog = () => document.querySelector('[role="dialog"][aria-label="Settings"]');
      if (!dialog()) {
        if (!(await bxDesk.until(() => find('Settings'), 20000))) return 'no gear';
        find('Settings').click();
        if (!(await bxDesk.until(dialog, 5000))) return 'no dialog';
      }
      const all = () => [...dialog().querySelectorAll('button,[role="switch"]')];
      const b = all().find((x) => x.getAttribute('aria-label') === ${JSON.stringify(name)} ||
        x.textContent.trim() === ${JSON.stringify(name)});
      if (!b) return 'no ' + ${JSON.stringify(name)};
      b.click();
      return 'ok';
    })()`;
  const closeSettings = `(() => {
      const d = document.querySelector('[role="dialog"][aria-label="Settings"]');
      d?.querySelector('button[aria-label="Close"]')?.click();
      return true;
    })()`;
  const feedTag = `(document.querySelector('[data-testid="feed-tag"] button')?.textContent ?? null)`;

  try {
    localStorage.setItem('tp:toured', '1');
    await passGate(20_000);
    await waitFor('the workstation', () => document.querySelector('[data-chart-instance]'), 20_000);

    out.help = await inWindow('main', pressInSettings('Help'));
    out.updates = await inWindow('main', pressInSettings('Check for updates'));
    await waitFor(
      'the update check to answer',
      () => toasts().some((t) => t.startsWith('Update check failed') || t.startsWith('You are on')),
      60_000,
    );
    out.updateToasts = toasts();
    await inWindow('main', closeSettings);

    await bx.invoke('plugin:webview|create_webview_window', {
      options: { label: 'chart-2', url: 'index.html', title: 'DevuverUziz', width: 1100, height: 700 },
    });
    await windowReady('chart-2');
    await waitFor("chart-2's feed tag", async () => (await inWindow('chart-2', feedTag)) !== null, 20_000);
    out.feedTagBefore = await inWindow('chart-2', feedTag);
    out.feedSwitch = await inWindow('main', pressInSettings("Show the data feed's name beside the ticker"));
    await waitFor(
      "chart-2's feed tag without the name",
      async () => (await inWindow('chart-2', feedTag)) !== out.feedTagBefore,
      10_000,
    );
    out.feedTagAfter = await inWindow('chart-2', feedTag);
    await inWindow('main', closeSettings);

    // chart-2 holds a theme of its own in memory, and both windows carry a mark a reload drops.
    out.theme2 = await inWindow('chart-2', pressInSettings('CB safe'));
    await waitFor(
      "chart-2's theme stored",
      () => JSON.parse(localStorage.getItem('tp:prefs:chart-2') ?? '{}')?.data?.themeName === 'cb',
      10_000,
    );
    await inWindow('chart-2', closeSettings);
    for (const label of ['main', 'chart-2']) await inWindow(label, '(window.__bxMark = 1)');
    await bx.invoke('__test|report', out);

    // The driver: a page without preferences, so the reset leaves it running.
    await bx.invoke('plugin:webview|create_webview_window', {
      options: { label: 'driver', url: 'kit.html', title: 'driver', width: 400, height: 300 },
    });
    await windowReady('driver');
    const driver = `(() => { (${afterReset.toString()})(${JSON.stringify(window.__bxHelpers)},
      ${JSON.stringify(pressInSettings('Reset to defaults'))},
      ${JSON.stringify(pressInSettings('Confirm reset'))},
      ${JSON.stringify(pressInSettings('Traditional'))},
      ${JSON.stringify(window.__bxOut)}); return 1; })()`;
    await bx.invoke('__test|eval', { label: 'driver', body: `return ${driver};` });
  } catch (e) {
    out.error = String(e instanceof Error ? e.message : e);
    await bx
      .invoke('__test|snapshot', { label: 'main', path: `${window.__bxOut}/failed-main.png` })
      .catch(() => null);
    await bx.invoke('__test|report', out);
    await bx.invoke('plugin:process|exit', { code: 0 });
  }

  // Runs in the driver window.
  async function afterReset(helpers, resetStep, confirmStep, changeStep, dir) {
    const b = window.__bx;
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    const until = async (test, ms) => {
      for (const end = Date.now() + ms; Date.now() < end; await sleep(100)) {
        try {
          if (await test()) return true;
        } catch {
          // a window in the middle of its reload
        }
      }
      return false;
    };
    const evalIn = (label, expr) => b.invoke('__test|eval', { label, body: `${helpers}\nreturn (${expr});` });
    const res = { stage: 'settings-reset' };
    const reloaded = (label) =>
      until(
        async () => (await evalIn(label, `!window.__bxMark && document.readyState === 'complete'`)) === true,
        20_000,
      );
    try {
      res.reset = await evalIn('main', resetStep);
      // The page reloads under the call: its answer may never come.
      res.confirm = await Promise.race([
        evalIn('main', confirmStep).catch((e) => `no answer: ${e}`),
        sleep(5000).then(() => 'no answer'),
      ]);
      res.mainReloaded = await reloaded('main');
      res.chart2Reloaded = await reloaded('chart-2');
      // A change in chart-2 after the reset.
      res.change = await evalIn('chart-2', changeStep);
      await until(
        async () =>
          (await evalIn(
            'chart-2',
            `JSON.parse(localStorage.getItem('tp:prefs:chart-2')).data.openFramework`,
          )) === 'traditional',
        10_000,
      );
      res.chart2 = await evalIn(
        'chart-2',
        `(() => { const d = JSON.parse(localStorage.getItem('tp:prefs:chart-2')).data;
          return { themeName: d.themeName, openFramework: d.openFramework }; })()`,
      );
      res.main = await evalIn('main', `JSON.parse(localStorage.getItem('tp:prefs')).data.themeName`);
      await b
        .invoke('__test|snapshot', { label: 'chart-2', path: `${dir}/chart-2-after-reset.png` })
        .catch(() => null);
    } catch (e) {
      res.error = String(e instanceof Error ? e.message : e);
    }
    await b.invoke('__test|report', res);
    // Only window main may end the app.
    await evalIn('main', `window.__bx.invoke('plugin:process|exit', { code: 0 })`).catch(() => null);
  }
})();
