#!/usr/bin/env bash
# The live IB chart end to end: the page's IB client and chart hook, bundled, run in the real
# app against fake_tws. Run 1 connects, fills from the fake's history, follows its live bars and
# ticks, stores them and disconnects; run 2, on the same profile with the fake gone, must show
# the stored days at once, before any connection.
# Usage: ib_live.sh [OUTDIR]  (BX_APP and FAKE_TWS name the programs, default build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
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
for _ in $(seq 50); do grep -q listening "$out/fake_tws.log" && break; sleep 0.1; done

for run in 1 2; do
  "$root/web/node_modules/.bin/esbuild" "$here/liveChart.tsx" --bundle --format=iife --platform=browser \
    --jsx=automatic --log-level=warning --define:process.env.NODE_ENV='"production"' \
    --define:BX_RUN=$run --define:BX_FAKE_PORT=$port --outfile="$out/liveChart-$run.js"
  export BX_TEST_SCRIPT=$out/liveChart-$run.js BX_TEST_REPORT=$out/report-$run.jsonl
  rm -f "$BX_TEST_REPORT"
  timeout 90 "$app" >"$out/app-$run.log" 2>&1 || { echo "run $run: app failed ($?)"; cat "$out/app-$run.log"; exit 1; }
  if [ "$run" = 1 ]; then
    kill "$fake_pid" 2>/dev/null || true
    wait "$fake_pid" 2>/dev/null || true
    fake_pid=
  fi
done

python3 - "$out/report-1.jsonl" "$out/report-2.jsonl" <<'PY'
import json, sys
def last(path):
    lines = [json.loads(l) for l in open(path) if l.strip()]
    return next((l for l in reversed(lines) if l.get("stage") in ("ib-live", "error")), {"stage": "none", "lines": lines})
failures = []
def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok: failures.append(what)
one, two = last(sys.argv[1]), last(sys.argv[2])
for n, r in ((1, one), (2, two)):
    check(f"run {n} reported", r.get("stage") == "ib-live")
    if r.get("stage") != "ib-live":
        print(r); sys.exit(1)
print("run 1:", json.dumps(one))
print("run 2:", json.dumps(two))
check("connected on the fake's port", one["status"].startswith("Live: "))
check(f"filled from the fake's history (got {one['filledBars']} bars in {one['filledSessions']} sessions)",
      one["filledBars"] >= 9 * 1440 and one["filledSessions"] >= 10)
check(f"the chart moved with live bars (last close {one['firstClose']} -> changes {one['barUpdates']})",
      one["barUpdates"] >= 2)
check(f"live prices from trade ticks reached the chart (got {one['prices']})", one["prices"] >= 2)
check("the feed key is the front contract", one["feedKey"] == one["frontKey"])
check(f"the connector streamed it (feeds {one['feedsWhileLive']}, tickers {one['tickersWhileLive']})",
      one["frontKey"] in one["feedsWhileLive"] and one["frontKey"] in one["tickersWhileLive"])
check(f"disconnect released both streams (got {one['feedsAfter']}, {one['tickersAfter']})",
      one["feedsAfter"] == [] and one["tickersAfter"] == [])
check(f"bars stored by the flush (got {one['stored']})", one["stored"] >= one["filledBars"])
# The fake starts a new minute every five seconds, so its newest bars lie ahead of the clock
# and a read up to now leaves them out.
check(f"reopened: cached days shown at once (got {two['cachedBars']} bars, {two['cachedStatus']!r})",
      two["cachedBars"] >= one["filledBars"] - 10 and two["cachedStatus"].startswith("Cached: "))
check(f"the cache line counts the days (got {two['cacheLine']!r})",
      (two["cacheLine"] or "").startswith("Local history: "))
check(f"with the fake gone the chart reports the failure (got {two['downStatus']!r})",
      two["health"] == "down" and two["downStatus"].startswith("Could not connect to IB Gateway or TWS"))
sys.exit(1 if failures else 0)
PY
