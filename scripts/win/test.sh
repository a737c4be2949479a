#!/usr/bin/env bash
# The Windows stage: builds the static Windows libraries (or takes them from the cache),
# cross-builds the core, the dev host and the benchmark tool into build-win/, runs every
# C++ test through wine64 (CTest's cross-compiling emulator, one test at a time: the tests
# share the scratch drive D:), then the page's end-to-end tests once against
# tarvex-devhost.exe. Ends with one line "N passed, N failed".
#
#   PAGE_DIST   built page to embed (default: the Linux build's, build/.../dist)
#   LOGS        folder for the logs (default build-win/logs)
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
WIN_BUILD="$ROOT/build-win"
LOGS="${LOGS:-$WIN_BUILD/logs}"
PAGE_DIST="${PAGE_DIST:-$ROOT/build/apps/downloader-user/frontend/dist}"
mkdir -p "$LOGS"
PASSED=0
FAILED=0

# Tests that cannot run under Wine, and why (printed in the closing note).
#  - ProductActionsTest.* and OpenComponentFolder.OpensTheJobFolder: they watch a fake
#    xdg-open on PATH; the Windows build hands files, folders and addresses to the
#    Windows shell instead (an explorer window that would hold CTest's output pipe open).
#  - download_kill_test: a shell script that starts tx-bench with host paths and kills it
#    with SIGKILL at sub-second moments; it is not adapted to start the .exe under Wine
#    (resuming after an interrupted transfer is covered by the fetch tests, which run).
# Skipped inside a test under Wine (GTEST_SKIP, reason in the test): removing a link the
# host made, code page 54936 (GB18030), long names in the Windows libarchive build.
EXCLUDE="${TX_WIN_EXCLUDE:-^(ProductActionsTest\\..*|OpenComponentFolder\\.OpensTheJobFolder|download_kill_test)$}"

finish() {
  [ "$(type -t wine_env_stop)" = function ] && wine_env_stop
  echo "$PASSED passed, $FAILED failed"
  [ "$FAILED" = 0 ] && [ "$PASSED" -gt 0 ]
  exit $?
}

echo "--- setup"
if ! bash scripts/win/setup.sh >"$LOGS/setup.log" 2>&1; then
  tail -n 20 "$LOGS/setup.log"
  FAILED=1
  finish
fi

echo "--- dependencies"
if ! DEPS=$(bash scripts/win/deps.sh 2>"$LOGS/deps.log" | tail -1) || [ ! -f "$DEPS/.complete" ]; then
  tail -n 40 "$LOGS/deps.log"
  FAILED=1
  finish
fi
echo "deps: $DEPS"

echo "--- wine"
WIN_BUILD="$WIN_BUILD"
mkdir -p "$WIN_BUILD"
# shellcheck source=scripts/win/wine_env.sh
source scripts/win/wine_env.sh

echo "--- cross-build"
if ! cmake -S . -B "$WIN_BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
      -DTX_WIN_DEPS="$DEPS" -DCMAKE_BUILD_TYPE=Release -DTX_FRONTEND=OFF -DTX_PAGE_DIST="$PAGE_DIST" \
      >"$LOGS/cmake.log" 2>&1 ||
   ! ninja -C "$WIN_BUILD" -j"${TX_WIN_JOBS:-2}" >"$LOGS/build.log" 2>&1; then
  tail -n 60 "$LOGS/cmake.log" "$LOGS/build.log"
  FAILED=1
  finish
fi
ls -l "$WIN_BUILD"/bin/*.exe

echo "--- C++ tests under wine"
ctest --test-dir "$WIN_BUILD" -j1 --output-on-failure --timeout 300 -E "$EXCLUDE" >"$LOGS/ctest.log" 2>&1
tail -n 30 "$LOGS/ctest.log"
line=$(grep -E "tests passed, [0-9]+ tests? failed out of [0-9]+" "$LOGS/ctest.log" | tail -1)
if [ -n "$line" ]; then
  f=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
  n=$(echo "$line" | sed -E 's/.* failed out of ([0-9]+).*/\1/')
  PASSED=$((PASSED + n - f)); FAILED=$((FAILED + f))
else
  FAILED=$((FAILED + 1))
fi
excluded=$(ctest --test-dir "$WIN_BUILD" -N -R "$EXCLUDE" 2>/dev/null | grep -cE "^ *Test +#")
echo "not run under wine: $excluded tests matching $EXCLUDE (they watch the Linux xdg-open stand-in, or drive the Linux tx-bench by host paths and SIGKILL)"

FRONT=apps/downloader-user/frontend
if [ -f "$FRONT/package.json" ] && [ ! -d "$FRONT/node_modules" ]; then
  echo "page end-to-end tests: no $FRONT/node_modules (scripts/setup.sh installs them)"
  FAILED=$((FAILED + 1))
elif [ -f "$FRONT/package.json" ]; then
  echo "--- page end-to-end tests against tarvex-devhost.exe under wine"
  (cd "$FRONT" && TX_DEVHOST="$ROOT/scripts/win/devhost_wine.sh" TX_DEVHOST_EXE="$WIN_BUILD/bin/tarvex-devhost.exe" \
     TX_E2E_WINDOWS=1 TX_E2E_STAND_IN_EXE="$WIN_BUILD/tests/tx_stand_in_exe.exe" npm run --silent test:e2e) >"$LOGS/e2e.log" 2>&1
  tail -n 20 "$LOGS/e2e.log"
  line=$(grep -E "^[0-9]+ passed, [0-9]+ failed" "$LOGS/e2e.log" | tail -1)
  if [ -n "$line" ]; then
    PASSED=$((PASSED + $(echo "$line" | sed -E 's/^([0-9]+) passed.*/\1/')))
    FAILED=$((FAILED + $(echo "$line" | sed -E 's/.* ([0-9]+) failed.*/\1/')))
  else
    FAILED=$((FAILED + 1))
  fi
fi
finish
