/*
 * Reads string values from the real registry with RegGetValueW and turns Win32 result codes into
 * tx errors carrying the English system text.
 */
#include <windows.h>

#include <string>

#include "internal/webview2/registry.h"
#include "platform/utf16.h"

namespace webview2 {

namespace {

// Builds the error from the system message for the code; a missing key or value maps to NotExist,
// so callers can tell absence apart from other failures.
tx::Error RegError(LONG code) {
  wchar_t* buf = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 static_cast<DWORD>(code), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                 reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text = buf ? platform::FromUtf16(buf) : "registry error " + std::to_string(code);
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
  return tx::Error(std::move(text), missing ? tx::ErrorKind::NotExist : tx::ErrorKind::Other, static_cast<int>(code));
}

}  // namespace

tx::Result<std::string> SystemRegistry::ReadString(Root root, std::string_view keyPath,
                                                   std::string_view name) const {
  const HKEY hroot = root == Root::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  const std::wstring key = platform::ToUtf16(keyPath), value = platform::ToUtf16(name);
  // The first read passes no buffer and only learns the value's size in bytes.
  DWORD bytes = 0;
  // RRF_RT_REG_SZ: a value of another type fails instead of being read as text.
  LONG rc = RegGetValueW(hroot, key.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes);
  if (rc != ERROR_SUCCESS) return tx::Fail(RegError(rc));
  // Sized from the first read plus one wide character, so the reported bytes and a terminator both
  // fit.
  std::wstring buf(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
  rc = RegGetValueW(hroot, key.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, buf.data(), &bytes);
  if (rc != ERROR_SUCCESS) return tx::Fail(RegError(rc));
  // Cuts the text at the first terminator, dropping the spare zero characters.
  buf.resize(wcsnlen(buf.c_str(), buf.size()));
  return platform::FromUtf16(buf);
}

}  // namespace webview2
