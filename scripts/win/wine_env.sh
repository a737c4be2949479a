# Sourced by the Windows test scripts: one Wine prefix for the whole stage, kept
# running (the first start of a prefix takes about 13 s, later starts well under one),
# a virtual X display for message boxes, and drive D: mapped to a fresh scratch folder.
# The prefix is made afresh unless TX_WIN_KEEP_PREFIX=1.
#
#   WIN_BUILD   build tree (default build-win); the prefix and the scratch folders live
#               in $WIN_BUILD/wine
# Exports WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES, DISPLAY, TX_WIN_SCRATCH_HOST (the host
# folder behind D:) and TX_WIN_LINK_TARGET_HOST; defines wine_env_stop.

WIN_BUILD="${WIN_BUILD:-build-win}"
WINE_DIR="$(cd "$WIN_BUILD" && pwd)/wine"
export WINE64="${WINE64:-$(command -v wine64 || echo /usr/lib/wine/wine64)}"
export WINESERVER="${WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver)}"
export WINEPREFIX="$WINE_DIR/prefix"
export WINEDEBUG=-all
# No Mono or Gecko installers when the prefix is made: nothing here uses .NET or HTML.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64
export TX_WIN_SCRATCH_HOST="$WINE_DIR/scratch-d"
export TX_WIN_LINK_TARGET_HOST="$WINE_DIR/link-target"
mkdir -p "$WINE_DIR" "$TX_WIN_SCRATCH_HOST" "$TX_WIN_LINK_TARGET_HOST"

WINE_XVFB_PID=""
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    WINE_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    break
  done
fi

# A fresh prefix each time (TX_WIN_KEEP_PREFIX=1 keeps the last one, for quick re-runs):
# the tests' C: is the prefix's, and what an interrupted run left there would stay.
if [ "${TX_WIN_KEEP_PREFIX:-0}" != 1 ] && [ -d "$WINEPREFIX" ]; then
  WINEPREFIX="$WINEPREFIX" "$WINESERVER" -k 2>/dev/null || true
  WINEPREFIX="$WINEPREFIX" "$WINESERVER" -w 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$TX_WIN_SCRATCH_HOST" "$TX_WIN_LINK_TARGET_HOST"
  mkdir -p "$TX_WIN_SCRATCH_HOST" "$TX_WIN_LINK_TARGET_HOST"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine: creating the prefix $WINEPREFIX" >&2
  "$WINE64" wineboot -i >/dev/null 2>&1 || true
fi
# Keep one server up between the many short test processes: a server started by a
# program would exit seconds after it. Started after any earlier server has gone.
"$WINESERVER" -w 2>/dev/null || true
"$WINESERVER" -p 2>/dev/null || true
# Start the prefix's background services now, detached from any output: started by a
# test program they would keep its output pipe open, and CTest would wait on it.
"$WINE64" cmd /c exit </dev/null >/dev/null 2>&1 || true

# D: is the scratch drive the tests' fixture empties (it refuses a drive without the marker).
ln -sfn "$TX_WIN_SCRATCH_HOST" "$WINEPREFIX/dosdevices/d:"
touch "$TX_WIN_SCRATCH_HOST/.tx-scratch-drive"

wine_env_stop() {
  "$WINESERVER" -k 2>/dev/null || true
  "$WINESERVER" -w 2>/dev/null || true
  if [ -n "$WINE_XVFB_PID" ]; then kill "$WINE_XVFB_PID" 2>/dev/null || true; fi
}
