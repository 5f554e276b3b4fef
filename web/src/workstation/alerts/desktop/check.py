#!/usr/bin/env python3
"""Checks the reports of alerts.sh."""
import json
import re
import sys
from pathlib import Path

out = Path(sys.argv[1])
failures = []


def report(run):
    lines = [json.loads(l) for l in (out / f"report-{run}.jsonl").read_text().splitlines() if l.strip()]
    return next((l for l in lines if l.get("stage") == "alerts"), {})


def expect(name, ok, got):
    if not ok:
        failures.append(f"{name}: got {got!r}")


one = report(1)
expect("run 1 error", "error" not in one, one.get("error"))
expect("notification permission", one.get("permission") == "granted", one.get("permission"))
expect("permission kept after a request", one.get("permissionAfterAsk") == "granted", one.get("permissionAfterAsk"))
expect("live toast", re.fullmatch(r"Alert: .+ touched \d+\.\d{2}", one.get("toast") or "") is not None, one.get("toast"))
expect("badge", one.get("badge") == "1 alert", one.get("badge"))
expect("badge opens Notes", one.get("tabAfterBadge") == "Notes", one.get("tabAfterBadge"))
expect("the alert's note", "auto" in (one.get("note") or "") and "touched" in (one.get("note") or ""), one.get("note"))
expect("the alert in the event log", "alert-fired" in (one.get("eventKinds") or []), one.get("eventKinds"))
two = report(2)
expect("run 2 error", "error" not in two, two.get("error"))
expect("still fired after a reload", two.get("firedAfterReload", 0) >= 1, two.get("firedAfterReload"))
expect("the alert's note kept", two.get("autoEntries", 0) >= 1, two.get("autoEntries"))
expect("row shows the hit", "hit " in (two.get("row") or ""), two.get("row"))
if failures:
    print("FAILED:\n  " + "\n  ".join(failures))
    sys.exit(1)
print(f"alerts: fired {one.get('toast')!r}; screenshots in {out}")
