// Turns a Win32 error code into a tx::Error; the only place that does on Windows.
//
// Texts read like the Linux build's ("open D:\x: no such file or directory"): the
// codes the Parts meet are worded as the C library words them, so the Parts' texts are
// the same on both; any other code keeps the system's own message, lower-cased at its
// start and without the closing period.
#pragma once

#include <string_view>

#include "base/error.h"

namespace platform::win32 {

// Windows has no code for opening a folder as a file (it says access denied): this one,
// in the range the system leaves to applications, reads "is a directory".
constexpr unsigned long kIsADirectory = 0x20000000UL | 21;

// "<op> <path>: <reason>".
tx::Error SysError(std::string_view op, std::string_view path, unsigned long code);
// Without an operation and path: just the reason.
tx::Error SysReason(unsigned long code);

}  // namespace platform::win32
