// Run inside the real app by rth_chart.sh after helpers.js (bxDesk), on a profile of its own.
// "setup" saves a login through the session start with `remember` and leaves the hand-off a chart
// picker leaves ({ES, "rithmic", 3 days}); "live" is the launch that follows: the chart starts
// itself from the saved login, catches up today, goes live and tops up the three days; it then
// saves a login on the test system and leaves the same hand-off for "test", which must store nothing.
/* global window, document, localStorage, MutationObserver, CustomEvent, bxDesk */
(async () => {
  const bx = window.__bx;
  const run = window.__bxRun;
  const out = { stage: "rth-handoff", run };
  const snapshot = (name) => bxDesk.snapshot(`${run}-${name}`);
  const text = bxDesk.bodyText;
  const menuLine = () =>
    document.querySelector('[role="menu"]')?.textContent ?? "";
  const openMenu = () => {
    if (!menuLine())
      document
        .querySelector('header [data-tone] button[aria-haspopup="menu"]')
        ?.click();
  };
  // The feed's status line shows in the pill's menu, some of it only for a moment: the menu is
  // kept open and each line caught as it appears.
  const seen = new Set();
  const look = () => {
    openMenu();
    const m = menuLine().match(
      /Catching up [A-Z0-9]+: \d+ of \d+ hours of today/,
    );
    if (m) seen.add(m[0]);
  };
  look();
  new MutationObserver(look).observe(document.documentElement, {
    subtree: true,
    childList: true,
    characterData: true,
  });
  let batches = 0;
  bxDesk.onEvents((name) => {
    if (name === "bx-rth-trades") batches += 1;
  });
  const storedRows = async () =>
    (await bxDesk.sql(
      "SELECT day, tf, complete, bar_count FROM day_summary WHERE contract LIKE 'ES%' ORDER BY day, tf",
    )).map((r) => `${r.day} ${r.tf} ${r.complete} ${r.bar_count}`);
  const storedDays = async () =>
    (await storedRows())
      .filter((r) => / tick-1m 1 [1-9]/.test(r))
      .map((r) => r.split(" ")[0]);
  const status = () => bx.invoke("rth_live_status", {});
  // The set-up a user's earlier connect leaves: the login kept, then the picker's hand-off.
  const saveLoginAndHandOff = async (systemName) => {
    await bx.invoke("rth_live_start", {
      symbol: "esh7",
      exchange: "cme",
      storeKey: `es-setup-${run}`,
      generation: 1,
      user: "trader",
      password: "pw-saved",
      systemName,
      url: window.__bxUrl,
      remember: true,
    });
    await bxDesk.waitFor(
      "the login saved",
      async () => (await status()).loginSaved !== undefined,
      30_000,
    );
    out.loginSaved = (await status()).loginSaved;
    await bx.invoke("rth_live_stop", {});
    out.creds = await bx.invoke("rth_creds_status", {});
    localStorage.setItem(
      "tp:boot:main",
      JSON.stringify({
        root: "ES",
        fillDays: 3,
        at: Date.now(),
        source: "rithmic",
      }),
    );
  };
  const stopChart = async () => {
    window.dispatchEvent(
      new CustomEvent("bx-feed-stop", { detail: { feed: "rithmic" } }),
    );
    await bx.invoke("rth_live_stop", {});
    await bxDesk.waitFor(
      "the chart off",
      () => (bxDesk.pill() ?? "").startsWith("Rithmic off"),
      15_000,
    );
  };
  try {
    localStorage.setItem("tp:toured", "1");
    if (run === "setup") {
      await saveLoginAndHandOff("Rithmic 01");
    } else {
      if (run === "test") out.rowsBefore = await storedRows();
      await bxDesk.passGate(30_000);
      await bxDesk.waitFor(
        "the chart",
        () => document.querySelector("[data-chart-instance]"),
        30_000,
      );
      await bxDesk.waitFor(
        "Rithmic live",
        () => bxDesk.pill() === "Rithmic live",
        90_000,
      );
      out.pill = bxDesk.pill();
      out.subs = (await status()).subs.map((s) => s.symbol);
      if (run === "live") {
        await bxDesk.waitFor(
          "the stored days topped up",
          () => {
            openMenu();
            return /Stored days (up to date|stopped|did not load)/.test(
              menuLine(),
            );
          },
          240_000,
        );
        out.menu = menuLine();
        out.days = await storedDays();
        await snapshot("live");
        await stopChart();
        await saveLoginAndHandOff("Rithmic Test");
      } else {
        const note = "Rithmic Test is a test tape; nothing is stored from it.";
        await bxDesk.waitFor(
          "the test tape note",
          () => {
            openMenu();
            return menuLine().includes(note) || bxDesk.toasts().includes(note);
          },
          60_000,
        );
        out.note = true;
        // Live trades keep coming for a while; none of them may reach the store.
        const from = batches;
        out.batches = await bxDesk.until(() => batches >= from + 10, 30_000);
        await snapshot("test");
        await stopChart();
        out.rowsAfter = await storedRows();
      }
      out.catching = [...seen];
    }
  } catch (e) {
    out.error = String(e instanceof Error ? e.message : e);
    out.pillAtError = bxDesk.pill();
    openMenu();
    await bxDesk.until(() => document.querySelector('[role="menu"]'), 2_000);
    out.text = text().slice(0, 2000);
    await snapshot("error");
  }
  await bx.invoke("__test|report", out);
  await bx.invoke("plugin:process|exit", { code: 0 });
})();
