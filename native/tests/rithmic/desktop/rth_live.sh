#!/usr/bin/env bash
# The real app's Rithmic live session against fake_rithmic, two runs on one profile (see
# rth_live.js). Usage: rth_live.sh [OUTDIR]  (BX_APP and FAKE_RITHMIC name the programs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
out=${1:-$(mktemp -d)}
mkdir -p "$out"
if [ -z "${DISPLAY:-}" ]; then exec bash "$root/scripts/with-desktop" bash "$0" "$out"; fi
app=${BX_APP:-$root/build/native/tovrin_zevirov}
fake=${FAKE_RITHMIC:-$root/build/native/tests/fakes/fake_rithmic}
profile=$(mktemp -d)
fake_pid=
cleanup() {
  if [ -n "$fake_pid" ]; then kill "$fake_pid" 2>/dev/null || true; wait "$fake_pid" 2>/dev/null || true; fi
  rm -rf "$profile"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$profile/config XDG_DATA_HOME=$profile/data XDG_CACHE_HOME=$profile/cache
export BX_OPEN_COMMAND=true BX_RITHMIC_TEST_CA=$out/fake_ca.pem
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$fake" --port "$port" --ca "$BX_RITHMIC_TEST_CA" --every-ms 20 >"$out/fake_rithmic.log" 2>&1 &
fake_pid=$!
for _ in $(seq 100); do grep -q listening "$out/fake_rithmic.log" && break; sleep 0.1; done
grep -q listening "$out/fake_rithmic.log" || { echo "fake_rithmic did not start"; cat "$out/fake_rithmic.log"; exit 1; }

for run in 1 2; do
  script=$out/rth_live-$run.js
  printf 'window.__bxRun=%d;window.__bxUrl=%s;\n' "$run" "'wss://127.0.0.1:$port'" >"$script"
  cat "$here/rth_live.js" >>"$script"
  export BX_TEST_SCRIPT=$script BX_TEST_REPORT=$out/report-$run.jsonl
  rm -f "$BX_TEST_REPORT"
  timeout 60 "$app" >"$out/app-$run.log" 2>&1 || { echo "run $run: app failed ($?)"; cat "$out/app-$run.log"; exit 1; }
done
python3 "$here/check.py" "$out" "$profile/config"
