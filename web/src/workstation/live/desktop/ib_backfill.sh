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
"$fake" --port "$port" --history-days 16 --gap-day "$gap" >"$out/fake_tws.log" 2>&1 &
fake_pid=$!
for _ in $(seq 50); do grep -q listening "$out/fake_tws.log" && break; sleep 0.1; done

for run in 0 1 2; do
  script=$out/backfill-$run.js
  printf 'window.__bxRun=%d;window.__bxPort=%d;window.__bxGap=%s;window.__bxOut=%s;\n' "$run" "$port" "'$gap'" "'$out'" >"$script"
  cat "$here/backfill.js" >>"$script"
  export BX_TEST_SCRIPT=$script BX_TEST_REPORT=$out/report-$run.jsonl
  rm -f "$BX_TEST_REPORT"
  if [ "$run" = 2 ]; then
    kill "$fake_pid" 2>/dev/null || true
    wait "$fake_pid" 2>/dev/null || true
    fake_pid=
  fi
  timeout 120 "$app" >"$out/app-$run.log" 2>&1 || { echo "run $run: app failed ($?)"; cat "$out/app-$run.log"; exit 1; }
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
