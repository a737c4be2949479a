#!/usr/bin/env bash
# The launcher's tray icon in an XEmbed tray (x_tray_host), under a private X server
# (with_xvfb.sh):
# - "退到托盘" in the page's close dialog takes the window off the screen, the program
#   keeps running and the icon stays;
# - a left click on the icon brings the window back where it was and focuses it;
# - the tray menu's "退出" ends the program while the window is hidden, with status 0
#   and without any question.
#
# usage: launcher_tray_test.sh LAUNCHER X_CLOSE_REQUEST X_TRAY_HOST ARTIFACT_DIR
set -euo pipefail

launcher=$1
xclose=$2
trayhost=$3
artifacts=$4
mkdir -p "$artifacts"

source "$(dirname "${BASH_SOURCE[0]}")/gui_lib.sh"
tray=""
fail_logs=("$work/events.log" "$work/tray.out" "$work/launcher.out")
on_cleanup() {
  if [ -n "$tray" ]; then kill "$tray" 2>/dev/null || true; fi
  cp "$work/events.log" "$artifacts/tray-events.log" 2>/dev/null || true
}
logged() { grep -qE "$1" "$work/events.log" 2>/dev/null; }
map_state() { xwininfo -id "$wid" | awk '/Map State/ {print $NF}'; }
position() { xwininfo -id "$wid" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x "," y}'; }
is_mapped() { [ "$(map_state)" = IsViewable ]; }
is_hidden() { [ "$(map_state)" = IsUnMapped ]; }
alive() { kill -0 "$pid" 2>/dev/null; }

# Asks the page's close dialog for "退到托盘" (the Nth close request of this run).
hide_to_tray() {
  local n=$1 before
  before=$(grep -c '^page-button [0-9]* [0-9]* 退到托盘$' "$work/events.log" || true)
  "$xclose" "$wid"
  wait_for 30 "close dialog $n" bash -c "[ \$(grep -c '^page-button [0-9]* [0-9]* 退到托盘\$' '$work/events.log') -gt $before ]"
  read -r bx by < <(grep -E '^page-button [0-9]+ [0-9]+ 退到托盘$' "$work/events.log" | tail -1 | awk '{print $2, $3}')
  read -r wx wy < <(position | tr , ' ')
  xdotool mousemove $((wx + bx)) $((wy + by)) click 1
  wait_for 20 "the window to hide ($n)" is_hidden
}

# No StatusNotifier host (no session bus): the icon is the XEmbed one.
"$trayhost" >"$work/tray.out" 2>&1 &
tray=$!
wait_for 10 "the tray host" grep -q '^ready$' "$work/tray.out"

"$launcher" >"$work/launcher.out" 2>&1 &
pid=$!
wait_for 90 "the page" logged '^page-painted '
wait_for 30 "the icon to dock" grep -q '^docked ' "$work/tray.out"
read -r _ icon ix iy < <(grep '^docked ' "$work/tray.out" | head -1)
wid=$(xdotool search --onlyvisible --class tarvex-launcher | head -1)
[ -n "$wid" ] || fail "no launcher window"
home=$(position)

hide_to_tray 1
logged '^call HideToTray$' || fail "HideToTray did not reach the bridge"
sleep 0.5
alive || fail "the launcher ended on 退到托盘"
[ "$(xwininfo -id "$icon" | awk '/Map State/ {print $NF}')" = IsViewable ] || fail "the tray icon went away"
import -window root "$artifacts/tray-hidden.png"
echo "退到托盘 hid the window; the icon stays"

xdotool mousemove "$ix" "$iy" click 1
wait_for 20 "the window to come back" is_mapped
[ "$(position)" = "$home" ] || fail "the window came back at $(position), was at $home"
focus=$(xdotool getwindowfocus)
[ "$focus" = "$wid" ] || fail "focus is on $focus, want the window $wid"
echo "a left click on the icon showed and focused the window"

hide_to_tray 2
xdotool mousemove "$ix" "$iy" click 3
sleep 1
import -window root "$artifacts/tray-menu.png"
xdotool key Down Down Return
wait_exit 20 "the tray's 退出 did not end the launcher"
[ "$status" = 0 ] || fail "exit status $status, want 0"
! logged '^call QuitApp$' || fail "the page was involved in the tray's 退出"
echo "the tray's 退出 ended the hidden launcher with status 0"
echo "PASS"
