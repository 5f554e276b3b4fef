#!/usr/bin/env bash
# The Data rail in the real app against fake_tws, on one profile: run 0 sets IB to connect on the
# fake's port and opens the rail on Data; run 1 goes live on ES, reads the cache line, back-fills
# 3 days (the bars clear refused meanwhile), clears two planted days older than a year, and lists
# and clears planted tick days, each checked through the SQL plugin.
# Usage: rail_data.sh [OUTDIR]  (BX_APP and FAKE_TWS name the programs, default build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
port=$(desk_free_port)
desk_start "$out/fake_tws.log" "${FAKE_TWS:-$root/build/native/tests/fakes/fake_tws}" --port "$port" --history-days 16

for run in 0 1; do
  desk_script "$out/rail-$run.js" "window.__bxRun=$run;window.__bxPort=$port;window.__bxOut='$out';" \
    "$helpers" "$here/rail_data.js"
  desk_run_app "$run" "$out/rail-$run.js" 200
done

python3 - "$out" <<'PY'
import json, os, sys
out = sys.argv[1]
failures = []
def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok: failures.append(what)
def report(run):
    path = os.path.join(out, f"report-{run}.jsonl")
    lines = [json.loads(l) for l in open(path) if l.strip()] if os.path.exists(path) else []
    return next((l for l in reversed(lines) if l.get("stage") == "rail"), {})
zero, one = report(0), report(1)
check("run 0 set up IB", zero.get("run") == 0 and "error" not in zero)
print("run 1:", json.dumps(one))
check("run 1 reported without error", one.get("run") == 1 and "error" not in one)
line = one.get("cacheLine") or ""
import re
check(f"the cache line counts the cached days ({line!r})", re.match(r"Local history: [1-9]\d* days? cached · ", line) is not None)
after_clear = one.get("cacheLineAfterClear") or ""
check(f"the cache line after the clear ({after_clear!r})", after_clear.startswith("Local history: "))
check("the bars clear was refused while the back-fill ran", one.get("blockedShown") is True)
check("the refusal went once the back-fill ended", one.get("reasonGone") is True)
status = one.get("backfillStatus") or ""
check(f"the back-fill says it is done ({status!r})", status == "Backfill complete: 3 days added.")
before, after = one.get("daysBefore", 0), one.get("daysAfterBackfill", 0)
check(f"the back-fill added the 3 days ({before} → {after})", after >= before + 3)
conf = one.get("confirmation") or ""
check(f"the confirmation asked about the planted days ({conf!r})",
      conf.startswith("Delete 2 cached days across 1 contract, older than 1 year? This cannot be undone."))
check("the confirmation took the controls' place", one.get("controlsHidden") is True)
check(f"the clear toast ({one.get('clearToast')!r})", one.get("clearToast") == "Deleted 2 cached days across 1 contract.")
check("the planted days are gone", one.get("plantedLeft") == 0 and one.get("plantedBarsLeft") == 0)
check("the recent days stayed", one.get("daysAfterClear") == after)
check(f"the planted tick days were listed ({one.get('tickList')!r})", one.get("tickList") == "ES: 2 days (ESH6)")
check(f"the tick confirmation ({one.get('tickConfirmation')!r})",
      (one.get("tickConfirmation") or "").startswith("Delete 2 stored ES tick days across 1 contract, every day before today?"))
check("the tick days are gone", one.get("tickLeft") == 0)
sys.exit(1 if failures else 0)
PY
