#!/usr/bin/env bash
# The Settings dialog in the real app: "Help" opens the support page through the open command,
# "Check for updates" with no reachable manifest says it failed, the feed-name switch of window
# main hides the name in window chart-2, and "Reset to defaults" in main resets chart-2 too: a
# change in chart-2 afterwards keeps the defaults. A third window (the UI kit page, which holds
# no preferences) drives the steps after the reset, since main reloads with it.
# Usage: settings.sh [OUTDIR]  (BX_APP names the program, default build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
# Every page the shell opens in the user's browser lands in this log instead.
opener=$profile/open.sh
printf '#!/bin/sh\necho "$1" >>"%s"\n' "$out/open.log" >"$opener"
chmod +x "$opener"
: >"$out/open.log"
export BX_OPEN_COMMAND=$opener
desk_script "$out/settings.js" "window.__bxOut='$out';" --helpers-json "$helpers" "$here/settings.js"
desk_run_app "" "$out/settings.js" 150
python3 "$here/check.py" "$out"
