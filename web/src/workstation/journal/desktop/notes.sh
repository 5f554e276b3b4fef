#!/usr/bin/env bash
# The Session Debrief and the Notes in the real app on the sample, two runs on one profile: 0 takes
# the welcome tour's "Try a debrief", answers every moment, adds the summary to Notes, adds a note
# with a pinned price and a chart snapshot, copies the day and downloads its PDF; 1 reopens and
# finds the notes kept. The PDF is read back from the download folder.
# Usage: notes.sh [OUTDIR]  (BX_APP names the program, default build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
out=${1:-$(mktemp -d)}
mkdir -p "$out"
if [ -z "${DISPLAY:-}" ]; then exec bash "$root/scripts/with-desktop" bash "$0" "$out"; fi
app=${BX_APP:-$root/build/native/tovrin_zevirov}
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
export XDG_CONFIG_HOME=$profile/config XDG_DATA_HOME=$profile/data XDG_CACHE_HOME=$profile/cache
export BX_OPEN_COMMAND=true
unset XDG_DOWNLOAD_DIR
downloads=$profile/Downloads
mkdir -p "$XDG_CONFIG_HOME"
printf 'XDG_DOWNLOAD_DIR="%s"\n' "$downloads" >"$XDG_CONFIG_HOME/user-dirs.dirs"

for run in 0 1; do
  script=$out/notes-$run.js
  printf 'window.__bxRun=%d;window.__bxOut=%s;\n' "$run" "'$out'" >"$script"
  cat "$root/web/src/workstation/live/desktop/helpers.js" "$here/notes.js" >>"$script"
  export BX_TEST_SCRIPT=$script BX_TEST_REPORT=$out/report-$run.jsonl
  rm -f "$BX_TEST_REPORT"
  timeout 120 "$app" >"$out/app-$run.log" 2>&1 || { echo "run $run: app failed ($?)"; tail -20 "$out/app-$run.log"; exit 1; }
done
rm -rf "$out/downloads" && cp -r "$downloads" "$out/downloads" 2>/dev/null || true

python3 "$here/check.py" "$out" "$downloads"
