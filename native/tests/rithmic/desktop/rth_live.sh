#!/usr/bin/env bash
# The real app's Rithmic live session against fake_rithmic, two runs on one profile (see
# rth_live.js). Usage: rth_live.sh [OUTDIR]  (BX_APP and FAKE_RITHMIC name the programs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
export BX_RITHMIC_TEST_CA=$out/fake_ca.pem
port=$(desk_free_port)
desk_start "$out/fake_rithmic.log" "${FAKE_RITHMIC:-$root/build/native/tests/fakes/fake_rithmic}" \
  --port "$port" --ca "$BX_RITHMIC_TEST_CA" --every-ms 20

for run in 1 2; do
  desk_script "$out/rth_live-$run.js" "window.__bxRun=$run;window.__bxUrl='wss://127.0.0.1:$port';" "$here/rth_live.js"
  desk_run_app "$run" "$out/rth_live-$run.js" 60
done
python3 "$here/check.py" "$out" "$profile/config"
