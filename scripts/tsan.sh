#!/usr/bin/env bash
# Builds the install pipeline's service tests with ThreadSanitizer and runs them: the
# job table, download queue and installer tests, including those that call pause,
# resume, skip and the table reads from other threads while a run goes on; and the zip
# extractor's tests with several writers.
# A data race makes the test process exit non-zero, so ctest counts it as failed.
#
# Usage: scripts/tsan.sh            (build dir: build-tsan, or $TX_TSAN_BUILD_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
DIR=${TX_TSAN_BUILD_DIR:-build-tsan}

cmake -S . -B "$DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTX_TSAN=ON -DTX_FRONTEND=OFF
ninja -C "$DIR" pipeline_service_test archivex_zip_test

export TSAN_OPTIONS="${TSAN_OPTIONS:-second_deadlock_stack=1 halt_on_error=0}"
# Newer kernels randomise mappings more than older ThreadSanitizer runtimes accept;
# running without address randomisation avoids its "unexpected memory mapping" abort.
RUN=()
if command -v setarch >/dev/null 2>&1 && setarch "$(uname -m)" -R true 2>/dev/null; then
  RUN=(setarch "$(uname -m)" -R)
fi
"${RUN[@]}" ctest --test-dir "$DIR" --output-on-failure -j2 \
  -R '^(JobTable|Queue|ComponentInstall|DiskImageOps|PreviewInstallPaths|OpenComponentFolder|QueueRun|ZipWriters)\.'
