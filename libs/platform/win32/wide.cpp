/*
 * Converts between UTF-8 and UTF-16 with the Win32 code-page functions, each sizing its output in
 * a first call and filling it in a second, and builds the wide path form handed to file functions.
 * WidePath widens with Widen and, only for long paths, asks the system for the full path and
 * prefixes it for extended length. ToUtf16 and FromUtf16 expose the two conversions in the
 * platform namespace.
 */
#include "platform/win32/wide.h"

#include <windows.h>

#include "platform/utf16.h"

namespace platform::win32 {

std::wstring Widen(std::string_view s) {
  // Empty input returns early because a zero length would make the sizing call fail.
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring WidePath(std::string_view path) {
  std::wstring w = Widen(path);
  for (wchar_t& c : w) {
    if (c == L'/') c = L'\\';
  }
  // Below this length every form works as it is; the margin leaves room for the
  // 8.3 names and the "\*" a listing appends.
  constexpr size_t kShort = 240;
  // A path that already has the prefix is left as it is.
  if (w.size() < kShort || w.starts_with(L"\\\\?\\")) return w;
  const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return w;
  std::wstring full(n, L'\0');
  const DWORD m = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
  if (m == 0 || m >= n) return w;
  full.resize(m);
  // Device paths starting with "\\.\" keep their form, and a UNC path "\\server\share" becomes
  // "\\?\UNC\server\share".
  if (full.starts_with(L"\\\\.\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace platform::win32

namespace platform {

std::wstring ToUtf16(std::string_view utf8) { return win32::Widen(utf8); }
std::string FromUtf16(std::wstring_view utf16) { return win32::Narrow(utf16); }

}  // namespace platform
