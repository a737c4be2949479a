#!/usr/bin/env bash
# Times the launcher's own code (build/bin/tx-bench) against the reference tools, in one
# run and in alternation, and prints for each pair the median elapsed-time ratio
# (ours / theirs), the median CPU-time ratio (user + system, children included: on a
# shared machine elapsed time also measures the neighbours) and our peak memory:
#   download  tx-bench download      vs  curl -o FILE && sync FILE   (1 GiB over loopback)
#   md5       tx-bench md5           vs  md5sum
#   zip       tx-bench extract       vs  unzip -o -q        (~2,000 files, 512 MiB)
#   tar.xz    tx-bench extract       vs  tar -xJf
#   tar.zst   tx-bench extract       vs  tar --zstd -xf
#
# Environment (defaults are the full benchmark; CI sets small sizes):
#   TX_BENCH_DOWNLOAD_MB (1024)  TX_BENCH_TREE_MB (512)  TX_BENCH_FILES (2000)
#   TX_BENCH_RUNS (5)            TX_BENCH_DIR (bench/out) TX_BUILD_DIR (build)
#   TX_BENCH_ONLY (all; or a list such as "zip tar.zst")
# Needs: cmake, ninja, curl, unzip, zip, tar, xz, zstd, md5sum, python3, GNU time.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

download_mb="${TX_BENCH_DOWNLOAD_MB:-1024}"
tree_mb="${TX_BENCH_TREE_MB:-512}"
files="${TX_BENCH_FILES:-2000}"
runs="${TX_BENCH_RUNS:-5}"
work="${TX_BENCH_DIR:-$root/bench/out}"
build="${TX_BUILD_DIR:-build}"
only="${TX_BENCH_ONLY:-download md5 zip tar.xz tar.zst}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"

for tool in curl unzip zip tar xz zstd md5sum python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (scripts/setup.sh)"; exit 1; }
done

# ---- the tool ----------------------------------------------------------------------
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DTX_FRONTEND=OFF -DTX_TESTS=OFF >/dev/null
fi
ninja -C "$build" tx-bench >/dev/null
bench="$root/$build/bin/tx-bench"
[ -x "$bench" ] || bench="$build/bin/tx-bench"

# ---- inputs ------------------------------------------------------------------------
echo "inputs: download ${download_mb} MiB, tree ${tree_mb} MiB in ${files} files, ${runs} runs each"
python3 bench/make_inputs.py "$work" "$tree_mb" "$files" "$download_mb"
stamp="$(cat "$work/tree.stamp")"
if [ ! -f "$work/archives.stamp" ] || [ "$(cat "$work/archives.stamp")" != "$stamp" ]; then
  rm -f "$work"/tree.zip "$work"/tree.tar.xz "$work"/tree.tar.zst
  (cd "$work" && zip -q -r tree.zip tree)
  (cd "$work" && tar -cf - tree | xz -6 -T0 > tree.tar.xz)
  (cd "$work" && tar -cf - tree | zstd -q -3 -T0 > tree.tar.zst)
  echo "$stamp" > "$work/archives.stamp"
fi

# ---- loopback server ----------------------------------------------------------------
server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [[ " $only " == *" download "* ]]; then
  coproc SERVER { exec python3 bench/serve.py "$work"; }
  server_pid=$SERVER_PID
  read -r port <&"${SERVER[0]}"
  url="http://127.0.0.1:$port/download.bin"
fi

# ---- measuring ---------------------------------------------------------------------
# measure FILE CMD...: runs CMD under GNU time; appends "elapsed cpu kib" to FILE.
measure() {
  local out="$1"; shift
  /usr/bin/time -f '%e %U %S %M' -o "$work/.time" "$@" >/dev/null 2>"$work/.stderr" || {
    echo "compare.sh: failed: $*"; cat "$work/.stderr"; exit 1; }
  awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}' "$work/.time" >> "$out"
}
median() { sort -n | awk '{a[NR]=$1} END {if (NR % 2) print a[(NR+1)/2]; else printf "%.3f\n", (a[NR/2]+a[NR/2+1])/2}'; }

results="$work/results.txt"
: > "$results"
printf '%-9s %8s %8s %7s %8s %8s %7s %8s %9s\n' pair ours_s theirs_s ratio ours_cpu their_cpu cpu_rat target peak_MiB |
  tee -a "$results"

# pair NAME TARGET PREP_OURS PREP_THEIRS OURS... -- THEIRS...: each PREP runs before
# every run of its side (not timed), so both sides' last outputs stay for checking.
pair() {
  local name="$1" target="$2" prep_ours="$3" prep_theirs="$4"; shift 4
  local ours=() theirs=() seen=0
  for a in "$@"; do
    if [ "$a" = "--" ]; then seen=1; continue; fi
    if [ $seen = 0 ]; then ours+=("$a"); else theirs+=("$a"); fi
  done
  : > "$work/.ours"; : > "$work/.theirs"
  for ((i = 0; i < runs; i++)); do
    eval "$prep_ours"; measure "$work/.ours" "${ours[@]}"
    eval "$prep_theirs"; measure "$work/.theirs" "${theirs[@]}"
  done
  local o t oc tc peak
  o="$(cut -d' ' -f1 "$work/.ours" | median)"
  t="$(cut -d' ' -f1 "$work/.theirs" | median)"
  oc="$(cut -d' ' -f2 "$work/.ours" | median)"
  tc="$(cut -d' ' -f2 "$work/.theirs" | median)"
  peak="$(cut -d' ' -f3 "$work/.ours" | sort -n | tail -1)"
  printf '%-9s %8s %8s %7.3f %8s %8s %7.3f %8s %9.1f\n' "$name" "$o" "$t" "$(ratio "$o" "$t")" \
    "$oc" "$tc" "$(ratio "$oc" "$tc")" "$target" "$(echo "$peak" | awk '{print $1 / 1024}')" | tee -a "$results"
}
ratio() { echo "$1 $2" | awk '{print ($2 > 0 ? $1 / $2 : 0)}'; }

for what in $only; do
  case "$what" in
    download)
      pair download "<=1.111" "rm -f '$work/dl.ours'; sync" "rm -f '$work/dl.curl'; sync" \
        "$bench" download "$url" "$work/dl.ours" -- \
        sh -c "curl -s -o '$work/dl.curl' '$url' && sync '$work/dl.curl'"
      cmp -s "$work/dl.ours" "$work/download.bin" || { echo "compare.sh: download differs"; exit 1; }
      ;;
    md5)
      want="$(md5sum "$work/download.bin" | cut -d' ' -f1)"
      got="$("$bench" md5 "$work/download.bin" | cut -d' ' -f1)"
      [ "$want" = "$got" ] || { echo "compare.sh: md5 differs: $got vs $want"; exit 1; }
      pair md5 "<=1.0" ":" ":" "$bench" md5 "$work/download.bin" -- md5sum "$work/download.bin"
      ;;
    zip)
      pair zip "<=1.05" "rm -rf '$work/x.ours'; sync" "rm -rf '$work/x.theirs'; mkdir -p '$work/x.theirs'; sync" \
        "$bench" extract "$work/tree.zip" "$work/x.ours" -- \
        unzip -o -q "$work/tree.zip" -d "$work/x.theirs"
      diff -r -q "$work/x.ours" "$work/x.theirs" >/dev/null || { echo "compare.sh: zip trees differ"; exit 1; }
      ;;
    tar.xz)
      pair tar.xz "<=1.05" "rm -rf '$work/x.ours'; sync" "rm -rf '$work/x.theirs'; mkdir -p '$work/x.theirs'; sync" \
        "$bench" extract "$work/tree.tar.xz" "$work/x.ours" -- \
        tar -xJf "$work/tree.tar.xz" -C "$work/x.theirs"
      diff -r -q "$work/x.ours" "$work/x.theirs" >/dev/null || { echo "compare.sh: tar.xz trees differ"; exit 1; }
      ;;
    tar.zst)
      pair tar.zst "<=1.05" "rm -rf '$work/x.ours'; sync" "rm -rf '$work/x.theirs'; mkdir -p '$work/x.theirs'; sync" \
        "$bench" extract "$work/tree.tar.zst" "$work/x.ours" -- \
        tar --zstd -xf "$work/tree.tar.zst" -C "$work/x.theirs"
      diff -r -q "$work/x.ours" "$work/x.theirs" >/dev/null || { echo "compare.sh: tar.zst trees differ"; exit 1; }
      ;;
    *) echo "compare.sh: unknown pair $what"; exit 2 ;;
  esac
done
rm -rf "$work/x.ours" "$work/x.theirs" "$work/dl.ours" "$work/dl.curl"
echo "machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$results"
