#!/usr/bin/env bash
# Builds the Windows programs build-win/bin/tarvex-devhost.exe and build-win/bin/tx-bench.exe:
# installs the cross toolchain, builds (or reuses) the static Windows libraries, builds
# the page, and cross-compiles.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup.sh
bash scripts/win/setup.sh
DEPS=$(bash scripts/win/deps.sh | tail -1)
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DTX_WIN_DEPS="$DEPS" -DCMAKE_BUILD_TYPE=Release -DTX_TESTS=OFF
ninja -C build-win -j"${TX_WIN_JOBS:-2}" tarvex-devhost tx-bench
ls -l build-win/bin/*.exe
