"""Checks the Databento desktop test's report; prints what failed."""
import json
import sys

path, key = sys.argv[1], sys.argv[2]
lines = [json.loads(l) for l in open(path) if l.strip()]
failures = []
def expect(name, got, want):
    if got != want:
        failures.append(f"{name}: got {got!r}, want {want!r}")

d = lines[-1] if lines else {}
if d.get("stage") != "done":
    print("db_live: the page script failed:", json.dumps(d, indent=1)[:4000])
    sys.exit(1)
expect("start symbol", d["start"]["symbol"], "ES")
expect("start running", d["start"]["running"], True)
b = d["esBatch"]
expect("ES batch storeKey", b["storeKey"], "db:ES:main")
expect("ES batch generation", b["generation"], 41)
t = b["trades"][0]
expect("trade keys", list(t.keys()), ["tMs", "price", "size", "s"])
if not (d["replayStartMs"] <= d["esOldest"] <= d["replayStartMs"] + 60000):
    failures.append(f"ES replay did not start at its replay start: {d['esOldest']} vs {d['replayStartMs']}")
expect("ES replayDone", d["esReplayDone"], True)
expect("subscribe created", d["subscribe"]["created"], True)
expect("NQ replayDone", d["nqReplayDone"], True)
if not (d["nqReplayStartMs"] <= d["nqOldest"] <= d["nqReplayStartMs"] + 60000):
    failures.append(f"NQ replay did not start at its replay start: {d['nqOldest']} vs {d['nqReplayStartMs']}")
expect("YM owner", d["ymOwner"], "chart-2/c1")
expect("YM owner after chart-2 closed", d["ymOwnerAfterClose"], None)
f = d["final"]
expect("final subs", [s["symbol"] for s in f["subs"]], ["ES", "NQ", "YM"])
expect("final owners", [s["owner"] for s in f["subs"]], ["main", None, None])
expect("final running", f["running"], True)
if "lastError" in f:
    failures.append(f"lastError: {f['lastError']}")
if key in json.dumps(lines):
    failures.append("the key reached a reply")
if failures:
    print("db_live: " + "\n".join(failures))
    sys.exit(1)
print(f"db_live: ok ({f['trades']} trades in {f['batches']} batches, screenshot {d['snapshot']})")
