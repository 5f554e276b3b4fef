#!/usr/bin/env bash
# The live IB chart in the real app's own workstation, against fake_tws, three runs on one
# profile: 0 sets IB to connect on the fake's port when the app opens; 1 opens, connects by
# itself, fills ES from the fake's history and follows its bars and ticks, then the user turns
# auto-connect off and closes; 2 reopens with the gateway gone and must show the stored days at
# once, with no nagging, and go live again when the gateway is back.
# Usage: ib_live.sh [OUTDIR]  (BX_APP and FAKE_TWS name the programs, default build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
fake=${FAKE_TWS:-$root/build/native/tests/fakes/fake_tws}
port=$(desk_free_port)
desk_start "$out/fake_tws.log" "$fake" --port "$port"

for run in 0 1 2; do
  desk_script "$out/workstation-$run.js" "window.__bxRun=$run;window.__bxPort=$port;window.__bxOut='$out';" \
    "$helpers" "$here/workstation.js"
  if [ "$run" = 2 ]; then
    desk_stop "$desk_pid"
    # The gateway comes back while the reopened app shows its stored days.
    (sleep 6 && exec "$fake" --port "$port" >>"$out/fake_tws.log" 2>&1) &
    desk_pids+=($!)
  fi
  desk_run_app "$run" "$out/workstation-$run.js" 60
done

python3 "$here/check.py" "$out"
