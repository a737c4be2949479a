#!/usr/bin/env bash
# The launcher with TX_FORCE_NO_WEBVIEW2 set, under a private X server (with_xvfb.sh):
# the web runtime question comes first, in a message box captioned "Tarvex 产品下载器";
# closing it without an answer counts as No, and the program ends with status 0
# before any window, page or tray exists.
#
# usage: launcher_no_runtime_test.sh LAUNCHER X_CLOSE_REQUEST ARTIFACT_DIR
set -euo pipefail

launcher=$1
xclose=$2
artifacts=$3
mkdir -p "$artifacts"

work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  cat "$work/launcher.out" >&2 || true
  exit 1
}

mkdir -p "$work/drives/c" "$work/drives/d" "$work/home" "$work/tmp"
export TX_DRIVES_DIR="$work/drives" HOME="$work/home" TMPDIR="$work/tmp"
export XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache"
export APPDATA='C:\Users\tester\AppData\Roaming'
export TX_TEST_EVENT_LOG="$work/events.log"
export TX_FORCE_NO_WEBVIEW2=" Yes "
unset DBUS_SESSION_BUS_ADDRESS

"$launcher" >"$work/launcher.out" 2>&1 &
pid=$!

box=""
for ((i = 0; i < 300; i++)); do
  box=$(xdotool search --onlyvisible --class tarvex-launcher 2>/dev/null | head -1 || true)
  [ -n "$box" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the launcher ended without asking"
  sleep 0.1
done
[ -n "$box" ] || fail "no message box"
sleep 1
import -window root "$artifacts/runtime-question.png"

title=$(xprop -id "$box" _NET_WM_NAME)
[ "$title" = '_NET_WM_NAME(UTF8_STRING) = "Tarvex 产品下载器"' ] || fail "box caption: $title"
count=$(xdotool search --onlyvisible --class tarvex-launcher | wc -l)
[ "$count" = 1 ] || fail "$count windows while the question is open, want only the box"
size=$(xwininfo -id "$box" | awk '/^  Width/ {w=$NF} /^  Height/ {h=$NF} END {print w "x" h}')
[ "$size" != 460x820 ] || fail "the main window is showing"

"$xclose" "$box"
status=""
for ((i = 0; i < 200; i++)); do
  if ! kill -0 "$pid" 2>/dev/null; then
    set +e
    wait "$pid"
    status=$?
    set -e
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "the launcher kept running after the question was closed"
pid=""
[ "$status" = 0 ] || fail "exit status $status, want 0"
[ ! -e "$work/events.log" ] || fail "the page or the bridge was started: $(cat "$work/events.log")"
[ ! -e "$work/tmp/TarvexDownloader" ] || fail "an installer was extracted"
echo "PASS"
