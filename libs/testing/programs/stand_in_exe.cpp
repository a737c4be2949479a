// A stand-in Windows program for the Windows tests (the web runtime's installer, a
// product started by the shell, a product opened from the page). What it does is set by
// its environment:
//   TX_FAKE_SETUP_PV    writes this as "pv" under the per-user web runtime key
//   TX_FAKE_SETUP_MARK  creates this file, to show it ran
//   TX_FAKE_OPEN_LOG    appends its own path and a newline to this file
//   TX_FAKE_SETUP_EXIT  its exit status (0 when unset)
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {
std::string Utf8(const std::wstring& w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}
}  // namespace

int main() {
  wchar_t buf[1024];
  if (GetEnvironmentVariableW(L"TX_FAKE_SETUP_PV", buf, 1024) > 0) {
    const wchar_t* key = L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
    if (RegSetKeyValueW(HKEY_CURRENT_USER, key, L"pv", REG_SZ, buf,
                        static_cast<DWORD>((wcslen(buf) + 1) * sizeof(wchar_t))) != ERROR_SUCCESS) {
      return 90;
    }
  }
  if (GetEnvironmentVariableW(L"TX_FAKE_SETUP_MARK", buf, 1024) > 0) {
    HANDLE h = CreateFileW(buf, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 91;
    CloseHandle(h);
  }
  if (GetEnvironmentVariableW(L"TX_FAKE_OPEN_LOG", buf, 1024) > 0) {
    wchar_t self[1024];
    const DWORD n = GetModuleFileNameW(nullptr, self, 1024);
    HANDLE h = CreateFileW(buf, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 92;
    const std::string line = Utf8(std::wstring(self, n)) + "\n";
    DWORD put = 0;
    WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &put, nullptr);
    CloseHandle(h);
  }
  if (GetEnvironmentVariableW(L"TX_FAKE_SETUP_EXIT", buf, 1024) > 0) return _wtoi(buf);
  return 0;
}
