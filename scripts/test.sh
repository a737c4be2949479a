#!/usr/bin/env bash
# Sets up, builds and runs every test: the C++ unit tests (plain, then under
# AddressSanitizer + UndefinedBehaviorSanitizer, and the concurrency tests under
# ThreadSanitizer), the page's unit tests, the end-to-end browser tests, the window
# test under Xvfb, the Windows cross-build with its tests under Wine, and short fuzzing
# runs. Ends with one line "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
LOGS="$ROOT/build/test-logs"

bash scripts/setup.sh || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }
mkdir -p "$LOGS"

PASSED=0
FAILED=0
STAGES_FAILED=()

count_ctest() {  # $1 = stage name, $2 = log
  local line total failed
  line=$(grep -E "tests passed, [0-9]+ tests? failed out of [0-9]+" "$2" | tail -1)
  if [ -z "$line" ]; then
    FAILED=$((FAILED + 1)); STAGES_FAILED+=("$1"); return
  fi
  failed=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
  total=$(echo "$line" | sed -E 's/.* failed out of ([0-9]+).*/\1/')
  PASSED=$((PASSED + total - failed)); FAILED=$((FAILED + failed))
  [ "$failed" = 0 ] || STAGES_FAILED+=("$1")
}

stage() { echo; echo "=== $* ==="; }

# 1. Release build and its tests.
stage "build (release)"
if cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$LOGS/cmake.log" 2>&1 &&
   ninja -C build >"$LOGS/build.log" 2>&1; then
  stage "C++ tests"
  ctest --test-dir build -j2 --output-on-failure >"$LOGS/ctest.log" 2>&1
  tail -n 40 "$LOGS/ctest.log"
  count_ctest "ctest" "$LOGS/ctest.log"
else
  tail -n 60 "$LOGS/cmake.log" "$LOGS/build.log"
  FAILED=$((FAILED + 1)); STAGES_FAILED+=("build")
fi

# 2. The same unit tests under AddressSanitizer and UndefinedBehaviorSanitizer.
stage "build (asan+ubsan)"
if cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTX_SANITIZE=ON -DTX_SHELL=OFF \
      -DTX_FRONTEND=OFF -DTX_PAGE_DIST="$ROOT/build/apps/downloader-user/frontend/dist" >"$LOGS/cmake-asan.log" 2>&1 &&
   ninja -C build-asan >"$LOGS/build-asan.log" 2>&1; then
  stage "C++ tests (asan+ubsan)"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan -j2 --output-on-failure >"$LOGS/ctest-asan.log" 2>&1
  tail -n 40 "$LOGS/ctest-asan.log"
  count_ctest "ctest-asan" "$LOGS/ctest-asan.log"
else
  tail -n 60 "$LOGS/cmake-asan.log" "$LOGS/build-asan.log"
  FAILED=$((FAILED + 1)); STAGES_FAILED+=("build-asan")
fi

# 3. Concurrency tests under ThreadSanitizer.
if [ -x scripts/tsan.sh ] || [ -f scripts/tsan.sh ]; then
  stage "C++ concurrency tests (tsan)"
  bash scripts/tsan.sh >"$LOGS/tsan.log" 2>&1
  tail -n 30 "$LOGS/tsan.log"
  count_ctest "tsan" "$LOGS/tsan.log"
fi

# 4. The page end to end in Chromium against the real dev host (its unit tests run in CTest).
FRONT=apps/downloader-user/frontend
if [ -f "$FRONT/package.json" ]; then
  if grep -q '"test:e2e"' "$FRONT/package.json"; then
    stage "page end-to-end tests (chromium + dev host)"
    (cd "$FRONT" && TX_DEVHOST="$ROOT/build/bin/tarvex-devhost" npm run --silent test:e2e) >"$LOGS/e2e.log" 2>&1
    rc=$?
    tail -n 30 "$LOGS/e2e.log"
    line=$(grep -E "^[0-9]+ passed, [0-9]+ failed" "$LOGS/e2e.log" | tail -1)
    if [ -n "$line" ]; then
      ep=$(echo "$line" | sed -E 's/^([0-9]+) passed.*/\1/'); ef=$(echo "$line" | sed -E 's/.* ([0-9]+) failed.*/\1/')
      PASSED=$((PASSED + ep)); FAILED=$((FAILED + ef))
      { [ "$ef" = 0 ] && [ $rc = 0 ]; } || STAGES_FAILED+=("e2e")
      [ $rc = 0 ] || [ "$ef" != 0 ] || FAILED=$((FAILED + 1))
    else
      FAILED=$((FAILED + 1)); STAGES_FAILED+=("e2e")
    fi
  fi
fi

# 5. The Windows build: static libraries from Debian's source packages (cached outside
#    the clone), the cross-build, the C++ tests and the page's end-to-end tests under Wine.
#    From an empty dependency cache it takes about 17 minutes on two cores (7 of them
#    building the libraries), about 10 once the cache is filled. TX_WINDOWS_STAGE=0
#    leaves it out.
if [ "${TX_WINDOWS_STAGE:-1}" = 1 ] && [ -f scripts/win/test.sh ]; then
  stage "Windows: cross-build and tests under Wine"
  LOGS="$LOGS/win" PAGE_DIST="$ROOT/build/apps/downloader-user/frontend/dist" \
    bash scripts/win/test.sh >"$LOGS/win.log" 2>&1
  tail -n 40 "$LOGS/win.log"
  line=$(grep -E "^[0-9]+ passed, [0-9]+ failed$" "$LOGS/win.log" | tail -1)
  if [ -n "$line" ]; then
    wp=$(echo "$line" | sed -E 's/^([0-9]+) passed.*/\1/'); wf=$(echo "$line" | sed -E 's/.* ([0-9]+) failed.*/\1/')
    PASSED=$((PASSED + wp)); FAILED=$((FAILED + wf))
    [ "$wf" = 0 ] || STAGES_FAILED+=("windows")
  else
    FAILED=$((FAILED + 1)); STAGES_FAILED+=("windows")
  fi
fi

# 6. Short fuzzing runs (the long ones are run by hand: fuzz/run.sh SECONDS).
if [ -f fuzz/run.sh ]; then
  stage "fuzzing (short)"
  if TX_FUZZ_JOBS="${TX_FUZZ_JOBS:-2}" bash fuzz/run.sh "${TX_FUZZ_SECONDS:-15}" >"$LOGS/fuzz.log" 2>&1; then
    PASSED=$((PASSED + 1))
  else
    FAILED=$((FAILED + 1)); STAGES_FAILED+=("fuzz")
  fi
  tail -n 15 "$LOGS/fuzz.log"
fi

echo
[ -f "$LOGS/win.log" ] && grep -h "^not run under wine" "$LOGS/win.log"
if [ ${#STAGES_FAILED[@]} -gt 0 ]; then echo "failed stages: ${STAGES_FAILED[*]} (logs in $LOGS)"; fi
echo "$PASSED passed, $FAILED failed"
[ "$FAILED" = 0 ] && [ ${#STAGES_FAILED[@]} = 0 ]
