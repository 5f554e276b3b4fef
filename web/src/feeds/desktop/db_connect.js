// Run inside the real app by db_connect.sh through the shell's test hook, on a fresh profile:
// the first-run connect screen, a Databento key, the chart picker and its hand-off, the live
// Databento chart with today's replay and five filled days, then Disconnect.
/* global window, document, setTimeout, HTMLInputElement, Event, KeyboardEvent */
(async () => {
  const bx = window.__bx;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const text = () => document.body?.textContent ?? '';
  const pill = () => document.querySelector('header [data-tone]')?.dataset.status ?? null;
  const until = async (test, ms) => {
    for (const end = Date.now() + ms; Date.now() < end; await sleep(100)) if (await test()) return true;
    return !!(await test());
  };
  const waitFor = async (what, test, ms) => {
    if (!(await until(test, ms))) throw new Error(`gave up after ${ms / 1000} s waiting for ${what}`);
  };
  const buttonIn = (root, label) =>
    [...(root ?? document).querySelectorAll('button')].find((b) => b.textContent.trim() === label);
  const press = async (what, root, label, ms = 15_000) => {
    await waitFor(what, () => buttonIn(root(), label), ms);
    buttonIn(root(), label).click();
  };
  const row = (feed) => document.querySelector(`[data-testid="feed-row-${feed}"]`);
  const type = (input, value) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const snapshot = (name) =>
    bx.invoke('__test|snapshot', { label: 'main', path: `${window.__bxOut}/${name}.png` }).catch(() => null);
  const db = 'sqlite:brenvikedge-history.db';
  const completeDays = async () => {
    await bx.invoke('plugin:sql|load', { db });
    const rows = await bx.invoke('plugin:sql|select', {
      db,
      query:
        "SELECT day FROM day_summary WHERE contract LIKE 'ES:%' AND tf = 'tick-1m' AND complete = 1 AND bar_count > 0 ORDER BY day",
      values: [],
    });
    return rows.map((r) => r.day);
  };
  const out = { stage: 'db-connect' };
  try {
    await waitFor('the connect screen', () => text().includes('Connect your market data'), 20_000);
    out.rows = ['ib', 'databento', 'rithmic'].filter((f) => row(f));
    out.skip = !!buttonIn(document, 'Skip, look around with sample data');
    await snapshot('first-run');

    type(row('databento').querySelector('input[type="password"]'), window.__bxKey);
    await press('the key editor', () => row('databento'), 'Connect');
    await waitFor('Databento connected', () => row('databento')?.textContent.includes('Connected'), 20_000);
    await press('Continue', () => document, 'Continue');
    await waitFor('the chart picker', () => text().includes('Choose your first chart'), 10_000);
    await press('the ES quick pick', () => document, 'ES');
    await press('Open chart', () => document, 'Open chart');
    await waitFor('the history step', () => text().includes('Add history for ES?'), 20_000);
    const week = () => [...document.querySelectorAll('label')].find((l) => l.textContent.includes('1 week'));
    await waitFor('the price of a week', () => week()?.textContent.includes('$0.00'), 30_000);
    out.weekPrice = week().textContent;
    week().querySelector('input').click();
    await snapshot('history');
    await press('Load history', () => document, 'Load history');

    await waitFor('the Databento chart live', () => (pill() ?? '').startsWith('Databento live'), 60_000);
    out.pill = pill();
    out.store = document.querySelector('[data-chart-instance]')?.getAttribute('data-store-symbol') ?? null;
    // The feed menu's status line carries the fill's end.
    const menuLine = () => document.querySelector('[role="menu"]')?.textContent ?? '';
    await waitFor(
      'the week loaded',
      () => {
        if (!menuLine()) document.querySelector('header [data-tone] button[aria-haspopup="menu"]')?.click();
        return menuLine().includes('ES history loaded: 5 day(s) downloaded');
      },
      90_000,
    );
    out.menu = menuLine();
    out.days = await completeDays();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await snapshot('live');

    window.dispatchEvent(new Event('bx-open-connections'));
    await press('Disconnect', () => row('databento'), 'Disconnect');
    await waitFor('the chart off', () => (pill() ?? '').startsWith('Databento off'), 15_000);
    out.pillOff = pill();
    out.status = await bx.invoke('db_live_status', {});
  } catch (e) {
    out.error = String(e instanceof Error ? e.message : e);
    document.querySelector('header [data-tone] button[aria-haspopup="menu"]')?.click();
    await until(() => document.querySelector('[role="menu"]'), 2_000);
    out.summaries = await bx
      .invoke('plugin:sql|select', {
        db,
        query: 'SELECT contract, tf, day, bar_count, complete FROM day_summary',
        values: [],
      })
      .catch((x) => String(x));
    out.text = text().slice(0, 2000);
    out.pillAtError = pill();
  }
  await bx.invoke('__test|report', out);
  await bx.invoke('plugin:process|exit', { code: 0 });
})();
