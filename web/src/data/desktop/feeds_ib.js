// Run inside the real app by feeds_ib.sh through the shell's test hook, after helpers.js: IB set to
// connect at launch with nothing listening, the doctor's verdict and report, the gateway coming up
// (IB connects by itself), a second window, and Disconnect in window main turning both off.
/* global window, document, KeyboardEvent, Event, bxDesk */
(async () => {
  const bx = window.__bx;
  const run = window.__bxRun;
  const { waitFor, pill, storeSymbol, chartPainted } = bxDesk;
  const out = { stage: 'feeds', run };
  const text = () => document.body.textContent ?? '';
  const inChart2 = (expr) =>
    bx.invoke('__test|eval', { label: 'chart-2', body: `${window.__bxHelpers}\nreturn (${expr});` });
  const clickButton = (label, within = document) => {
    const b = [...within.querySelectorAll('button')].find((x) => x.textContent.trim() === label);
    if (b) b.click();
    return !!b;
  };
  try {
    if (run === 0) {
      bxDesk.setUpIb(window.__bxPort);
    } else {
      // Nothing listens yet: the connect fails, the doctor runs, the banner names its verdict.
      await waitFor('the pill to say the connect failed', () => pill() === 'IB connect failed', 30_000);
      await waitFor(
        "the banner with the doctor's verdict",
        () => text().includes('IB Gateway is not running or is not logged in.'),
        30_000,
      );
      out.pillFailed = pill();
      // The pill's menu opens the Connection doctor with its steps and the report to copy.
      document.querySelector('header [data-tone] button[aria-haspopup="menu"]')?.click();
      await waitFor('the pill menu', () => clickButton('Open Connection Doctor'), 10_000);
      await waitFor('the doctor dialog', () => !!document.querySelector('[role="dialog"] pre'), 10_000);
      const dialog = document.querySelector('[role="dialog"]');
      out.doctorSteps = [...dialog.querySelectorAll('ol li')].map((li) => li.textContent.trim());
      out.report = dialog.querySelector('pre')?.textContent ?? '';
      dialog.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      await waitFor(
        'the doctor dialog to close',
        () => !document.querySelector('[role="dialog"] pre'),
        10_000,
      );

      // The gateway comes up (feeds_ib.sh starts fake_tws): IB connects by itself within its retry.
      await bx.invoke('__test|report', { stage: 'start-gateway' });
      await waitFor(
        "window main live on ES with the gateway's days",
        () => storeSymbol() === 'ES' && (pill() ?? '').startsWith('IB live') && chartPainted(),
        60_000,
      );
      out.pillLive = pill();

      // A second window on the same gateway.
      await bx.invoke('plugin:webview|create_webview_window', {
        options: { label: 'chart-2', url: 'index.html', title: 'DevuverUziz', width: 1100, height: 700 },
      });
      await waitFor(
        'window chart-2 to load',
        async () => (await bx.invoke('__test|windows', {})).some((w) => w.label === 'chart-2' && w.ready),
        20_000,
      );
      // A fresh window opens empty: the user picks ES there with the symbol picker.
      const picked = await inChart2(`(async () => {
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
      if (picked !== 'ES') throw new Error(`chart-2 could not pick ES: ${picked}`);
      await waitFor(
        'window chart-2 live on IB',
        async () => ((await inChart2('bxDesk.pill()')) ?? '').startsWith('IB live'),
        60_000,
      );

      // Disconnect on window main's IB row: both windows go off, chart-2 through the stop signal.
      window.dispatchEvent(new Event('bx-open-connections'));
      await waitFor('the Connections dialog', () => text().includes('Disconnect turns a feed off'), 10_000);
      out.disconnectPressed = clickButton('Disconnect');
      await waitFor('window main off', () => pill() === 'IB off. The last bars stay on screen.', 20_000);
      await waitFor(
        'window chart-2 off',
        async () => (await inChart2('bxDesk.pill()')) === 'IB off. The last bars stay on screen.',
        20_000,
      );
      out.pillMainOff = pill();
      out.pillChart2Off = await inChart2('bxDesk.pill()');
      out.status = await bx.invoke('ib_direct_status', {});
      await bx.invoke('__test|snapshot', { label: 'main', path: `${window.__bxOut}/off-main.png` });
    }
  } catch (e) {
    out.error = e instanceof Error ? e.message : String(e);
    out.pillAtError = pill();
    out.bannersAtError = document.querySelector('[data-testid="status-banners"]')?.textContent ?? null;
  }
  await bx.invoke('__test|report', out);
  await bx.invoke('__test|report', { exit: true });
})();
