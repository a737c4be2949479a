#!/usr/bin/env bash
# Starts tarvex-devhost.exe under Wine the way the page's end-to-end harness starts the
# Linux dev host: the harness's drives folder entry "d" becomes drive D: of the shared
# prefix (see wine_env.sh), and the host folders it names in HOME, TMPDIR and APPDATA
# are handed to the Windows program in Windows form (Wine shows the host's root as Z:).
#   TX_DEVHOST_EXE   the program (default build-win/bin/tarvex-devhost.exe)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
EXE="${TX_DEVHOST_EXE:-$ROOT/build-win/bin/tarvex-devhost.exe}"
: "${WINEPREFIX:?run from scripts/win/test.sh (it needs the stage Wine prefix)}"
winform() { printf 'Z:%s\n' "$(printf '%s' "$1" | tr / '\\')"; }
if [ -n "${TX_DRIVES_DIR:-}" ] && [ -d "$TX_DRIVES_DIR/d" ]; then
  ln -sfn "$TX_DRIVES_DIR/d" "$WINEPREFIX/dosdevices/d:"
fi
[ -n "${HOME:-}" ] && export USERPROFILE="$(winform "$HOME")"
[ -n "${TMPDIR:-}" ] && export TMP="$(winform "$TMPDIR")" TEMP="$(winform "$TMPDIR")" \
  TX_FAKE_OPEN_LOG="$(winform "$TMPDIR/opened-win.txt")"
# Wine sets APPDATA (and the profile folders) from the prefix whatever the environment
# says: the prefix's roaming folder becomes a link to the harness's folder instead.
if [ -n "${APPDATA:-}" ] && [ "${APPDATA:0:1}" = / ]; then
  roaming="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming"
  mkdir -p "$(dirname "$roaming")"
  rm -rf "$roaming"
  ln -sfn "$APPDATA" "$roaming"
  export APPDATA="$(winform "$APPDATA")"
fi
exec "${WINE64:-/usr/lib/wine/wine64}" "$EXE" "$@"
