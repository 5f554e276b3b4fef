#!/usr/bin/env bash
# Window state through the real app under a private X server. Run 1 starts with no saved
# state, so window "main" opens as configured and the exit flow must write what it had;
# run 2 starts from a saved geometry that must be restored when the window is created, and
# saved again at exit. Usage: window_state.sh OUTDIR  (BX_APP names the executable)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$(mktemp -d)}
mkdir -p "$out"
if [ -z "${DISPLAY:-}" ]; then exec bash "$here/../../../../scripts/with-desktop" bash "$0" "$out"; fi
app=${BX_APP:?BX_APP must name the executable}
config=${BX_APP_CONFIG:-$here/../../../../web/src/config/app.config.json}
identifier=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["identifier"])' "$config")
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
export XDG_CONFIG_HOME=$profile/config XDG_DATA_HOME=$profile/data XDG_CACHE_HOME=$profile/cache
export BX_OPEN_COMMAND=true BX_TEST_SCRIPT=$here/window_state.js
state=$XDG_CONFIG_HOME/$identifier/.window-state.json
for run in 1 2; do
  if [ "$run" = 2 ]; then
    cat > "$state" <<JSON
{"main": {"width": 1100, "height": 700, "x": 40, "y": 30, "maximized": false, "visible": true,
          "decorated": true, "fullscreen": false}}
JSON
  fi
  export BX_TEST_REPORT=$out/report-$run.jsonl
  rm -f "$BX_TEST_REPORT"
  timeout $((60 * ${BX_DESK_SLACK:-3})) "$app" >"$out/app-$run.log" 2>&1 || { echo "run $run: app failed ($?)"; cat "$out/app-$run.log"; exit 1; }
  cp "$state" "$out/window-state-$run.json" 2>/dev/null || echo '{}' > "$out/window-state-$run.json"
done
python3 - "$out" <<'PY'
import json, sys
out = sys.argv[1]
failures = []
def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok: failures.append(what)
def geometry(run):
    lines = [json.loads(l) for l in open(f"{out}/report-{run}.jsonl")]
    r = next((l for l in lines if l.get("stage") == "geometry"), None)
    check(f"run {run}: page reported", r is not None)
    if r is None:
        print(lines)
        return None
    s = r["scale"] or 1
    r["w"], r["h"] = r["inner"]["width"] / s, r["inner"]["height"] / s
    r["x"], r["y"] = (r["position"]["x"] / s, r["position"]["y"] / s) if r["position"] else (None, None)
    check(f"run {run}: SQL parameter stored as data", r["meta"] == "it's; DROP TABLE meta; --")
    check(f"run {run}: malformed statement rejected with SQLite's text", r["malformed"] == 'near "SELEC": syntax error')
    return r

def saved(run):
    return json.load(open(f"{out}/window-state-{run}.json")).get("main")

first = geometry(1)
s1 = saved(1)
check("run 1: exit wrote the state of window main", s1 is not None)
if first and s1:
    check(f"run 1: saved {s1['width']}x{s1['height']} is the configured 1480x920",
          (s1["width"], s1["height"]) == (1480, 920) and (round(first["w"]), round(first["h"])) == (1480, 920))
    check("run 1: saved flags", not s1["maximized"] and s1["visible"] and s1["decorated"] and not s1["fullscreen"])

second = geometry(2)
if second:
    check(f"run 2: content size {second['w']:.0f}x{second['h']:.0f} restored to 1100x700",
          abs(second["w"] - 1100) <= 1 and abs(second["h"] - 700) <= 1)
    if second["x"] is not None:
        check(f"run 2: position {second['x']:.0f},{second['y']:.0f} restored to 40,30",
              abs(second["x"] - 40) <= 2 and abs(second["y"] - 30) <= 2)
    check("run 2: not maximised, decorated, visible", not second["maximized"] and second["decorated"] and second["visible"])
s2 = saved(2)
check("run 2: exit saved 1100x700 at 40,30", s2 is not None and (s2["width"], s2["height"]) == (1100, 700)
      and abs(s2["x"] - 40) <= 2 and abs(s2["y"] - 30) <= 2)
sys.exit(1 if failures else 0)
PY
