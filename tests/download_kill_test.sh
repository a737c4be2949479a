#!/usr/bin/env bash
# A download killed with SIGKILL at random moments, then started again, must always end
# with the complete file and the right MD5: what was flushed is resumed with a Range
# request, and nothing half-written is ever taken as done.
# Then, without an MD5 to catch it: a package republished between a kill and the restart
# is fetched whole in its new version, never the old head with the new tail; and a body
# longer than the expected size, or one without end, fails with no file left.
# usage: download_kill_test.sh TX_BENCH
set -euo pipefail
BENCH=$1
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
SERVER_PID=""
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

head -c $((6 * 1024 * 1024)) /dev/urandom > "$WORK/package.bin"
WANT=$(md5sum "$WORK/package.bin" | cut -d' ' -f1)
SIZE=$(stat -c %s "$WORK/package.bin")

python3 "$HERE/slow_range_server.py" "$WORK/package.bin" $((1024 * 1024)) > "$WORK/port" &
SERVER_PID=$!
for _ in $(seq 1 50); do [ -s "$WORK/port" ] && break; sleep 0.1; done
PORT=$(head -1 "$WORK/port")
URL="http://127.0.0.1:$PORT/package.bin"
DEST="$WORK/cache/package.bin"

partial_seen=0
last=0
grew=0
for round in $(seq 1 8); do
  "$BENCH" download "$URL" "$DEST" "$WANT" "$SIZE" >/dev/null 2>&1 &
  pid=$!
  # Somewhere between 0.3 s and 1.1 s into the transfer (the whole file takes ~6 s).
  ms=$((RANDOM % 80 + 30))
  sleep "$((ms / 100)).$(printf %02d $((ms % 100)))"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  size=$(stat -c %s "$DEST" 2>/dev/null || echo 0)
  echo "round $round: killed with $size bytes on disk"
  if [ "$size" -gt 0 ] && [ "$size" -lt "$SIZE" ]; then partial_seen=1; fi
  # Each restart resumes from what the last one flushed: the file never shrinks.
  if [ "$size" -lt "$last" ]; then echo "FAIL: the partial file shrank from $last to $size"; exit 1; fi
  if [ "$size" -gt "$last" ]; then grew=$((grew + 1)); fi
  last=$size
done
if [ "$partial_seen" != 1 ] || [ "$grew" -lt 2 ]; then
  echo "FAIL: no round was killed mid-transfer, the test proved nothing"
  exit 1
fi

timeout 120 "$BENCH" download "$URL" "$DEST" "$WANT" "$SIZE" >/dev/null
GOT=$(md5sum "$DEST" | cut -d' ' -f1)
if [ "$GOT" != "$WANT" ]; then
  echo "FAIL: md5 $GOT, want $WANT"
  exit 1
fi
echo "ok: complete file with the right MD5 after 8 kills"

# ---- a package republished between a kill and the restart ----------------------------
rm -f "$DEST" "$DEST.validator"
"$BENCH" download "$URL" "$DEST" "" "$SIZE" >/dev/null 2>&1 &
pid=$!
# Kill it once some of the old version is on disk (the whole file takes ~6 s).
for _ in $(seq 1 200); do
  [ "$(stat -c %s "$DEST" 2>/dev/null || echo 0)" -gt 0 ] && break
  sleep 0.05
done
sleep 0.3
kill -9 "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
old=$(stat -c %s "$DEST" 2>/dev/null || echo 0)
if [ "$old" -le 0 ] || [ "$old" -ge "$SIZE" ]; then
  echo "FAIL: the old version was not cut mid-transfer ($old bytes), the test proved nothing"
  exit 1
fi
head -c "$SIZE" /dev/urandom > "$WORK/package.new"
mv "$WORK/package.new" "$WORK/package.bin"  # same size, new bytes, new modification time
NEW=$(md5sum "$WORK/package.bin" | cut -d' ' -f1)
timeout 120 "$BENCH" download "$URL" "$DEST" "" "$SIZE" >/dev/null
GOT=$(md5sum "$DEST" | cut -d' ' -f1)
if [ "$GOT" != "$NEW" ]; then
  echo "FAIL: after a republish the file is not the new version ($old bytes of the old one were on disk)"
  exit 1
fi
echo "ok: a republished package is fetched whole ($old bytes of the old version dropped)"

# ---- bodies longer than the expected size --------------------------------------------
for url in "$URL" "http://127.0.0.1:$PORT/endless"; do
  OVER="$WORK/cache/over.bin"
  if timeout 60 "$BENCH" download "$url" "$OVER" "" 213 >/dev/null 2>"$WORK/over.err"; then
    echo "FAIL: $url with an expected size of 213 bytes was reported complete"
    exit 1
  fi
  if [ -e "$OVER" ]; then
    echo "FAIL: $url left $(stat -c %s "$OVER") bytes on disk for a 213-byte package"
    exit 1
  fi
  echo "ok: $url against a size of 213 bytes fails: $(cat "$WORK/over.err")"
done
