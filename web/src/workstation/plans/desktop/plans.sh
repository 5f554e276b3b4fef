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

for run in 0 1 2; do
  script=$out/plans-$run.js
  printf 'window.__bxRun=%d;window.__bxPort=%d;window.__bxOut=%s;\n' "$run" "$port" "'$out'" >"$script"
  cat "$root/web/src/workstation/live/desktop/helpers.js" "$here/plans.js" >>"$script"
  export BX_TEST_SCRIPT=$script BX_TEST_REPORT=$out/report-$run.jsonl
  rm -f "$BX_TEST_REPORT"
  timeout 90 "$app" >"$out/app-$run.log" 2>&1 || { echo "run $run: app failed ($?)"; cat "$out/app-$run.log"; exit 1; }
done

python3 "$here/check.py" "$out"
