#!/usr/bin/env bash
# Desktop smoke test: the real executable on the real embedded page, driven by smoke.js through the
# test hook. Runs the app twice on the same profile so that web storage must persist between runs.
# Usage: smoke.sh OUTDIR  (BX_APP names the executable; needs a display, see scripts/with-desktop)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$(mktemp -d)}
mkdir -p "$out"
if [ -z "${DISPLAY:-}" ]; then exec bash "$here/../../../scripts/with-desktop" bash "$0" "$out"; fi
app=${BX_APP:?BX_APP must name the executable}
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
export XDG_CONFIG_HOME=$profile/config XDG_DATA_HOME=$profile/data XDG_CACHE_HOME=$profile/cache
export BX_OPEN_COMMAND=$here/record-open.sh BX_OPEN_LOG=$out/opened.txt  # no browser starts here
rm -f "$BX_OPEN_LOG"
export BX_TEST_SCRIPT=$here/smoke.js
for run in 1 2; do
  export BX_TEST_REPORT=$out/report-$run.jsonl
  rm -f "$BX_TEST_REPORT"
  timeout $((60 * ${BX_DESK_SLACK:-3})) "$app" >"$out/app-$run.log" 2>&1 || { echo "run $run: app failed ($?)"; cat "$out/app-$run.log"; exit 1; }
done
python3 "$here/check.py" "$out/opened.txt" "$out/report-1.jsonl" "$out/report-2.jsonl"
echo "smoke: screenshots in $out"
