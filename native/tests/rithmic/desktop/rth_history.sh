#!/usr/bin/env bash
# The real app's Rithmic history commands against fake_rithmic (see rth_history.js): run 1 loads,
# checks and stops; run 2 quits mid-session against a gateway that is slow to log out.
# Usage: rth_history.sh [OUTDIR]  (BX_APP and FAKE_RITHMIC name the programs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
out=${1:-$(mktemp -d)}
mkdir -p "$out"
if [ -z "${DISPLAY:-}" ]; then exec bash "$root/scripts/with-desktop" bash "$0" "$out"; fi
app=${BX_APP:-$root/build/native/tovrin_zevirov}
fake=${FAKE_RITHMIC:-$root/build/native/tests/fakes/fake_rithmic}
profile=$(mktemp -d)
fake_pid=
stop_fake() {
  if [ -n "$fake_pid" ]; then kill "$fake_pid" 2>/dev/null || true; wait "$fake_pid" 2>/dev/null || true; fi
  fake_pid=
}
cleanup() {
  stop_fake
  rm -rf "$profile"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$profile/config XDG_DATA_HOME=$profile/data XDG_CACHE_HOME=$profile/cache
export BX_OPEN_COMMAND=true BX_RITHMIC_TEST_CA=$out/fake_ca.pem

for run in 1 2; do
  delay=0
  if [ "$run" = 2 ]; then delay=10000; fi
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  "$fake" --port "$port" --ca "$BX_RITHMIC_TEST_CA" --every-ms 20 --logout-delay-ms "$delay" \
    >"$out/fake_rithmic-$run.log" 2>&1 &
  fake_pid=$!
  for _ in $(seq 100); do grep -q listening "$out/fake_rithmic-$run.log" && break; sleep 0.1; done
  grep -q listening "$out/fake_rithmic-$run.log" || { echo "fake_rithmic did not start"; exit 1; }
  script=$out/rth_history-$run.js
  printf 'window.__bxRun=%d;window.__bxUrl=%s;\n' "$run" "'wss://127.0.0.1:$port'" >"$script"
  cat "$here/rth_history.js" >>"$script"
  export BX_TEST_SCRIPT=$script BX_TEST_REPORT=$out/report-$run.jsonl
  rm -f "$BX_TEST_REPORT"
  timeout 90 "$app" >"$out/app-$run.log" 2>&1 || { echo "run $run: app failed ($?)"; cat "$out/app-$run.log"; exit 1; }
  date +%s%3N >"$out/ended-$run"
  stop_fake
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
