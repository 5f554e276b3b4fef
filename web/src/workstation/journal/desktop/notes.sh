#!/usr/bin/env bash
# The Session Debrief and the Notes in the real app on the sample, two runs on one profile: 0 takes
# the welcome tour's "Try a debrief", answers every moment, adds the summary to Notes, adds a note
# with a pinned price and a chart snapshot, copies the day and downloads its PDF; 1 reopens and
# finds the notes kept. The PDF is read back from the download folder.
# Usage: notes.sh [OUTDIR]  (BX_APP names the program, default build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
desk_downloads

for run in 0 1; do
  desk_script "$out/notes-$run.js" "window.__bxRun=$run;window.__bxOut='$out';" "$helpers" "$here/notes.js"
  desk_run_app "$run" "$out/notes-$run.js" 120
done
rm -rf "$out/downloads" && cp -r "$downloads" "$out/downloads" 2>/dev/null || true

python3 "$here/check.py" "$out" "$downloads"
