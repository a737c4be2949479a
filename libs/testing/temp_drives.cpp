#include "testing/temp_drives.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "testing/platform_facts.h"
#include "winpath/winpath.h"

namespace txtest {

#ifdef _WIN32
// On Windows the drive letters are the system's: C: is the system drive and D: must be
// a scratch drive, marked by the file below (the Wine test stage maps a fresh folder
// there). Each fixture starts with D: empty and, on destruction, removes everything the
// test added to D:\, C:\ and C:\Users, so tests stay independent when run one at a
// time. Without the marker nothing is touched and the test fails.
namespace {
constexpr const char* kScratchMarker = "D:\\.tx-scratch-drive";

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  if (auto es = platform::ReadDir(dir)) {
    for (const auto& e : *es) out.push_back(e.name);
  }
  return out;
}

// Under Wine a link the host made cannot be removed from inside: the host's rm does it.
void RemoveAddedEntries(const std::string& dir, const std::vector<std::string>& before) {
  for (const auto& n : Names(dir)) {
    if (std::find(before.begin(), before.end(), n) == before.end()) {
      const std::string path = winpath::Join({dir, n});
      (void)platform::RemoveAll(path);
      // A link to nothing cannot even be opened there: ask the listing.
      const auto left = Names(dir);
      if (std::find(left.begin(), left.end(), n) != left.end()) (void)RemoveThroughHost(path);
    }
  }
}
}  // namespace

TempDrives::TempDrives() {
  if (!platform::FileExists(kScratchMarker)) {
    ADD_FAILURE() << "D: is not a scratch drive (no " << kScratchMarker << "); run the tests through "
                  << "scripts/win/test.sh";
    return;
  }
  RemoveAddedEntries("D:\\", {".tx-scratch-drive"});
  cBefore_ = Names("C:\\");
  usersBefore_ = Names("C:\\Users");
  auto dir = platform::MakeHostTempDir("tx-test-");
  if (!dir) {
    ADD_FAILURE() << dir.error().text();
    return;
  }
  root_ = *dir;
  const std::pair<const char*, std::string> env[] = {
      {"USERPROFILE", root_ + "\\home"},
      {"TMP", root_ + "\\tmp"},
      {"TEMP", root_ + "\\tmp"},
      {"APPDATA", "C:\\Users\\tester\\AppData\\Roaming"},
  };
  for (const auto& [name, value] : env) {
    saved_[name] = platform::Getenv(name);
    platform::Setenv(name, value);
  }
  for (const char* sub : {"\\home", "\\tmp"}) {
    auto st = platform::MkdirAll(root_ + sub);
    if (!st) ADD_FAILURE() << st.error().text();
  }
}

TempDrives::~TempDrives() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      platform::Setenv(name, *value);
    } else {
      platform::Unsetenv(name);
    }
  }
  if (root_.empty()) return;
  (void)platform::RemoveAll(root_);
  RemoveAddedEntries("D:\\", {".tx-scratch-drive"});
  EXPECT_TRUE(EmptyScratchDriveThroughHost()) << "links left on D:";
  RemoveAddedEntries("C:\\", cBefore_);
  RemoveAddedEntries("C:\\Users", usersBefore_);
}

#else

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

#endif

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
