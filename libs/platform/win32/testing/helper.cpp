// Helper program for the Windows platform tests.
//   helper args <out> [arg...]          writes the arguments it received (UTF-8, each
//                                       followed by a NUL) to <out>, exits with 3
//   helper hold <file> <ready> <release> opens <file> sharing only reading (as a running
//                                       program holds its own .exe), creates <ready>, and
//                                       keeps the file open until <release> exists (60 s at most)
#include <windows.h>

#include <string>

namespace {
std::string Utf8(const wchar_t* w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}
bool Touch(const wchar_t* path) {
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring mode = argv[1];
  if (mode == L"args") {
    std::string out;
    for (int i = 3; i < argc; ++i) {
      out += Utf8(argv[i]);
      out.push_back('\0');
    }
    HANDLE h = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 10;
    DWORD put = 0;
    WriteFile(h, out.data(), static_cast<DWORD>(out.size()), &put, nullptr);
    CloseHandle(h);
    return 3;
  }
  if (mode == L"hold" && argc == 5) {
    HANDLE h = CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 11;
    if (!Touch(argv[3])) return 12;
    for (int i = 0; i < 600 && GetFileAttributesW(argv[4]) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
    CloseHandle(h);
    return 0;
  }
  return 2;
}
