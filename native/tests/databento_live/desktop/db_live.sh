#!/usr/bin/env bash
# The real app's bridge against fake_databento: db_live_start with a replay start brings ES
# batches under its storeKey and generation and then replayDone; a symbol added with
# db_live_subscribe gets its replay too; closing window chart-2 releases what it owned.
# Usage: db_live.sh [OUTDIR]  (BX_APP and FAKE_DATABENTO name the programs, default build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
key=db-DESKTOP0123456789abcdefghTEST
port=$(desk_free_port)
desk_start "$out/fake_databento.log" "${FAKE_DATABENTO:-$root/build/native/tests/fakes/fake_databento}" \
  --port "$port" --key "$key"

desk_script "$out/db_live.js" "window.__bxKey='$key';window.__bxOut='$out';" "$here/db_live.js"
export BX_DATABENTO_GATEWAY=127.0.0.1:$port
desk_run_app "" "$out/db_live.js" 90
python3 "$here/check.py" "$out/report.jsonl" "$key"
if grep -q "$key" "$out/app.log"; then echo "db_live: the key reached the app's log"; exit 1; fi
