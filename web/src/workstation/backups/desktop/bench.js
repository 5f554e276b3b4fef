// Run inside the real app by bench.sh: the automatic settings backup over 2 MB of web storage,
// through the real bridge and SQL plugin, with the page's own statements: a changed launch
// (snapshot, newest read, insert, prune), an unchanged one (snapshot, newest read, equal), and
// the settings list of 7 backups counted by the database. A frame clock runs throughout.
/* global window, document, localStorage, performance, requestAnimationFrame, setTimeout */
(async () => {
  const bx = window.__bx;
  const db = 'sqlite:brenvikedge-history.db';
  const sql = (cmd, query, values = []) => bx.invoke(`plugin:sql|${cmd}`, { db, query, values });
  const out = { stage: 'bench', changed: [], unchanged: [], list: [], frames: [] };
  // The statements of the page's backup module.
  const CREATE =
    'CREATE TABLE IF NOT EXISTS settings_backup (id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL, payload TEXT NOT NULL)';
  const NEWEST = 'SELECT payload FROM settings_backup ORDER BY at DESC, id DESC LIMIT 1';
  const INSERT = 'INSERT INTO settings_backup (at, payload) VALUES ($1, $2)';
  const PRUNE =
    'DELETE FROM settings_backup WHERE id NOT IN (SELECT id FROM settings_backup ORDER BY at DESC, id DESC LIMIT $1)';
  const LIST =
    "SELECT b.at AS at, count(CASE WHEN typeof(j.key) = 'text' THEN 1 END) AS keys FROM settings_backup b LEFT JOIN json_each(b.payload) j GROUP BY b.id ORDER BY b.at DESC, b.id DESC";
  const payload = () => {
    const all = {};
    const keys = [];
    for (let i = 0; i < localStorage.length; i++) keys.push(localStorage.key(i));
    for (const k of keys.sort()) all[k] = localStorage.getItem(k) ?? '';
    return JSON.stringify(all);
  };
  const backup = async () => {
    const p = payload();
    const newest = await sql('select', NEWEST);
    if (newest.length > 0 && newest[0].payload === p) return false;
    await sql('execute', INSERT, [Date.now(), p]);
    await sql('execute', PRUNE, [7]);
    return true;
  };
  // The longest gap between two frames while `fn` runs.
  const timed = async (fn) => {
    let last = performance.now();
    let worst = 0;
    let running = true;
    const tick = (t) => {
      worst = Math.max(worst, t - last);
      last = t;
      if (running) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    await new Promise((r) => requestAnimationFrame(r));
    last = performance.now();
    const t0 = performance.now();
    const result = await fn();
    const ms = performance.now() - t0;
    await new Promise((r) => requestAnimationFrame(r));
    running = false;
    return { ms, worst, result };
  };
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  try {
    // The page settles first: past the connect screen, and past its own backup 8 s after start.
    for (let i = 0; i < 400 && !document.querySelector('[data-chart-instance]'); i++) {
      [...document.querySelectorAll('button')]
        .find((b) =>
          ['Open my charts without connecting', 'Skip, look around with sample data'].includes(
            b.textContent.trim(),
          ),
        )
        ?.click();
      await sleep(50);
    }
    await sleep(10_000);
    await bx.invoke('plugin:sql|load', { db });
    await sql('execute', CREATE);
    // 2 MB of settings: 200 records of 10,000 characters, as many drawings and plans make.
    const filler = 'x'.repeat(10_000);
    for (let i = 0; i < 200; i++) localStorage.setItem(`draw:ES:${String(i).padStart(3, '0')}`, filler);
    out.storageChars = payload().length;
    for (let run = 0; run < 9; run++) {
      localStorage.setItem('tp:bench-run', String(run));
      const changed = await timed(backup);
      if (changed.result !== true) throw new Error('a changed backup was skipped');
      const before = payload();
      const unchanged = await timed(backup);
      if (unchanged.result !== false) {
        const [a, b] = [JSON.parse(before), JSON.parse(payload())];
        const keys = [...new Set([...Object.keys(a), ...Object.keys(b)])].filter((k) => a[k] !== b[k]);
        throw new Error(`an unchanged backup was taken (changed: ${keys.join(', ')})`);
      }
      const listed = await timed(() => sql('select', LIST));
      if (run >= 6 && listed.result.length !== 7) throw new Error(`listed ${listed.result.length} backups`);
      out.changed.push(changed.ms);
      out.unchanged.push(unchanged.ms);
      if (run >= 6) out.list.push(listed.ms);
      out.frames.push(changed.worst, unchanged.worst, listed.worst);
    }
    // The list alone, repeated, on the seven kept.
    for (let i = 0; i < 12; i++) {
      const listed = await timed(() => sql('select', LIST));
      out.list.push(listed.ms);
      out.frames.push(listed.worst);
    }
  } catch (e) {
    out.error = String(e instanceof Error ? e.message : e);
  }
  await bx.invoke('__test|report', { ...out, exit: true });
})();
