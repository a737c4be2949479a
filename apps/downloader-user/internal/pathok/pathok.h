// The rules for an acceptable install root: plain ASCII letters, digits, "_", "-",
// ".", "/" and "\", and ":" only as the second byte. Reports the first offending
// character only. Pure; thread-safe.
#pragma once

#include <string_view>

#include "base/error.h"

namespace pathok {

tx::Status ValidateInstallRoot(std::string_view path);

}  // namespace pathok
