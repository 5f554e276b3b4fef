#!/usr/bin/env python3
"""Checks the reports of plans.sh."""
import json
import sys
from pathlib import Path

out = Path(sys.argv[1])
failures = []


def report(run):
    lines = [json.loads(l) for l in (out / f"report-{run}.jsonl").read_text().splitlines() if l.strip()]
    return next((l for l in lines if l.get("stage") == "plans"), {})


def expect(name, ok, got):
    if not ok:
        failures.append(f"{name}: got {got!r}")


def card(rep, title):
    return next((c for c in rep.get("cards") or [] if c.get("title") == title), {})


one = report(1)
expect("run 1 error", "error" not in one, one.get("error"))
armed = {c.get("title"): c.get("badge") for c in one.get("armedCards") or []}
expect("both armed first", all(armed.get(t) in ("Armed", "Trigger met", "Target traded") for t in ("Cross up", "Cross and target")), armed)
expect("armed toast", "Armed: Cross up" in (one.get("toasts") or []), one.get("toasts"))
expect("trigger met", card(one, "Cross up").get("badge") == "Trigger met", card(one, "Cross up"))
expect("target traded", card(one, "Cross and target").get("badge") == "Target traded", card(one, "Cross and target"))
for text in ("Plan: Cross up, trigger met", "Plan: Cross and target, trigger met", "Plan: Cross and target, target traded"):
    expect(f"toast {text!r}", text in (one.get("toasts") or []), one.get("toasts"))
expect("outcome question on the resolved card", card(one, "Cross and target").get("calls") == ["Took it", "Skipped", "Faded it"], card(one, "Cross and target"))
expect("no question while active", card(one, "Cross up").get("calls") == [], card(one, "Cross up"))
expect("brief sections", (one.get("briefSections") or [])[:1] == ["yesterday"] and "overnight" in (one.get("briefSections") or []), one.get("briefSections"))
expect("overnight so far", (one.get("overnight") or "").startswith("Overnight, so far") and "Ranged " in (one.get("overnight") or ""), one.get("overnight"))
two = report(2)
expect("run 2 error", "error" not in two, two.get("error"))
expect("trigger met kept", card(two, "Cross up").get("badge") == "Trigger met", card(two, "Cross up"))
expect("target traded kept", card(two, "Cross and target").get("badge") == "Target traded", card(two, "Cross and target"))
if failures:
    print("FAILED:\n  " + "\n  ".join(failures))
    sys.exit(1)
print(f"plans: armed at {one.get('armedAt')}; {len(one.get('toasts') or [])} toasts; screenshots in {out}")
