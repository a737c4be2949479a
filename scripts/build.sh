#!/usr/bin/env bash
# Configures the release tree and builds the two programs (the tests are built by
# scripts/test.sh). The tree is build/, or $TX_BUILD_DIR (relative to the checkout);
# a tree configured beforehand keeps its cached options.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${TX_BUILD_DIR:-build}
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(tarvex-devhost)
# The whole list is read before it is searched: a search that stops at its first match
# would leave ninja writing into a closed pipe, and under pipefail its SIGPIPE would
# read as "no launcher".
all_targets=$(ninja -C "$tree" -t targets all 2>/dev/null)
if grep -q '^tarvex-launcher:' <<<"$all_targets"; then
  targets+=(tarvex-launcher)
fi
ninja -C "$tree" "${targets[@]}"
