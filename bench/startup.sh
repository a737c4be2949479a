#!/usr/bin/env bash
# Start-up to first paint of the desktop launcher: the time from starting the process
# until the page has painted (two animation frames after its load event, as reported
# by the page probe that TX_TEST_EVENT_LOG turns on), and until the window is first
# mapped (visible; logged by the program itself).
# Runs the launcher several times on a private Xvfb server, each run right after one of
# the floor (tx-startup-floor: a bare WebKitGTK window of the same size loading a
# one-line page from a custom scheme, timed the same way), and prints the medians and
# the launcher's first paint as a multiple of the floor's (median of the runs' ratios;
# alternating keeps a change in the machine's load from falling on one side only).
#
# usage: bench/startup.sh [LAUNCHER] [RUNS]
#   LAUNCHER  default build/bin/tarvex-launcher
#   RUNS      default 7
#   FLOOR     environment: the floor program, default build/bin/tx-startup-floor
#   FLOOR_ARGS  environment: its arguments, e.g. --software (painted as the launcher paints)
#   MODE      environment: "cold" (each run gets a fresh home: no web storage, shader
#             or web cache of an earlier run, as at a first start), "warm" (one home for
#             all runs, after a first unmeasured one), or "both" (the default)
# The load average is printed too: on a busy machine the figures mean little.
set -euo pipefail
cd "$(dirname "$0")/.."

launcher=${1:-build/bin/tarvex-launcher}
runs=${2:-7}
floor=${FLOOR:-build/bin/tx-startup-floor}
floor_args=${FLOOR_ARGS:-}
[ -x "$launcher" ] || { echo "startup: no launcher at $launcher (build it first)" >&2; exit 1; }
[ -x "$floor" ] || { echo "startup: no floor program at $floor (build tx-startup-floor)" >&2; exit 1; }

work=$(mktemp -d)
xvfb=""
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work" 2>/dev/null || true  # web processes of the last run may still be leaving
}
trap cleanup EXIT

# A private X server; Xvfb picks the display number itself. -noreset: between runs no
# client is left, and the reset that would follow recompiles the keymap (xkbcomp), which
# now and then hangs and takes the next run with it.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
read -r -t 30 display <"$work/display"
export DISPLAY=":$display"
unset XAUTHORITY DBUS_SESSION_BUS_ADDRESS TX_FORCE_NO_WEBVIEW2
export TX_MANIFEST_URL=http://127.0.0.1:9/manifest.json  # no network: the sample loads at once

# A pipe nobody writes to: reading it with a timeout is a sleep without a process.
mkfifo "$work/tick"
exec {tick}<>"$work/tick"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

fresh_home() {  # prints a new, empty home folder
  local dir
  dir=$(mktemp -d "$work/home.XXXXXX")
  mkdir -p "$dir/drives/c" "$dir/drives/d" "$dir/home" "$dir/tmp"
  echo "$dir"
}

one_run() {  # $1: home folder, $2: program; prints "<window ms> <paint ms>"
  local home=$1 program=$2 log=$1/events.log start shown="" painted="" i key value
  rm -f "$log"
  export TX_DRIVES_DIR="$home/drives" HOME="$home/home" TMPDIR="$home/tmp"
  export XDG_DATA_HOME="$home/home/.local/share" XDG_CACHE_HOME="$home/home/.cache"
  export APPDATA='C:\Users\tester\AppData\Roaming' TX_TEST_EVENT_LOG="$log"
  start=$(now_ms)
  $program >/dev/null 2>&1 &  # unquoted: the floor's arguments follow its path
  pid=$!
  # Both marks come from the program's own log, polled with shell built-ins only: a
  # polling process (an X client asking for visible windows every few milliseconds)
  # would take CPU from the start-up it times.
  for ((i = 0; i < 3000; i++)); do
    if [ -f "$log" ]; then
      while read -r key value _; do
        case $key in
          window-mapped) [ -n "$shown" ] || shown=$((value - start)) ;;
          page-painted) [ -n "$painted" ] || painted=$((value - start)) ;;
        esac
      done <"$log"
      [ -n "$shown" ] && [ -n "$painted" ] && break
    fi
    read -r -t 0.02 -u "$tick" _ || true
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  [ -n "$painted" ] || { echo "startup: the page never painted" >&2; exit 1; }
  echo "${shown:-?} $painted"
}

median() { sort -n | awk '{a[NR] = $1} END {if (NR % 2) print a[(NR + 1) / 2]; else print int((a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }

measure() {  # $1: cold or warm
  local mode=$1 home fhome r shown painted fshown fpainted
  : >"$work/results"
  if [ "$mode" = warm ]; then
    home=$(fresh_home)
    fhome=$(fresh_home)
    one_run "$home" "$launcher" >/dev/null  # fills the web storage and caches
    one_run "$fhome" "$floor $floor_args" >/dev/null
  fi
  for ((r = 1; r <= runs; r++)); do
    if [ "$mode" = cold ]; then home=$(fresh_home); fhome=$(fresh_home); fi
    read -r fshown fpainted < <(one_run "$fhome" "$floor $floor_args")
    read -r shown painted < <(one_run "$home" "$launcher")
    echo "$mode run $r: floor ${fshown} / ${fpainted} ms, launcher ${shown} / ${painted} ms (window visible / page painted)"
    echo "$shown $painted $fshown $fpainted $(awk -v a="$painted" -v b="$fpainted" 'BEGIN {printf "%d", 1000 * a / b}')" \
      >>"$work/results"
  done
  local ratio
  ratio=$(awk '{print $5}' "$work/results" | median)
  echo "median of $runs $mode starts: launcher window visible $(awk '{print $1}' "$work/results" | median) ms," \
    "first paint $(awk '{print $2}' "$work/results" | median) ms;" \
    "floor window visible $(awk '{print $3}' "$work/results" | median) ms," \
    "first paint $(awk '{print $4}' "$work/results" | median) ms;" \
    "first-paint ratio $(awk -v r="$ratio" 'BEGIN {printf "%.2f", r / 1000}')"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; floor: $floor $floor_args"
case "${MODE:-both}" in
  cold) measure cold ;;
  warm) measure warm ;;
  both) measure cold; measure warm ;;
  *) echo "startup: MODE must be cold, warm or both" >&2; exit 2 ;;
esac
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
