#!/usr/bin/env bash
# A first run of the real app against the Databento fakes (live gateway and historical API), on
# a fresh profile: the connect screen, a pasted key, the chart picker's ES with a week of history,
# the chart live on Databento with today's replay and five stored days, then Disconnect.
# Usage: db_connect.sh [OUTDIR]  (BX_APP, FAKE_DATABENTO and FAKE_DATABENTO_HIST name the programs,
# default under build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
key=db-CONNECT0123456789abcdefghTEST
port=$(desk_free_port)
desk_start "$out/fake_databento.log" "${FAKE_DATABENTO:-$root/build/native/tests/fakes/fake_databento}" \
  --port "$port" --key "$key"
desk_start "$out/fake_hist.log" "${FAKE_DATABENTO_HIST:-$root/build/native/tests/fakes/fake_databento_hist}" \
  --key "$key" --ca-out "$out/hist-ca.pem"
origin=$(sed -n 's/.*listening on //p' "$out/fake_hist.log")
export BX_DATABENTO_GATEWAY=127.0.0.1:$port BX_TEST_DATABENTO_BASE=$origin BX_TEST_DATABENTO_CA=$out/hist-ca.pem
desk_script "$out/db_connect.js" "window.__bxKey='$key';window.__bxOut='$out';" "$helpers" "$here/db_connect.js"
desk_run_app "" "$out/db_connect.js" 240
if grep -q "$key" "$out/app.log"; then echo "FAIL the key reached the app's log"; exit 1; fi
python3 - "$BX_TEST_REPORT" <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
r = next((l for l in lines if l.get("stage") == "db-connect"), None)
failures = []
def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok: failures.append(what)
if r is None:
    print(lines); sys.exit(1)
if "error" in r:
    print("FAIL", r["error"]); print("pill:", r.get("pillAtError")); print(r.get("text")); print(r.get("summaries")); sys.exit(1)
check(f"the first run offers IB and Databento only (got {r['rows']})", r["rows"] == ["ib", "databento"])
check("with a way to skip to the sample", r["skip"])
check(f"the week is priced free by the fake (got {r['weekPrice']!r})", "$0.00" in r["weekPrice"])
check(f"the chart is live on Databento (got {r['pill']!r})", r["pill"].startswith("Databento live"))
check(f"the week downloaded behind the live chart ({r['menu']!r})", "ES history loaded: 5 day(s) downloaded" in r["menu"])
# The newest weekday may still be open in the record (cut at its end), so stored but not complete.
check(f"at least four complete tick days stored (got {r['days']})", len(r["days"]) >= 4)
check(f"Disconnect turns the chart off (got {r['pillOff']!r})",
      r["pillOff"] == "Databento off. The last data stays on screen.")
check("and ends the session", r["status"]["running"] is False)
sys.exit(1 if failures else 0)
PY
