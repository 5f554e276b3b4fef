// Run inside the real app by alerts.sh through the shell's test hook; helpers.js (`bxDesk`) and
// `window.__bxRun`, `window.__bxPort` come in front of this file.
/* global window, document, localStorage, HTMLInputElement, Event, Notification, bxDesk */
(async () => {
  const bx = window.__bx;
  const run = window.__bxRun;
  const { storeSymbol, pill, toasts, until, waitFor, frames, snapshot } = bxDesk;
  let lastClose = null;
  bxDesk.onEvents((name, payload) => {
    if (name === 'bx-bar' && Number.isFinite(payload?.bar?.close)) lastClose = payload.bar.close;
  });
  const button = (test) => [...document.querySelectorAll('button')].find(test);
  const fired = () => toasts().find((t) => t.startsWith('Alert: ') && t.includes(' touched '));
  const out = { stage: 'alerts', run };
  try {
    // The alerts live in the rail's Tools group, in its Alerts section.
    const openAlerts = async () => {
      button((b) => b.getAttribute('role') === 'tab' && b.textContent.trim() === 'Tools')?.click();
      await frames();
      const header = document.querySelector('[data-rail-section="Alerts"] > button');
      if (header?.getAttribute('aria-expanded') === 'false') header.click();
      await frames();
    };
    if (run === 0) {
      bxDesk.setUpIb(window.__bxPort);
    } else if (run === 1) {
      await waitFor(
        'the live chart',
        () => storeSymbol() === 'ES' && (pill() ?? '').startsWith('IB live'),
        30_000,
      );
      out.permission = typeof Notification === 'undefined' ? 'none' : Notification.permission;
      // A request made by script, outside a user's click, must not take the app's grant away.
      out.requested = typeof Notification === 'undefined' ? 'none' : await Notification.requestPermission();
      out.permissionAfterAsk = typeof Notification === 'undefined' ? 'none' : Notification.permission;
      await openAlerts();
      await waitFor(
        'the Alerts section',
        () => document.querySelector('input[aria-label="Alert price"]'),
        10_000,
      );
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      // An alert at the last price fires on the next bar; a bar that came in between moves the
      // last price on, so a few tries may be needed.
      for (let attempt = 0; attempt < 5 && !fired(); attempt++) {
        await waitFor('a live bar', () => lastClose !== null, 15_000);
        const input = document.querySelector('input[aria-label="Alert price"]');
        setValue.call(input, String(lastClose));
        input.dispatchEvent(new Event('input', { bubbles: true }));
        await frames();
        button((b) => b.textContent.trim() === 'Add' && b.closest('[data-testid="alerts-section"]'))?.click();
        out.setAt = lastClose;
        await until(() => fired(), 6_000);
      }
      out.toast = fired() ?? null;
      out.badge = button((b) => /^\d+ alerts?$/.test(b.textContent.trim()))?.textContent.trim() ?? null;
      out.shot = await snapshot('alert-fired');
      button((b) => /^\d+ alerts?$/.test(b.textContent.trim()))?.click();
      await until(
        () =>
          document.querySelector('[data-testid="drawer"] [role="tab"][aria-selected="true"]')?.textContent ===
          'Notes',
        5_000,
      );
      out.tabAfterBadge =
        document.querySelector('[data-testid="drawer"] [role="tab"][aria-selected="true"]')?.textContent ??
        null;
      out.stored = JSON.parse(localStorage.getItem('alerts:ES') ?? 'null');
      // The fired alert's entry in the Notes of its day, and its record in the event log.
      await until(() => document.querySelector('[data-testid="notes-tab"] [data-entry]'), 5_000);
      out.note = document.querySelector('[data-testid="notes-tab"] [data-entry]')?.textContent ?? null;
      out.eventKinds = Object.keys(localStorage)
        .filter((k) => k.startsWith('events:'))
        .flatMap((k) => (JSON.parse(localStorage.getItem(k) ?? 'null')?.data ?? []).map((e) => e.kind));
    } else {
      await waitFor('the chart', () => storeSymbol() === 'ES', 30_000);
      const stored = JSON.parse(localStorage.getItem('alerts:ES') ?? 'null');
      out.firedAfterReload = (stored?.data ?? []).filter((a) => typeof a.triggeredAt === 'number').length;
      const days = JSON.parse(localStorage.getItem('journal:ES') ?? 'null')?.data?.days ?? {};
      out.autoEntries = Object.values(days)
        .flat()
        .filter((e) => e.kind === 'alert').length;
      await openAlerts();
      await until(() => document.querySelector('[data-alert]'), 10_000);
      out.row = document.querySelector('[data-alert]')?.textContent ?? null;
    }
  } catch (e) {
    out.error = String(e instanceof Error ? e.stack : e);
  }
  await bx.invoke('__test|report', out);
  await bx.invoke('plugin:process|exit', { code: 0 });
})();
