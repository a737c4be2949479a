// UTF-8 <-> UTF-16 for the wide Win32 functions, and the path form they are given.
//
// Narrow replaces unpaired surrogates (names Windows allows) with U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
// The wide form of a Windows path for file functions: "/" becomes "\", and a path too
// long for the classic limit gets the "\\?\" prefix (on its full form), so paths beyond
// 260 characters work without the system-wide long-path switch.
std::wstring WidePath(std::string_view path);

}  // namespace platform::win32
