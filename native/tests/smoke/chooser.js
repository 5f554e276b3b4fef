// Driven by chooser.sh through the shell's test hook: File > Import CSV... twice, each time
// confirmed from the keyboard the way a user types a path: "/" brings up (or goes into) the
// location field, the path, then Enter. chooser.sh presses the keys on the X server when this
// script asks with a "press" report line; `window.__bxCsv` names the file to import.
/* global window, document, setTimeout */
(async () => {
  const bx = window.__bx;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const until = async (test, ms) => {
    for (const end = Date.now() + ms; Date.now() < end; await sleep(100)) if (await test()) return true;
    return !!(await test());
  };
  const waitFor = async (what, test, ms) => {
    if (!(await until(test, ms))) throw new Error(`gave up after ${ms / 1000} s waiting for ${what}`);
  };
  const chooser = (args = {}) => bx.invoke('__test|chooser', args);
  const press = (key) => bx.invoke('__test|report', { stage: 'press', key });
  const store = () => document.querySelector('[data-chart-instance]')?.getAttribute('data-store-symbol') ?? null;
  const out = { stage: 'chooser', imports: [] };
  try {
    // A first launch meets the connect screen; its sample link opens the charts.
    const skip = () =>
      [...document.querySelectorAll('button')].find(
        (b) => b.textContent.trim() === 'Skip, look around with sample data',
      );
    await until(() => skip() || store() !== null, 20_000);
    skip()?.click();
    await waitFor('the workstation', () => store() !== null, 20_000);
    for (let round = 1; round <= 2; round++) {
      // A menu click that lands before the page has mounted its handlers does nothing: click
      // again until the chooser is up.
      await waitFor(
        'the file chooser to open',
        async () => {
          await bx.invoke('__test|menu', { item: 'import-csv' });
          return until(() => chooser(), 2_000);
        },
        30_000,
      );
      await press('slash');
      await waitFor('"/" in the location field', async () => (await chooser({ text: null }).catch(() => '')) === '/', 10_000);
      await chooser({ text: window.__bxCsv });
      await press('Return');
      await waitFor('the file chooser to close', async () => !(await chooser()), 10_000);
      await waitFor('the CSV on the chart', () => store() !== '@ES#', 10_000);
      out.imports.push(store());
    }
  } catch (e) {
    out.error = String(e instanceof Error ? e.message : e);
  }
  await bx.invoke('__test|report', out);
  await bx.invoke('plugin:process|exit', { code: 0 });
})();
