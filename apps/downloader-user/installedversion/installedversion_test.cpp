/*
 * Tests for the installed-version stamp, a ".tx_installed_version" file in a component folder.
 * They write stamps and read them back, read stamps written by hand, and check that a stamp on a
 * link is replaced as a whole file under concurrent writers. They also cover blank folders, the
 * text of a write failure and the cases of versionsDiffer. Most tests run inside
 * txtest::TempDrives, so only its drives are touched.
 */
#include "installedversion/installedversion.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "testing/platform_facts.h"
#include "testing/temp_drives.h"

namespace installedversion {
namespace {

TEST(InstalledVersion, WriteThenRead) {
  txtest::TempDrives drives;
  struct Case {
    std::string version, file, read;
  } cases[] = {
      {" 2.1.0 ", "2.1.0\n", "2.1.0"},
      {"", "unknown\n", "unknown"},
      {"  \t", "unknown\n", "unknown"},
  };
  for (const auto& c : cases) {
    const std::string dir = "D:\\Tarvex\\IosCenter\\sub";  // parents are created
    ASSERT_TRUE(writeInstalledVersion(dir, c.version)) << c.version;
    // The stamp holds the trimmed version and one "\n". A blank or whitespace-only version is
    // stored as "unknown".
    EXPECT_EQ(drives.Read(dir + "\\.tx_installed_version"), c.file);
    EXPECT_EQ(readInstalledVersion(dir), c.read);
  }
}

TEST(InstalledVersion, ReadsHandWrittenAndMissingStamps) {
  txtest::TempDrives drives;
  // Reading trims spaces and "\r\n", and also accepts a stamp with no trailing newline.
  drives.Write("D:\\A\\.tx_installed_version", "  1.0-beta\r\n");
  drives.Write("D:\\B\\.tx_installed_version", "3.2");
  drives.Mkdir("D:\\C");
  EXPECT_EQ(readInstalledVersion("D:\\A"), "1.0-beta");
  EXPECT_EQ(readInstalledVersion(" D:\\B "), "3.2");
  // An existing folder with no stamp and a folder that does not exist both read as "".
  EXPECT_EQ(readInstalledVersion("D:\\C"), "");
  EXPECT_EQ(readInstalledVersion("D:\\Nowhere"), "");
}

// The stamp is replaced whole: a link planted in its place is replaced, not written
// through, and concurrent writers leave one whole stamp and no temporary file.
TEST(InstalledVersion, ReplacedWholeNeverWrittenThrough) {
  txtest::TempDrives drives;
  drives.Write("D:\\Outside\\victim.txt", "precious");
  drives.Mkdir("D:\\Tarvex\\App");
  ASSERT_NO_FATAL_FAILURE(txtest::MakeLink("D:\\Outside\\victim.txt", "D:\\Tarvex\\App\\.tx_installed_version"));
  ASSERT_TRUE(writeInstalledVersion("D:\\Tarvex\\App", "1.0"));
  EXPECT_EQ(drives.Read("D:\\Outside\\victim.txt"), "precious");
  EXPECT_FALSE(platform::Lstat("D:\\Tarvex\\App\\.tx_installed_version")->isSymlink);
  EXPECT_EQ(readInstalledVersion("D:\\Tarvex\\App"), "1.0");

  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    // Writer i writes 100+i copies of the letter 'a'+i. The surviving stamp's length and letter
    // therefore name exactly one writer, and a mix of letters would mean interleaved writes.
    writers.emplace_back([i] { EXPECT_TRUE(writeInstalledVersion("D:\\Tarvex\\App", std::string(100 + i, 'a' + i))); });
  }
  for (auto& w : writers) w.join();
  const std::string stamp = drives.Read("D:\\Tarvex\\App\\.tx_installed_version");
  // 101 is the shortest possible stamp: 100 letters plus the newline.
  ASSERT_GE(stamp.size(), 101u);
  EXPECT_EQ(stamp, std::string(stamp.size() - 1, stamp[0]) + "\n");
  // One entry in the folder means the stamp alone remains, with no temporary file left behind.
  EXPECT_EQ(platform::ReadDir("D:\\Tarvex\\App")->size(), 1u);
}

TEST(InstalledVersion, BlankDirectoryReadsEmpty) {
  // A blank folder counts as success for writing and reads as "".
  EXPECT_TRUE(writeInstalledVersion("  ", "1.0"));
  EXPECT_EQ(readInstalledVersion(""), "");
}

TEST(InstalledVersion, WriteFailureIsReturned) {
  txtest::TempDrives drives;
  drives.Write("D:\\file", "x");  // a file where the directory should be
  auto st = writeInstalledVersion("D:\\file\\dir", "1.0");
  ASSERT_FALSE(st);
  // The error text names the blocking file, so the user can see which path stopped the write.
  EXPECT_NE(st.error().text().find("D:\\file"), std::string::npos) << st.error().text();
}

TEST(InstalledVersion, VersionsDiffer) {
  struct Case {
    const char* local;
    const char* catalogue;
    bool differ;
  } cases[] = {
      {"unknown", "", false},   {"unknown", "1.2", true}, {"2.0-RC1", "2.0-rc1", false},
      {"1.0", "  1.0  ", false}, {"", "1.0", true},        {"", "", false},
      {"2.0", "1.9", true},     {"ÄB", "äb", false},       {"1.0", " ", false},
  };
  // These cases show that comparison ignores surrounding spaces and letter case, including "ÄB"
  // against "äb". A blank catalogue version never differs. "unknown" differs only from a non-blank
  // version. "2.0" against "1.9" differs, so this is inequality, not "newer".
  for (const auto& c : cases) {
    EXPECT_EQ(versionsDiffer(c.local, c.catalogue), c.differ) << c.local << " vs " << c.catalogue;
  }
}

}  // namespace
}  // namespace installedversion
