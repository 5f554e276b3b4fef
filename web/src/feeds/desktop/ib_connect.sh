#!/usr/bin/env bash
# A first run of the real app against fake_tws, on a fresh profile: the connect screen, the
# gateway's address, Connect on the IB row, Continue, the chart picker's ES with a week of history,
# the chart live on IB and back-filling the week.
# Usage: ib_connect.sh [OUTDIR]  (BX_APP and FAKE_TWS name the programs, default under build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
out=${1:-$(mktemp -d)}
mkdir -p "$out"
if [ -z "${DISPLAY:-}" ]; then exec bash "$root/scripts/with-desktop" bash "$0" "$out"; fi
app=${BX_APP:-$root/build/native/tovrin_zevirov}
fake=${FAKE_TWS:-$root/build/native/tests/fakes/fake_tws}
profile=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$profile"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$profile/config XDG_DATA_HOME=$profile/data XDG_CACHE_HOME=$profile/cache
export BX_OPEN_COMMAND=true
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$fake" --port "$port" --history-days 10 >"$out/fake_tws.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q listening "$out/fake_tws.log" 2>/dev/null && break; sleep 0.1; done
grep -q listening "$out/fake_tws.log" || { echo "fake_tws did not start:"; cat "$out/fake_tws.log"; exit 1; }
script=$out/ib_connect.js
printf 'window.__bxPort=%s;window.__bxOut=%s;\n' "$port" "'$out'" >"$script"
cat "$root/web/src/workstation/live/desktop/helpers.js" "$here/ib_connect.js" >>"$script"
export BX_TEST_SCRIPT=$script BX_TEST_REPORT=$out/report.jsonl
rm -f "$BX_TEST_REPORT"
timeout 240 "$app" >"$out/app.log" 2>&1 || { echo "app failed ($?)"; cat "$out/app.log"; exit 1; }
python3 - "$BX_TEST_REPORT" <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
r = next((l for l in lines if l.get("stage") == "ib-connect"), None)
failures = []
def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok: failures.append(what)
if r is None:
    print(lines); sys.exit(1)
if "error" in r:
    print("FAIL", r["error"]); print("pill:", r.get("pillAtError")); print(r.get("text")); sys.exit(1)
check(f"the IB row connects to the gateway (got {r['row']!r})", "Connected" in r["row"])
check(f"the week's load is estimated for IB (got {r['week']!r})", r["week"].strip() != "" and "$" not in r["week"])
check(f"the chart is live on IB (got {r['pill']!r})", r["pill"].startswith("IB live"))
check(f"on ES (got {r['store']!r})", r["store"] == "ES")
check(f"the chart paints", r["painted"])
check(f"the week back-fills behind the live chart ({r['banner']!r})", r["banner"].startswith("ES history:"))
check(f"days stored behind the live chart (got {r['stored']})", r["stored"] >= 4)
sys.exit(1 if failures else 0)
PY
