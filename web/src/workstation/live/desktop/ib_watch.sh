#!/usr/bin/env bash
# The watch board and the synced crosshair in the real app against fake_tws, two runs on one
# profile: 0 sets IB to connect on launch with NQ on the board and the crosshair synced; 1 waits
# for the chart live on ES and the NQ row filled from the gateway, removes NQ from the board and
# waits for its stream to end, then opens a second ES window and hovers a price in the first.
# Usage: ib_watch.sh [OUTDIR]  (BX_APP and FAKE_TWS name the programs, default build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
port=$(desk_free_port)
desk_start "$out/fake_tws.log" "${FAKE_TWS:-$root/build/native/tests/fakes/fake_tws}" --port "$port"

for run in 0 1; do
  desk_script "$out/watch-$run.js" "window.__bxRun=$run;window.__bxPort=$port;window.__bxOut='$out';" \
    --helpers-json "$helpers" "$here/watch.js"
  desk_run_app "$run" "$out/watch-$run.js" 120
done

python3 - "$out" <<'PY'
import json, os, re, sys
out = sys.argv[1]
path = os.path.join(out, "report-1.jsonl")
lines = [json.loads(l) for l in open(path) if l.strip()] if os.path.exists(path) else []
r = next((l for l in reversed(lines) if l.get("stage") == "watch"), {})
failures = []
def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)
check("no error: " + str(r.get("error")), "error" not in r)
check("the NQ row shows the gateway's price: " + str(r.get("nqRow")), r.get("nqLive") is True)
check("NQ streams while it is on the board: " + str(r.get("whileWatched")), r.get("nqStreamed") is True)
check("removing NQ ends its stream: " + str(r.get("afterRemove")), r.get("nqGone") is True)
check("ES keeps streaming: " + str(r.get("afterRemove")), r.get("esKept") is True)
ghost = r.get("ghost") or ""
check("the second ES window shows the first one's crosshair: " + repr(ghost), re.fullmatch(r"ES \d+\.\d{2}", ghost) is not None)
sys.exit(1 if failures else 0)
PY
