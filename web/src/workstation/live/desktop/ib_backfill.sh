#!/usr/bin/env bash
# The IB back-fill a hand-off asks for, in the real app against fake_tws, on one profile: run 0
# plants a chart hand-off of 5 fill days for ES on the fake's port (and the test-only request
# spacing); run 1 opens, goes live on ES, repairs the day the fake left out of its first history,
# then adds older days one request at a time until 5 are added; run 2 reopens with the gateway
# gone and shows them from the cache. Each run reads the stored "1m" days through the SQL plugin.
# Usage: ib_backfill.sh [OUTDIR]  (BX_APP and FAKE_TWS name the programs, default build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
port=$(desk_free_port)
# A weekday a few days back that the market trades (not a full closure), inside the chart's first
# ten days of history.
gap=$(python3 - <<'PY'
import datetime
d = datetime.datetime.now(datetime.timezone.utc).date() - datetime.timedelta(days=4)
while d.weekday() >= 5 or (d.month, d.day) in ((12, 25), (1, 1), (7, 4), (6, 19)):
    d -= datetime.timedelta(days=1)
print(d.isoformat())
PY
)
desk_start "$out/fake_tws.log" "${FAKE_TWS:-$root/build/native/tests/fakes/fake_tws}" \
  --port "$port" --history-days 16 --gap-day "$gap"

for run in 0 1 2; do
  desk_script "$out/backfill-$run.js" \
    "window.__bxRun=$run;window.__bxPort=$port;window.__bxGap='$gap';window.__bxOut='$out';" "$here/backfill.js"
  if [ "$run" = 2 ]; then desk_stop "$desk_pid"; fi
  desk_run_app "$run" "$out/backfill-$run.js" 120
done

python3 - "$out" "$gap" <<'PY'
import json, os, sys
out, gap = sys.argv[1], sys.argv[2]
failures = []
def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok: failures.append(what)
def report(run):
    path = os.path.join(out, f"report-{run}.jsonl")
    lines = [json.loads(l) for l in open(path) if l.strip()] if os.path.exists(path) else []
    return next((l for l in reversed(lines) if l.get("stage") == "backfill"), {})
zero, one, two = report(0), report(1), report(2)
check("run 0 planted the hand-off", zero.get("run") == 0 and "error" not in zero)
print("run 1:", json.dumps(one))
check("run 1 reported without error", one.get("run") == 1 and "error" not in one)
check(f"the chart went live on ES ({one.get('pill')!r})", one.get("live") is True)
after = one.get("daysAfter", [])
import re
text = one.get("text") or ""
m = re.match(r"Backfill complete: (\d+) days added\. Repaired 1 gap\(s\) inside your history\.$", text)
added = int(m.group(1)) if m else 0
# A day's window of the fake's round-the-clock bars may reach into two trading days.
check(f"the back-fill reached its 5 days with the gap repaired ({text!r})", m is not None and 5 <= added <= 6)
check(f"the gap day is stored now", gap in after)
# The chart's first history covers ten days (eleven trading-day keys of the fake's round-the-clock
# bars); the walk adds the older ones it counted.
check(f"the added days joined the first history ({len(after)} days: {after})", len(after) == 11 + added)
check(f"the fake left {gap} out of its first history", "gap-day " + gap.replace("-", "") in open(os.path.join(out, "fake_tws.log")).read())
print("run 2:", json.dumps(two))
check("run 2 reported without error", two.get("run") == 2 and "error" not in two)
check("reopened: the stored days are the same", two.get("days") == after)
check("reopened: the chart shows ES from the cache", two.get("saved") is True)
sys.exit(1 if failures else 0)
PY
