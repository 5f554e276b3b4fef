// Driven by backups.sh through the shell's test hook, one launch per `window.__bxRun`: the
// agreement on a fresh profile, the automatic backup read back through the SQL plugin, the
// settings file to Downloads and back through the file chooser, an uncaught error kept for the
// feedback dialog, and two crashed launches that restore the last backup.
/* global window, document, localStorage, setTimeout, Event, KeyboardEvent */
(async () => {
  const bx = window.__bx;
  const run = window.__bxRun;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const until = async (test, ms) => {
    for (const end = Date.now() + ms; Date.now() < end; await sleep(50)) if (await test()) return true;
    return !!(await test());
  };
  const waitFor = async (what, test, ms = 20_000) => {
    if (!(await until(test, ms))) throw new Error(`gave up after ${ms / 1000} s waiting for ${what}`);
  };
  const report = (o) => bx.invoke('__test|report', o);
  const press = (key) => report({ stage: 'press', key });
  const chooser = (args = {}) => bx.invoke('__test|chooser', args);
  const byText = (sel, t) => [...document.querySelectorAll(sel)].find((e) => e.textContent.trim() === t);
  const button = (t) => byText('button', t);
  const shown = (t) => byText('p, div, h3, h4, span, pre', t);
  const store = () =>
    document.querySelector('[data-chart-instance]')?.getAttribute('data-store-symbol') ?? null;
  const DB = 'sqlite:brenvikedge-history.db';
  const backups = async () => {
    await bx.invoke('plugin:sql|load', { db: DB });
    try {
      return await bx.invoke('plugin:sql|select', {
        db: DB,
        query: 'SELECT at, payload FROM settings_backup ORDER BY at',
        values: [],
      });
    } catch {
      return []; // no table before the first backup
    }
  };
  // A launch with no feed set to connect meets the connect screen first; its link opens the charts.
  const workstation = async () => {
    const link = () =>
      [...document.querySelectorAll('button')].find((b) =>
        ['Open my charts without connecting', 'Skip, look around with sample data'].includes(
          b.textContent.trim(),
        ),
      );
    await waitFor('the charts or the connect screen', () => link() || store() !== null);
    link()?.click();
    await waitFor('the workstation', () => store() !== null);
    localStorage.setItem('tp:toured', '1');
  };
  const openSettings = () =>
    waitFor(
      'the settings',
      async () => {
        await bx.invoke('__test|menu', { item: 'settings' });
        return until(() => document.querySelector('[data-testid="backup-section"]'), 2_000);
      },
      20_000,
    );
  // Number formatting fails once the chart is up, as a broken record would make a draw fail.
  const breakDrawing = () => {
    const toFixed = Number.prototype.toFixed;
    Number.prototype.toFixed = function () {
      throw new RangeError('price label could not be formatted');
    };
    // A redraw: the window's size read again, and "[" folds the rail.
    window.dispatchEvent(new Event('resize'));
    document.body.dispatchEvent(
      new KeyboardEvent('keydown', { key: '[', code: 'BracketLeft', bubbles: true }),
    );
    return toFixed;
  };
  const snapshot = (name) =>
    bx.invoke('__test|snapshot', { label: 'main', path: `${window.__bxOut}/${name}.png` });
  const out = { stage: run };
  try {
    if (run === 'gate') {
      await waitFor('the agreement', () => shown('Welcome aboard DevuverUziz'));
      out.chartBehind = store() !== null;
      button('Decline').click();
      await waitFor('the quit button', () => button('Quit DevuverUziz'));
      await report(out);
      button('Quit DevuverUziz').click();
      return; // the app ends here, with code 0
    }
    if (run === 'first') {
      await workstation();
      const mounted = Date.now();
      localStorage.setItem('tp:hover-cards', '0');
      setTimeout(() => {
        throw new Error('desktop uncaught check');
      });
      await waitFor('the uncaught error kept', () =>
        (localStorage.getItem('tp:lastCrash') ?? '').includes('error: Error: desktop uncaught check'),
      );
      out.lastCrash = localStorage.getItem('tp:lastCrash').split('\n').slice(0, 6);
      await waitFor('the automatic backup', async () => (await backups()).length > 0, 30_000);
      out.backupAfterMs = Date.now() - mounted;
      const rows = await backups();
      out.rows = rows.length;
      out.backedUpHover = JSON.parse(rows[0].payload)['tp:hover-cards'];
    } else if (run === 'same') {
      await workstation();
      await sleep(11_000); // past the 8 s after which a changed launch backs up
      const rows = await backups();
      out.rows = rows.length;
      if (rows.length > 1) {
        const [a, b] = rows.map((r) => JSON.parse(r.payload));
        out.changed = [...new Set([...Object.keys(a), ...Object.keys(b)])].filter((k) => a[k] !== b[k]);
      }
      await openSettings();
      button('Export settings').click();
      await waitFor('the export', () =>
        shown('Saved to Downloads. Import this file to move your settings to another machine.'),
      );
      out.exported = true;
      await snapshot('settings-backups');
      out.list = [...document.querySelectorAll('[aria-label="Automatic backup"] option')].map(
        (o) => o.textContent,
      );
    } else if (run === 'crash1' || run === 'crash2') {
      await workstation();
      if (run === 'crash1') localStorage.setItem('tp:hover-cards', '1');
      breakDrawing();
      await waitFor('the crash screen', () => shown('Something broke on this screen.'));
      if (run === 'crash2') {
        await bx.invoke('plugin:webview|create_webview_window', {
          options: { label: 'chart-2', url: 'index.html', title: 'DevuverUziz', width: 900, height: 600 },
        });
        await waitFor('window chart-2 to load', async () =>
          (await bx.invoke('__test|windows', {})).some((w) => w.label === 'chart-2' && w.ready),
        );
      }
      out.streak = JSON.parse(localStorage.getItem('tp:crashStreak'));
      out.offers = !!shown('This keeps happening. Your settings may be the cause.');
      if (run === 'crash2') {
        await waitFor('the restore offer', () => button('Restore last backup'));
        await snapshot('crash-streak');
        // The restore reloads this page and ends this script: the second window presses it and
        // watches main come back.
        const watch = `
          const bx = window.__bx;
          const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
          const inMain = (expr) => bx.invoke('__test|eval', { label: 'main', body: 'return (' + expr + ');' }).catch(() => null);
          const out = ${JSON.stringify(out)};
          await inMain("[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Restore last backup').click()");
          for (let i = 0; i < 400 && localStorage.getItem('tp:hover-cards') !== '0'; i++) await sleep(50);
          out.restored = localStorage.getItem('tp:hover-cards') === '0';
          for (let i = 0; i < 600; i++) {
            // The reloaded page meets the connect screen first, as every launch without a feed does.
            await inMain("[...document.querySelectorAll('button')].find((b) => ['Open my charts without connecting', 'Skip, look around with sample data'].includes(b.textContent.trim()))?.click()");
            out.chartBack = await inMain("document.querySelector('[data-chart-instance]') !== null && document.querySelector('[data-testid=crash-screen]') === null");
            if (out.chartBack) break;
            await sleep(50);
          }
          await bx.invoke('__test|report', { ...out, exit: true });`;
        void bx.invoke('__test|eval', { label: 'chart-2', body: watch });
        return;
      }
    } else if (run === 'after') {
      await workstation();
      out.hover = localStorage.getItem('tp:hover-cards');
      out.rows = (await backups()).length;
      out.crashScreen = !!shown('Something broke on this screen.');
      await report(out);
      await bx.invoke('__test|menu', { item: 'system:quit' });
      return;
    } else if (run === 'import') {
      await workstation();
      out.before = localStorage.getItem('tp:hover-cards');
      await openSettings();
      // One press, then time for a loaded machine to show the chooser before pressing again: a
      // second request while the first is still on its way would race it.
      await waitFor(
        'the file chooser to open',
        async () => {
          button('Import settings').click();
          return until(() => chooser(), 15_000);
        },
        30_000,
      );
      await press('slash');
      await waitFor(
        '"/" in the location field',
        async () => (await chooser({ text: null }).catch(() => '')) === '/',
        10_000,
      );
      await chooser({ text: window.__bxFile });
      await press('Return');
      await waitFor('the import', () =>
        [...document.querySelectorAll('p')].find((p) =>
          /^Imported \d+ settings\. Reloading\.\.\.$/.test(p.textContent),
        ),
      );
      out.imported = [...document.querySelectorAll('p')].find((p) =>
        p.textContent.startsWith('Imported'),
      ).textContent;
      out.after = localStorage.getItem('tp:hover-cards');
    }
  } catch (e) {
    out.error = String(e instanceof Error ? e.message : e);
  }
  await report({ ...out, exit: true });
})();
