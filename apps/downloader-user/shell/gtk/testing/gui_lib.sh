# Shared by the window tests: a private work folder and environment for the launcher,
# clean-up on exit, and small waiting helpers. Source it after `set -euo pipefail`.
#
# After sourcing: $work is the folder, $pid is to hold the launcher's process id.
# A script may define `on_cleanup` (runs before the folder goes) and list in
# `fail_logs` the files that `fail` prints.

work=$(mktemp -d)
pid=""
fail_logs=("$work/launcher.out")

gui_cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  if declare -F on_cleanup >/dev/null; then on_cleanup || true; fi
  rm -rf "$work"
}
trap gui_cleanup EXIT

fail() {
  local f
  echo "FAIL: $*" >&2
  for f in "${fail_logs[@]}"; do
    echo "--- $(basename "$f")" >&2
    cat "$f" >&2 || true
  done
  exit 1
}

# wait_for SECONDS WHAT COMMAND...: polls COMMAND every 0.1 s; fails naming WHAT.
wait_for() {
  local seconds=$1 what=$2 i
  shift 2
  for ((i = 0; i < seconds * 10; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for $what"
}

# wait_exit SECONDS WHAT: waits for the launcher to end and sets $status to its exit
# status; fails naming WHAT when it keeps running.
wait_exit() {
  local seconds=$1 what=$2 i
  status=""
  for ((i = 0; i < seconds * 10; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      set +e
      wait "$pid"
      status=$?
      set -e
      pid=""
      return 0
    fi
    sleep 0.1
  done
  fail "$what"
}

# Private drives, home and temporary folders; the page's and bridge's event log; the
# catalogue fetch kept on loopback so it fails at once and the built-in sample is used.
mkdir -p "$work/drives/c" "$work/drives/d" "$work/home" "$work/tmp"
export TX_DRIVES_DIR="$work/drives" HOME="$work/home" TMPDIR="$work/tmp"
export XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache"
export APPDATA='C:\Users\tester\AppData\Roaming'
export TX_TEST_EVENT_LOG="$work/events.log"
export TX_MANIFEST_URL=http://127.0.0.1:9/manifest.json
unset TX_FORCE_NO_WEBVIEW2 DBUS_SESSION_BUS_ADDRESS
