"""Checks the smoke test's reports; prints what failed."""
import json
import os
import sys

def load(path):
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip()]

failures = []
def expect(name, got, want):
    if got != want:
        failures.append(f"{name}: got {got!r}, want {want!r}")

opened_log, reports = sys.argv[1], sys.argv[2:]
for run, path in enumerate(reports, start=1):
    lines = load(path)
    stages = [l.get("stage") for l in lines]
    expect(f"run {run} stages", stages, ["paint", "done"])
    if "done" not in stages:
        failures.append(f"run {run}: {lines}")
        continue
    d = lines[-1]
    expect("href", d["href"], "bx://app/index.html")
    expect("title", d["title"], "DevuverUziz")
    if d["rootChildren"] < 1:
        failures.append("the page did not render into #root")
    if d["stylesheets"] < 1:
        failures.append("the stylesheet did not load")
    expect("label", d["label"], "main")
    expect("ping", d["ping"], "TovrinZevirov core online")
    expect("PING", d["pingUpper"], "Command PING not found")
    expect("open_link Website", d["openLinkBad"], "unknown link target: Website")
    expect("notification permission", d["notification"], "granted")
    expect("location refused", d["geolocation"], "denied")
    expect("event", d["event"], {"n": 1, "x": "ok"})
    marks = lambda multi, composite, rail, insights: {
        "view-multi": multi, "view-composite": composite, "toggle-rail": rail, "toggle-insights": insights}
    start = d["menuStart"]
    expect("menu marks unchanged by a plain item", d["menuFitAll"], start)
    expect("menu check flipped by its click", d["menuComposite"],
           {**start, "view-composite": not start.get("view-composite")})
    expect("menu events", d["menuEvents"], ["fit-all", "view-composite"])
    expect("sync_view_menu", d["syncViewMenu"], "resolved")
    expect("menu marks after sync", d["menuAfterSync"], marks(True, False, False, True))
    if not d["remoteWindow"].startswith("window address refused"):
        failures.append(f"remote window: {d['remoteWindow']}")
    expect("second window", d["secondWindow"], "resolved")
    chart2 = [w for w in d["windows"] if w["label"] == "chart-2"]
    if not chart2 or not chart2[0]["ready"] or chart2[0]["uri"] != "bx://app/index.html?view=grid":
        failures.append(f"chart-2 did not load: {d['windows']}")
    expect("close", d["closeSecond"], "resolved")
    expect("windows after close", d["windowsAfterClose"], ["main"])
    for snap in (d["snapshot"], d["snapshot2"]):
        if not os.path.exists(snap) or os.path.getsize(snap) < 1000:
            failures.append(f"no snapshot at {snap}")
    expect("navigation away", d["afterNavigation"], {"href": "bx://app/index.html", "same": True})
    expect("indexedDB runs before", d["idbRuns"], run - 1)
    if run == 1:
        expect("first run storage", d["previousRun"], None)
    elif d["previousRun"] is None:
        failures.append("web storage did not persist across runs")
    print(f"run {run}: first paint {lines[0]['processMs']:.0f} ms after process start; "
          f"ping median {d['pingMedianMs']:.3f} ms (p10 {d['pingP10Ms']:.3f}, p90 {d['pingP90Ms']:.3f})")

opened = open(opened_log).read().split() if os.path.exists(opened_log) else []
expect("links opened in the browser", opened, ["https://example.com/from-link"] * len(reports))

if failures:
    print("FAILED:\n  " + "\n  ".join(failures))
    sys.exit(1)
print("smoke: ok")
