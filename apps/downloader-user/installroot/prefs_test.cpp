/*
 * Tests how the install root preference is saved and loaded. They check the exact three-line JSON
 * that is written and its 0644 mode, and how loading reads bad or odd content. They also cover the
 * fallback to the home folder when APPDATA is blank, eight concurrent writers, and a leftover
 * temporary path. Each test builds a fresh txtest::TempDrives, so files from one test never reach
 * another.
 */
#include "installroot/prefs.h"

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "testing/platform_facts.h"
#include "testing/temp_drives.h"
#include "winpath/winpath.h"

namespace installroot {
namespace {

// Where every save lands with the environment TempDrives provides; the blank-APPDATA test expects
// nothing here.
const char* kPrefs = "C:\\Users\\tester\\AppData\\Roaming\\Tarvex\\tx_startup\\prefs.json";

TEST(Prefs, ExactThreeLineForm) {
  txtest::TempDrives t;
  // The surrounding spaces are trimmed before writing, and the backslash is doubled as JSON
  // escaping requires.
  saveInstallRootPrefs("  D:\\Tarvex ");
  EXPECT_EQ(t.Read(kPrefs), "{\n  \"install_root\": \"D:\\\\Tarvex\"\n}");
  EXPECT_EQ(platform::Stat(kPrefs)->mode, txtest::ModeAsStat(0644));
  EXPECT_EQ(loadSavedInstallRoot(), "D:\\Tarvex");
  // Once the save has returned, nothing may remain at prefs.json.tmp.
  EXPECT_FALSE(platform::Exists(std::string(kPrefs) + ".tmp"));
}

TEST(Prefs, ReadingRules) {
  txtest::TempDrives t;
  // Each pair is a file content and what loading must return. Non-JSON, a number, null or a
  // top-level array all give "". The key is matched regardless of case, its value is trimmed, and
  // other fields are ignored.
  const std::pair<std::string, std::string> cases[] = {
      {"not json", ""},
      {"{\"install_root\": \"  E:\\\\Apps  \"}", "E:\\Apps"},
      {"{\"INSTALL_ROOT\": \"F:\\\\X\", \"other\": 1}", "F:\\X"},
      {"{\"install_root\": 5}", ""},
      {"{\"install_root\": null}", ""},
      {"[]", ""},
  };
  for (const auto& [content, want] : cases) {
    t.Write(kPrefs, content);
    EXPECT_EQ(loadSavedInstallRoot(), want) << content;
  }
  // Invalid JSON is simply overwritten by the next save.
  t.Write(kPrefs, "{{{");
  saveInstallRootPrefs("D:\\Tarvex");
  EXPECT_EQ(loadSavedInstallRoot(), "D:\\Tarvex");
}

TEST(Prefs, LocationFromAppDataOrHome) {
  txtest::TempDrives t;
  // A value of only spaces counts as no APPDATA, so the file goes under HomeDir's AppData\Roaming
  // instead.
  platform::Setenv("APPDATA", "   ");
  saveInstallRootPrefs("D:\\Tarvex");
  const std::string underHome = platform::HomeDir() + "\\AppData\\Roaming\\Tarvex\\tx_startup\\prefs.json";
  EXPECT_TRUE(platform::FileExists(underHome)) << underHome;
  EXPECT_FALSE(platform::Exists(kPrefs));
  saveInstallRootPrefs("   ");  // blank: nothing written
  // The earlier file is still read back, so the blank save neither replaced it nor removed it.
  EXPECT_EQ(loadSavedInstallRoot(), "D:\\Tarvex");
}

// Concurrent saves (SetInstallRoot from several page calls) leave one whole file naming
// one of the roots, and no temporary file behind.
TEST(Prefs, ConcurrentSavesLeaveOneWholeFile) {
  txtest::TempDrives t;
  std::vector<std::string> roots;
  // The lengths differ (1, 8, 15, … 50 copies of one letter), so a torn or mixed write cannot
  // match any single root's encoding.
  for (int i = 0; i < 8; ++i) roots.push_back("D:\\Root" + std::string(static_cast<size_t>(i * 7 + 1), 'a' + i));
  for (int round = 0; round < 60; ++round) {
    std::vector<std::thread> writers;
    for (const auto& r : roots) writers.emplace_back([&r] { saveInstallRootPrefs(r); });
    for (auto& w : writers) w.join();
    const std::string text = t.Read(kPrefs);
    bool whole = false;
    // The text must equal, byte for byte, what encodePrefs gives for exactly one of the roots.
    for (const auto& r : roots) whole = whole || text == encodePrefs(r);
    ASSERT_TRUE(whole) << "round " << round << ": " << text;
    auto entries = platform::ReadDir(winpath::Dir(kPrefs));
    ASSERT_TRUE(entries);
    // Only prefs.json may remain in the folder; a stray temporary would make the count 2, and the
    // message shows the last entry's name.
    ASSERT_EQ(entries->size(), 1u) << "round " << round << ": " << entries->back().name;
  }
}

// A temporary file left by a crash (here in the way as a folder) does not stop a save.
TEST(Prefs, LeftoverTemporaryDoesNotBlockTheSave) {
  txtest::TempDrives t;
  // A folder at the temporary path makes a plain create of that path fail.
  t.Mkdir(std::string(kPrefs) + ".tmp");
  saveInstallRootPrefs("D:\\Tarvex");
  EXPECT_EQ(loadSavedInstallRoot(), "D:\\Tarvex");
}

}  // namespace
}  // namespace installroot
