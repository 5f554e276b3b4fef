#!/usr/bin/env bash
# A price alert in the real app against fake_tws, two runs on one profile: 0 sets IB up; 1 waits
# for the live chart, sets an alert at the last price through the Alerts section and waits for
# the next bar to fire it (toast, badge, notification permission), then opens the badge; 2
# reopens and finds the alert still fired.
# Usage: alerts.sh [OUTDIR]  (BX_APP and FAKE_TWS name the programs, default build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
port=$(desk_free_port)
desk_start "$out/fake_tws.log" "${FAKE_TWS:-$root/build/native/tests/fakes/fake_tws}" --port "$port"

for run in 0 1 2; do
  desk_script "$out/alerts-$run.js" "window.__bxRun=$run;window.__bxPort=$port;window.__bxOut='$out';" \
    "$helpers" "$here/alerts.js"
  desk_run_app "$run" "$out/alerts-$run.js" 90
done

python3 "$here/check.py" "$out"
