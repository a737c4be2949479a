// UTF-8 <-> UTF-16 for the few places outside this library that call a wide Windows
// function themselves (the shell, the registry, message boxes). Windows builds only.
// Invalid UTF-8 and unpaired surrogates become U+FFFD. Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::wstring ToUtf16(std::string_view utf8);
std::string FromUtf16(std::wstring_view utf16);

}  // namespace platform
