#include "internal/webview2/message_box.h"

#include <windows.h>

#include <string>

namespace webview2 {

namespace {
std::wstring Wide(std::string_view s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}
}  // namespace

int SystemMessageBox(std::string_view caption, std::string_view text, unsigned flags) {
  // Topmost, so a box shown before any window of ours exists is not lost behind others.
  return MessageBoxW(nullptr, Wide(text).c_str(), Wide(caption).c_str(), flags | MB_SETFOREGROUND | MB_TOPMOST);
}

}  // namespace webview2
