// Run inside the real app by ib_connect.sh through the shell's test hook, after helpers.js, on a
// fresh profile: the first-run connect screen, the gateway's address and Connect on the IB row,
// Continue, the chart picker's ES with a week of history, the live IB chart back-filling it.
/* global window, document, bxDesk */
(async () => {
  const bx = window.__bx;
  const { waitFor, pill, storeSymbol, chartPainted, press, typeInto, snapshot, sql } = bxDesk;
  const text = bxDesk.bodyText;
  const row = (feed) => document.querySelector(`[data-testid="feed-row-${feed}"]`);
  const storedDays = async () =>
    (
      await sql(
        "SELECT DISTINCT day FROM day_summary WHERE contract LIKE 'ES:%' AND tf = '1m' AND bar_count > 0",
      )
    ).length;
  const out = { stage: 'ib-connect' };
  try {
    await waitFor('the connect screen', () => text().includes('Connect your market data'), 20_000);
    await press('the address link', () => row('ib'), 'Gateway on another computer or port?');
    await waitFor('the address field', () => row('ib')?.querySelector('input'), 5_000);
    typeInto(row('ib').querySelector('input'), `127.0.0.1:${window.__bxPort}`);
    await press('Use', () => row('ib'), 'Use');
    await press('Connect on the IB row', () => row('ib'), 'Connect');
    await waitFor('IB connected', () => row('ib')?.textContent.includes('Connected'), 30_000);
    out.row = row('ib').textContent;
    await press('Continue', () => document, 'Continue');
    await waitFor('the chart picker', () => text().includes('Choose your first chart'), 10_000);
    await press('the ES quick pick', () => document, 'ES');
    await press('Open chart', () => document, 'Open chart');
    await waitFor('the history step', () => text().includes('Add history for ES?'), 20_000);
    const week = () => [...document.querySelectorAll('label')].find((l) => l.textContent.includes('1 week'));
    await waitFor('the week option', () => week(), 10_000);
    out.week = week().textContent;
    week().querySelector('input').click();
    await snapshot('history');
    await press('Load history', () => document, 'Load history');
    await waitFor('the IB chart live', () => (pill() ?? '').startsWith('IB live'), 60_000);
    out.pill = pill();
    out.store = storeSymbol();
    await waitFor('the back-fill banner', () => text().includes('ES history:'), 30_000);
    out.banner = text().match(/ES history: [^A-Z]*/)?.[0] ?? '';
    await waitFor('the chart painted', () => chartPainted(), 30_000);
    out.painted = true;
    await waitFor('the week stored', async () => (await storedDays()) >= 4, 90_000);
    out.stored = await storedDays();
    await snapshot('live');
  } catch (e) {
    out.error = String(e instanceof Error ? e.message : e);
    out.text = text().slice(0, 2000);
    out.pillAtError = pill();
    out.stored = await storedDays().catch(() => -1);
  }
  await bx.invoke('__test|report', out);
  await bx.invoke('plugin:process|exit', { code: 0 });
})();
