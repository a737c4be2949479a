#!/usr/bin/env bash
# Runs a command against a private Xvfb server. Xvfb picks a free display number
# itself (-displayfd), so tests running at the same time never race for one, as
# `xvfb-run -a` can.
# -noreset: without it the server resets whenever its last client leaves and compiles
# its keymap again with xkbcomp, which now and then hangs and takes the next client with it.
#
# usage: with_xvfb.sh COMMAND [ARG...]
set -euo pipefail

fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo_dir/display" 2>"$fifo_dir/xvfb.log" &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$fifo_dir"
}
trap cleanup EXIT

display=""
if ! read -r -t 30 display <"$fifo_dir/display" || [ -z "$display" ]; then
  echo "with_xvfb: Xvfb did not start" >&2
  cat "$fifo_dir/xvfb.log" >&2 || true
  exit 1
fi
export DISPLAY=":$display"
unset XAUTHORITY
# No session bus here: keep GTK's settings (file chooser state) in memory.
export GSETTINGS_BACKEND=memory
set +e
"$@"
status=$?
set -e
exit "$status"
