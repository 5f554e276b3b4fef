#!/usr/bin/env bash
# The feed store's IB half in the real app against fake_tws: IB set to connect at launch with
# nothing listening (the doctor's verdict on the banner, its report), the gateway started by this
# script once the page has seen the failure (IB connects by itself), a second window, and
# Disconnect in window main turning IB off in both windows.
# Usage: feeds_ib.sh [OUTDIR]  (BX_APP and FAKE_TWS name the programs, default build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
port=$(desk_free_port)
started=
for run in 0 1; do
  desk_script "$out/feeds-$run.js" "window.__bxRun=$run;window.__bxPort=$port;window.__bxOut='$out';" \
    --helpers-json "$helpers" "$here/feeds_ib.js"
  desk_run_app --background "$run" "$out/feeds-$run.js" 150
  while kill -0 "$app_pid" 2>/dev/null; do
    if [ -z "$started" ] && desk_asked start-gateway; then
      desk_start "$out/fake_tws.log" "${FAKE_TWS:-$root/build/native/tests/fakes/fake_tws}" --port "$port"
      started=1
    fi
    sleep 0.1
  done
  desk_wait_app
done
python3 - "$out" "$port" <<'PY'
import json, os, sys
out, port = sys.argv[1], sys.argv[2]
failures = []
def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)
def report(run):
    path = os.path.join(out, f"report-{run}.jsonl")
    lines = [json.loads(l) for l in open(path) if l.strip()] if os.path.exists(path) else []
    return next((l for l in reversed(lines) if l.get("stage") == "feeds"), {})
zero, one = report(0), report(1)
check("run 0 set IB up to connect on launch", zero.get("run") == 0 and "error" not in zero)
print("run 1:", json.dumps(one)[:2000])
check(f"run 1 reported without error ({one.get('error')})", one.get("run") == 1 and "error" not in one)
check(f"the pill said the connect failed ({one.get('pillFailed')!r})", one.get("pillFailed") == "IB connect failed")
steps = one.get("doctorSteps") or []
check(f"the doctor lists the verdict's steps ({len(steps)})",
      any(s.startswith("Nothing answered on any IB port") for s in steps))
report_text = one.get("report") or ""
check("the report has one line for the port, nothing listening",
      report_text.count(f"Port {port}: nothing listening (connection refused)") == 1)
check("the report names the verdict", "Verdict: IB Gateway is not running or is not logged in" in report_text)
check(f"IB connected by itself once the gateway came up ({one.get('pillLive')!r})",
      (one.get("pillLive") or "").startswith("IB live"))
check("Disconnect was pressed on the IB row", one.get("disconnectPressed") is True)
check(f"window main shows IB off ({one.get('pillMainOff')!r})", one.get("pillMainOff") == "IB off. The last bars stay on screen.")
check(f"window chart-2 shows IB off ({one.get('pillChart2Off')!r})", one.get("pillChart2Off") == "IB off. The last bars stay on screen.")
check("the connection is gone", (one.get("status") or {}).get("connected") is False)
sys.exit(1 if failures else 0)
PY
