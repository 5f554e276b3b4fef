#!/usr/bin/env bash
# The real app's Rithmic history commands against fake_rithmic (see rth_history.js): run 1 loads,
# checks and stops; run 2 quits mid-session against a gateway that is slow to log out.
# Usage: rth_history.sh [OUTDIR]  (BX_APP and FAKE_RITHMIC name the programs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
export BX_RITHMIC_TEST_CA=$out/fake_ca.pem

for run in 1 2; do
  delay=0
  if [ "$run" = 2 ]; then delay=10000; fi
  port=$(desk_free_port)
  desk_start "$out/fake_rithmic-$run.log" "${FAKE_RITHMIC:-$root/build/native/tests/fakes/fake_rithmic}" \
    --port "$port" --ca "$BX_RITHMIC_TEST_CA" --every-ms 20 --logout-delay-ms "$delay"
  desk_script "$out/rth_history-$run.js" "window.__bxRun=$run;window.__bxUrl='wss://127.0.0.1:$port';" \
    "$here/rth_history.js"
  desk_run_app "$run" "$out/rth_history-$run.js" 90
  date +%s%3N >"$out/ended-$run"
  desk_stop "$desk_pid"
done

python3 - "$out" <<'PY'
import json, sys
out = sys.argv[1]
failures = []
def expect(cond, what):
    if not cond:
        failures.append(what)
def report(run):
    last = [json.loads(l) for l in open(f"{out}/report-{run}.jsonl")][-1]
    if last.get("stage") != "done":
        print(f"run {run}: {last.get('error')}")
        sys.exit(1)
    return last
r1, r2 = report(1), report(2)
start = 1766000000000
expect([b["time"] for b in r1["bars"]] == [start, start + 60000, start + 120000], f"bars sorted: {r1['bars']}")
expect(all(b["volume"] > 0 and b["high"] >= b["low"] for b in r1["bars"]), "bars carry their prices and volumes")
expect([t["tMs"] for t in r1["ticks"]] == [start + 1250, start + 2500, start + 3750], f"trades sorted: {r1['ticks']}")
expect([t["s"] for t in r1["ticks"]] == [1, -1, 1], "trade sides from bid and ask volume")
expect(r1["frontMonth"] == {"symbol": "ES", "exchange": "CME", "tradingSymbol": "ESH7", "isFrontMonth": True},
       f"front month: {r1['frontMonth']}")
expect(r1["systems"] == {"systems": ["Rithmic Test", "Rithmic Paper Trading"], "aggregated": [False, True]},
       f"system list: {r1['systems']}")
expect(r1["badWindow"] == "The history window is empty.", r1["badWindow"])
expect(r1["badUrl"] == "The Rithmic gateway address must start with wss://.", r1["badUrl"])
expect(r1["stop"] is None, "rth_live_stop answers null")
expect(not r1["afterStop"]["running"] and r1["afterStop"]["subs"] == [], "the status is empty after the stop")
expect(r1["noSession"] == "No running Rithmic session.", r1["noSession"])
log1 = open(f"{out}/app-1.log").read()
for line in ("Rithmic login (history): unique_user_id", "Rithmic logout (history): accepted.",
             "Rithmic logout (ticker): accepted."):
    expect(log1.count(line) == 1, f"run 1 writes {line!r} once")
expect(len(r2["bars"]) == 3, "run 2 loads its bars")
took = int(open(f"{out}/ended-2").read()) - r2["quitAt"]
print(f"quitting mid-session took {took} ms (the stop itself is limited to 2500 ms)")
expect(took <= 2500 + 1500, f"quitting mid-session took {took} ms")
if failures:
    print("\n".join("FAIL: " + f for f in failures))
    sys.exit(1)
print("rth_history: ok")
PY
