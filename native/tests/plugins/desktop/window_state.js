// Run inside the real app by the window-state desktop test (through the shell's test hook):
// reports window "main"'s geometry as the shell restored it, checks the SQL plugin through
// the real bridge, then quits through the process plugin so that the exit flow saves state.
(async () => {
  const bx = window.__bx;
  const report = (o) => bx.invoke('__test|report', o);
  const win = (cmd) => bx.invoke(`plugin:window|${cmd}`, { label: 'main' });
  try {
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    await new Promise((r) => setTimeout(r, 300));
    const out = { stage: 'geometry' };
    out.scale = await win('scale_factor');
    out.inner = await win('inner_size');
    out.position = await win('outer_position');
    out.maximized = await win('is_maximized');
    out.decorated = await win('is_decorated');
    out.visible = await win('is_visible');

    const db = 'sqlite:brenvikedge-history.db';
    await bx.invoke('plugin:sql|load', { db });
    await bx.invoke('plugin:sql|execute', {
      db,
      query: 'INSERT OR REPLACE INTO meta (k, v) VALUES ($1, $2)',
      values: ['desktop-test', "it's; DROP TABLE meta; --"],
    });
    const rows = await bx.invoke('plugin:sql|select', { db, query: 'SELECT v FROM meta WHERE k = $1', values: ['desktop-test'] });
    out.meta = rows[0]?.v ?? null;
    try {
      await bx.invoke('plugin:sql|select', { db, query: 'SELEC 1', values: [] });
      out.malformed = 'resolved';
    } catch (e) {
      out.malformed = e instanceof Error ? e.message : String(e);
    }
    await report(out);
  } catch (e) {
    await report({ stage: 'error', error: String(e && e.stack ? e.stack : e) });
  }
  await bx.invoke('plugin:process|exit', { code: 0 });
})();
