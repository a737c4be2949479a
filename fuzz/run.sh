#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-19 in their own build tree and runs each one
# for SECONDS seconds (default 60), one after another, under nice.
#   fuzz/run.sh 20                      # CI: a short run of every target
#   fuzz/run.sh 600 fuzz_zip            # one target for ten minutes
# Environment: TX_FUZZ_BUILD (build tree, default build-fuzz), TX_FUZZ_JOBS (ninja -j, 1).
# Findings are written to <build>/fuzz/findings/<target>/; the script fails when a target
# finds a crash, a leak or a time-out.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
build="${TX_FUZZ_BUILD:-build-fuzz}"
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  targets=(fuzz_package_ext fuzz_zip fuzz_tar fuzz_manifest)
fi

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DTX_FUZZ=ON -DTX_TESTS=OFF -DTX_FRONTEND=OFF >/dev/null
nice ninja -C "$build" -j "${TX_FUZZ_JOBS:-1}" fuzz_seeds "${targets[@]}"

out="$build/fuzz"
"$out/fuzz_seeds" "$PWD/$out/seeds"
mkdir -p "$out/seeds/manifest"
cp libs/manifest/sample_manifest.json "$out/seeds/manifest/" 2>/dev/null || true

status=0
for t in "${targets[@]}"; do
  corpus="$out/corpus/$t"
  findings="$out/findings/$t"
  mkdir -p "$corpus" "$findings"
  case "$t" in
    fuzz_package_ext) seeds="$out/seeds/package_ext" ;;
    fuzz_zip) seeds="$out/seeds/zip" ;;
    fuzz_tar) seeds="$out/seeds/tar" ;;
    fuzz_manifest) seeds="$out/seeds/manifest" ;;
    *) seeds="" ;;
  esac
  echo "fuzz: $t for ${seconds}s"
  if ! nice "$out/$t" "$corpus" ${seeds:+"$seeds"} \
      -max_total_time="$seconds" -max_len=65536 -timeout=30 -rss_limit_mb=3072 \
      -print_final_stats=1 -artifact_prefix="$findings/" >"$out/$t.log" 2>&1; then
    echo "fuzz: $t FAILED (see $out/$t.log and $findings/)"
    tail -40 "$out/$t.log"
    status=1
  else
    grep -E 'stat::number_of_executed_units|cov:' "$out/$t.log" | tail -2
  fi
done
exit $status
