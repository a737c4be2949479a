#include <windows.h>

#include <string>

#include "internal/webview2/registry.h"

namespace webview2 {

namespace {

std::wstring Wide(std::string_view s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string Narrow(std::wstring_view w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

tx::Error RegError(LONG code) {
  wchar_t* buf = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 static_cast<DWORD>(code), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                 reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text = buf ? Narrow(buf) : "registry error " + std::to_string(code);
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
  return tx::Error(std::move(text), missing ? tx::ErrorKind::NotExist : tx::ErrorKind::Other, static_cast<int>(code));
}

}  // namespace

tx::Result<std::string> SystemRegistry::ReadString(Root root, std::string_view keyPath,
                                                   std::string_view name) const {
  const HKEY hroot = root == Root::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  const std::wstring key = Wide(keyPath), value = Wide(name);
  DWORD bytes = 0;
  // RRF_RT_REG_SZ: a value of another type fails instead of being read as text.
  LONG rc = RegGetValueW(hroot, key.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes);
  if (rc != ERROR_SUCCESS) return tx::Fail(RegError(rc));
  std::wstring buf(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
  rc = RegGetValueW(hroot, key.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, buf.data(), &bytes);
  if (rc != ERROR_SUCCESS) return tx::Fail(RegError(rc));
  buf.resize(wcsnlen(buf.c_str(), buf.size()));
  return Narrow(buf);
}

}  // namespace webview2
