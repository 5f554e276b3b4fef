#!/usr/bin/env bash
# The Databento historical pass-through, the Databento key and IQFeed history end to end: the
# page's own code, bundled, runs in the real app against the fake historical API (HTTPS, its
# authority trusted through the test-only setting) and the fake IQConnect, both on loopback.
# Usage: history_feeds.sh [OUTDIR]  (BX_APP, FAKE_IQCONNECT and FAKE_DATABENTO_HIST name the
# programs, default under build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
out=${1:-$(mktemp -d)}
mkdir -p "$out"
if [ -z "${DISPLAY:-}" ]; then exec bash "$root/scripts/with-desktop" bash "$0" "$out"; fi
app=${BX_APP:-$root/build/native/tovrin_zevirov}
iq=${FAKE_IQCONNECT:-$root/build/native/tests/fakes/fake_iqconnect}
hist=${FAKE_DATABENTO_HIST:-$root/build/native/tests/fakes/fake_databento_hist}
profile=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$profile"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$profile/config XDG_DATA_HOME=$profile/data XDG_CACHE_HOME=$profile/cache
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
wait_for() {  # wait_for FILE TEXT WHAT
  for _ in $(seq 100); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  echo "$3 did not start:"; cat "$1"; exit 1
}
iq_port=$(free_port)
"$iq" --port "$iq_port" >"$out/fake_iqconnect.log" 2>&1 &
pids+=($!)
"$hist" --key db-desktop-key --ca-out "$out/hist-ca.pem" >"$out/fake_hist.log" 2>&1 &
pids+=($!)
wait_for "$out/fake_iqconnect.log" listening "fake_iqconnect"
wait_for "$out/fake_hist.log" listening "fake_databento_hist"
origin=$(sed -n 's/.*listening on //p' "$out/fake_hist.log")
export BX_TEST_IQFEED_PORT=$iq_port BX_TEST_DATABENTO_BASE=$origin BX_TEST_DATABENTO_CA=$out/hist-ca.pem
"$root/web/node_modules/.bin/esbuild" "$here/historyFeeds.ts" --bundle --format=iife --platform=browser \
  --log-level=warning --outfile="$out/historyFeeds.js"
export BX_OPEN_COMMAND=true BX_TEST_SCRIPT=$out/historyFeeds.js BX_TEST_REPORT=$out/report.jsonl
rm -f "$BX_TEST_REPORT"
timeout 60 "$app" >"$out/app.log" 2>&1 || { echo "app failed ($?)"; cat "$out/app.log"; exit 1; }
if grep -q "db-desktop-key" "$out/app.log"; then echo "FAIL the key reached the app's log"; exit 1; fi
python3 - "$BX_TEST_REPORT" <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
r = next((l for l in lines if l.get("stage") in ("history-feeds", "error")), None)
failures = []
def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok: failures.append(what)
check("page reported", r is not None and r.get("stage") == "history-feeds")
if r is None or r.get("stage") != "history-feeds":
    print(lines); sys.exit(1)
check(f"the cache's key moved into the keyring (got {r['migrated']!r}, stored {r['stored']!r})",
      r["migrated"] == "db-desktop-key" and r["stored"] == "db-desktop-key")
check(f"its meta row is gone (got {r['metaAfter']!r})", r["metaAfter"] is None)
check(f"dataset range answers 200 with the fake's body (got {r['rangeStatus']})",
      r["rangeStatus"] == 200 and '"start":"2010-06-06' in r["rangeBody"])
check(f"a wrong key is a 401 answer, not a failure (got {r['wrongStatus']})", r["wrongStatus"] == 401)
check(f"a path that is not a method is refused (got {r['badPath']!r})", "is not a Databento API method" in r["badPath"])
check(f"IQFeed chart named '@ES# · IQFeed' (got {r['iqName']!r})", r["iqName"] == "@ES# · IQFeed")
check(f"three sessions of 390 bars (got {r['iqSessions']}, {r['iqBars']})", r["iqSessions"] == 3 and r["iqBars"] == 3 * 390)
check(f"every bar inside 09:30-16:00 New York, the first at 09:30 (got {r['iqFirstMinute']})",
      r["iqInHours"] and r["iqFirstMinute"] == 570)
check(f"a symbol with a line break is refused (got {r['iqBadSymbol']!r})", "cannot hold commas" in r["iqBadSymbol"])
check("the key is removed again", r["afterRemove"] is None)
sys.exit(1 if failures else 0)
PY
