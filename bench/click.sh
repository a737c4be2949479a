#!/usr/bin/env bash
# The whole one-click install through the dev host (download, flush, MD5, extraction,
# stamps) against `curl -o FILE URL && sync FILE && md5sum FILE && unzip -o -q FILE -d DIR`
# (tar -xJf / tar --zstd -xf for the tar packages), in alternation, for a zip, a tar.xz
# and a tar.zst made from the machine's own shared libraries. Prints one table: median
# times, the median of the per-round ratios (ours / theirs), CPU seconds, peak memory.
#
#   bench/click.sh
#
# Environment: TX_CLICK_MB (256: MiB of shared libraries in the package)
#   TX_CLICK_RUNS (5)  TX_CLICK_XZ_LEVEL (6: xz preset of the tar.xz)  TX_CLICK_ONLY ("zip tar.xz tar.zst")  TX_BENCH_DIR (bench/out)
#   TX_BUILD_DIR (build)  TX_CLICK_TRACE=1 (our job events with their times, per run)
#   TX_CLICK_WRAP (a command put before the dev host, e.g. "perf record -e cpu-clock -g -o F --")
# Needs: cmake, ninja, curl, zip, unzip, tar, xz, zstd, md5sum, python3.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
mb="${TX_CLICK_MB:-256}"
runs="${TX_CLICK_RUNS:-5}"
xzlevel="${TX_CLICK_XZ_LEVEL:-6}"
only="${TX_CLICK_ONLY:-zip tar.xz tar.zst}"
work="${TX_BENCH_DIR:-$root/bench/out}/click"
build="${TX_BUILD_DIR:-build}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"

for tool in curl zip unzip tar xz zstd md5sum python3; do
  command -v "$tool" >/dev/null || { echo "click.sh: $tool is missing (scripts/setup.sh)"; exit 1; }
done

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTX_FRONTEND=OFF -DTX_TESTS=OFF >/dev/null
fi
ninja -C "$build" tarvex-devhost >/dev/null
devhost="$(cd "$build" && pwd)/bin/tarvex-devhost"

# ---- the package: real shared libraries, the same selection on every run ---------------
stamp="libs $mb v2 xz-$xzlevel"
if [ ! -f "$work/pkg.stamp" ] || [ "$(cat "$work/pkg.stamp")" != "$stamp" ]; then
  rm -rf "$work/tree" "$work"/pkg.*
  mkdir -p "$work/tree"
  # One name per file (several names of one hard-linked file would be stored once by tar
  # and several times by zip), in name order, up to the size asked for.
  (cd /usr/lib/x86_64-linux-gnu && find . -type f -name '*.so*' -printf '%i %s %P\n' | sort -k3 |
    awk -v max=$((mb * 1024 * 1024)) '!seen[$1]++ { if (sum + $2 <= max) { sum += $2; print $3 } }') > "$work/files.txt"
  (cd /usr/lib/x86_64-linux-gnu && tar --hard-dereference -cf - -T "$work/files.txt") | tar -xf - -C "$work/tree"
  (cd "$work" && zip -q -r pkg.zip tree)
  (cd "$work" && tar -cf - tree | xz "-$xzlevel" -T0 > pkg.tar.xz)
  (cd "$work" && tar -cf - tree | zstd -q -3 -T0 > pkg.tar.zst)
  echo "$stamp" > "$work/pkg.stamp"
fi
echo "package: $(du -sm "$work/tree" | cut -f1) MiB in $(wc -l < "$work/files.txt") shared libraries;" \
  "zip $(du -m "$work/pkg.zip" | cut -f1) MiB, tar.xz $(du -m "$work/pkg.tar.xz" | cut -f1) MiB," \
  "tar.zst $(du -m "$work/pkg.tar.zst" | cut -f1) MiB; $runs runs each"

server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true; }
trap cleanup EXIT
coproc SERVER { exec python3 bench/serve.py "$work"; }
server_pid=$SERVER_PID
read -r port <&"${SERVER[0]}"

# shellcheck disable=SC2086
python3 bench/click.py "$devhost" "$work" "$port" "$runs" $only
rm -rf "$work/host" "$work/theirs.out" "$work"/theirs.*
