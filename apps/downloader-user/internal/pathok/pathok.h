// The rules for an acceptable install root: plain ASCII letters, digits, "_", "-",
// ".", "/" and "\", and ":" only as the second byte. Reports the first offending
// character only; a path made of allowed characters must then be absolute ("D:\x"),
// never relative or drive-relative ("abc", "D:x"). Pure; thread-safe.
#pragma once

#include <string_view>

#include "base/error.h"

namespace pathok {

tx::Status ValidateInstallRoot(std::string_view path);

}  // namespace pathok
