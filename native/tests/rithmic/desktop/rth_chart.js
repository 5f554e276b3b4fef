// Run inside the real app by rth_chart.sh through the shell's test hook, after helpers.js (bxDesk).
// This build shows no Rithmic choices, so the test starts the main chart's Rithmic connect the
// way the login form's Connect does: the page's own trade-feed flow with the typed login. Then:
// today replayed from the history plant, the live trades, the stored days topped up, and the
// stop the connections screen's Disconnect sends (the chart's stop event and the session stop).
/* global window, document, localStorage, bxDesk, CustomEvent, KeyboardEvent */
(async () => {
  const bx = window.__bx;
  const out = { stage: "rth-chart" };
  const { snapshot } = bxDesk;
  const text = bxDesk.bodyText;
  const menuLine = () =>
    document.querySelector('[role="menu"]')?.textContent ?? "";
  const openMenu = () => {
    if (!menuLine())
      document
        .querySelector('header [data-tone] button[aria-haspopup="menu"]')
        ?.click();
  };
  // The main chart's trade feed (its chart and flows), found on the page's component tree.
  const tradeFeed = () => {
    const host = document.getElementById("root");
    const key =
      host && Object.keys(host).find((k) => k.startsWith("__reactContainer$"));
    const stack = key ? [host[key]] : [];
    while (stack.length) {
      const f = stack.pop();
      for (
        let h = f.memoizedState;
        h && typeof h === "object" && "next" in h;
        h = h.next
      ) {
        const v = h.memoizedState?.current;
        if (v && v.flows && typeof v.flows.startRithmicChart === "function")
          return v;
      }
      if (f.sibling) stack.push(f.sibling);
      if (f.child) stack.push(f.child);
    }
    return null;
  };
  const storedDays = async () =>
    (await bxDesk.sql(
      "SELECT day FROM day_summary WHERE contract LIKE 'ES%' AND tf = 'tick-1m' AND complete = 1 AND bar_count > 0 ORDER BY day",
    )).map((r) => r.day);
  try {
    localStorage.setItem("tp:toured", "1");
    await bxDesk.passGate(30_000);
    const skipTour = () =>
      [...document.querySelectorAll("button")].find(
        (b) => b.textContent.trim() === "Skip",
      );
    if (await bxDesk.until(skipTour, 5_000)) skipTour().click();
    await bxDesk.waitFor(
      "the chart",
      () => document.querySelector("[data-chart-instance]"),
      30_000,
    );
    await bxDesk.waitFor("the trade feed", () => tradeFeed(), 30_000);
    const { chart, flows } = tradeFeed();
    // Counts what reaches the chart: replayed trades and live ones.
    let replayed = 0;
    let liveTrades = 0;
    const ingest = chart.ingestTrades.bind(chart);
    chart.ingestTrades = (trades, options = {}) => {
      if (options.replay) replayed += trades.length;
      else liveTrades += trades.length;
      return ingest(trades, options);
    };
    void flows.startRithmicChart("ES", {
      user: "trader",
      password: "pw-chart",
      systemName: "Rithmic 01",
      url: window.__bxUrl,
      remember: false,
    });
    await bxDesk.waitFor("the replay of today", () => chart.replayDone, 60_000);
    out.replayLine = chart.liveLine;
    out.replayed = chart.replayDone;
    out.replayedTrades = replayed;
    await bxDesk.waitFor(
      "live trades",
      () => liveTrades > 0 && bxDesk.pill() === "Rithmic live",
      30_000,
    );
    out.pill = bxDesk.pill();
    out.subs = (await bx.invoke("rth_live_status", {})).subs;
    out.todayBars = chart.spine?.sessions.at(-1)?.bars.length ?? 0;
    await bxDesk.frames();
    out.lastTradeAge = Number.isFinite(chart.acc?.lastTradeMs)
      ? Date.now() - chart.acc.lastTradeMs
      : null;
    await bxDesk.waitFor(
      "the stored days topped up",
      () => {
        openMenu();
        return /Stored days (up to date|stopped|did not load)/.test(menuLine());
      },
      // Ten days of hourly tick replays, each paced 250 ms after the one before: at least a
      // minute on any machine, more on a loaded one.
      360_000,
    );
    out.menu = menuLine();
    out.days = await storedDays();
    // The stored days join the chart's sessions after the line says they are stored.
    const sessions = () =>
      (chart.spine?.sessions ?? []).map((x) => [x.key, x.bars.length]);
    await bxDesk.until(() => sessions().length > out.days.length, 30_000);
    out.sessions = sessions();
    document.dispatchEvent(
      new KeyboardEvent("keydown", { key: "Escape", bubbles: true }),
    );
    out.painted = await bxDesk.until(() => bxDesk.chartPainted(), 30_000);
    await bxDesk.frames();
    await snapshot("live");

    window.dispatchEvent(
      new CustomEvent("bx-feed-stop", { detail: { feed: "rithmic" } }),
    );
    await bx.invoke("rth_live_stop", {});
    await bxDesk.waitFor(
      "the chart off",
      () => (bxDesk.pill() ?? "").startsWith("Rithmic off"),
      15_000,
    );
    out.pillOff = bxDesk.pill();
    out.status = await bx.invoke("rth_live_status", {});
    await snapshot("off");
  } catch (e) {
    out.error = String(e instanceof Error ? e.message : e);
    out.pillAtError = bxDesk.pill();
    out.line = tradeFeed()?.chart?.liveLine ?? null;
    openMenu();
    await bxDesk.until(() => document.querySelector('[role="menu"]'), 2_000);
    out.text = text().slice(0, 2000);
    await snapshot("error");
  }
  await bx.invoke("__test|report", out);
  await bx.invoke("plugin:process|exit", { code: 0 });
})();
