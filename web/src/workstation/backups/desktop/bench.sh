#!/usr/bin/env bash
# The automatic settings backup in the real app over 2 MB of web storage: prints median and
# spread beside each budget; exits non-zero when one is missed. Usage: bench.sh APP
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
app=${1:?the app to run}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
env XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
  BX_OPEN_COMMAND=true BX_TEST_SCRIPT="$here/bench.js" BX_TEST_REPORT="$work/report.jsonl" \
  timeout 300 bash "$root/scripts/with-desktop" "$app" >"$work/app.log" 2>&1 || { echo "backup bench failed"; tail -20 "$work/app.log"; exit 1; }
python3 - "$work/report.jsonl" <<'PY'
import json, statistics, sys
r = next(json.loads(l) for l in open(sys.argv[1]) if '"bench"' in l)
if "error" in r:
    print("backup bench failed:", r["error"]); sys.exit(1)
print(f"Settings backups over {r['storageChars'] / 1e6:.1f} MB of web storage, from the page in the desktop app:")
ok = True
def row(name, values, budget):
    global ok
    med = statistics.median(values)
    good = med <= budget
    ok = ok and good
    print(f"  {name:<40} median {med:7.1f} ms  (min {min(values):.1f}, max {max(values):.1f}, n {len(values)})"
          f"  budget <= {budget} ms  {'ok' if good else 'OVER'}")
row("list of 7, keys counted by the database", r["list"], 40)
row("launch backup, settings unchanged", r["unchanged"], 200)
row("launch backup, settings changed", r["changed"], 450)
worst = max(r["frames"])
good = worst <= 50
ok = ok and good
print(f"  {'longest frame meanwhile':<40} max    {worst:7.1f} ms  (median {statistics.median(r['frames']):.1f})"
      f"  budget <= 50 ms  {'ok' if good else 'OVER'}")
sys.exit(0 if ok else 1)
PY
