#!/usr/bin/env bash
# The watch board and the synced crosshair in the real app against fake_tws, two runs on one
# profile: 0 sets IB to connect on launch with NQ on the board and the crosshair synced; 1 waits
# for the chart live on ES and the NQ row filled from the gateway, removes NQ from the board and
# waits for its stream to end, then opens a second ES window and hovers a price in the first.
# Usage: ib_watch.sh [OUTDIR]  (BX_APP and FAKE_TWS name the programs, default build/native)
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
: >"$out/fake_tws.log"
"$fake" --port "$port" >>"$out/fake_tws.log" 2>&1 &
fake_pid=$!
for _ in $(seq 50); do grep -q listening "$out/fake_tws.log" && break; sleep 0.1; done

for run in 0 1; do
  script=$out/watch-$run.js
  printf 'window.__bxRun=%d;window.__bxPort=%d;window.__bxOut=%s;\n' "$run" "$port" "'$out'" >"$script"
  printf 'window.__bxHelpers=%s;\n' "$(python3 -c 'import json,sys; print(json.dumps(open(sys.argv[1]).read()))' "$here/helpers.js")" >>"$script"
  cat "$here/helpers.js" "$here/watch.js" >>"$script"
  export BX_TEST_SCRIPT=$script BX_TEST_REPORT=$out/report-$run.jsonl
  rm -f "$BX_TEST_REPORT"
  timeout 120 "$app" >"$out/app-$run.log" 2>&1 || { echo "run $run: app failed ($?)"; cat "$out/app-$run.log"; exit 1; }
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
