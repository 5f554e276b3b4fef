#!/usr/bin/env bash
# The history cache end to end: the page's cache code, bundled, runs in the real app through
# the real bridge and SQL plugin on a fresh profile, so the shell's migrations build the
# schema. Usage: history_cache.sh [OUTDIR]  (BX_APP names the executable, default build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
desk_bundle "$here/roundTrip.ts" "$out/roundTrip.js"
desk_run_app "" "$out/roundTrip.js" 60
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
