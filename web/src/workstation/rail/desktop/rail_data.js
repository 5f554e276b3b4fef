// Run inside the real app by rail_data.sh through the shell's test hook, with helpers.js in front:
// the Data rail of the app's own workstation, live on ES against fake_tws, read as a user would
// and checked against the history cache through the SQL plugin.
/* global window, document, localStorage, bxDesk */
(async () => {
  const bx = window.__bx;
  const run = window.__bxRun;
  const d = bxDesk;
  const { sql, sqlExecute: exec } = bxDesk;
  const rail = () => document.querySelector('[data-testid="rail"]');
  const section = (title) => rail()?.querySelector(`[data-rail-section="${title}"]`);
  const text = (sel) => document.querySelector(sel)?.textContent.trim() ?? null;
  const button = (root, label) =>
    [...(root?.querySelectorAll('button') ?? [])].find((b) => b.textContent.trim() === label);
  const setField = (input, value) => {
    const set = Object.getOwnPropertyDescriptor(window.HTMLInputElement.prototype, 'value').set;
    set.call(input, value);
    input.dispatchEvent(new window.Event('input', { bubbles: true }));
  };
  const choose = (select, value) => {
    const set = Object.getOwnPropertyDescriptor(window.HTMLSelectElement.prototype, 'value').set;
    set.call(select, value);
    select.dispatchEvent(new window.Event('change', { bubbles: true }));
  };
  const storedEsDays = async () =>
    (
      await sql(
        "SELECT DISTINCT day FROM day_summary WHERE contract LIKE 'ES:%' AND tf = '1m' AND bar_count > 0 ORDER BY day",
      )
    ).map((r) => r.day);
  const everToasts = new Set();
  const toastTimer = window.setInterval(() => d.toasts().forEach((t) => everToasts.add(t)), 100);
  const out = { stage: 'rail', run };
  try {
    if (run === 0) {
      d.setUpIb(window.__bxPort);
      // The test-only spacing between IB history requests (shipped: 12000 ms).
      localStorage.setItem('bx:test:ib-spacing-ms', '700');
      localStorage.setItem(
        'tp:prefs',
        JSON.stringify({
          v: 1,
          data: { railGroup: 'data', openSections: { IB: true, 'Tick history': true } },
        }),
      );
    } else {
      await d.passGate();
      await d.waitFor(
        'ES live from IB',
        () => d.storeSymbol() === 'ES' && (d.pill() ?? '').startsWith('IB live'),
        40_000,
      );
      await d.waitFor('the Data rail', () => section('IB Gateway (bar data)') !== null, 10_000);
      // The first history is flushed to the cache every 2 s; the line follows what is stored.
      await d.waitFor(
        'the cache line to count the first history',
        () => /^Local history: [1-9]\d* days? cached/.test(text('[data-testid="cache-line"]') ?? ''),
        30_000,
      );
      out.cacheLine = text('[data-testid="cache-line"]');
      await d.sleep(2500);
      const before = await storedEsDays();
      out.daysBefore = before.length;

      // A 3-day back-fill; the bars clear is refused while it runs.
      await d.waitFor(
        'the back-fill field',
        () => section('IB Gateway (bar data)').querySelector('input[aria-label="Backfill target days"]'),
        10_000,
      );
      setField(
        section('IB Gateway (bar data)').querySelector('input[aria-label="Backfill target days"]'),
        '3',
      );
      button(section('IB Gateway (bar data)'), 'Backfill history').click();
      await d.waitFor(
        'the back-fill running',
        () => button(section('IB Gateway (bar data)'), 'Stop') !== undefined,
        20_000,
      );
      const clearBars = () => section('IB Gateway (bar data)').querySelector('[data-clear="bars"]');
      button(clearBars(), 'Clear').click();
      const reason = 'The IB backfill is still running. Try again when it finishes.';
      out.blockedShown = await d.until(() => (clearBars()?.textContent ?? '').includes(reason), 10_000);
      await d.waitFor(
        'the back-fill to end',
        () => button(section('IB Gateway (bar data)'), 'Backfill history') !== undefined,
        120_000,
      );
      out.backfillStatus = text('[data-testid="backfill-status"]');
      await d.sleep(2500); // the 2 s flush of the cache
      out.daysAfterBackfill = (await storedEsDays()).length;
      out.reasonGone = await d.until(() => !(clearBars()?.textContent ?? '').includes(reason), 10_000);

      // Two planted days of an old contract, more than a year back, then cleared at "1 year".
      for (const day of ['2024-05-01', '2024-05-02']) {
        const t = Date.parse(`${day}T14:30:00Z`);
        await exec(
          'INSERT OR REPLACE INTO day_summary (contract, tf, day, bar_count, volume, first_t, last_t, complete) VALUES ($1, $2, $3, 1, 10, $4, $4, 1)',
          ['ES:202406', '1m', day, t],
        );
        await exec(
          'INSERT OR REPLACE INTO bars (contract, tf, t, o, h, l, c, v) VALUES ($1, $2, $3, 1, 1, 1, 1, 10)',
          ['ES:202406', '1m', t],
        );
      }
      button(clearBars(), 'Clear').click();
      const confirm = () => section('IB Gateway (bar data)').querySelector('[data-clear-confirm="bars"]');
      await d.waitFor('the bars confirmation', () => confirm() !== null, 15_000);
      out.confirmation = confirm().textContent.trim();
      out.controlsHidden = clearBars() === null;
      button(confirm(), 'Delete').click();
      await d.waitFor('the clear toast', () => [...everToasts].some((t) => t.startsWith('Deleted ')), 30_000);
      out.clearToast = [...everToasts].find((t) => t.startsWith('Deleted '));
      out.plantedLeft = (
        await sql("SELECT COUNT(*) AS n FROM day_summary WHERE contract = 'ES:202406'")
      )[0].n;
      out.plantedBarsLeft = (await sql("SELECT COUNT(*) AS n FROM bars WHERE contract = 'ES:202406'"))[0].n;
      out.daysAfterClear = (await storedEsDays()).length;
      out.cacheLineAfterClear = text('[data-testid="cache-line"]');

      // Planted tick days, listed once the section opens again, then cleared for ES.
      for (const day of ['2026-03-02', '2026-03-03']) {
        const t = Date.parse(`${day}T14:30:00Z`);
        await exec(
          'INSERT OR REPLACE INTO day_summary (contract, tf, day, bar_count, volume, first_t, last_t, complete) VALUES ($1, $2, $3, 1, 10, $4, $4, 1)',
          ['ES:202603', 'tick-1m', day, t],
        );
      }
      const tickHeader = () => section('Tick history').querySelector(':scope > button');
      tickHeader().click();
      await d.waitFor(
        'the tick section closed',
        () => tickHeader().getAttribute('aria-expanded') === 'false',
        5_000,
      );
      tickHeader().click();
      await d.waitFor(
        'the stored tick days',
        () => (text('[data-testid="tick-days"]') ?? '').startsWith('ES: 2 days'),
        15_000,
      );
      out.tickList = text('[data-testid="tick-days"]');
      const tick = () => section('Tick history').querySelector('[data-clear="tick"]');
      choose(tick().querySelector('select[aria-label="Clear tick history ticker"]'), 'ES');
      choose(tick().querySelector('select[aria-label="Clear tick history age"]'), 'all');
      button(tick(), 'Clear').click();
      const tickConfirm = () => section('Tick history').querySelector('[data-clear-confirm="tick"]');
      await d.waitFor('the tick confirmation', () => tickConfirm() !== null, 15_000);
      out.tickConfirmation = tickConfirm().textContent.trim();
      button(tickConfirm(), 'Delete').click();
      await d.waitFor(
        'the tick list emptied',
        () => (section('Tick history')?.textContent ?? '').includes('Nothing stored yet.'),
        20_000,
      );
      out.tickLeft = (await sql("SELECT COUNT(*) AS n FROM day_summary WHERE tf = 'tick-1m'"))[0].n;
      out.shot = await bx.invoke('__test|snapshot', {
        label: 'main',
        path: `${window.__bxOut}/rail-data.png`,
      });
      localStorage.removeItem('bx:test:ib-spacing-ms');
    }
  } catch (e) {
    out.error = e instanceof Error ? `${e.message} ${e.stack}` : String(e);
    out.rail = rail()?.textContent.slice(0, 300) ?? null;
  }
  window.clearInterval(toastTimer);
  out.toasts = [...everToasts];
  await bx.invoke('__test|report', out);
  await bx.invoke('plugin:process|exit', { code: 0 });
})();
