#!/usr/bin/env bash
# The Databento historical pass-through, the Databento key and IQFeed history end to end: the
# page's own code, bundled, runs in the real app against the fake historical API (HTTPS, its
# authority trusted through the test-only setting) and the fake IQConnect, both on loopback.
# Usage: history_feeds.sh [OUTDIR]  (BX_APP, FAKE_IQCONNECT and FAKE_DATABENTO_HIST name the
# programs, default under build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
iq_port=$(desk_free_port)
desk_start "$out/fake_iqconnect.log" "${FAKE_IQCONNECT:-$root/build/native/tests/fakes/fake_iqconnect}" --port "$iq_port"
desk_start "$out/fake_hist.log" "${FAKE_DATABENTO_HIST:-$root/build/native/tests/fakes/fake_databento_hist}" \
  --key db-desktop-key --ca-out "$out/hist-ca.pem"
origin=$(sed -n 's/.*listening on //p' "$out/fake_hist.log")
export BX_TEST_IQFEED_PORT=$iq_port BX_TEST_DATABENTO_BASE=$origin BX_TEST_DATABENTO_CA=$out/hist-ca.pem
desk_bundle "$here/historyFeeds.ts" "$out/historyFeeds.js"
desk_run_app "" "$out/historyFeeds.js" 60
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
