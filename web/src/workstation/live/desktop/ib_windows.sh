#!/usr/bin/env bash
# Two windows of the real app on one gateway (fake_tws), the gateway restarted under them, and
# the exports read back from the download folder. Run 0 sets IB to connect on launch; run 1
# opens a second window on ES, switches it to NQ (window main must keep its ES trades), closes
# it (its NQ streams must end), has this script kill and restart the fake (trades must flow
# again), then exports a workspace twice and the chart as PNG.
# Usage: ib_windows.sh [OUTDIR]  (BX_APP and FAKE_TWS name the programs, default build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
desk_downloads
fake=${FAKE_TWS:-$root/build/native/tests/fakes/fake_tws}
port=$(desk_free_port)
desk_start "$out/fake_tws.log" "$fake" --port "$port"

for run in 0 1; do
  desk_script "$out/windows-$run.js" "window.__bxRun=$run;window.__bxPort=$port;window.__bxOut='$out';" \
    --helpers-json "$helpers" "$here/windows.js"
  desk_run_app --background "$run" "$out/windows-$run.js" 120
  killed= restarted=
  # The page asks for the gateway to go, and for it back once it has seen it gone.
  while kill -0 "$app_pid" 2>/dev/null; do
    if [ -z "$killed" ] && desk_asked kill-gateway; then desk_stop "$desk_pid"; killed=1; fi
    if [ -z "$restarted" ] && desk_asked gateway-down-seen; then
      desk_start "$out/fake_tws.log" "$fake" --port "$port"
      restarted=1
    fi
    sleep 0.1
  done
  desk_wait_app
done

rm -rf "$out/downloads" && cp -r "$downloads" "$out/downloads" 2>/dev/null || true  # to look at
python3 - "$out" "$downloads" <<'PY'
import json, os, sys
out, downloads = sys.argv[1], sys.argv[2]
failures = []
def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)
def report(run):
    path = os.path.join(out, f"report-{run}.jsonl")
    lines = [json.loads(l) for l in open(path) if l.strip()] if os.path.exists(path) else []
    return next((l for l in reversed(lines) if l.get("stage") == "windows"), {})
zero, one = report(0), report(1)
check("run 0 set IB up to connect on launch", zero.get("run") == 0 and "error" not in zero)
print("run 1:", json.dumps(one))
check(f"run 1 reported without error ({one.get('error')})", one.get("run") == 1 and "error" not in one)
es = lambda keys: any(k.startswith("ES:") for k in keys or [])
nq = lambda keys: any(k.startswith("NQ:") for k in keys or [])
both, switched, closed, again = (one.get(k, {}) for k in ("bothOnEs", "afterSwitch", "afterClose", "afterRestart"))
check(f"two windows on ES share one bar feed and one tick stream ({both.get('feeds')}, {both.get('tickers')})",
      both.get("feeds") == both.get("tickers") and len(both.get("feeds", [])) == 1 and es(both.get("feeds")))
check(f"chart-2 on NQ: ES and NQ both stream ({switched.get('feeds')}, {switched.get('tickers')})",
      es(switched.get("feeds")) and es(switched.get("tickers")) and nq(switched.get("feeds")) and nq(switched.get("tickers")))
check(f"window main kept its ES trades after the switch ({one.get('esTicksAfterSwitch')} trades)",
      (one.get("esTicksAfterSwitch") or 0) >= 5)
check(f"closing chart-2 ended its NQ streams and kept ES ({closed.get('feeds')}, {closed.get('tickers')})",
      one.get("nqGone") is True and es(closed.get("feeds")) and es(closed.get("tickers")))
# The fake trades every few hundred milliseconds: the first trade comes within about one period.
check(f"after the gateway came back, trades flow again ({one.get('firstTickAfterMs')} ms after the reconnect)",
      one.get("ticksAgain") is True and (one.get("firstTickAfterMs") or 1e9) <= 2000 and es(again.get("tickers")))
check(f"and \"Last\" moves again once the chart is live ({one.get('pillAfterRestart')!r})",
      one.get("liveAgain") is True and one.get("lastMovesAgain") is True)
files = sorted(os.listdir(downloads)) if os.path.isdir(downloads) else []
print("downloads:", files)
ws = [f for f in files if f.startswith("devuveruziz-workspace-Current_layout")]
check(f"two workspace files, the second under a free name ({ws})",
      ws == ["devuveruziz-workspace-Current_layout (1).json", "devuveruziz-workspace-Current_layout.json"])
for f in ws:
    try:
        doc = json.load(open(os.path.join(downloads, f)))
        check(f"{f} reads back as a workspace", doc.get("kind") == "devuveruziz-workspace" and doc.get("name") == "Current layout"
              and isinstance(doc.get("state"), dict) and doc["state"])
    except Exception as e:
        check(f"{f} reads back as a workspace ({e})", False)
png_name = "devuveruziz-ES \u00b7 IB-multi.png"
png = os.path.join(downloads, png_name)
data = open(png, "rb").read() if os.path.exists(png) else b""
check(f"the chart PNG reads back ({len(data)} bytes)", data[:8] == b"\x89PNG\r\n\x1a\n" and len(data) > 10_000)
events = one.get("downloads", [])
check("the page was told where each file went",
      sorted(os.path.basename(e.get("path", "")) for e in events if e.get("ok")) == sorted(ws + [png_name]))
check(f"success toasts only for written files ({one.get('exportToasts')})",
      "Chart saved to Downloads" in one.get("exportToasts", []))
sys.exit(1 if failures else 0)
PY
