// Run inside the real app by db_connect.sh through the shell's test hook, after helpers.js, on a
// fresh profile: the first-run connect screen, a Databento key, the chart picker and its hand-off,
// the live Databento chart with today's replay and five filled days, then Disconnect.
/* global window, document, Event, KeyboardEvent, bxDesk */
(async () => {
  const bx = window.__bx;
  const { until, waitFor, pill, buttonIn, press, typeInto, snapshot, sql } = bxDesk;
  const text = bxDesk.bodyText;
  const row = (feed) => document.querySelector(`[data-testid="feed-row-${feed}"]`);
  const completeDays = async () =>
    (
      await sql(
        "SELECT day FROM day_summary WHERE contract LIKE 'ES:%' AND tf = 'tick-1m' AND complete = 1 AND bar_count > 0 ORDER BY day",
      )
    ).map((r) => r.day);
  const out = { stage: 'db-connect' };
  try {
    await waitFor('the connect screen', () => text().includes('Connect your market data'), 20_000);
    out.rows = ['ib', 'databento', 'rithmic'].filter((f) => row(f));
    out.skip = !!buttonIn(document, 'Skip, look around with sample data');
    await snapshot('first-run');

    typeInto(row('databento').querySelector('input[type="password"]'), window.__bxKey);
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
    out.summaries = await sql('SELECT contract, tf, day, bar_count, complete FROM day_summary').catch((x) =>
      String(x),
    );
    out.text = text().slice(0, 2000);
    out.pillAtError = pill();
  }
  await bx.invoke('__test|report', out);
  await bx.invoke('plugin:process|exit', { code: 0 });
})();
