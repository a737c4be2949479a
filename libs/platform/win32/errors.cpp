/*
 * Maps Win32 error codes to tx::Error values. KindOf sorts a code into the kinds callers test for.
 * Reason gives the text: fixed C-library wording for common codes, and SystemMessage for the rest.
 * SysError and SysReason join the two and keep the raw code as the error's number, so callers
 * match by kind while the text reads as it does elsewhere.
 */
#include "platform/win32/errors.h"

#include <windows.h>

#include <string>

#include "platform/win32/wide.h"

namespace platform::win32 {

namespace {

constexpr unsigned long kDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED, absent from MinGW's headers

// Any code not listed becomes Other, so Is(NotExist) or Is(Exist) only matches the codes grouped
// here; a sharing violation, for one, stays Other.
tx::ErrorKind KindOf(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: case ERROR_BAD_NET_NAME: case ERROR_NOT_READY:
      return tx::ErrorKind::NotExist;
    case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS:
      return tx::ErrorKind::Exist;
    case ERROR_ACCESS_DENIED: case ERROR_PRIVILEGE_NOT_HELD: case ERROR_WRITE_PROTECT:
      return tx::ErrorKind::Permission;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: case kDiskQuotaExceeded:
      return tx::ErrorKind::NoSpace;
    default:
      return tx::ErrorKind::Other;
  }
}

std::string SystemMessage(unsigned long code) {
  wchar_t* buf = nullptr;
  // The system allocates the buffer, which is freed below with LocalFree. US English is asked for
  // so the text does not vary with the user's language. If the call fails, n is 0 and the numbered
  // fallback text is used.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                 reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n > 0 && buf) text = Narrow(std::wstring_view(buf, n));
  if (buf) LocalFree(buf);
  // Trailing newlines, carriage returns, spaces and periods are all stripped, so a message ending
  // in ".\r\n" loses all three.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) return "winapi error #" + std::to_string(code);
  // Only a lone leading capital is lowered: "Xyz" becomes "xyz", while a message starting with two
  // capitals, such as "XY error", is kept as it is.
  if (text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] + 32);
  }
  return text;
}

std::string Reason(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_DRIVE:
      return "no such file or directory";
    case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: return "file exists";
    case ERROR_ACCESS_DENIED: return "permission denied";
    case ERROR_DIR_NOT_EMPTY: return "directory not empty";
    case ERROR_DIRECTORY: return "not a directory";
    case kIsADirectory: return "is a directory";
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: return "no space left on device";
    case kDiskQuotaExceeded: return "disk quota exceeded";
    case ERROR_INVALID_NAME: case ERROR_INVALID_PARAMETER: return "invalid argument";
    case ERROR_FILENAME_EXCED_RANGE: return "file name too long";
    case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION: return "device or resource busy";
    case ERROR_NOT_SAME_DEVICE: return "invalid cross-device link";
    case ERROR_WRITE_PROTECT: return "read-only file system";
    default: return SystemMessage(code);
  }
}

}  // namespace

tx::Error SysError(std::string_view op, std::string_view path, unsigned long code) {
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += Reason(code);
  return tx::Error(std::move(text), KindOf(code), static_cast<int>(code));
}

tx::Error SysReason(unsigned long code) { return tx::Error(Reason(code), KindOf(code), static_cast<int>(code)); }

}  // namespace platform::win32
