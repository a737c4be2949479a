#!/usr/bin/env bash
# The real launcher under a private X server (run through with_xvfb.sh; there is no window
# manager, so the close request is sent the way one would send it).
#
# usage: launcher_smoke_test.sh LAUNCHER X_CLOSE_REQUEST ARTIFACT_DIR
#
# Checks: the page loads and paints; the window is 460 x 820, fixed and undecorated;
# dragging the title bar moves it and pressing a button does not; a close request
# leaves the window open and the page receives "app:close-request"; the page's
# "关闭程序" ends the program through the bridge with exit status 0. Screenshots go to
# ARTIFACT_DIR.
set -euo pipefail

launcher=$1
xclose=$2
artifacts=$3
mkdir -p "$artifacts"

source "$(dirname "${BASH_SOURCE[0]}")/gui_lib.sh"
fail_logs=("$work/events.log" "$work/launcher.out")
on_cleanup() {
  cp "$work/events.log" "$artifacts/events.log" 2>/dev/null || true
  cp "$work/launcher.out" "$artifacts/launcher.out" 2>/dev/null || true
}

# Waits up to $1 seconds for a line matching the regular expression $2 in the log.
wait_line() {
  local seconds=$1 pattern=$2 i
  for ((i = 0; i < seconds * 10; i++)); do
    if grep -qE "$pattern" "$work/events.log" 2>/dev/null; then return 0; fi
    if ! kill -0 "$pid" 2>/dev/null; then fail "launcher ended while waiting for /$pattern/"; fi
    sleep 0.1
  done
  fail "no line /$pattern/ within ${seconds}s"
}

geometry() {  # prints "X Y W H MAPSTATE" of window $1
  xwininfo -id "$1" | awk '
    /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^  Width/ {w=$NF} /^  Height/ {h=$NF} /Map State/ {m=$NF}
    END {print x, y, w, h, m}'
}

"$launcher" >"$work/launcher.out" 2>&1 &
pid=$!

wait_line 90 '^page-painted '
wid=""
for ((i = 0; i < 100; i++)); do
  wid=$(xdotool search --onlyvisible --class tarvex-launcher 2>/dev/null | head -1 || true)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || fail "no visible launcher window"
sleep 1  # let the page settle before the screenshot
import -window root "$artifacts/launcher-loaded.png"

read -r x y w h map < <(geometry "$wid")
[ "$w" = 460 ] && [ "$h" = 820 ] || fail "window is ${w}x${h}, want 460x820"
[ "$map" = IsViewable ] || fail "window map state $map"
hints=$(xprop -id "$wid" _MOTIF_WM_HINTS WM_NORMAL_HINTS)
# flags 0x2 (decorations given), decorations 0x0: no frame, no title bar
grep -q '_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0,' <<<"$hints" || fail "window asks for decorations: $hints"
grep -q 'minimum size: 460 by 820' <<<"$hints" || fail "minimum size: $hints"
grep -q 'maximum size: 460 by 820' <<<"$hints" || fail "maximum size: $hints"
echo "window $wid at $x,$y: 460x820, undecorated, fixed size"
# The application icon reaches the window (after its first mapping), in small sizes only.
icons=""
for _ in $(seq 50); do
  icons=$(xprop -id "$wid" _NET_WM_ICON | grep -oE 'Icon \([0-9]+ x [0-9]+\)' | tr '\n' ' ' || true)
  [ -n "$icons" ] && break
  sleep 0.1
done
[ "$icons" = "Icon (16 x 16) Icon (24 x 24) Icon (32 x 32) Icon (48 x 48) Icon (64 x 64) Icon (128 x 128) " ] ||
  fail "window icons: ${icons:-none}"

# Dragging on the title text moves the window by the pointer's way.
xdotool mousemove $((x + 100)) $((y + 18)) mousedown 1
sleep 0.3
xdotool mousemove $((x + 130)) $((y + 38))
sleep 0.2
xdotool mousemove $((x + 160)) $((y + 58))
sleep 0.3
xdotool mouseup 1
sleep 0.5
read -r x2 y2 _ _ _ < <(geometry "$wid")
[ "$x2" = $((x + 60)) ] && [ "$y2" = $((y + 40)) ] || fail "drag moved the window from $x,$y to $x2,$y2, want +60,+40"
x=$x2 y=$y2
# Pressing on a title bar control (the close button, 40 px wide at the right end of the
# 36 px bar) and dragging away moves nothing; releasing elsewhere is no click either.
xdotool mousemove $((x + 440)) $((y + 18)) mousedown 1
sleep 0.3
xdotool mousemove $((x + 300)) $((y + 300))
sleep 0.3
xdotool mouseup 1
sleep 0.5
read -r x2 y2 _ _ _ < <(geometry "$wid")
[ "$x2,$y2" = "$x,$y" ] || fail "pressing the close button moved the window to $x2,$y2"
echo "title bar drag moves the window; its buttons do not"

# A close request, as Alt+F4 or the taskbar's close would send it.
"$xclose" "$wid"
wait_line 30 '^event app:close-request "close"$'
wait_line 30 '^page-event app:close-request "close"$'
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the launcher ended on a close request"
read -r x3 y3 w3 h3 map3 < <(geometry "$wid")
[ "$map3" = IsViewable ] && [ "${w3}x${h3}" = 460x820 ] && [ "$x3,$y3" = "$x,$y" ] ||
  fail "window after the close request: $map3 ${w3}x${h3} at $x3,$y3"
echo "close request kept the window and reached the page"

# The page's close dialog: "关闭程序" quits through the bridge.
wait_line 30 '^page-button [0-9]+ [0-9]+ 关闭程序$'
import -window root "$artifacts/launcher-close-dialog.png"
read -r bx by < <(grep -E '^page-button [0-9]+ [0-9]+ 关闭程序$' "$work/events.log" | tail -1 | awk '{print $2, $3}')
xdotool mousemove $((x + bx)) $((y + by)) click 1

wait_exit 30 "the launcher did not end after 关闭程序"
grep -q '^call QuitApp$' "$work/events.log" || fail "QuitApp never reached the bridge"
[ "$status" = 0 ] || fail "exit status $status, want 0"
echo "关闭程序 ended the launcher with status 0"
echo "PASS"
