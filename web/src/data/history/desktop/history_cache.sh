#!/usr/bin/env bash
# The history cache end to end: the page's cache code, bundled, runs in the real app through
# the real bridge and SQL plugin on a fresh profile, so the shell's migrations build the
# schema. Usage: history_cache.sh [OUTDIR]  (BX_APP names the executable, default build/native)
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
"$root/web/node_modules/.bin/esbuild" "$here/roundTrip.ts" --bundle --format=iife --platform=browser \
  --log-level=warning --outfile="$out/roundTrip.js"
export BX_OPEN_COMMAND=true BX_TEST_SCRIPT=$out/roundTrip.js BX_TEST_REPORT=$out/report.jsonl
rm -f "$BX_TEST_REPORT"
timeout 60 "$app" >"$out/app.log" 2>&1 || { echo "app failed ($?)"; cat "$out/app.log"; exit 1; }
python3 - "$BX_TEST_REPORT" <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
r = next((l for l in lines if l.get("stage") in ("history-cache", "error")), None)
failures = []
def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok: failures.append(what)
check("page reported", r is not None and r.get("stage") == "history-cache")
if r is None or r.get("stage") != "history-cache":
    print(lines); sys.exit(1)
check("one open shared by concurrent callers", r["shared"] is True)
check(f"journal mode wal (got {r['journal']!r})", r["journal"] == "wal")
check(f"250 bars in three chunks read back (got {r['bars']})", r["bars"] == 250)
check("a second write replaces the bar; times ascend; values intact", r["replaced"] and r["ordered"] and r["sameValues"])
check("a corrupt stored field skips only its record", r["corruptSkipped"])
check("volume at price with the aggressor split, by tick index",
      r["vap"] == [{"t": 1767625200000, "p": 21199, "v": 2, "bv": 0, "av": 2},
                   {"t": 1767625200000, "p": 21200, "v": 9, "bv": 5, "av": 4}])
check("meta text bound as data", r["meta"] == "it's")
check("complete days by contract", [c["contract"] for c in r["counts"]] == ["ES:202603", "MES:202603"])
check("preview of ES tick days", r["preview"] == {"days": 1, "contracts": 1})
check("a root with a quote is refused", r["badRoot"] == 'Not a ticker root: "ES\'"')
a = r["afterPurge"]
check(f"purging ES tick history leaves MES (got {a})",
      a["es"] == 0 and a["esVap"] == 0 and a["mes"] == 1 and a["mesVap"] == 1
      and [c["contract"] for c in a["counts"]] == ["MES:202603"])
check("deleteSeries removes the summaries", r["afterDelete"] == 0)
check(f"no warnings, VACUUM included (got {r['warnings']})", r["warnings"] == [])
sys.exit(1 if failures else 0)
PY
