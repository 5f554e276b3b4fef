#!/usr/bin/env bash
# The grid's IB hub and daily series in the real app against fake_tws, two runs on one profile:
# the page's own code, bundled, runs through the shell's test hook. Run 1 fills ES and NQ, follows
# the gateway's bars into the history cache and walks ES's daily contracts; run 2 restarts and
# must show the stored bars before IB connects.
# Usage: grid_hubs.sh [OUTDIR]  (BX_APP and FAKE_TWS name the programs, default under build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
port=$(desk_free_port)
desk_start "$out/fake_tws.log" "${FAKE_TWS:-$root/build/native/tests/fakes/fake_tws}" --port "$port"
floor=$(python3 -c 'import datetime; d=datetime.datetime.now(datetime.timezone.utc); i=d.year*12+d.month-1-12; print(f"{i//12:04d}{i%12+1:02d}")')
desk_bundle "$here/gridHubs.ts" "$out/gridHubs.bundle.js" --define:import.meta.env={}
for run in 1 2; do
  desk_script "$out/grid-$run.js" "window.__bxRun=$run;window.__bxPort=$port;window.__bxPageDispatch=window.__bxDispatch;" \
    "$out/gridHubs.bundle.js"
  desk_run_app "$run" "$out/grid-$run.js" 280
done
python3 - "$out" "$floor" <<'PY'
import json, os, sys
out, floor = sys.argv[1], sys.argv[2]
failures = []
def check(what, ok, got=None):
    print(("ok   " if ok else "FAIL ") + what + ("" if ok or got is None else f" (got {got!r})"))
    if not ok: failures.append(what)
def report(run):
    path = os.path.join(out, f"report-{run}.jsonl")
    lines = [json.loads(l) for l in open(path) if l.strip()] if os.path.exists(path) else []
    r = next((l for l in lines if l.get("stage") in ("grid-hubs", "error")), None)
    if r is None or r.get("stage") != "grid-hubs":
        print(f"run {run} did not report: {r or lines}"); sys.exit(1)
    return r
a, b = report(1), report(2)
check("run 1: IB connected", a["connected"] is True)
check("run 1: ES and NQ filled from the gateway", a["esBars"] > 1000 and a["nqBars"] > 1000, (a["esBars"], a["nqBars"]))
check("run 1: a pushed bar moved ES on", a["followed"] and a["pushes"] > 0, a["pushes"])
check("run 1: one-minute bars of both in the cache", a["storedEsAfter"] > 1000 and a["storedNqAfter"] > 1000,
      (a["storedEsAfter"], a["storedNqAfter"]))
check("run 1: day summaries written", a["summariesEs"] > 0, a["summariesEs"])
check(f"run 1: the daily walk stopped at the floor, the month before {floor} stored",
      a["floor"] is not None and a["floor"] < floor, a["floor"])
check("run 1: the walked contracts are at or above the floor",
      len(a["dailyContracts"]) >= 4 and all(k.split(":")[1] >= floor for k in a["dailyContracts"]), a["dailyContracts"])
check("run 1: the continuous series joined in front", a["beforeJoin"] > 100 and a["joinTime"] > 0, a["beforeJoin"])
check("run 2: stored bars shown before IB connects", b["storedEs"] >= a["storedEsAfter"] * 0.9 and b["storedNq"] > 0,
      (b["storedEs"], b["storedNq"]))
check("run 2: waiting while IB is not there", b["statusBeforeIb"] == "waiting", b["statusBeforeIb"])
check("run 2: the stored daily series shown before IB, joined as before",
      b["dailyBeforeIb"] == a["dailyBars"] and b["joinBeforeIb"] == a["joinTime"], (b["dailyBeforeIb"], b["joinBeforeIb"]))
check("run 2: live again once IB connects", b["connected"] is True and b["followed"])
sys.exit(1 if failures else 0)
PY
