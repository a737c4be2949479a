#!/usr/bin/env bash
# scripts/build.sh against stand-in cmake and ninja programs: it asks ninja for both
# programs when the tree has the launcher's target and for the dev host alone when it
# has not. The stand-in ninja lists the launcher's target early and then a long list,
# so a reader that stops at its first match leaves ninja writing into a closed pipe.
#
# usage: build_script_test.sh SOURCE_DIR
set -euo pipefail

src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"

cat >"$work/bin/cmake" <<'SH'
#!/usr/bin/env bash
exit 0
SH
cat >"$work/bin/ninja" <<'SH'
#!/usr/bin/env bash
# -C DIR -t targets all: the target list; -C DIR TARGET...: records what was asked for.
if [ "${3:-}" = -t ]; then
  [ "${TARGETS_WITH_LAUNCHER:-1}" = 1 ] && echo 'tarvex-launcher: phony'
  echo 'tarvex-devhost: phony'
  for ((i = 0; i < 20000; i++)); do echo "libs/x/CMakeFiles/t.dir/f$i.cpp.o: CXX_COMPILER__t_RelWithDebInfo"; done
  exit 0
fi
shift 2
echo "$*" >>"$NINJA_LOG"
SH
chmod +x "$work/bin/cmake" "$work/bin/ninja"

for case in "1 tarvex-devhost tarvex-launcher" "0 tarvex-devhost"; do
  read -r with want <<<"$case"
  : >"$work/ninja.log"
  if ! PATH="$work/bin:$PATH" NINJA_LOG="$work/ninja.log" TARGETS_WITH_LAUNCHER=$with \
       TX_BUILD_DIR="$work/tree" bash "$src/scripts/build.sh" >"$work/out" 2>&1; then
    cat "$work/out" >&2
    echo "FAIL: build.sh failed (launcher target listed: $with)" >&2
    exit 1
  fi
  got=$(cat "$work/ninja.log")
  if [ "$got" != "$want" ]; then
    echo "FAIL: launcher target listed: $with; ninja was asked for '$got', want '$want'" >&2
    exit 1
  fi
done
echo PASS
