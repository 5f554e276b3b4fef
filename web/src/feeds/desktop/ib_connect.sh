#!/usr/bin/env bash
# A first run of the real app against fake_tws, on a fresh profile: the connect screen, the
# gateway's address, Connect on the IB row, Continue, the chart picker's ES with a week of history,
# the chart live on IB and back-filling the week.
# Usage: ib_connect.sh [OUTDIR]  (BX_APP and FAKE_TWS name the programs, default under build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
port=$(desk_free_port)
desk_start "$out/fake_tws.log" "${FAKE_TWS:-$root/build/native/tests/fakes/fake_tws}" --port "$port" --history-days 10
desk_script "$out/ib_connect.js" "window.__bxPort=$port;window.__bxOut='$out';" "$helpers" "$here/ib_connect.js"
desk_run_app "" "$out/ib_connect.js" 240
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
