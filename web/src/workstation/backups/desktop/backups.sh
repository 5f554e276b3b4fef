#!/usr/bin/env bash
# Settings backups, the settings file, the crash screen and the agreement in the real app, one
# launch after another: a fresh profile declines the agreement and quits; then the automatic
# backup, an unchanged relaunch with an export to Downloads, two crashed launches that restore
# the last backup, the chart again and Quit; last, a fresh profile imports the exported file
# through the file chooser. Usage: backups.sh [OUTDIR]  (BX_APP names the executable)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
xkeys=$root/native/tests/smoke/xkeys.py
profiles=$profile

# Runs the app once on profile $1 as run $2 and presses the keys its script asks for.
launch() {
  local profile=$profiles/$1 run=$2
  mkdir -p "$profile/Downloads"
  desk_use_profile "$profile"
  export XDG_DOWNLOAD_DIR=$profile/Downloads
  desk_script "$out/backups-$run.js" "window.__bxRun=\"$run\";window.__bxFile=\"${file:-}\";window.__bxOut=\"$out\";" \
    "$here/backups.js"
  desk_run_app --background "$run" "$out/backups-$run.js" 90
  local pressed=0
  while kill -0 "$app_pid" 2>/dev/null; do
    mapfile -t keys < <(python3 -c '
import json, sys
for l in open(sys.argv[1]):
    d = json.loads(l)
    if d.get("stage") == "press": print(d["key"])' "$BX_TEST_REPORT" 2>/dev/null || true)
    while [ "$pressed" -lt "${#keys[@]}" ]; do
      python3 "$xkeys" "${keys[$pressed]}"
      pressed=$((pressed + 1))
    done
    sleep 0.1
  done
  local rc=0
  wait "$app_pid" || rc=$?
  app_pid=
  echo "$rc" >"$out/rc-$run"
}

BX_TEST_AGREEMENT=ask launch a gate
for run in first same crash1 crash2 after; do launch a "$run"; done
file=$(ls "$profiles"/a/Downloads/devuveruziz-settings-*.json 2>/dev/null | head -1 || true)
cp "$file" "$out/" 2>/dev/null || true
launch b import

python3 - "$out" "$file" <<'PY'
import json, os, re, sys
out, exported = sys.argv[1], sys.argv[2]
failures = []
def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)
def result(run):
    lines = [json.loads(l) for l in open(f"{out}/report-{run}.jsonl")] if os.path.exists(f"{out}/report-{run}.jsonl") else []
    r = next((l for l in lines if l.get("stage") == run and "press" != l.get("stage")), {})
    rc = open(f"{out}/rc-{run}").read().strip()
    check(f"{run}: the app exited with 0 ({rc}) and the script finished ({r.get('error')})", rc == "0" and r and "error" not in r)
    return r
g = result("gate")
check("a fresh profile meets the agreement, with nothing behind it", g.get("chartBehind") is False)
f = result("first")
check(f"an uncaught error is kept in tp:lastCrash ({f.get('lastCrash')})",
      (f.get("lastCrash") or [""])[2:3] == ["kind: uncaught error (the app kept running)"])
check(f"the automatic backup lands about 8 s after the start ({f.get('backupAfterMs')} ms)", 7000 <= (f.get("backupAfterMs") or 0) <= 20000)
check(f"one backup, holding the settings of the launch ({f.get('rows')}, {f.get('backedUpHover')})", f.get("rows") == 1 and f.get("backedUpHover") == "0")
s = result("same")
check(f"an unchanged relaunch adds no backup ({s.get('rows')}, changed {s.get('changed')})", s.get("rows") == 1)
check(f"the settings list shows the backup ({s.get('list')})", len(s.get("list") or []) == 1 and re.search(r" · \d+ settings$", s["list"][0]))
check(f"the export lands in Downloads under the UTC date ({exported})",
      bool(exported) and re.fullmatch(r"devuveruziz-settings-\d{4}-\d{2}-\d{2}\.json", os.path.basename(exported)))
if exported:
    data = json.load(open(exported))
    check("the exported file holds every setting as text", data.get("tp:hover-cards") == "0" and all(isinstance(v, str) for v in data.values()))
c1, c2 = result("crash1"), result("crash2")
check(f"the first crash starts a streak without offers ({c1.get('streak')}, {c1.get('offers')})", (c1.get("streak") or {}).get("n") == 1 and c1.get("offers") is False)
check(f"the second crashed launch offers the restore, which brings the chart back ({c2.get('streak')}, {c2.get('restored')}, {c2.get('chartBack')})",
      (c2.get("streak") or {}).get("n") == 2 and c2.get("offers") is True and c2.get("restored") is True and c2.get("chartBack") is True)
a = result("after")
check(f"after the restore the chart is back with the backed-up settings ({a.get('hover')}, crash screen {a.get('crashScreen')})", a.get("hover") == "0" and a.get("crashScreen") is False)
check(f"the restore backed up the settings it replaced first ({a.get('rows')} backups)", (a.get("rows") or 0) >= 2)
i = result("import")
check(f"a fresh profile imports the file through the chooser ({i.get('imported')}, {i.get('before')} -> {i.get('after')})",
      bool(re.fullmatch(r"Imported \d+ settings\. Reloading\.\.\.", i.get("imported") or "")) and i.get("after") == "0")
critical = [l.rstrip() for run in ("gate", "first", "same", "crash1", "crash2", "after", "import") for l in open(f"{out}/app-{run}.log") if "-CRITICAL" in l]
check(f"GTK logged nothing critical ({critical[:3]})", not critical)
sys.exit(1 if failures else 0)
PY
