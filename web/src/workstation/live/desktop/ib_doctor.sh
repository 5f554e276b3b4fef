#!/usr/bin/env bash
# The IB diagnostics in the real app against fake_tws: the page calls the history-depth probe and
# the connection doctor through the bridge, then the chart's Connection doctor is run with the
# gateway gone and again once it is back. Two runs on one profile: 0 points IB at the fake's
# port, 1 checks. This script stops and restarts the fake when run 1 asks for it in its report.
# Usage: ib_doctor.sh [OUTDIR]  (BX_APP and FAKE_TWS name the programs, default build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
fake=${FAKE_TWS:-$root/build/native/tests/fakes/fake_tws}
port=$(desk_free_port)
closed=$(desk_free_port)
desk_start "$out/fake_tws.log" "$fake" --port "$port"

for run in 0 1; do
  desk_script "$out/doctor-$run.js" \
    "window.__bxRun=$run;window.__bxPort=$port;window.__bxClosedPort=$closed;window.__bxOut='$out';" "$here/doctor.js"
  desk_run_app --background "$run" "$out/doctor-$run.js" 120
  stopped=0 restarted=0
  while kill -0 "$app_pid" 2>/dev/null; do
    if [ $stopped = 0 ] && desk_asked stop-fake; then desk_stop "$desk_pid"; stopped=1; fi
    if [ $restarted = 0 ] && desk_asked start-fake; then desk_start "$out/fake_tws.log" "$fake" --port "$port"; restarted=1; fi
    sleep 0.1
  done
  desk_wait_app
done

python3 "$here/check_doctor.py" "$out" "$port" "$closed"
