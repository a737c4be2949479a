#!/usr/bin/env bash
# Builds the static Windows (x86_64-w64-mingw32, posix threads) libraries the core links,
# from Debian's source packages with Debian's patches applied (dpkg-source -x), into a
# cache outside the clone:
#   ${TX_WIN_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvex/win-deps}/<key>
# where <key> is a hash of the source package versions and of this script, so a second
# run on the same machine builds nothing. zlib is Debian's prebuilt libz-mingw-w64-dev.
# Prints the prefix (include/, lib/, lib/pkgconfig/, lib/cmake/) as its last line.
# The machine's apt configuration is left alone: a private sources list with deb-src
# entries and private package lists live in the cache.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
CACHE="${TX_WIN_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvex/win-deps}"
HOST=x86_64-w64-mingw32
JOBS="${TX_WIN_JOBS:-2}"
# Bump when a build recipe below changes, so caches made by the old recipe are not used.
RECIPE=1
PACKAGES=(minizip xz-utils libzstd libarchive curl fmtlib googletest nlohmann-json3 cpp-httplib)

log() { echo "win-deps: $*" >&2; }

# ---- private apt state: deb-src entries for the machine's Debian archive ------------
APTDIR="$CACHE/apt"
mkdir -p "$APTDIR/lists/partial" "$APTDIR/cache/archives/partial"
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
cat >"$APTDIR/sources.list.new" <<EOF
deb-src http://deb.debian.org/debian $codename main
deb-src http://deb.debian.org/debian $codename-updates main
deb-src http://deb.debian.org/debian-security $codename-security main
EOF
if ! cmp -s "$APTDIR/sources.list.new" "$APTDIR/sources.list" 2>/dev/null; then
  mv "$APTDIR/sources.list.new" "$APTDIR/sources.list"
  rm -f "$APTDIR/lists/"*_Sources* || true
else
  rm -f "$APTDIR/sources.list.new"
fi
APTOPT=(-o "Dir::Etc::sourcelist=$APTDIR/sources.list" -o "Dir::Etc::sourceparts=-"
        -o "Dir::State::Lists=$APTDIR/lists" -o "Dir::Cache=$APTDIR/cache"
        -o "APT::Get::List-Cleanup=0" -o "Debug::NoLocking=1" -o "APT::Sandbox::User=$(id -un)")
if ! ls "$APTDIR/lists/"*_Sources* >/dev/null 2>&1; then
  log "fetching source package lists"
  apt-get "${APTOPT[@]}" update -qq >&2
fi

# Each source package is downloaded once into $CACHE/sources/<package>/: the newest
# version the lists name whose files the archive really serves (a mirror may list a
# security update it does not hold), else an older one.
declare -A DSC
resolve() {  # $1 = source package; sets DSC[$1]
  local p=$1 dir="$CACHE/sources/$1" v f
  mkdir -p "$dir"
  for v in $(apt-cache "${APTOPT[@]}" showsrc "$p" | sed -n 's/^Version: //p' | sort -u -V -r); do
    f="${p}_${v#*:}.dsc"
    if [ -f "$dir/$f" ] || (cd "$dir" && apt-get "${APTOPT[@]}" source --download-only -qq "$p=$v" >/dev/null 2>&1); then
      DSC[$p]="$f"; return 0
    fi
    log "$p $v: not served by the archive, trying an older version"
  done
  log "no source package for $p"; return 1
}
for p in "${PACKAGES[@]}"; do resolve "$p"; done
zlibver=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev 2>/dev/null || echo none)
key=$( { for p in "${PACKAGES[@]}"; do echo "${DSC[$p]}"; done; echo "libz-mingw-w64-dev $zlibver";
         ${HOST}-g++-posix --version | head -1; echo "recipe $RECIPE"; } | sha256sum | cut -c1-16)
PREFIX="$CACHE/$key"
if [ -f "$PREFIX/.complete" ]; then
  log "cached: $PREFIX"
  echo "$PREFIX"
  exit 0
fi

# ---- unpack (Debian's patches applied) ---------------------------------------------
# An interrupted run resumes: each finished library leaves a stamp in the prefix.
WORK="$CACHE/work-$key"
mkdir -p "$WORK/src" "$PREFIX/include" "$PREFIX/lib/pkgconfig"
for p in "${PACKAGES[@]}"; do
  [ -d "$WORK/src/$p" ] && continue
  log "unpack ${DSC[$p]}"
  (cd "$CACHE/sources/$p" && dpkg-source -x --no-check "${DSC[$p]}" "$WORK/src/$p.tmp" >/dev/null)
  mv "$WORK/src/$p.tmp" "$WORK/src/$p"
done
done_step() { [ -f "$PREFIX/.done-$1" ]; }
stamp() { touch "$PREFIX/.done-$1"; }

TOOLCHAIN="$HERE/../../cmake/mingw-w64-x86_64.cmake"
cmake_build() {  # $1 = name, $2 = source dir, rest = cmake options
  local name=$1 src=$2; shift 2
  log "build $name"
  cmake -S "$src" -B "$WORK/build-$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DTX_WIN_DEPS_BOOTSTRAP=ON -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$WORK/$name.cmake.log" 2>&1 ||
    { tail -40 "$WORK/$name.cmake.log" >&2; return 1; }
}
ninja_do() {  # $1 = name, rest = ninja targets
  local name=$1; shift
  ninja -C "$WORK/build-$name" -j"$JOBS" "$@" >"$WORK/$name.ninja.log" 2>&1 ||
    { tail -40 "$WORK/$name.ninja.log" >&2; return 1; }
}
pc() {  # $1 = file name, $2 = Cflags, $3 = Libs
  cat >"$PREFIX/lib/pkgconfig/$1.pc" <<EOF
prefix=$PREFIX
Name: $1
Description: $1 (static, $HOST)
Version: 0
Cflags: -I\${prefix}/include $2
Libs: $3
EOF
}

# zlib's minizip: a handful of C files; the Windows file functions are ours (minizip_io).
if ! done_step minizip; then
  log "build minizip"
  mz="$WORK/src/minizip"
  mkdir -p "$PREFIX/include/minizip" "$WORK/build-minizip"
  for f in ioapi unzip zip; do
    ${HOST}-gcc-posix -O2 -c "$mz/$f.c" -I"$mz" -o "$WORK/build-minizip/$f.o"
  done
  ${HOST}-ar rcs "$PREFIX/lib/libminizip.a" "$WORK/build-minizip/"*.o
  cp "$mz/ioapi.h" "$mz/unzip.h" "$mz/zip.h" "$mz/crypt.h" "$PREFIX/include/minizip/"
  pc minizip "-I\${prefix}/include/minizip" "-L\${prefix}/lib -lminizip -lz"
  stamp minizip
fi

# liblzma only (no xz programs).
if ! done_step xz; then
  cmake_build xz "$WORK/src/xz-utils"
  ninja_do xz liblzma
  cp "$WORK/build-xz/liblzma.a" "$PREFIX/lib/"
  cp -r "$WORK/src/xz-utils/src/liblzma/api/lzma.h" "$WORK/src/xz-utils/src/liblzma/api/lzma" "$PREFIX/include/"
  pc liblzma "-DLZMA_API_STATIC" "-L\${prefix}/lib -llzma"
  stamp xz
fi

# libzstd, static, single-threaded (we feed it one stream at a time).
if ! done_step zstd; then
  cmake_build zstd "$WORK/src/libzstd/build/cmake" -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_SHARED=OFF \
    -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF -DZSTD_LEGACY_SUPPORT=OFF
  ninja_do zstd install
  pc libzstd "" "-L\${prefix}/lib -lzstd"
  stamp zstd
fi

# libarchive: only the library, no compression or crypto back ends (we decompress
# ourselves and hand it the tar stream).
if ! done_step libarchive; then
  cmake_build libarchive "$WORK/src/libarchive" -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF \
    -DENABLE_TEST=OFF -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_LIBB2=OFF \
    -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_ZLIB=OFF \
    -DENABLE_BZip2=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_LIBGCC=OFF \
    -DENABLE_CNG=OFF -DPOSIX_REGEX_LIB=NONE -DENABLE_XATTR=OFF -DENABLE_ACL=OFF -DENABLE_ICONV=OFF -DENABLE_INSTALL=OFF
  ninja_do libarchive archive_static
  cp "$(find "$WORK/build-libarchive" -name 'libarchive*.a' | head -1)" "$PREFIX/lib/libarchive.a"
  cp "$WORK/src/libarchive/libarchive/archive.h" "$WORK/src/libarchive/libarchive/archive_entry.h" "$PREFIX/include/"
  pc libarchive "-DLIBARCHIVE_STATIC" "-L\${prefix}/lib -larchive -lbcrypt"
  stamp libarchive
fi

# libcurl: HTTP(S) only, TLS through Schannel, no other libraries.
if ! done_step curl; then
  cmake_build curl "$WORK/src/curl" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF \
    -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none
  ninja_do curl install
  pc libcurl "-DCURL_STATICLIB" "-L\${prefix}/lib -lcurl -lws2_32 -lcrypt32 -lsecur32 -lbcrypt -ladvapi32"
  stamp curl
fi

# fmt, GoogleTest, nlohmann-json: their own CMake packages.
if ! done_step cmakepkgs; then
  cmake_build fmt "$WORK/src/fmtlib" -DFMT_TEST=OFF -DFMT_DOC=OFF
  ninja_do fmt install
  cmake_build googletest "$WORK/src/googletest" -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON
  ninja_do googletest install
  cmake_build json "$WORK/src/nlohmann-json3" -DJSON_BuildTests=OFF -DJSON_Install=ON
  ninja_do json install
  stamp cmakepkgs
fi

# cpp-httplib: header only on Windows (no TLS, no compression: the dev host is loopback).
if ! done_step httplib; then
  cp "$WORK/src/cpp-httplib/httplib.h" "$PREFIX/include/"
  pc cpp-httplib "" "-lws2_32 -lcrypt32"
  stamp httplib
fi

rm -rf "$WORK"
touch "$PREFIX/.complete"
log "built: $PREFIX"
echo "$PREFIX"
