#!/usr/bin/env bash
# Configures the release tree build/ and builds the two programs (the tests are built
# by scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(tarvex-devhost)
if ninja -C build -t targets all 2>/dev/null | grep -q '^tarvex-launcher:'; then
  targets+=(tarvex-launcher)
fi
ninja -C build "${targets[@]}"
