// Run inside the real app by scripts/bench-plugins: the history cache through the real bridge,
// as the page uses it. 100,000 one-minute bars written in 100-row statements awaited one after
// the other, then read back by day (rows as objects) and with the page's packed day query.
(async () => {
  const bx = window.__bx;
  const db = 'sqlite:brenvikedge-history.db';
  const sql = (cmd, query, values) => bx.invoke(`plugin:sql|${cmd}`, { db, query, values });
  const out = { stage: 'bench' };
  try {
    await bx.invoke('plugin:sql|load', { db });
    const bars = 100000, per = 100, minute = 60000, day = 1440 * minute, start = 1764547200000;
    const placeholders = Array.from({ length: per }, (_, r) =>
      `(${Array.from({ length: 8 }, (_, c) => `$${r * 8 + c + 1}`).join(', ')})`,
    ).join(', ');
    const insert = `INSERT OR REPLACE INTO bars (contract, tf, t, o, h, l, c, v) VALUES ${placeholders}`;
    const chunks = [];
    for (let first = 0; first < bars; first += per) {
      const values = [];
      for (let i = first; i < first + per; i++) {
        const px = 6000 + (i % 97) * 0.25;
        values.push('ESZ6', '1m', start + i * minute, px, px + 1.5, px - 1.25, px + 0.5, 100 + (i % 50));
      }
      chunks.push(values);
    }
    let t0 = performance.now();
    for (const values of chunks) await sql('execute', insert, values);
    out.writeRowsPerSec = bars / ((performance.now() - t0) / 1000);

    const days = Math.ceil((bars * minute) / day);
    let read = 0;
    t0 = performance.now();
    for (let d = 0; d < days; d++) {
      const rows = await sql(
        'select',
        'SELECT t, o, h, l, c, v FROM bars WHERE contract = $1 AND tf = $2 AND t >= $3 AND t < $4 ORDER BY t',
        ['ESZ6', '1m', start + d * day, start + (d + 1) * day],
      );
      read += rows.length;
    }
    out.readRowsPerSec = read / ((performance.now() - t0) / 1000);
    out.readRows = read;

    t0 = performance.now();
    const packed = await sql(
      'select',
      "SELECT group_concat(t || ',' || o || ',' || h || ',' || l || ',' || c || ',' || v, ';') AS pv FROM bars " +
        'WHERE contract = $1 AND tf = $2 AND t >= $3 AND t <= $4 GROUP BY t / 86400000 ORDER BY t / 86400000',
      ['ESZ6', '1m', start, start + (bars - 1) * minute],
    );
    let n = 0;
    for (const row of packed) n += row.pv.split(';').length;
    out.packedRowsPerSec = n / ((performance.now() - t0) / 1000);
    out.packedRows = n;

    // The bridge alone, for reference: a call with no work behind it, a message the size of
    // one insert (malformed on purpose, so it is refused as soon as it has crossed) and a
    // reply the size of one day's rows (one text SQLite makes at once).
    const each = async (times, call) => {
      const s = performance.now();
      for (let i = 0; i < times; i++) await call();
      return (performance.now() - s) / times;
    };
    const post = window.webkit.messageHandlers.bx;
    const insertText =
      `${'plugin:sql|execute'.length}:plugin:sql|execute` + JSON.stringify({ db, query: insert, values: chunks[0] });
    const dayText = JSON.stringify(await sql('select', 'SELECT t, o, h, l, c, v FROM bars ORDER BY t LIMIT 1440', []));
    out.floor = {
      noopCallMs: await each(300, () => bx.invoke('plugin:sql|close', { db: 'sqlite:not-loaded.db' })),
      insertBytes: insertText.length,
      insertSizedMessageMs: await each(300, () => post.postMessage(`x${insertText}`).catch(() => null)),
      dayReplyBytes: dayText.length,
      daySizedReplyMs: await each(100, () => sql('select', "SELECT printf('%.*c', $1, 'x') AS s", [dayText.length])),
    };
  } catch (e) {
    out.error = String(e && e.stack ? e.stack : e);
  }
  await bx.invoke('__test|report', out);
  await bx.invoke('plugin:process|exit', { code: 0 });
})();
