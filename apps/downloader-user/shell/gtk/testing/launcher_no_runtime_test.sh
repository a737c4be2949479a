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

source "$(dirname "${BASH_SOURCE[0]}")/gui_lib.sh"
export TX_FORCE_NO_WEBVIEW2=" Yes "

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
wait_exit 20 "the launcher kept running after the question was closed"
[ "$status" = 0 ] || fail "exit status $status, want 0"
[ ! -e "$work/events.log" ] || fail "the page or the bridge was started: $(cat "$work/events.log")"
[ ! -e "$work/tmp/TarvexDownloader" ] || fail "an installer was extracted"
echo "PASS"
