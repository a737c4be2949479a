// How each File::Mode opens a file on Win32 (shared by File::Open and File::OpenBeneath).
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/platform.h"

namespace platform::win32 {

struct OpenMode {
  DWORD access = 0;
  DWORD disposition = 0;
  DWORD attrs = 0;  // read-only when `perm` lacks the owner's write bit
};
OpenMode OpenModeFor(File::Mode mode, uint32_t perm);

// Every sharing mode: another reader, a rename or a delete by someone else is never
// blocked by a file we hold open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace platform::win32
