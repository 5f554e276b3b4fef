#!/usr/bin/env python3
"""Checks the reports of notes.sh and the PDF it downloaded."""
import json
import os
import subprocess
import sys
from pathlib import Path

out, downloads = Path(sys.argv[1]), Path(sys.argv[2])
failures = []


def report(run):
    lines = [json.loads(l) for l in (out / f"report-{run}.jsonl").read_text().splitlines() if l.strip()]
    return next((l for l in lines if l.get("stage") == "notes"), {})


def expect(name, ok, got):
    if not ok:
        failures.append(f"{name}: got {got!r}")


one = report(0)
expect("run 0 error", "error" not in one, one.get("error"))
expect("asks the first moment", (one.get("firstStep") or "").startswith("moment 1/"), one.get("firstStep"))
expect("transport locked while asked", one.get("locked") == "true", one.get("locked"))
expect("plays after the read", one.get("playing") == "true", one.get("playing"))
expect("every read graded", len(one.get("scores") or []) >= 1, one.get("scores"))
expect("summary drafted", "Session Debrief, " in (one.get("draft") or ""), one.get("draft"))
entries = one.get("entries") or []
expect("the debrief's note in Notes", any("Session Debrief, " in e for e in entries), entries)
expect("the pinned note", any("ES → 5000 ≥ held" in e and "@ " in e for e in entries), entries)
# A script's click carries no user gesture, so the shell's clipboard may refuse it: either toast
# tells the truth, and nothing claims a copy that did not happen.
expect("copy answered", one.get("copyToast") in ("Notes copied", "Copy failed"), one.get("copyToast"))
expect("PDF toast", one.get("pdfToast") == "Notes saved to Downloads", one.get("pdfToast"))
two = report(1)
expect("run 1 error", "error" not in two, two.get("error"))
expect("notes kept", (two.get("entriesAfterReopen") or 0) >= 2, two.get("entriesAfterReopen"))

label = (one.get("dayLabel") or "").replace("Notes · ", "")
name = f"Notes @ES# {label}.pdf"
files = sorted(os.listdir(downloads)) if downloads.is_dir() else []
expect("the PDF in Downloads", name in files, files)
if name in files:
    pdf = str(downloads / name)
    text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True).stdout
    expect("the note in the PDF", "ES → 5000 ≥ held" in text, text[:400])
    expect("the Compass line", "Compass: Long " in text, text[:400])
    expect("page numbers", "Page 1 of " in text, text[-200:])
    listed = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True).stdout.splitlines()[2:]
    expect("the snapshot in the PDF", len([l for l in listed if l.strip()]) == 1, listed)
if failures:
    print("FAILED:\n  " + "\n  ".join(failures))
    sys.exit(1)
print(f"notes: {len(entries)} entries, {name} saved; screenshots in {out}")
