/*
 * Tests the prefs file that remembers the install root. Saving trims the value and writes a fixed
 * three-line JSON form under APPDATA, or under the home folder's AppData\Roaming when APPDATA is
 * blank. Loading trims the value, matches the key in any letter case, and returns empty for
 * anything it cannot use.
 */
#include "service/prefs.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "testing/temp_drives.h"

namespace service {
namespace {

const char* kPrefs = "C:\\Users\\tester\\AppData\\Roaming\\Tarvex\\tx_startup\\prefs.json";

TEST(Prefs, ExactThreeLineForm) {
  txtest::TempDrives t;
  saveInstallRootPrefs("  D:\\Tarvex ");
  EXPECT_EQ(t.Read(kPrefs), "{\n  \"install_root\": \"D:\\\\Tarvex\"\n}");
  // The file is written with mode 0644, and no .tmp companion is left behind.
  EXPECT_EQ(platform::Stat(kPrefs)->mode, 0644u);
  EXPECT_EQ(loadSavedInstallRoot(), "D:\\Tarvex");
  EXPECT_FALSE(platform::Exists(std::string(kPrefs) + ".tmp"));
}

TEST(Prefs, ReadingRules) {
  txtest::TempDrives t;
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
  // An APPDATA of only blanks counts as unset.
  platform::Setenv("APPDATA", "   ");
  saveInstallRootPrefs("D:\\Tarvex");
  const std::string underHome = platform::HomeDir() + "\\AppData\\Roaming\\Tarvex\\tx_startup\\prefs.json";
  EXPECT_TRUE(platform::FileExists(underHome)) << underHome;
  EXPECT_FALSE(platform::Exists(kPrefs));
  // A blank root writes nothing, so the earlier value still loads.
  saveInstallRootPrefs("   ");  // blank: nothing written
  EXPECT_EQ(loadSavedInstallRoot(), "D:\\Tarvex");
}

}  // namespace
}  // namespace service
