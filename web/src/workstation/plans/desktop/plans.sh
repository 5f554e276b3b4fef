#!/usr/bin/env bash
# Battle plans in the real app against fake_tws, three runs on one profile: 0 sets IB up; 1 waits
# for the live chart, turns outcome tracking on and arms two scenarios in the Plan tab that cross
# above the last price, one with its target there too, and waits for the next bars to meet the
# trigger and trade the target (cards, toasts, the outcome question); 2 reopens and finds both
# states kept.
# Usage: plans.sh [OUTDIR]  (BX_APP and FAKE_TWS name the programs, default build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
port=$(desk_free_port)
desk_start "$out/fake_tws.log" "${FAKE_TWS:-$root/build/native/tests/fakes/fake_tws}" --port "$port"

for run in 0 1 2; do
  desk_script "$out/plans-$run.js" "window.__bxRun=$run;window.__bxPort=$port;window.__bxOut='$out';" \
    "$helpers" "$here/plans.js"
  desk_run_app "$run" "$out/plans-$run.js" 90
done

python3 "$here/check.py" "$out"
