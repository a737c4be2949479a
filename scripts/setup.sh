#!/usr/bin/env bash
# Installs everything the launcher needs to build, run and test on Debian 12.
# Idempotent and non-interactive; run as root (or with sudo available).
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  # toolchain
  g++ cmake ninja-build pkg-config git
  # core libraries
  libcurl4-openssl-dev nlohmann-json3-dev libfmt-dev libminizip-dev zlib1g-dev
  libarchive-dev liblzma-dev libzstd-dev libssl-dev libcpp-httplib-dev
  # desktop shell
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  # tests, fuzzing, benchmarks
  googletest libgtest-dev libgmock-dev clang-19 libclang-rt-19-dev
  xvfb xauth xdotool x11-utils imagemagick chromium fonts-wqy-microhei
  curl unzip zip zstd xz-utils tar coreutils python3 time
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The page's packages, pinned by its lock file.
if [ -f apps/downloader-user/frontend/package-lock.json ]; then
  lock=apps/downloader-user/frontend/package-lock.json
  stamp=apps/downloader-user/frontend/node_modules/.tx-lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s "$lock" "$stamp"; then
    (cd apps/downloader-user/frontend && npm ci --no-audit --no-fund --loglevel=error)
    cp "$lock" "$stamp"
  fi
fi
echo "setup: done"
