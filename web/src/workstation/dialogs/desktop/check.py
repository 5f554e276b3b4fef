#!/usr/bin/env python3
"""Checks the reports of settings.sh."""
import json
import sys
from pathlib import Path

out = Path(sys.argv[1])
lines = [json.loads(l) for l in (out / "report.jsonl").read_text().splitlines() if l.strip()]
first = next((l for l in lines if l.get("stage") == "settings"), {})
after = next((l for l in lines if l.get("stage") == "settings-reset"), {})
opened = [l.strip() for l in (out / "open.log").read_text().splitlines() if l.strip()]
print("before the reset:", json.dumps(first))
print("after the reset:", json.dumps(after))
print("opened:", opened)
failures = []


def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


check(f"ran without error ({first.get('error')}, {after.get('error')})", first and "error" not in first and after and "error" not in after)
check("Help opened the support page through the open command", any(u.rstrip("/").endswith("/support") for u in opened))
check(
    f"Check for updates without a reachable manifest toasts its failure ({first.get('updateToasts')})",
    "Update check failed. Try again later." in (first.get("updateToasts") or []),
)
check(
    f"the feed-name switch in main hides the name in chart-2 ({first.get('feedTagBefore')!r} -> {first.get('feedTagAfter')!r})",
    (first.get("feedTagBefore") or "").startswith("IB") and not (first.get("feedTagAfter") or "").startswith("IB"),
)
check("both windows reloaded after the reset", after.get("mainReloaded") is True and after.get("chart2Reloaded") is True)
check(
    f"a change in chart-2 after the reset keeps the defaults ({after.get('chart2')})",
    after.get("chart2") == {"themeName": "dark", "openFramework": "traditional"},
)
check(f"main is back on the default theme ({after.get('main')})", after.get("main") == "dark")
if failures:
    print("FAILED:\n  " + "\n  ".join(failures))
    sys.exit(1)
print(f"settings desktop: all checks passed; screenshots in {out}")
