// Run inside the real app by plans.sh through the shell's test hook; helpers.js (`bxDesk`) and
// `window.__bxRun`, `window.__bxPort` come in front of this file.
/* global window, document, HTMLInputElement, HTMLSelectElement, Event, setInterval, clearInterval, bxDesk */
(async () => {
  const bx = window.__bx;
  const run = window.__bxRun;
  const { storeSymbol, pill, toasts, until, waitFor, frames, snapshot } = bxDesk;
  let lastClose = null;
  bxDesk.onEvents((name, payload) => {
    if (name === 'bx-bar' && Number.isFinite(payload?.bar?.close)) lastClose = payload.bar.close;
  });
  const everToasts = new Set();
  const toastTimer = setInterval(() => toasts().forEach((t) => everToasts.add(t)), 200);
  const tab = () => document.querySelector('[data-plan-tab]');
  const editor = () => document.querySelector('[data-plan-editor]');
  const button = (scope, text) =>
    [...(scope?.querySelectorAll('button') ?? [])].find((b) => b.textContent.trim() === text);
  const setField = (el, value) => {
    const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
    el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
  };
  // Each card as the user reads it: title, state badge and the outcome buttons.
  const cards = () =>
    [...document.querySelectorAll('[data-plan-tab] [data-scenario]')].map((c) => ({
      title: c.querySelector('.font-semibold')?.textContent ?? '',
      badge: c.querySelector('.rounded.bg-white\\/10')?.textContent ?? '',
      text: c.textContent,
      calls: [...c.querySelectorAll('button')]
        .map((b) => b.textContent.trim())
        .filter((t) => ['Took it', 'Skipped', 'Faded it'].includes(t)),
    }));
  const openPlanTab = async () => {
    await waitFor('the Plan tab', () => document.querySelector('[data-tab="plan"]'), 20_000);
    document.querySelector('[data-tab="plan"]').click();
    await waitFor('the battle plan', tab, 10_000);
  };
  // A long scenario "crosses above" `price`, with its target at `target` when given.
  const arm = async (title, price, target) => {
    button(tab(), 'New scenario').click();
    await waitFor('the scenario editor', editor, 10_000);
    setField(editor().querySelector('input[placeholder="Scenario title"]'), title);
    setField(editor().querySelector('select[aria-label="Level"]'), 'price');
    await waitFor('the trigger price field', () => editor().querySelector('input[aria-label="Price"]'), 5000);
    setField(editor().querySelector('input[aria-label="Price"]'), String(price));
    if (target !== undefined) {
      button(editor(), '+ target').click();
      await waitFor(
        'the target',
        () => editor().querySelectorAll('select[aria-label="Level"]').length === 2,
        5000,
      );
      setField(editor().querySelectorAll('select[aria-label="Level"]')[1], 'price');
      await waitFor(
        'the target price field',
        () => editor().querySelectorAll('input[aria-label="Price"]').length === 2,
        5000,
      );
      setField(editor().querySelectorAll('input[aria-label="Price"]')[1], String(target));
    }
    await frames();
    button(editor(), 'Arm (Enter)').click();
    await waitFor(`"${title}" armed`, () => !editor() && cards().some((c) => c.title === title), 10_000);
  };
  const out = { stage: 'plans', run };
  try {
    if (run === 0) {
      bxDesk.setUpIb(window.__bxPort);
    } else if (run === 1) {
      await waitFor(
        'the live chart',
        () => storeSymbol() === 'ES' && (pill() ?? '').startsWith('IB live'),
        30_000,
      );
      await openPlanTab();
      // The app's first-run preset has outcome tracking on already; the box turns it on otherwise.
      const tracking = tab().querySelector('input[type="checkbox"]');
      if (!tracking.checked) tracking.click();
      await waitFor(
        'outcome tracking on',
        () => tab().textContent.includes('Resolved plans ask one question'),
        5000,
      );
      await waitFor('a live bar', () => lastClose !== null, 15_000);
      // Both sit at the last price: the next bar's span reaches it.
      const at = lastClose;
      out.armedAt = at;
      await arm('Cross up', at);
      await arm('Cross and target', at, at);
      out.armedCards = cards();
      out.shotArmed = await snapshot('plans-armed');
      const state = (title) => cards().find((c) => c.title === title)?.badge;
      await waitFor(
        'the next bars to move both scenarios on',
        () => state('Cross up') === 'Trigger met' && state('Cross and target') === 'Target traded',
        30_000,
      );
      await until(() => [...everToasts].some((t) => t.includes('target traded')), 5000);
      out.cards = cards();
      out.shot = await snapshot('plans-fired');
      // While the feed runs, the brief reads the session before today and the overnight so far.
      document.querySelector('header button[aria-label="Morning Brief"]').click();
      await waitFor('the brief', () => document.querySelector('[role="dialog"] [data-section]'), 20_000);
      out.briefSections = [...document.querySelectorAll('[role="dialog"] [data-section]')].map((e) =>
        e.getAttribute('data-section'),
      );
      out.overnight =
        document.querySelector('[role="dialog"] [data-section="overnight"]')?.textContent ?? null;
      out.shotBrief = await snapshot('plans-brief');
    } else {
      await waitFor('the chart', () => storeSymbol() === 'ES', 30_000);
      await openPlanTab();
      await waitFor('the stored scenarios', () => cards().length >= 2, 10_000);
      out.cards = cards();
      out.shot = await snapshot('plans-reopened');
    }
  } catch (e) {
    out.error = e instanceof Error ? `${e.message} ${e.stack}` : String(e);
    out.planText = tab()?.textContent ?? null;
    out.shotError = await snapshot(`plans-error-${run}`);
  }
  clearInterval(toastTimer);
  out.toasts = [...everToasts];
  await bx.invoke('__test|report', out);
  await bx.invoke('plugin:process|exit', { code: 0 });
})();
