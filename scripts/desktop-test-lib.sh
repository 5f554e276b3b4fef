# The common ground of the desktop tests, sourced by each test script once it has set `root` (the
# checkout). A script calls `desk_init "${1:-}"` first: it makes the output folder `out`, runs the
# script again inside a private desktop when there is no display, names the app (`app`), makes a
# fresh profile (`profile`) and removes it again, with every process started through `desk_start`
# or `desk_run_app --background`, when the script ends.

desk_init() {
  out=${1:-$(mktemp -d)}
  mkdir -p "$out"
  if [ -z "${DISPLAY:-}" ]; then exec bash "$root/scripts/with-desktop" bash "$0" "$out"; fi
  # The logs of an earlier run in the same folder would answer for this one's peers.
  rm -f "$out"/*.log
  app=${BX_APP:-$root/build/native/tovrin_zevirov}
  helpers=$root/web/src/workstation/live/desktop/helpers.js
  profile=$(mktemp -d)
  desk_pids=()
  app_pid=
  trap desk_cleanup EXIT
  desk_use_profile "$profile"
  export BX_OPEN_COMMAND=true
}

desk_cleanup() {
  if [ -n "${app_pid:-}" ]; then kill "$app_pid" 2>/dev/null || true; fi
  local p
  for p in "${desk_pids[@]}"; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$profile"
}

# desk_use_profile DIR: the app's config, data and cache folders below DIR.
desk_use_profile() {
  export XDG_CONFIG_HOME=$1/config XDG_DATA_HOME=$1/data XDG_CACHE_HOME=$1/cache
}

# desk_downloads: the download folder as the user's desktop names it, in `downloads`.
desk_downloads() {
  unset XDG_DOWNLOAD_DIR
  downloads=$profile/Downloads
  mkdir -p "$XDG_CONFIG_HOME"
  printf 'XDG_DOWNLOAD_DIR="%s"\n' "$downloads" >"$XDG_CONFIG_HOME/user-dirs.dirs"
}

desk_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# desk_start LOG PROGRAM ARGS...: starts a fake peer with its output added to LOG and waits until it
# says it is listening (once more than LOG said before); its pid is `desk_pid`.
desk_start() {
  local log=$1 from follow follower ok=0
  shift
  touch "$log"
  from=$(($(wc -l <"$log") + 1))
  "$@" >>"$log" 2>&1 &
  desk_pid=$!
  desk_pids+=("$desk_pid")
  # Follow the log from its first new line until the peer says it listens (at most 60 s: a
  # sanitized fake on a loaded machine can take seconds to make its certificates).
  exec {follow}< <(exec timeout 60 tail -n "+$from" -f "$log" 2>/dev/null)
  follower=$!
  grep -q -m1 listening <&"$follow" && ok=1
  exec {follow}<&-
  kill "$follower" 2>/dev/null || true
  [ "$ok" = 1 ] && return 0
  echo "$(basename "$1") did not start:"
  cat "$log"
  exit 1
}

# desk_stop PID: stops a process started with desk_start.
desk_stop() {
  if [ -n "${1:-}" ]; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}

# desk_script FILE PRELUDE [--helpers-json] FILES...: the test script the app runs: PRELUDE (the
# run's settings as JavaScript), optionally the helpers' source as a string for other windows
# (`window.__bxHelpers`), then FILES.
desk_script() {
  local file=$1
  printf '%s\n' "$2" >"$file"
  shift 2
  if [ "${1:-}" = --helpers-json ]; then
    printf 'window.__bxHelpers=%s;\n' "$(python3 -c 'import json,sys; print(json.dumps(open(sys.argv[1]).read()))' "$helpers")" >>"$file"
    shift
  fi
  cat "$@" >>"$file"
}

# desk_run_app [--background] NAME SCRIPT SECONDS: runs the app on SCRIPT with its report in
# $out/report-NAME.jsonl (or report.jsonl when NAME is empty) and its log in $out/app-NAME.log;
# a failed or timed-out run ends the test with the log's tail. With --background the app's pid is
# `app_pid` and the caller waits for it with desk_wait_app.
desk_run_app() {
  local background=
  if [ "$1" = --background ]; then background=1; shift; fi
  desk_run=$1
  local suffix=${1:+-$1}
  export BX_TEST_SCRIPT=$2 BX_TEST_REPORT=$out/report$suffix.jsonl
  desk_log=$out/app$suffix.log
  rm -f "$BX_TEST_REPORT"
  # The limit is a last resort against a hung app: the script's own waits, which say what they
  # waited for, add up to more than the seconds given on a loaded machine, so they get room first.
  local limit=$(($3 * ${BX_DESK_SLACK:-3}))
  if [ -n "$background" ]; then
    timeout "$limit" "$app" >"$desk_log" 2>&1 &
    app_pid=$!
    return 0
  fi
  local rc=0
  timeout "$limit" "$app" >"$desk_log" 2>&1 || rc=$?
  desk_check_rc "$rc"
}

# desk_wait_app: waits for the app started with desk_run_app --background.
desk_wait_app() {
  local rc=0
  wait "$app_pid" || rc=$?
  app_pid=
  desk_check_rc "$rc"
}

desk_check_rc() {
  if [ "$1" != 0 ]; then
    echo "${desk_run:+run $desk_run: }app failed ($1)"
    tail -60 "$desk_log"
    exit 1
  fi
}

# desk_bundle ENTRY OUTFILE [ESBUILD OPTIONS...]: a TypeScript test script bundled for the page.
desk_bundle() {
  local entry=$1 outfile=$2
  shift 2
  "$root/web/node_modules/.bin/esbuild" "$entry" --bundle --format=iife --platform=browser \
    --log-level=warning --outfile="$outfile" "$@"
}

# desk_asked STAGE: whether the running app's report holds a line of that stage (the page asking
# the script to act on a peer).
desk_asked() {
  grep -qs "\"stage\":\"$1\"" "$BX_TEST_REPORT"
}
