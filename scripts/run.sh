#!/usr/bin/env bash
# Sets up, builds and starts the launcher. Without a display it starts the dev host
# instead and prints the address to open in a browser. The build tree is build/, or
# $TX_BUILD_DIR (see scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${TX_BUILD_DIR:-build}
bash scripts/setup.sh
bash scripts/build.sh
if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -x "$tree/bin/tarvex-launcher" ]; then
  exec "$tree/bin/tarvex-launcher"
fi
echo "No display: starting the dev host. Open the address below in a browser; Ctrl+C stops it."
exec "$tree/bin/tarvex-devhost" --listen "127.0.0.1:${TX_DEVHOST_PORT:-0}"
