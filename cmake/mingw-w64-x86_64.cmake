# Cross-build for 64-bit Windows with Debian's MinGW-w64 (posix thread model).
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DTX_WIN_DEPS=<prefix printed by scripts/win/deps.sh>
#
# TX_WIN_DEPS holds the static third-party libraries (include/, lib/, lib/pkgconfig/,
# lib/cmake/). Programs are linked statically, so a .exe needs no MinGW DLLs beside it.
# Tests run through wine64 (CMake's cross-compiling emulator).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TX_MINGW_HOST x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TX_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TX_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${TX_MINGW_HOST}-windres)
set(CMAKE_AR ${TX_MINGW_HOST}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TX_MINGW_HOST}-gcc-ranlib-posix CACHE FILEPATH "")

# try_compile projects re-read this file; pass the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TX_WIN_DEPS TX_WIN_DEPS_BOOTSTRAP)
if(NOT TX_WIN_DEPS AND DEFINED ENV{TX_WIN_DEPS})
  set(TX_WIN_DEPS $ENV{TX_WIN_DEPS})
endif()
if(NOT TX_WIN_DEPS AND NOT TX_WIN_DEPS_BOOTSTRAP)
  message(FATAL_ERROR "Set TX_WIN_DEPS to the prefix printed by scripts/win/deps.sh")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${TX_MINGW_HOST} ${TX_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the prefix's .pc files (never the Linux ones).
if(TX_WIN_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${TX_WIN_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(TX_WINE64 NAMES wine64 wine PATHS /usr/lib/wine /usr/bin)
if(TX_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TX_WINE64})
endif()
