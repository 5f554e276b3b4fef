#!/usr/bin/env bash
# The chart grid in the real app against fake_tws. Run 0 sets IB up to connect on launch; run 1
# opens a grid tab from the Window menu, watches its cells fill from the gateway and move, shows
# ES's daily series and opens a grid window; run 2 restarts with IB off and must show the tabs,
# the layout and the stored bars before any connection.
# Usage: grid.sh [OUTDIR]  (BX_APP and FAKE_TWS name the programs, default build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
desk=$root/web/src/workstation/live/desktop
out=${1:-$(mktemp -d)}
mkdir -p "$out"
if [ -z "${DISPLAY:-}" ]; then exec bash "$root/scripts/with-desktop" bash "$0" "$out"; fi
app=${BX_APP:-$root/build/native/tovrin_zevirov}
fake=${FAKE_TWS:-$root/build/native/tests/fakes/fake_tws}
profile=$(mktemp -d)
fake_pid=
cleanup() {
  if [ -n "$fake_pid" ]; then kill "$fake_pid" 2>/dev/null || true; fi
  rm -rf "$profile"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$profile/config XDG_DATA_HOME=$profile/data XDG_CACHE_HOME=$profile/cache
export BX_OPEN_COMMAND=true
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$fake" --port "$port" >"$out/fake_tws.log" 2>&1 &
fake_pid=$!
for _ in $(seq 100); do grep -q listening "$out/fake_tws.log" && break; sleep 0.1; done

for run in 0 1 2; do
  script=$out/grid-$run.js
  printf 'window.__bxRun=%d;window.__bxPort=%d;window.__bxOut=%s;\n' "$run" "$port" "'$out'" >"$script"
  printf 'window.__bxHelpers=%s;\n' "$(python3 -c 'import json,sys; print(json.dumps(open(sys.argv[1]).read()))' "$desk/helpers.js")" >>"$script"
  cat "$desk/helpers.js" "$here/grid.js" >>"$script"
  export BX_TEST_SCRIPT=$script BX_TEST_REPORT=$out/report-$run.jsonl
  rm -f "$BX_TEST_REPORT"
  rc=0
  timeout 200 "$app" >"$out/app-$run.log" 2>&1 || rc=$?
  if [ "$rc" != 0 ]; then echo "run $run: app failed ($rc)"; tail -40 "$out/app-$run.log"; exit 1; fi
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
