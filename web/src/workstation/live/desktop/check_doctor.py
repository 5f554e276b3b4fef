"""Checks the report of ib_doctor.sh; prints each check and fails on any miss."""
import json
import os
import sys

out, port, closed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
failures = []


def check(what, ok, got=None):
    print(("ok   " if ok else "FAIL ") + what + ("" if ok or got is None else f": got {got!r}"))
    if not ok:
        failures.append(what)


path = os.path.join(out, "report-1.jsonl")
lines = [json.loads(l) for l in open(path) if l.strip()] if os.path.exists(path) else []
r = next((l for l in reversed(lines) if l.get("stage") == "doctor"), {})
check("run 1 reported without an error", r and "error" not in r, r.get("error"))
check("the chart went live on the fake", r.get("live") is True)

depth = r.get("depth", {})
keys = ["contfutHead", "contfutYearsAsked", "contfutBars", "contfutFirst", "contfutLast", "contfutError",
        "datedKnown", "datedError"]
check("depth probe: every key, in order", list(depth) == keys, depth)
check("depth probe: head timestamp", depth.get("contfutHead") == "2015-01-02", depth.get("contfutHead"))
years = depth.get("contfutYearsAsked", 0)
check("depth probe: years asked from the head", 11 <= years <= 30, years)
check("depth probe: daily bars from the head on", depth.get("contfutBars", 0) > 2500 and
      depth.get("contfutFirst") == "2015-01-02 close 2046.25", (depth.get("contfutBars"), depth.get("contfutFirst")))
check("depth probe: last bar line", str(depth.get("contfutLast", "")).count(" close ") == 1, depth.get("contfutLast"))
check("depth probe: dated contracts sorted once, the expired one first",
      depth.get("datedKnown") == ["201503 ESH5", "202603 ESH6", "202606 ESM6", "202609 ESU6", "202612 ESZ6"],
      depth.get("datedKnown"))
check("depth probe: no step failed", depth.get("contfutError") == "" and depth.get("datedError") == "")

c = r.get("check", {})
check("doctor: keys in order", list(c) == ["ports", "barCheck", "os", "localAddress"], list(c))
check("doctor: the closed port refused", c.get("ports", [{}])[0] == {"port": closed, "tcp": "refused"},
      c.get("ports"))
check("doctor: the fake's port answered the handshake",
      c.get("ports", [{}, {}])[1:] == [{"port": port, "tcp": "accepted", "handshake": "ok"}], c.get("ports"))
check("doctor: the bar check got bars", c.get("barCheck") == {"ok": True}, c.get("barCheck"))
check("doctor: os line names the architecture", str(c.get("os", "")).endswith(")") and "(" in str(c.get("os")),
      c.get("os"))
check("doctor: local address", c.get("localAddress") == "127.0.0.1", c.get("localAddress"))
check("doctor: the shared connection is untouched", r.get("status", {}).get("connected") is True, r.get("status"))

check("the failed chart offers the Connection doctor", r.get("trouble") is True and r.get("dialog") is True)
check("the dialog offers the check", r.get("noCheckText") is False)
check("gateway stopped: 'IB Gateway is not running or is not logged in'", r.get("down", {}).get("ok") is True, r.get("down"))
check(f"gateway back: 'Connected: Gateway answered on port {port} and served data'",
      r.get("up", {}).get("ok") is True, r.get("up"))

if failures:
    print(f"{len(failures)} check(s) failed; report and screenshots in {out}")
    sys.exit(1)
print(f"ib_doctor: all checks passed; screenshots in {out}")
