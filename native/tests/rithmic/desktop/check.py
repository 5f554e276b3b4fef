"""Checks the reports of rth_live.sh: login, batches, saved login, release, second run."""
import glob
import json
import os
import sys

out, config = sys.argv[1], sys.argv[2]
failures = []


def expect(cond, what):
    if not cond:
        failures.append(what)


def report(run):
    lines = [json.loads(l) for l in open(f"{out}/report-{run}.jsonl")]
    last = lines[-1]
    if last.get("stage") != "done":
        print(f"run {run}: {last.get('error')}")
        sys.exit(1)
    return last


r1, r2 = report(1), report(2)
expect(not r1["credsBefore"]["saved"], "run 1 starts without a saved login")
expect(r1["start"]["running"] and not r1["start"]["connected"], "start answers before connecting")
expect(r1["loggedIn"]["systemName"] == "Rithmic Test", "the session runs on the typed system")
expect(r1["loggedIn"]["subs"][0]["symbol"] == "ESH7", "the pair is cleaned")
for b in r1["batches"]:
    expect(b["storeKey"] == "es-run1" and b["generation"] == 11 and b["trades"], "batches carry storeKey and generation")
    for t in b["trades"]:
        expect(t["price"] > 0 and t["s"] in (1, -1) and t["tMs"] > 1_700_000_000_000, f"a converted trade: {t}")
expect(r1["loginSaved"] is True, "the typed login was saved")
expect(r1["credsAfter"] == {"saved": True, "user": "trader", "systemName": "Rithmic Test", "url": r1["credsAfter"]["url"]},
       "the saved login reads back without its password")
nq = [s for s in r1["withChart"]["subs"] if s["symbol"] == "NQH7"][0]
expect(nq["owner"] == "chart-2/a", "the chart owns its pair")
nq = [s for s in r1["afterClose"]["subs"] if s["symbol"] == "NQH7"][0]
expect(nq["owner"] is None and nq["subscribed"], "closing chart-2 released its owner and kept the pair")
es = [s for s in r1["afterClose"]["subs"] if s["symbol"] == "ESH7"][0]
expect(es["owner"] == "main", "the main window keeps its pair")

expect(r2["credsBefore"]["saved"] and r2["credsBefore"]["user"] == "trader", "run 2 finds the saved login")
expect(r2["loggedIn"]["loggedIn"] and "loginSaved" not in r2["loggedIn"], "run 2 logs in on it and saves nothing")
for b in r2["batches"]:
    expect(b["storeKey"] == "es-run2" and b["generation"] == 12, "run 2 batches carry its storeKey")

files = glob.glob(os.path.join(config, "*", "rithmic_login"))
expect(len(files) == 1, f"one saved login file: {files}")
for f in files:
    data = open(f, "rb").read()
    expect(data[:4] == b"BXR1" and b"pw-typed" not in data and b"trader" not in data, "the file is sealed")
    expect(os.stat(f).st_mode & 0o777 == 0o600, "the file is the owner's only")
for run in (1, 2):
    log = open(f"{out}/app-{run}.log").read()
    expect("pw-typed" not in log, f"run {run} logs no password")
    expect("Rithmic login (ticker): unique_user_id" in log, f"run {run} writes the login line")

if failures:
    print("rth_live: FAILED\n  " + "\n  ".join(failures))
    sys.exit(1)
print("rth_live: ok")
