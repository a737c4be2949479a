// Stand-in for the web runtime's bootstrap installer, for the Windows tests.
// Writes TX_FAKE_SETUP_PV (when set) as "pv" under the per-user runtime key, touches
// TX_FAKE_SETUP_MARK (when set) to show it ran, and exits with TX_FAKE_SETUP_EXIT (0).
#include <windows.h>

#include <cstdlib>
#include <string>

int main() {
  wchar_t buf[512];
  if (GetEnvironmentVariableW(L"TX_FAKE_SETUP_PV", buf, 512) > 0) {
    const wchar_t* key = L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
    if (RegSetKeyValueW(HKEY_CURRENT_USER, key, L"pv", REG_SZ, buf,
                        static_cast<DWORD>((wcslen(buf) + 1) * sizeof(wchar_t))) != ERROR_SUCCESS) {
      return 90;
    }
  }
  if (GetEnvironmentVariableW(L"TX_FAKE_SETUP_MARK", buf, 512) > 0) {
    HANDLE h = CreateFileW(buf, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 91;
    CloseHandle(h);
  }
  if (GetEnvironmentVariableW(L"TX_FAKE_SETUP_EXIT", buf, 512) > 0) return _wtoi(buf);
  return 0;
}
