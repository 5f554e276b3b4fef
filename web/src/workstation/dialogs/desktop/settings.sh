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
out=${1:-$(mktemp -d)}
mkdir -p "$out"
if [ -z "${DISPLAY:-}" ]; then exec bash "$root/scripts/with-desktop" bash "$0" "$out"; fi
app=${BX_APP:-$root/build/native/tovrin_zevirov}
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
export XDG_CONFIG_HOME=$profile/config XDG_DATA_HOME=$profile/data XDG_CACHE_HOME=$profile/cache
# Every page the shell opens in the user's browser lands in this log instead.
opener=$profile/open.sh
printf '#!/bin/sh\necho "$1" >>"%s"\n' "$out/open.log" >"$opener"
chmod +x "$opener"
: >"$out/open.log"
export BX_OPEN_COMMAND=$opener
script=$out/settings.js
printf 'window.__bxOut=%s;\n' "'$out'" >"$script"
printf 'window.__bxHelpers=%s;\n' "$(python3 -c 'import json,sys; print(json.dumps(open(sys.argv[1]).read()))' "$root/web/src/workstation/live/desktop/helpers.js")" >>"$script"
cat "$root/web/src/workstation/live/desktop/helpers.js" "$here/settings.js" >>"$script"
export BX_TEST_SCRIPT=$script BX_TEST_REPORT=$out/report.jsonl
rm -f "$BX_TEST_REPORT"
timeout 150 "$app" >"$out/app.log" 2>&1 || { echo "app failed ($?)"; tail -40 "$out/app.log"; exit 1; }
python3 "$here/check.py" "$out"
