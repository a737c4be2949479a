// Environment, well-known folders, processes and local time on the Win32 API.
#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

#include "platform/platform.h"
#include "platform/win32/command_line.h"
#include "platform/win32/errors.h"
#include "platform/win32/wide.h"

namespace platform {

using win32::Narrow;
using win32::Widen;

namespace {

// Strips trailing separators but keeps at least three characters, so "C:\" keeps its backslash
// while "C:\Users\" becomes "C:\Users".
std::string TrimSlash(std::string p) {
  while (p.size() > 3 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  return p;
}

// Returns an empty string when the shell call fails. CoTaskMemFree runs on every path because the
// shell allocates the buffer, and freeing a null pointer is allowed.
std::string KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR w = nullptr;
  std::string out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &w)) && w) out = Narrow(w);
  CoTaskMemFree(w);
  return out;
}

tx::Error NotFoundOnPath(const std::string& program) {
  return tx::Error("exec: \"" + program + "\": executable file not found in %PATH%", tx::ErrorKind::NotExist,
                   ERROR_FILE_NOT_FOUND);
}

bool IsFile(const std::wstring& w) {
  const DWORD a = GetFileAttributesW(w.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// A dot counts only after the last separator: "dir.v2\tool" has no extension, while "tool.exe" has
// one.
bool HasExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t sep = name.find_last_of("\\/");
  return dot != std::string::npos && (sep == std::string::npos || dot > sep);
}

// A program named without a folder is looked up on PATH now; only programs the system
// starts directly count (.exe, .com), so nothing goes through a command interpreter.
tx::Result<std::wstring> LookPath(const std::string& program) {
  // A colon counts as a folder too, so "C:tool" is not searched for on PATH.
  const bool hasDir = program.find_first_of("\\/:") != std::string::npos;
  std::vector<std::string> exts;
  // A name that already has an extension is tried as written first, then with .exe and .com
  // appended; "app.v2" tries "app.v2", then "app.v2.exe", then "app.v2.com".
  if (HasExtension(program)) exts.push_back("");
  exts.push_back(".exe");
  exts.push_back(".com");
  auto tryIn = [&](const std::string& dir) -> std::optional<std::wstring> {
    for (const auto& ext : exts) {
      const std::wstring cand = Widen(dir.empty() ? program + ext : dir + "\\" + program + ext);
      if (IsFile(cand)) return cand;
    }
    return std::nullopt;
  };
  if (hasDir) {
    if (auto c = tryIn("")) return *c;
    return Widen(program);  // let CreateProcessW say why it cannot start it
  }
  const std::string path = Getenv("PATH").value_or("");
  size_t i = 0;
  // Walks the ';'-separated entries in PATH order, so the first folder with a match wins. Quotes
  // around an entry are dropped and empty entries are skipped. Setting i to j + 1 after the last
  // entry makes i exceed the size, which ends the loop.
  while (i <= path.size()) {
    size_t j = path.find(';', i);
    if (j == std::string::npos) j = path.size();
    std::string dir = path.substr(i, j - i);
    if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') dir = dir.substr(1, dir.size() - 2);
    if (!dir.empty()) {
      if (auto c = tryIn(TrimSlash(dir))) return *c;
    }
    i = j + 1;
  }
  return tx::Fail(NotFoundOnPath(program));
}

tx::Result<PROCESS_INFORMATION> Spawn(const std::string& program, const std::vector<std::string>& args) {
  auto exe = LookPath(program);
  if (!exe) return tx::Fail(exe.error());
  // The command line is rebuilt with the resolved path as argument zero. The same path is passed
  // as the application name, so CreateProcessW does no search of its own.
  std::wstring cmd = Widen(win32::CommandLine(Narrow(*exe), args));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Handles are not inherited, and the null environment and folder make the child take the
  // parent's.
  if (!CreateProcessW(exe->c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, nullptr,
                      nullptr, &si, &pi)) {
    return tx::Fail(win32::SysError("fork/exec", Narrow(*exe), GetLastError()));
  }
  // The caller owns both handles in the returned PROCESS_INFORMATION and must close them.
  return pi;
}

}  // namespace

std::optional<std::string> Getenv(std::string_view name) {
  const std::wstring wn = Widen(name);
  // Clearing the last error first tells a missing variable (ERROR_ENVVAR_NOT_FOUND) apart from one
  // set to an empty value, since both make the call return 0.
  SetLastError(0);
  DWORD n = GetEnvironmentVariableW(wn.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  // The sizing call's count includes the terminator, and the second call returns the length
  // without it, so the resize drops the terminator.
  std::wstring v(n, L'\0');
  n = GetEnvironmentVariableW(wn.c_str(), v.data(), n);
  v.resize(n);
  return Narrow(v);
}

// The C runtime keeps its own copy of the environment, read by its functions (the time
// zone for local time, for one): both copies are changed. The runtime takes an empty
// value as removal, so the system's copy is set after it.
void Setenv(std::string_view name, std::string_view value) {
  const std::wstring wn = Widen(name), wv = Widen(value);
  _wputenv_s(wn.c_str(), wv.c_str());
  SetEnvironmentVariableW(wn.c_str(), wv.c_str());
}

void Unsetenv(std::string_view name) {
  const std::wstring wn = Widen(name);
  // An empty value removes the variable from the runtime's copy, and a null value removes it from
  // the system's copy.
  _wputenv_s(wn.c_str(), L"");
  SetEnvironmentVariableW(wn.c_str(), nullptr);
}

std::string HomeDir() {
  std::string home = Getenv("USERPROFILE").value_or("");
  // Falls back from USERPROFILE to the shell's profile folder and then to "C:\", so the result is
  // never empty.
  if (home.empty()) home = KnownFolder(FOLDERID_Profile);
  if (home.empty()) home = "C:\\";
  return TrimSlash(WinPath(home));
}

std::string TempDir() {
  wchar_t buf[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  // A count larger than the buffer means the path did not fit, so the fixed folder is used, just
  // as when the call fails.
  if (n == 0 || n > MAX_PATH + 1) return "C:\\Windows\\Temp";
  return TrimSlash(Narrow(std::wstring_view(buf, n)));
}

std::string ExecutableDir() {
  std::wstring buf(MAX_PATH, L'\0');
  // A count equal to the buffer size means the name may have been truncated, so the buffer doubles
  // and the call is tried again.
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return ".";
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(buf.size() * 2);
  }
  std::string p = Narrow(buf);
  // A long-path prefix is dropped so that the result is an ordinary drive path.
  if (p.starts_with("\\\\?\\")) p = p.substr(4);
  const size_t sep = p.find_last_of('\\');
  if (sep == std::string::npos) return ".";
  // A program directly in a drive root keeps the backslash: "C:\app.exe" gives "C:\", not "C:".
  return sep == 2 && p[1] == ':' ? p.substr(0, 3) : p.substr(0, sep);
}

std::optional<std::string> WorkingDir() {
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return std::nullopt;
  std::wstring buf(n, L'\0');
  const DWORD m = GetCurrentDirectoryW(n, buf.data());
  // If the folder changed between the two calls, m >= n shows that the buffer was too small, and
  // the result is nullopt.
  if (m == 0 || m >= n) return std::nullopt;
  buf.resize(m);
  return TrimSlash(Narrow(buf));
}

tx::Result<std::string> MakeHostTempDir(std::string_view prefix) {
  const std::string base = TempDir();
  std::random_device rd;
  // Up to 100 random eight-hex-digit suffixes are tried. Only a name collision leads to a retry;
  // any other error fails at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
    const std::string dir = base + "\\" + std::string(prefix) + suffix;
    if (CreateDirectoryW(win32::WidePath(dir).c_str(), nullptr)) return dir;
    const DWORD e = GetLastError();
    if (e != ERROR_ALREADY_EXISTS) return tx::Fail(win32::SysError("mkdtemp", dir, e));
  }
  // Reached only when all 100 names already existed.
  return tx::Fail(win32::SysError("mkdtemp", base, ERROR_ALREADY_EXISTS));
}

tx::Status StartDetached(const std::string& program, const std::vector<std::string>& args) {
  auto pi = Spawn(program, args);
  if (!pi) return tx::Fail(pi.error());
  // Both handles are closed at once; the child keeps running, and nothing tracks it afterwards.
  CloseHandle(pi->hThread);
  CloseHandle(pi->hProcess);
  return {};
}

tx::Result<int> RunAndWait(const std::string& program, const std::vector<std::string>& args) {
  auto pi = Spawn(program, args);
  if (!pi) return tx::Fail(pi.error());
  CloseHandle(pi->hThread);
  WaitForSingleObject(pi->hProcess, INFINITE);
  DWORD code = 0;
  const bool ok = GetExitCodeProcess(pi->hProcess, &code);
  // The error code is read before CloseHandle, which could overwrite it.
  const DWORD err = GetLastError();
  CloseHandle(pi->hProcess);
  if (!ok) return tx::Fail(win32::SysError("wait", program, err));
  // Exit codes above INT_MAX, such as crash status codes, come out negative after the cast.
  return static_cast<int>(code);
}

LocalTime ToLocal(std::chrono::system_clock::time_point t) {
  const __time64_t tt = std::chrono::system_clock::to_time_t(t);
  struct tm tm {};
  _localtime64_s(&tm, &tt);
  // A copy goes to _mkgmtime64, which may normalize the struct it is given, while tm's own fields
  // are still needed for the result.
  struct tm copy = tm;
  // The local fields read as if they were UTC, minus the real instant, is the offset.
  const __time64_t asUtc = _mkgmtime64(&copy);
  // For example, at 12:00 UTC in a zone at UTC+2 the local fields read 14:00, so asUtc - tt gives
  // an offset of 7200 seconds.
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                   tm.tm_sec,         static_cast<int>(asUtc - tt)};
}

}  // namespace platform
