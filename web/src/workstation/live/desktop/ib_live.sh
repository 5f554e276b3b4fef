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
start_fake() {
  "$fake" --port "$port" >>"$out/fake_tws.log" 2>&1 &
  fake_pid=$!
  for _ in $(seq 50); do grep -q listening "$out/fake_tws.log" && break; sleep 0.1; done
}
stop_fake() {
  kill "$fake_pid" 2>/dev/null || true
  wait "$fake_pid" 2>/dev/null || true
  fake_pid=
}
: >"$out/fake_tws.log"
start_fake

for run in 0 1 2; do
  script=$out/workstation-$run.js
  printf 'window.__bxRun=%d;window.__bxPort=%d;window.__bxOut=%s;\n' "$run" "$port" "'$out'" >"$script"
  cat "$here/helpers.js" "$here/workstation.js" >>"$script"
  export BX_TEST_SCRIPT=$script BX_TEST_REPORT=$out/report-$run.jsonl
  rm -f "$BX_TEST_REPORT"
  if [ "$run" = 2 ]; then
    stop_fake
    # The gateway comes back while the reopened app shows its stored days.
    (sleep 6 && exec "$fake" --port "$port" >>"$out/fake_tws.log" 2>&1) &
    fake_pid=$!
  fi
  timeout 60 "$app" >"$out/app-$run.log" 2>&1 || { echo "run $run: app failed ($?)"; cat "$out/app-$run.log"; exit 1; }
done

python3 "$here/check.py" "$out"
