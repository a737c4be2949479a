#include "testing/temp_drives.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "winpath/winpath.h"

namespace txtest {

TempDrives::TempDrives() {
  auto dir = platform::MakeHostTempDir("tx-test-");
  if (!dir) {
    ADD_FAILURE() << dir.error().text();
    return;
  }
  root_ = *dir;
  drives_ = root_ + "/drives";
  const std::pair<const char*, std::string> env[] = {
      {"TX_DRIVES_DIR", drives_},
      {"HOME", root_ + "/home"},
      {"TMPDIR", root_ + "/tmp"},
      {"APPDATA", "C:\\Users\\tester\\AppData\\Roaming"},
  };
  for (const auto& [name, value] : env) {
    saved_[name] = platform::Getenv(name);
    platform::Setenv(name, value);
  }
  for (const char* sub : {"\\drives", "\\drives\\c", "\\drives\\d", "\\home", "\\tmp"}) {
    auto st = platform::MkdirAll(winpath::FromSlash(root_) + sub);
    if (!st) ADD_FAILURE() << st.error().text();
  }
}

TempDrives::~TempDrives() {
  if (!root_.empty()) {
    // Make everything writable again so a test that removed write bits still cleans up.
    (void)platform::RunAndWait("chmod", {"-R", "u+rwx", root_});
    (void)platform::RemoveAll(winpath::FromSlash(root_));
  }
  for (const auto& [name, value] : saved_) {
    if (value) {
      platform::Setenv(name, *value);
    } else {
      platform::Unsetenv(name);
    }
  }
}

std::string TempDrives::Host(std::string_view winPath) const {
  auto h = platform::HostPath(winPath);
  return h ? *h : std::string();
}

void TempDrives::Write(std::string_view winPath, std::string_view data) const {
  auto st = platform::MkdirAll(winpath::Dir(winPath));
  ASSERT_TRUE(st) << st.error().text();
  auto w = platform::WriteFile(winPath, data);
  ASSERT_TRUE(w) << w.error().text();
}

std::string TempDrives::Read(std::string_view winPath) const {
  auto r = platform::ReadFile(winPath);
  EXPECT_TRUE(r) << r.error().text();
  return r ? *r : std::string();
}

void TempDrives::Mkdir(std::string_view winPath) const {
  auto st = platform::MkdirAll(winPath);
  ASSERT_TRUE(st) << st.error().text();
}

}  // namespace txtest
