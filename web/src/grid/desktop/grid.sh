#!/usr/bin/env bash
# The chart grid in the real app against fake_tws. Run 0 sets IB up to connect on launch; run 1
# opens a grid tab from the Window menu, watches its cells fill from the gateway and move, shows
# ES's daily series and opens a grid window; run 2 restarts with IB off and must show the tabs,
# the layout and the stored bars before any connection.
# Usage: grid.sh [OUTDIR]  (BX_APP and FAKE_TWS name the programs, default build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
port=$(desk_free_port)
desk_start "$out/fake_tws.log" "${FAKE_TWS:-$root/build/native/tests/fakes/fake_tws}" --port "$port"

for run in 0 1 2; do
  desk_script "$out/grid-$run.js" "window.__bxRun=$run;window.__bxPort=$port;window.__bxOut='$out';" \
    --helpers-json "$helpers" "$here/grid.js"
  desk_run_app "$run" "$out/grid-$run.js" 200
done

python3 - "$out" <<'PY'
import json, os, sys
out = sys.argv[1]
failures = []
def check(what, ok, got=None):
    print(("ok   " if ok else "FAIL ") + what + ("" if ok or got is None else f" (got {got!r})"))
    if not ok: failures.append(what)
def report(run):
    path = os.path.join(out, f"report-{run}.jsonl")
    lines = [json.loads(l) for l in open(path) if l.strip()] if os.path.exists(path) else []
    return next((l for l in reversed(lines) if l.get("stage") == "grid"), {})
zero, one, two = report(0), report(1), report(2)
check("run 0 set IB up", zero.get("run") == 0 and "error" not in zero, zero.get("error"))
print("run 1:", json.dumps({k: v for k, v in one.items() if k != "cellsLive"})[:2000])
check("run 1 reported without error", one.get("run") == 1 and "error" not in one, one.get("error"))
# The chart tab takes its symbol as its label.
check("Window > New Grid Tab: the chart tab and Grid 2, Grid 2 active", one.get("tabs") == [["ES", "false"], ["Grid 2", "true"]], one.get("tabs"))
check("a 2 x 2 grid of ES, NQ, YM, RTY", one.get("symbols") == ["ES", "NQ", "YM", "RTY"], one.get("symbols"))
live = one.get("cellsLive") or []
check("every cell filled from the gateway and reads live HH:MM",
      len(live) == 4 and all(c["bars"] > 100 and "live " in c["meta"] for c in live), live)
check("the cells move between two looks", (one.get("moved") or 0) >= 2, one.get("moved"))
check("D shows ES's daily series joined to the continuous one", (one.get("daily") or {}).get("bars", 0) > 100
      and (one.get("daily") or {}).get("join", 0) > 0, one.get("daily"))
check("New Grid Window opens chart-2 on Grid 1", one.get("gridWindow") == {"grid": "chart-2", "tabs": 0}, one.get("gridWindow"))
print("run 2:", json.dumps(two)[:1500])
check("run 2 reported without error", two.get("run") == 2 and "error" not in two, two.get("error"))
check("after a restart the tabs come back, Grid 2 active", two.get("tabs") == [["ES", "false"], ["Grid 2", "true"]], two.get("tabs"))
check("and the layout with ES on D", two.get("timeframes", [None])[0] == "1D", two.get("timeframes"))
check("stored bars shown with IB off", (two.get("storedBars") or 0) > 100 and two.get("ibPhase") != "on",
      (two.get("storedBars"), two.get("ibPhase")))
sys.exit(1 if failures else 0)
PY
