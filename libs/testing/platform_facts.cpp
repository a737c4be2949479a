#include "testing/platform_facts.h"

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "winpath/winpath.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace txtest {

#ifdef _WIN32

namespace {

std::wstring Wide(std::string_view s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// Wine's own export naming the host file behind a Windows path; empty off Wine.
std::string WineHostName(const std::string& winPath) {
  using Fn = char*(__cdecl*)(const wchar_t*);
  static const auto fn =
      reinterpret_cast<Fn>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
  if (!fn) return {};
  char* name = fn(Wide(winPath).c_str());
  if (!name) return {};
  std::string out = name;
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

// The host name of a path whose parent folder exists.
std::string HostName(std::string_view winPath) {
  const std::string parent = WineHostName(winpath::Dir(winPath));
  return parent.empty() ? std::string() : parent + "/" + winpath::Base(winPath);
}

// Whether the parent's listing shows `winPath` (a link to nothing cannot be opened).
bool Listed(std::string_view winPath) {
  auto list = platform::ReadDir(winpath::Dir(winPath));
  if (!list) return false;
  for (const auto& e : *list) {
    if (e.name == winpath::Base(winPath)) return true;
  }
  return false;
}

}  // namespace

bool DecodesGB18030() { return IsValidCodePage(54936); }

namespace {
bool gHostLinksMade = false;  // tests run one per process
}  // namespace

bool EmptyScratchDriveThroughHost() {
  if (!gHostLinksMade) return true;
  const std::string host = WineHostName("D:\\");
  if (host.empty() || !platform::FileExists("Z:\\bin\\sh")) return false;
  // A link to nothing is neither listed nor opened there: the host empties the drive,
  // keeping its marker, then leaves a stamp to wait for.
  const std::string stamp = ".tx-emptied-" + std::to_string(GetCurrentProcessId());
  if (!platform::StartDetached("Z:\\bin\\sh",
                               {"-c", "cd \"$1\" && find . -mindepth 1 -maxdepth 1 ! -name .tx-scratch-drive "
                                      "-exec rm -rf {} + ; touch \"$2\"",
                                "sh", host, stamp})) {
    return false;
  }
  for (int i = 0; i < 400; ++i) {
    if (platform::FileExists("D:\\" + stamp)) return platform::Remove("D:\\" + stamp).has_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

bool RemoveThroughHost(std::string_view winPath) {
  const std::string host = HostName(winPath);
  if (host.empty() || !platform::FileExists("Z:\\bin\\rm")) return false;
  if (!platform::StartDetached("Z:\\bin\\rm", {"-rf", host})) return false;
  for (int i = 0; i < 200; ++i) {
    if (!Listed(winPath)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

void MakeLink(std::string_view target, std::string_view at) {
  const std::string hostTarget = HostName(target), hostAt = HostName(at);
  if (hostTarget.empty() || hostAt.empty()) {
    // Windows itself: a symbolic link, where the system allows this user to make one.
    const DWORD flags = (platform::IsDir(target) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    ASSERT_TRUE(CreateSymbolicLinkW(Wide(at).c_str(), Wide(target).c_str(), flags))
        << "cannot make a link " << at << " -> " << target << ": error " << GetLastError();
    return;
  }
  gHostLinksMade = true;
  // Under Wine (a link Wine makes itself cannot be followed). Wine gives no handle to
  // wait on for a host program: wait for the link instead.
  ASSERT_TRUE(platform::FileExists("Z:\\bin\\ln")) << "no host ln to make " << at;
  ASSERT_TRUE(platform::StartDetached("Z:\\bin\\ln", {"-s", hostTarget, hostAt}));
  for (int i = 0; i < 200; ++i) {
    if (Listed(at)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  FAIL() << "the host's ln made no link " << at;
}

#else

bool DecodesGB18030() { return true; }
bool EmptyScratchDriveThroughHost() { return true; }
bool UnderWine() { return false; }
bool RemoveThroughHost(std::string_view) { return false; }

void MakeLink(std::string_view target, std::string_view at) {
  auto t = platform::HostPath(target);
  auto a = platform::HostPath(at);
  ASSERT_TRUE(t && a) << target << " -> " << at;
  ASSERT_EQ(::symlink(t->c_str(), a->c_str()), 0) << at << ": " << std::strerror(errno);
}

#endif

}  // namespace txtest
