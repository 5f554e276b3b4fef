"""Checks the reports and snapshots of ib_live.sh; prints each check and fails on any miss."""
import json
import os
import struct
import sys
import zlib

out = sys.argv[1]
failures = []


def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def report(run):
    path = os.path.join(out, f"report-{run}.jsonl")
    lines = [json.loads(l) for l in open(path) if l.strip()] if os.path.exists(path) else []
    return next((l for l in reversed(lines) if l.get("stage") == "workstation"), {})


def png_rows(path):
    """8-bit RGB or RGBA, not interlaced (what the snapshot writes): rows of (r, g, b) tuples."""
    data = open(path, "rb").read()
    pos, idat, width, height, channels = 8, b"", 0, 0, 4
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos : pos + 8])
        body = data[pos + 8 : pos + 8 + n]
        if kind == b"IHDR":
            width, height, depth, color = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and color in (2, 6), (depth, color)
            channels = 3 if color == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x : x + 3]) for x in range(0, stride, channels)])
        prev = line
    return rows


def chart_region(rows):
    """The middle of the window, where the chart canvas sits (below the header, beside the rail)."""
    h, w = len(rows), len(rows[0])
    return [r[w // 4 : w * 3 // 4 : 2] for r in rows[h // 4 : h * 3 // 4 : 2]]


def painted(path):
    region = chart_region(png_rows(path))
    pixels = [p for r in region for p in r]
    counts = {}
    for p in pixels:
        counts[p] = counts.get(p, 0) + 1
    background = max(counts.values())
    return len(counts), 1 - background / len(pixels)


def differs(a, b):
    ra, rb = chart_region(png_rows(a)), chart_region(png_rows(b))
    return sum(1 for x, y in zip(ra, rb) for p, q in zip(x, y) if p != q)


zero, one, two = report(0), report(1), report(2)
check("run 0 set IB up to connect on launch", zero.get("run") == 0 and "error" not in zero)

print("run 1:", json.dumps({k: v for k, v in one.items() if k not in ("headerA", "headers")}))
check("run 1 reported without error", one.get("run") == 1 and "error" not in one)
check(f"launch connected by itself and went live (pill {one.get('pill')!r})", one.get("live") is True)
check(f"the workstation charts ES from IB (store symbol {one.get('store')!r})", one.get("store") == "ES")
check(
    f"the connector streams ES bars and ticks for it ({one.get('feeds')}, {one.get('tickers')})",
    any(f.startswith("ES:") for f in one.get("feeds", [])) and any(f.startswith("ES:") for f in one.get("tickers", [])),
)
check("never said the connect failed", not any("failed" in (s.get("pill") or "") for s in one.get("seen", [])))
headers = one.get("headers", [])
check(
    f"the header's numbers moved with the live bars ({len(headers) - 1} changes)",
    len(headers) >= 3 and any(h != one.get("headerA") for h in headers),
)
if one.get("shotA") and one.get("shotB"):
    colours, ink = painted(one["shotA"])
    check(f"the chart canvas is painted ({colours} colours, {ink:.0%} ink)", colours >= 20 and ink >= 0.03)
    changed = differs(one["shotA"], one["shotB"])
    check(f"the chart moved between two snapshots 6 s apart ({changed} pixels)", changed > 50)
else:
    check("run 1 took its snapshots", False)

print("run 2:", json.dumps(two))
check("run 2 reported without error", two.get("run") == 2 and "error" not in two)
check(f"reopened: stored ES days shown at once ({two.get('savedAtMs', -1):.0f} ms after load)",
      two.get("saved") is True and two.get("savedAtMs", 1e9) < 5000)
check(f"the pill says they are the last bars ({two.get('pillSaved')!r})",
      two.get("pillSaved") == "IB off. The last bars stay on screen.")
if two.get("shotSaved"):
    colours, ink = painted(two["shotSaved"])
    check(f"the stored days are painted ({colours} colours, {ink:.0%} ink)", colours >= 20 and ink >= 0.03)
check(f"no toasts while the gateway is gone ({two.get('toastsWhileDown')})", two.get("toastsWhileDown") == [])
seen = two.get("seen", [])
first_es = next((i for i, s in enumerate(seen) if s.get("store") == "ES"), len(seen))
check("once shown, the stored days stay on screen", all(s.get("store") == "ES" for s in seen[first_es:]))
check(f"live again once the gateway is back ({two.get('pillAgain')!r})", two.get("liveAgain") is True)
sys.exit(1 if failures else 0)
