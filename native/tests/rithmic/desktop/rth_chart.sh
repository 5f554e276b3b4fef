#!/usr/bin/env bash
# A Rithmic chart in the real app against fake_rithmic (see rth_chart.js): the connect with a typed
# login, today's trades replayed from the history plant, the live trades, the stored days topped
# up, then the stop; the fake must have seen both plants log out. Then, on a profile of its own
# (see rth_handoff.js): a login saved with `remember` and a chart picker's hand-off {ES, rithmic,
# 3 days}, the launch that starts the chart from them, and the same on the test system.
# Usage: rth_chart.sh [OUTDIR]  (BX_APP and FAKE_RITHMIC name the programs, default under build/native)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
. "$root/scripts/desktop-test-lib.sh"
desk_init "${1:-}"
export BX_RITHMIC_TEST_CA=$out/fake_ca.pem
start_fake() {
  port=$(desk_free_port)
  desk_start "$out/$1" "${FAKE_RITHMIC:-$root/build/native/tests/fakes/fake_rithmic}" \
    --port "$port" --ca "$BX_RITHMIC_TEST_CA" --every-ms 100
}
start_fake fake_rithmic.log
desk_script "$out/rth_chart.js" "window.__bxUrl='wss://127.0.0.1:$port';window.__bxOut='$out';" \
  "$helpers" "$here/rth_chart.js"
desk_run_app "" "$out/rth_chart.js" 240
desk_stop "$desk_pid"
# The hand-off runs on a profile of its own.
start_fake fake_rithmic-handoff.log
desk_use_profile "$profile/handoff"
for run in setup live test; do
  desk_script "$out/rth_handoff-$run.js" "window.__bxRun='$run';window.__bxUrl='wss://127.0.0.1:$port';window.__bxOut='$out';" \
    "$helpers" "$here/rth_handoff.js"
  desk_run_app "$run" "$out/rth_handoff-$run.js" 240
done
desk_stop "$desk_pid"
python3 - "$out" <<'PY'
import json, sys
out = sys.argv[1]
lines = [json.loads(l) for l in open(f"{out}/report.jsonl")]
r = next((l for l in lines if l.get("stage") == "rth-chart"), None)
if r is None:
    print(lines); sys.exit(1)
if "error" in r:
    print("FAIL", r["error"]); print("pill:", r.get("pillAtError")); print(r.get("line")); print(r.get("text")); sys.exit(1)
failures = []
def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok: failures.append(what)
check(f"the chart shows Rithmic live (got {r['pill']!r})", r["pill"] == "Rithmic live")
check(f"on the front month's pair (got {r['subs']})", [s["symbol"] for s in r["subs"]] == ["ESH7"])
check(f"today came from the replay (got {r['replayLine']!r})",
      r["replayLine"].startswith("Live: ESH7 tick by tick") and r["replayed"])
check(f"replayed trades are on the chart before the first live one (got {r['replayedTrades']})",
      r["replayedTrades"] > 0)
# The fake's replays sit in the first seconds of each hour, so today's session before the day
# session opens has minutes but no profile; the stored days draw theirs.
check(f"today's minutes are on the chart from the replay (got {r['todayBars']})", r["todayBars"] > 0)
keys = [k for k, _ in r["sessions"]]
check(f"the stored days joined the live chart (sessions {r['sessions']})", all(d in keys for d in r["days"]))
check("and the chart paints them", r["painted"])
check(f"live trades arrive after the replay (last trade {r['lastTradeAge']} ms old)",
      r["lastTradeAge"] is not None and r["lastTradeAge"] < 5000)
check(f"the stored days were topped up (got {r['menu']!r})", "Stored days up to date: 10 day(s) added" in r["menu"])
check(f"stored tick days (got {r['days']})", len(r["days"]) >= 9)
check(f"the stop turns the chart off (got {r['pillOff']!r})", r["pillOff"].startswith("Rithmic off"))
check("and ends the session", r["status"]["running"] is False)
log = open(f"{out}/fake_rithmic.log").read()
check(f"both plants logged out at the fake ({log.strip().splitlines()[-1]!r})",
      "logouts ticker 1, history 1" in log)
app = open(f"{out}/app.log").read()
check("the app logs no password", "pw-chart" not in app)

runs = {}
for run in ("setup", "live", "test"):
    lines = [json.loads(l) for l in open(f"{out}/report-{run}.jsonl")]
    r = next((l for l in lines if l.get("stage") == "rth-handoff"), None)
    if r is None or "error" in r:
        print("FAIL", run, r if r is None else r["error"])
        if r: print("pill:", r.get("pillAtError")); print(r.get("text"))
        sys.exit(1)
    runs[run] = r
s, l, t = runs["setup"], runs["live"], runs["test"]
check(f"set-up saved the login (got {s['loginSaved']!r}, {s['creds']})",
      s["loginSaved"] is True and s["creds"].get("saved") is True and s["creds"].get("systemName") == "Rithmic 01")
check(f"the hand-off catches up today (saw {l['catching']})",
      any(c.startswith("Catching up ESH7: ") for c in l["catching"]))
check(f"the hand-off chart shows Rithmic live (got {l['pill']!r} on {l['subs']})",
      l["pill"] == "Rithmic live" and l["subs"] == ["ESH7"])
check(f"and tops up the three days asked for (got {l['menu']!r}, days {l['days']})",
      "Stored days up to date: 3 day(s) added" in l["menu"] and len(l["days"]) == 3)
check(f"the test system's login was saved (got {l['creds']})",
      l["loginSaved"] is True and l["creds"].get("systemName") == "Rithmic Test")
check(f"on Rithmic Test the chart goes live (got {t['pill']!r}) and says it stores nothing",
      t["pill"] == "Rithmic live" and t["note"] is True)
check(f"while live trades arrive (got {t['batches']})", t["batches"] is True)
check(f"nothing is stored from the test tape (before {t['rowsBefore']}, after {t['rowsAfter']})",
      t["rowsAfter"] == t["rowsBefore"])
for run in ("setup", "live", "test"):
    check(f"run {run}: the app logs no password", "pw-saved" not in open(f"{out}/app-{run}.log").read())
sys.exit(1 if failures else 0)
PY
