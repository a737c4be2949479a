#include "internal/webview2/message_box.h"

#include <windows.h>

#include <string>

#include "platform/utf16.h"

namespace webview2 {

int SystemMessageBox(std::string_view caption, std::string_view text, unsigned flags) {
  // Topmost, so a box shown before any window of ours exists is not lost behind others.
  return MessageBoxW(nullptr, platform::ToUtf16(text).c_str(), platform::ToUtf16(caption).c_str(),
                     flags | MB_SETFOREGROUND | MB_TOPMOST);
}

}  // namespace webview2
