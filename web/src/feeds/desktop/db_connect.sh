#!/usr/bin/env bash
# A first run of the real app against the Databento fakes (live gateway and historical API), on
# a fresh profile: the connect screen, a pasted key, the chart picker's ES with a week of history,
# the chart live on Databento with today's replay and five stored days, then Disconnect.
# Usage: db_connect.sh [OUTDIR]  (BX_APP, FAKE_DATABENTO and FAKE_DATABENTO_HIST name the programs,
# default under build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
out=${1:-$(mktemp -d)}
mkdir -p "$out"
if [ -z "${DISPLAY:-}" ]; then exec bash "$root/scripts/with-desktop" bash "$0" "$out"; fi
app=${BX_APP:-$root/build/native/tovrin_zevirov}
live=${FAKE_DATABENTO:-$root/build/native/tests/fakes/fake_databento}
hist=${FAKE_DATABENTO_HIST:-$root/build/native/tests/fakes/fake_databento_hist}
key=db-CONNECT0123456789abcdefghTEST
profile=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$profile"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$profile/config XDG_DATA_HOME=$profile/data XDG_CACHE_HOME=$profile/cache
export BX_OPEN_COMMAND=true
wait_for() {  # wait_for FILE TEXT WHAT
  for _ in $(seq 100); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  echo "$3 did not start:"; cat "$1"; exit 1
}
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$live" --port "$port" --key "$key" >"$out/fake_databento.log" 2>&1 &
pids+=($!)
"$hist" --key "$key" --ca-out "$out/hist-ca.pem" >"$out/fake_hist.log" 2>&1 &
pids+=($!)
wait_for "$out/fake_databento.log" listening "fake_databento"
wait_for "$out/fake_hist.log" listening "fake_databento_hist"
origin=$(sed -n 's/.*listening on //p' "$out/fake_hist.log")
export BX_DATABENTO_GATEWAY=127.0.0.1:$port BX_TEST_DATABENTO_BASE=$origin BX_TEST_DATABENTO_CA=$out/hist-ca.pem
script=$out/db_connect.js
printf 'window.__bxKey=%s;window.__bxOut=%s;\n' "'$key'" "'$out'" >"$script"
cat "$here/db_connect.js" >>"$script"
export BX_TEST_SCRIPT=$script BX_TEST_REPORT=$out/report.jsonl
rm -f "$BX_TEST_REPORT"
timeout 240 "$app" >"$out/app.log" 2>&1 || { echo "app failed ($?)"; cat "$out/app.log"; exit 1; }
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
