#!/usr/bin/env bash
# The README's run command, `bash scripts/run.sh`, on a fresh build tree under a private
# X server (run through with_xvfb.sh): it must build the launcher and open its window,
# not fall back to the dev host.
#
# The tree is configured beforehand without the page build (the page already built for
# this test run is embedded) so that only the C++ of the two programs is compiled;
# scripts/build.sh keeps those cached options. The tree is removed when the test passes.
#
# usage: run_command_test.sh SOURCE_DIR TREE PAGE_DIST ARTIFACT_DIR
set -euo pipefail

src=$1
tree=$2
page_dist=$3
artifacts=$4
mkdir -p "$artifacts"

source "$src/apps/downloader-user/shell/gtk/testing/gui_lib.sh"
fail_logs=("$work/launcher.out" "$work/events.log")
on_cleanup() { cp "$work/launcher.out" "$artifacts/run.out" 2>/dev/null || true; }

rm -rf "$tree"
cmake -S "$src" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTX_FRONTEND=OFF \
  -DTX_PAGE_DIST="$page_dist" >"$work/launcher.out" 2>&1 || fail "configuring the fresh tree"

TX_BUILD_DIR="$tree" bash "$src/scripts/run.sh" >>"$work/launcher.out" 2>&1 &
pid=$!

# The build comes first: allow it its time, but stop at once when the script ends or
# falls back to the dev host.
wid=""
for ((i = 0; i < 9000; i++)); do
  if grep -q 'No display\|devhost listening' "$work/launcher.out"; then fail "run.sh started the dev host"; fi
  if ! kill -0 "$pid" 2>/dev/null; then fail "run.sh ended without a window"; fi
  wid=$(xdotool search --onlyvisible --class tarvex-launcher 2>/dev/null | head -1 || true)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || fail "no launcher window"
exe=$(readlink "/proc/$pid/exe")
[ "$exe" = "$(cd "$tree" && pwd)/bin/tarvex-launcher" ] || fail "the window's process is $exe"
# The page inside it loads and paints.
wait_for 90 "the page to paint" grep -q '^page-painted ' "$work/events.log"
import -window root "$artifacts/run-command.png" || true
echo "run.sh built the launcher and opened its window ($wid) with its page"

kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""
rm -rf "$tree"
echo PASS
