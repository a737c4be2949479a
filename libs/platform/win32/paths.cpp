// On Windows a Windows-form path is the host path: the mapping is the identity, and
// drive letters are the system's own.
#include <windows.h>

#include <string>

#include "base/text.h"
#include "platform/platform.h"
#include "platform/win32/errors.h"
#include "platform/win32/wide.h"
#include "winpath/winpath.h"

namespace platform {

// There is no drives folder on Windows.
std::string DrivesDir() { return ""; }

tx::Status InitDrives() { return {}; }

tx::Result<std::string> HostPath(std::string_view win) {
  // The system would cut the path at a NUL character and name another file.
  if (win.find('\0') != std::string_view::npos) {
    return tx::Fail(win32::SysError("path", tx::Quote(win), ERROR_INVALID_NAME));
  }
  return std::string(win);
}

std::string WinPath(std::string_view host) { return winpath::FromSlash(host); }

bool DriveExists(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
  if (letter < 'A' || letter > 'Z') return false;
  const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', 0};
  const UINT type = GetDriveTypeW(root);
  return type != DRIVE_NO_ROOT_DIR && type != DRIVE_UNKNOWN;
}

}  // namespace platform
