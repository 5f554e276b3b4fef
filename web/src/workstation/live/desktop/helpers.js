// What the desktop tests read off the app's own workstation, as a user would see it. The test
// scripts get this file in front of theirs; ib_windows.sh also hands its text to the tests, to
// read a second window the same way (through the shell's test hook "eval").
/* global window, document, localStorage, setTimeout, requestAnimationFrame, HTMLInputElement, Event */
// eslint-disable-next-line @typescript-eslint/no-unused-vars
const bxDesk = (() => {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const root = () => document.querySelector('[data-chart-instance]');
  const storeSymbol = () => root()?.getAttribute('data-store-symbol') ?? null;
  const pill = () => document.querySelector('header [data-tone]')?.dataset.status ?? null;
  const header = () => document.querySelector('header')?.textContent ?? '';
  const toasts = () =>
    [...document.querySelectorAll('[role="status"] > div')].map((t) => t.textContent.trim()).filter(Boolean);
  const until = async (test, ms) => {
    for (const end = Date.now() + ms; Date.now() < end; await sleep(100)) if (await test()) return true;
    return !!(await test());
  };
  // A bounded wait for what the next step checks; on time-out the error says what never came.
  const waitFor = async (what, test, ms) => {
    if (!(await until(test, ms))) throw new Error(`gave up after ${ms / 1000} s waiting for ${what}`);
  };
  const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  // The share of the chart canvas that is not background (the most common colour).
  const chartInk = () => {
    const c = [...document.querySelectorAll('canvas')].sort(
      (a, b) => b.width * b.height - a.width * a.height,
    )[0];
    if (!c || !c.width || !c.height) return 0;
    const o = document.createElement('canvas');
    o.width = 200;
    o.height = Math.max(1, Math.round((200 * c.height) / c.width));
    const g = o.getContext('2d');
    g.drawImage(c, 0, 0, o.width, o.height);
    const d = g.getImageData(0, 0, o.width, o.height).data;
    const counts = new Map();
    for (let i = 0; i < d.length; i += 4) {
      const k = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
      counts.set(k, (counts.get(k) ?? 0) + 1);
    }
    return 1 - Math.max(...counts.values()) / (d.length / 4);
  };
  const emptyState = () => document.querySelector('[data-testid="empty-chart"]') !== null;
  // The gateway's days drawn: no empty state, and the canvas carries bars.
  const chartPainted = () => !emptyState() && chartInk() >= 0.03;
  // Calls `fn(name, payload)` for every event the shell delivers to this window.
  const onEvents = (fn) => {
    const before = window.__bxDispatch;
    window.__bxDispatch = (name, payload) => {
      fn(name, payload);
      if (before) before(name, payload);
    };
  };
  // The user's set-up: IB on the fake's port, connect when the app opens, tour taken.
  const setUpIb = (port) => {
    localStorage.setItem(
      'tp:feeds',
      JSON.stringify({
        v: 1,
        data: { auto: { ib: true }, ibEndpoint: `127.0.0.1:${port}`, onboarded: true },
      }),
    );
    localStorage.setItem('tp:toured', '1');
  };
  // A launch with no feed set to connect meets the connect screen first; its link opens the charts.
  const passGate = async (ms = 10_000) => {
    const link = () =>
      [...document.querySelectorAll('button')].find((b) =>
        ['Open my charts without connecting', 'Skip, look around with sample data'].includes(
          b.textContent.trim(),
        ),
      );
    await until(() => link() || root(), ms);
    link()?.click();
  };
  const view = () => ({ store: storeSymbol(), pill: pill(), painted: chartPainted(), header: header() });
  const bodyText = () => document.body?.textContent ?? '';
  // The button labelled exactly `label` inside `root` (the whole page when null).
  const buttonIn = (root, label) =>
    [...(root ?? document).querySelectorAll('button')].find((b) => b.textContent.trim() === label);
  // Waits for that button inside `root()` and clicks it.
  const press = async (what, root, label, ms = 15_000) => {
    await waitFor(what, () => buttonIn(root(), label), ms);
    buttonIn(root(), label).click();
  };
  // Types into a React-controlled input: its value setter, then the input event React listens to.
  const typeInto = (input, value) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  // A picture of window main to look at afterwards; a failed one does not fail the test.
  const snapshot = async (name) => {
    await frames();
    return window.__bx
      .invoke('__test|snapshot', { label: 'main', path: `${window.__bxOut}/${name}.png` })
      .catch(() => null);
  };
  // Statements on the history cache through the SQL plugin, as the page makes them.
  const historyDb = 'sqlite:brenvikedge-history.db';
  const sql = async (query, values = []) => {
    await window.__bx.invoke('plugin:sql|load', { db: historyDb });
    return window.__bx.invoke('plugin:sql|select', { db: historyDb, query, values });
  };
  const sqlExecute = async (query, values = []) => {
    await window.__bx.invoke('plugin:sql|load', { db: historyDb });
    return window.__bx.invoke('plugin:sql|execute', { db: historyDb, query, values });
  };
  return {
    sleep,
    storeSymbol,
    pill,
    header,
    toasts,
    until,
    waitFor,
    frames,
    chartInk,
    chartPainted,
    onEvents,
    setUpIb,
    passGate,
    view,
    bodyText,
    buttonIn,
    press,
    typeInto,
    snapshot,
    sql,
    sqlExecute,
  };
})();
