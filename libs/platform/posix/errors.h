// Turns an OS error number into a tx::Error; the only place that does on POSIX.
#pragma once

#include <string_view>

#include "base/error.h"

namespace platform::posix {

// The text "<op> <path>: <reason>", with the reason in lower case.
tx::Error SysError(std::string_view op, std::string_view path, int err);
// Without an operation and path: just the reason.
tx::Error SysReason(int err);

}  // namespace platform::posix
