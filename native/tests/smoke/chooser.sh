#!/usr/bin/env bash
# The file chooser of the real app confirmed from the keyboard, twice: the import must arrive
# and GTK must log nothing critical. Usage: chooser.sh OUTDIR  (BX_APP names the executable)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$(mktemp -d)}
mkdir -p "$out"
if [ -z "${DISPLAY:-}" ]; then exec bash "$here/../../../scripts/with-desktop" bash "$0" "$out"; fi
app=${BX_APP:?BX_APP must name the executable}
profile=$(mktemp -d)
app_pid=
trap '[ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null; rm -rf "$profile"' EXIT
export XDG_CONFIG_HOME=$profile/config XDG_DATA_HOME=$profile/data XDG_CACHE_HOME=$profile/cache
export BX_OPEN_COMMAND=true
mkdir -p "$profile/in"
csv=$profile/in/es-june.csv
printf 'time,open,high,low,close,volume\n2026-06-01 09:30,5000,5001,4999.5,5000.5,10\n2026-06-01 09:31,5000.5,5002,5000,5001.75,12\n' >"$csv"
script=$out/chooser.js
printf 'window.__bxCsv=%s;\n' "$(python3 -c 'import json,sys; print(json.dumps(sys.argv[1]))' "$csv")" >"$script"
cat "$here/chooser.js" >>"$script"
export BX_TEST_SCRIPT=$script BX_TEST_REPORT=$out/report.jsonl
rm -f "$BX_TEST_REPORT"
timeout $((90 * ${BX_DESK_SLACK:-3})) "$app" >"$out/app.log" 2>&1 &
app_pid=$!
done_presses=0
while kill -0 "$app_pid" 2>/dev/null; do
  mapfile -t keys < <(python3 -c '
import json, sys
for l in open(sys.argv[1]):
    d = json.loads(l)
    if d.get("stage") == "press": print(d["key"])' "$BX_TEST_REPORT" 2>/dev/null || true)
  while [ "$done_presses" -lt "${#keys[@]}" ]; do
    python3 "$here/xkeys.py" "${keys[$done_presses]}"
    done_presses=$((done_presses + 1))
  done
  sleep 0.1
done
rc=0
wait "$app_pid" || rc=$?
app_pid=
[ "$rc" = 0 ] || { echo "app failed ($rc)"; cat "$out/app.log"; exit 1; }
python3 - "$out" <<'PY'
import json, sys
out = sys.argv[1]
failures = []
def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)
lines = [json.loads(l) for l in open(f"{out}/report.jsonl") if l.strip()]
r = next((l for l in lines if l.get("stage") == "chooser"), {})
check(f"both imports confirmed with Enter arrived ({r.get('imports')}, {r.get('error')})",
      "error" not in r and len(r.get("imports", [])) == 2)
critical = [l.rstrip() for l in open(f"{out}/app.log") if "-CRITICAL" in l]
check(f"GTK logged nothing critical ({critical})", not critical)
sys.exit(1 if failures else 0)
PY
