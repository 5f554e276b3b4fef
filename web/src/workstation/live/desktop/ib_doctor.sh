#!/usr/bin/env bash
# The IB diagnostics in the real app against fake_tws: the page calls the history-depth probe and
# the connection doctor through the bridge, then the chart's Connection doctor is run with the
# gateway gone and again once it is back. Two runs on one profile: 0 points IB at the fake's
# port, 1 checks. This script stops and restarts the fake when run 1 asks for it in its report.
# Usage: ib_doctor.sh [OUTDIR]  (BX_APP and FAKE_TWS name the programs, default build/native)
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
app_pid=
cleanup() {
  if [ -n "$fake_pid" ]; then kill "$fake_pid" 2>/dev/null || true; fi
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  rm -rf "$profile"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$profile/config XDG_DATA_HOME=$profile/data XDG_CACHE_HOME=$profile/cache
export BX_OPEN_COMMAND=true
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port=$(free_port)
closed=$(free_port)
start_fake() {
  local before
  before=$(grep -c listening "$out/fake_tws.log" || true)
  "$fake" --port "$port" >>"$out/fake_tws.log" 2>&1 &
  fake_pid=$!
  for _ in $(seq 100); do [ "$(grep -c listening "$out/fake_tws.log" || true)" -gt "$before" ] && return; sleep 0.1; done
  echo "fake_tws did not start"; exit 1
}
stop_fake() {
  kill "$fake_pid" 2>/dev/null || true
  wait "$fake_pid" 2>/dev/null || true
  fake_pid=
}
asked() { [ -f "$BX_TEST_REPORT" ] && grep -q "\"stage\":\"$1\"" "$BX_TEST_REPORT"; }
: >"$out/fake_tws.log"
start_fake

for run in 0 1; do
  script=$out/doctor-$run.js
  printf 'window.__bxRun=%d;window.__bxPort=%d;window.__bxClosedPort=%d;window.__bxOut=%s;\n' \
    "$run" "$port" "$closed" "'$out'" >"$script"
  cat "$here/doctor.js" >>"$script"
  export BX_TEST_SCRIPT=$script BX_TEST_REPORT=$out/report-$run.jsonl
  rm -f "$BX_TEST_REPORT"
  timeout 120 "$app" >"$out/app-$run.log" 2>&1 &
  app_pid=$!
  stopped=0 restarted=0
  while kill -0 "$app_pid" 2>/dev/null; do
    if [ $stopped = 0 ] && asked stop-fake; then stop_fake; stopped=1; fi
    if [ $restarted = 0 ] && asked start-fake; then start_fake; restarted=1; fi
    sleep 0.1
  done
  status=0
  wait "$app_pid" || status=$?
  app_pid=
  if [ $status != 0 ]; then echo "run $run: app failed ($status)"; cat "$out/app-$run.log"; exit 1; fi
done

python3 "$here/check_doctor.py" "$out" "$port" "$closed"
