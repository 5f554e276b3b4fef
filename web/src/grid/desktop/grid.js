// Run inside the real app by grid.sh through the shell's test hook, after helpers.js: a grid tab
// opened from the Window menu on IB (fake_tws), its cells as a user sees them, and what a restart
// brings back. Run 0 sets IB up; run 1 does the grid; run 2 restarts with IB off.
/* global window, document, localStorage, bxDesk */
(async () => {
  const bx = window.__bx;
  const run = window.__bxRun;
  const { waitFor, until } = bxDesk;
  const out = { stage: 'grid', run };
  const cells = () =>
    [...document.querySelectorAll('[data-testid="chart-grid"]')]
      .find((g) => g.offsetParent !== null)
      ?.querySelectorAll('[data-testid="grid-cell"]') ?? [];
  const cellView = (c) => ({
    symbol: c.getAttribute('data-symbol'),
    bars: Number(c.getAttribute('data-bars') ?? 0),
    last: c.getAttribute('data-last'),
    meta: c.getAttribute('data-meta') ?? '',
    join: Number(c.getAttribute('data-join') ?? 0),
  });
  const tabs = () =>
    [...document.querySelectorAll('[data-testid="tab"]')].map((t) => [
      t.getAttribute('title').replace(' (double-click to rename)', ''),
      t.getAttribute('aria-selected'),
    ]);
  // A look at the cells: what each shows and a fingerprint of its painted chart.
  const look = () =>
    [...cells()].map((c) => {
      const canvas = c.querySelector('canvas[data-layer="main"]');
      let ink = '';
      if (canvas && canvas.width) {
        const d = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let h = 0;
        for (let i = 0; i < d.length; i += 97) h = (h * 31 + d[i]) | 0;
        ink = String(h);
      }
      return { ...cellView(c), ink };
    });
  try {
    if (run === 0) {
      bxDesk.setUpIb(window.__bxPort);
    } else if (run === 1) {
      await waitFor('window main live on ES', () => (bxDesk.pill() ?? '').startsWith('IB live'), 60_000);
      await bx.invoke('__test|menu', { item: 'new-grid-tab' });
      await waitFor('the tab strip', () => tabs().length === 2, 20_000);
      out.tabs = tabs();
      await waitFor('four cells', () => cells().length === 4, 20_000);
      out.symbols = [...cells()].map((c) => c.getAttribute('data-symbol'));
      await waitFor(
        'every cell live with bars',
        () => [...cells()].every((c) => cellView(c).bars > 100 && cellView(c).meta.includes('live ')),
        90_000,
      );
      out.cellsLive = [...cells()].map(cellView);
      await bx.invoke('__test|snapshot', { label: 'main', path: `${window.__bxOut}/grid-live.png` });
      const first = look();
      await until(() => {
        const now = look();
        return now.filter((c, i) => c.ink !== first[i].ink || c.last !== first[i].last).length >= 2;
      }, 30_000);
      const second = look();
      out.moved = second.filter((c, i) => c.ink !== first[i].ink || c.last !== first[i].last).length;
      // ES on the daily timeframe: the dated contracts walked and the continuous series in front.
      const select = cells()[0].querySelector('[data-testid="cell-timeframe"]');
      select.value = '1D';
      select.dispatchEvent(new window.Event('change', { bubbles: true }));
      await waitFor(
        "ES's daily series with its join",
        () => cellView(cells()[0]).bars > 100 && cellView(cells()[0]).join > 0,
        90_000,
      );
      out.daily = cellView(cells()[0]);
      await bx.invoke('__test|snapshot', { label: 'main', path: `${window.__bxOut}/grid-daily.png` });
      // Window > New Grid Window: chart-2 on one grid tab of its own.
      await bx.invoke('__test|menu', { item: 'new-grid-window' });
      await waitFor(
        'window chart-2 to load',
        async () => (await bx.invoke('__test|windows', {})).some((w) => w.label === 'chart-2' && w.ready),
        30_000,
      );
      const inChart2 = (expr) =>
        bx.invoke('__test|eval', { label: 'chart-2', body: `${window.__bxHelpers}\nreturn (${expr});` });
      await until(
        async () => (await inChart2('!!document.querySelector(\'[data-testid="chart-grid"]\')')) === true,
        30_000,
      );
      out.gridWindow = await inChart2(
        '({ grid: document.querySelector(\'[data-testid="chart-grid"]\')?.getAttribute("data-instance") ?? null, tabs: document.querySelectorAll(\'[data-testid="tab"]\').length })',
      );
      // The cells' one-minute bars reach the history cache (written 2 s after they arrive).
      const storedNq = async () =>
        Number(
          (await bxDesk.sql("SELECT count(*) AS n FROM bars WHERE tf = '1m' AND contract LIKE 'NQ:%'"))[0]
            ?.n ?? 0,
        );
      await waitFor('NQ bars in the history cache', async () => (await storedNq()) > 1000, 30_000);
      out.storedNq = await storedNq();
      // The layout is written 300 ms after its last change; the next launch has IB off.
      await waitFor(
        'the layout stored',
        () => JSON.parse(localStorage.getItem('tp:grid:tab-2') ?? '{}').cells?.[0]?.timeframe === '1D',
        10_000,
      );
      localStorage.setItem(
        'tp:feeds',
        JSON.stringify({ v: 1, data: { auto: { ib: false }, onboarded: true } }),
      );
    } else {
      await bxDesk.passGate(20_000);
      await waitFor('the tab strip', () => tabs().length === 2, 30_000);
      out.tabs = tabs();
      await waitFor('four cells', () => cells().length === 4, 20_000);
      out.timeframes = [...cells()].map((c) => c.querySelector('[data-testid="cell-timeframe"]').value);
      await waitFor('stored bars in the NQ cell', () => cellView(cells()[1]).bars > 100, 60_000);
      out.storedBars = cellView(cells()[1]).bars;
      out.ibPhase = (bxDesk.pill() ?? '').startsWith('IB live') ? 'on' : 'off';
      await bx.invoke('__test|snapshot', { label: 'main', path: `${window.__bxOut}/grid-restart.png` });
    }
  } catch (e) {
    out.error = String(e instanceof Error ? e.message : e);
    out.tabsSeen = tabs();
    out.cellsSeen = [...cells()].map(cellView);
    await bx
      .invoke('__test|snapshot', { label: 'main', path: `${window.__bxOut}/failed-${run}.png` })
      .catch(() => null);
  }
  await bx.invoke('__test|report', out);
  await bx.invoke('plugin:process|exit', { code: 0 });
})();
