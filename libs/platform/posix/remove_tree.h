// Removes a host path and everything under it. A link, wherever it sits, is removed as
// a link and never followed. `win` is the Windows form used in error texts. An absent
// path is not an error. Used by RemoveAll and RemoveAllBeneath.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace platform::posix {

tx::Status RemoveTree(const std::string& host, std::string_view win);

}  // namespace platform::posix
