/*
 * Table-driven tests fix the exact Windows path behaviour of the winpath functions: cleaning,
 * joining, splitting, volume detection and relative paths. Each row feeds a literal input,
 * compares it with the exact expected string, and streams the input into the failure message so a
 * failing row names itself.
 */
#include "winpath/winpath.h"

#include <gtest/gtest.h>

namespace winpath {
namespace {

TEST(Clean, Table) {
  // Separators become backslashes, runs of them collapse, and a trailing one drops except at a
  // root. ".." above a root is discarded, but leading ".." in a relative path is kept. "D:"
  // becomes "D:.", and "ab:c" gains ".\" so its colon is not read as a drive.
  const std::pair<std::string, std::string> cases[] = {
      {"D:/Tarvex/apps", "D:\\Tarvex\\apps"},
      {"D:\\Tarvex\\", "D:\\Tarvex"},
      {"D:\\", "D:\\"},
      {"D:/", "D:\\"},
      {"D:", "D:."},
      {"d:\\\\x\\\\\\y", "d:\\x\\y"},
      {"", "."},
      {".", "."},
      {"./", "."},
      {"\\", "\\"},
      {"/", "\\"},
      {"\\\\", "\\"},
      {"a/./b", "a\\b"},
      {"a\\b\\..\\c", "a\\c"},
      {"a\\..", "."},
      {"..", ".."},
      {"..\\..\\x", "..\\..\\x"},
      {"a\\..\\..", ".."},
      {"\\..\\x", "\\x"},
      {"D:\\..\\..\\Windows", "D:\\Windows"},
      {"D:..\\x", "D:..\\x"},
      {"\\\\host\\share\\a\\..\\b", "\\\\host\\share\\b"},
      {"\\\\host\\share", "\\\\host\\share"},
      {"ab:c", ".\\ab:c"},
      {"a:b", "a:b"},
      {"中文/目录/", "中文\\目录"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Clean(in), want) << in;
}

TEST(Join, SkipsEmptyAndCleans) {
  EXPECT_EQ(Join({"D:\\Tarvex", "Downloader", "logs"}), "D:\\Tarvex\\Downloader\\logs");
  // Empty elements are skipped, so no doubled separator appears; all-empty input yields "" rather
  // than ".".
  EXPECT_EQ(Join({"D:\\Tarvex\\", "", "apps/ios"}), "D:\\Tarvex\\apps\\ios");
  EXPECT_EQ(Join({"", ""}), "");
  // The joined string is cleaned, so D:\Tarvex\..\..\Windows climbs out of Tarvex and stops at the
  // drive root.
  EXPECT_EQ(Join({"D:\\Tarvex", "..\\..\\Windows"}), "D:\\Windows");
  EXPECT_EQ(Join({"bridgebin", "config", "DeveloperDiskImage"}),
            "bridgebin\\config\\DeveloperDiskImage");
}

TEST(BaseDirExt, Table) {
  struct Case {
    std::string in, base, dir;
  };
  // Base of a bare root is the separator itself, and Dir of a lone name is ".".
  const Case cases[] = {
      {"D:\\Tarvex\\apps\\x.exe", "x.exe", "D:\\Tarvex\\apps"},
      {"D:\\Tarvex\\", "Tarvex", "D:\\Tarvex"},
      {"D:\\", "\\", "D:\\"},
      {"x", "x", "."},
      {"", ".", "."},
      {"a/b", "b", "a"},
      {"\\x", "x", "\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base(c.in), c.base) << c.in;
    EXPECT_EQ(Dir(c.in), c.dir) << c.in;
  }
  // Only the final dot in the last element counts; a dot in a directory name gives no extension.
  EXPECT_EQ(Ext("a\\b.tar.zst"), ".zst");
  EXPECT_EQ(Ext("a.b\\c"), "");
}

TEST(VolumeName, DriveAndUNC) {
  EXPECT_EQ(VolumeName("D:\\x"), "D:");
  EXPECT_EQ(VolumeName("d:"), "d:");
  EXPECT_EQ(VolumeName("\\\\host\\share\\x"), "\\\\host\\share");
  EXPECT_EQ(VolumeName("//host/share/x"), "\\\\host\\share");
  EXPECT_EQ(VolumeName("\\x"), "");
  // Only letters qualify as drive letters.
  EXPECT_EQ(VolumeName("1:\\x"), "");
  EXPECT_TRUE(IsAbs("D:\\x"));
  // IsAbs needs both a volume and a root separator.
  EXPECT_FALSE(IsAbs("D:x"));
  EXPECT_FALSE(IsAbs("\\x"));
}

TEST(Rel, CaseInsensitiveLikeWindows) {
  struct Case {
    std::string base, targ, want;  // want "!" = error
  };
  // Matching ignores case. Differing volumes, a relative target against an absolute base, or a
  // base of ".." produce an error.
  const Case cases[] = {
      {"D:\\Tarvex", "D:\\Tarvex\\apps\\ios", "apps\\ios"},
      {"D:\\Tarvex", "d:\\TARVEX\\Apps", "Apps"},
      {"D:\\Tarvex", "D:\\tarvex", "."},
      {"D:\\Tarvex", "D:\\Other", "..\\Other"},
      {"D:\\Tarvex\\a", "D:\\Tarvex", ".."},
      {"D:\\Tarvex", "E:\\Tarvex\\x", "!"},
      {"D:\\Tarvex", "\\Tarvex\\x", "!"},
      {"D:\\Tarvex", "Tarvex", "!"},
      {"..", "x", "!"},
      {"a\\b", "a\\b\\c\\d", "c\\d"},
      {"D:\\", "D:\\x", "x"},
  };
  for (const auto& c : cases) {
    auto r = Rel(c.base, c.targ);
    if (c.want == "!") {
      EXPECT_FALSE(r) << c.base << " -> " << c.targ;
    } else {
      // ASSERT stops the case before *r is read, so a failed result is never dereferenced.
      ASSERT_TRUE(r) << c.base << " -> " << c.targ << ": " << r.error().text();
      EXPECT_EQ(*r, c.want) << c.base << " -> " << c.targ;
    }
  }
}

}  // namespace
}  // namespace winpath
