#!/usr/bin/env bash
# The real app's bridge against fake_databento: db_live_start with a replay start brings ES
# batches under its storeKey and generation and then replayDone; a symbol added with
# db_live_subscribe gets its replay too; closing window chart-2 releases what it owned.
# Usage: db_live.sh [OUTDIR]  (BX_APP and FAKE_DATABENTO name the programs, default build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
out=${1:-$(mktemp -d)}
mkdir -p "$out"
if [ -z "${DISPLAY:-}" ]; then exec bash "$root/scripts/with-desktop" bash "$0" "$out"; fi
app=${BX_APP:-$root/build/native/tovrin_zevirov}
fake=${FAKE_DATABENTO:-$root/build/native/tests/fakes/fake_databento}
key=db-DESKTOP0123456789abcdefghTEST
profile=$(mktemp -d)
fake_pid=
cleanup() {
  if [ -n "$fake_pid" ]; then kill "$fake_pid" 2>/dev/null || true; wait "$fake_pid" 2>/dev/null || true; fi
  rm -rf "$profile"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$profile/config XDG_DATA_HOME=$profile/data XDG_CACHE_HOME=$profile/cache
export BX_OPEN_COMMAND=true
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
: >"$out/fake_databento.log"
"$fake" --port "$port" --key "$key" >>"$out/fake_databento.log" 2>&1 &
fake_pid=$!
for _ in $(seq 100); do grep -q listening "$out/fake_databento.log" && break; sleep 0.1; done
grep -q listening "$out/fake_databento.log" || { echo "fake_databento did not start"; cat "$out/fake_databento.log"; exit 1; }

script=$out/db_live.js
printf 'window.__bxKey=%s;window.__bxOut=%s;\n' "'$key'" "'$out'" >"$script"
cat "$here/db_live.js" >>"$script"
export BX_TEST_SCRIPT=$script BX_TEST_REPORT=$out/report.jsonl BX_DATABENTO_GATEWAY=127.0.0.1:$port
rm -f "$BX_TEST_REPORT"
timeout 90 "$app" >"$out/app.log" 2>&1 || { echo "app failed ($?)"; cat "$out/app.log"; exit 1; }
python3 "$here/check.py" "$out/report.jsonl" "$key"
if grep -q "$key" "$out/app.log"; then echo "db_live: the key reached the app's log"; exit 1; fi
