#include "centerhome/centerhome.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "testing/temp_drives.h"

namespace centerhome {
namespace {

using Paths = std::vector<std::string>;
constexpr const char* kRoot = "D:\\Tarvex";
constexpr const char* kNotFound =
    "未找到 DeveloperDiskImage。可点「查找」扫描安装目录，或「手动选择」该文件夹；也可先安装 iOS USB 中控";

// A catalogue with one component whose id equals kIosCenterID, so its TargetDir replaces the
// default folder name.
manifest::Manifest WithCenterTarget(std::string target) {
  manifest::Manifest m;
  manifest::Component c;
  c.ID = "ios_center";
  c.TargetDir = std::move(target);
  m.Components.push_back(c);
  return m;
}

TEST(CenterHome, HomeMarkers) {
  txtest::TempDrives d;
  d.Mkdir("D:\\a\\config");
  d.Mkdir("D:\\b\\bridgebin");
  d.Write("D:\\c\\tarvex-ios.exe", "");
  d.Mkdir("D:\\e\\main.exe");  // a folder is no executable
  d.Write("D:\\f\\IOSCENTER.EXE", "");
  EXPECT_TRUE(isIOSCenterHome("D:\\a"));
  EXPECT_TRUE(isIOSCenterHome("D:\\b"));
  EXPECT_TRUE(isIOSCenterHome("D:\\c"));
  EXPECT_FALSE(isIOSCenterHome("D:\\e"));
#ifdef _WIN32
  EXPECT_TRUE(isIOSCenterHome("D:\\f"));  // names are found whatever their letter case
#else
  EXPECT_FALSE(isIOSCenterHome("D:\\f"));
#endif

  d.Write("D:\\Outer\\v2\\main.exe", "");
  d.Mkdir("D:\\Outer\\aaa");
  // Outer has no marker itself, and aaa comes first in listing order but is no home, so v2 with
  // its main.exe is returned.
  EXPECT_EQ(findIOSCenterHome("D:\\Outer"), "D:\\Outer\\v2");
  EXPECT_EQ(findIOSCenterHome("D:\\a"), "D:\\a");
  // Neither e nor any of its subfolders is a home, so e comes back unchanged; only an unlistable
  // folder gives "".
  EXPECT_EQ(findIOSCenterHome("D:\\e"), "D:\\e");
  EXPECT_EQ(findIOSCenterHome("D:\\missing"), "");

  EXPECT_EQ(preferredCreateDeveloperDiskImageDir("D:\\b"), "D:\\b\\bridgebin\\config\\DeveloperDiskImage");
  EXPECT_EQ(preferredCreateDeveloperDiskImageDir("D:\\a"), "D:\\a\\config\\DeveloperDiskImage");
}

TEST(CenterHome, SearchWalksInOrderWithDepthLimit) {
  txtest::TempDrives d;
  d.Mkdir("D:\\R\\b\\DeveloperDiskImage\\x\\DeveloperDiskImage");  // inner one is never reached
  d.Mkdir("D:\\R\\a\\1\\2\\3\\DeveloperDiskImage");                 // depth 5
  d.Mkdir("D:\\R\\a\\1\\2\\3\\4\\DeveloperDiskImage");              // depth 6
  d.Mkdir("D:\\R\\c\\developerdiskimage");                          // letter case differs
  d.Write("D:\\R\\DeveloperDiskImage", "a file");
  // Depth 5 from R reaches a\1\2\3\DeveloperDiskImage but not the one under 4; c's lower-case
  // folder and the file named DeveloperDiskImage do not match.
  EXPECT_EQ(searchDeveloperDiskImageDirs("D:\\R", 5),
            (Paths{"D:\\R\\a\\1\\2\\3\\DeveloperDiskImage", "D:\\R\\b\\DeveloperDiskImage"}));
  // At depth 6 the folder under 4 comes first, because listing 3 gives "4" before
  // "DeveloperDiskImage" in byte order.
  EXPECT_EQ(searchDeveloperDiskImageDirs("D:\\R", 6),
            (Paths{"D:\\R\\a\\1\\2\\3\\4\\DeveloperDiskImage", "D:\\R\\a\\1\\2\\3\\DeveloperDiskImage",
                   "D:\\R\\b\\DeveloperDiskImage"}));
  EXPECT_EQ(searchDeveloperDiskImageDirs("D:\\R\\b\\DeveloperDiskImage", 5), Paths{"D:\\R\\b\\DeveloperDiskImage"});
  EXPECT_EQ(searchDeveloperDiskImageDirs("D:\\none", 5), Paths{});
}

TEST(CenterHome, DirsOfAnInstalledCenter) {
  txtest::TempDrives d;
  EXPECT_EQ(developerDiskImageDirs("", nullptr, {}).error().text(), "请先设置安装目录");

  // Nothing at all.
  d.Mkdir("D:\\Tarvex\\Other");
  EXPECT_EQ(developerDiskImageDirs(kRoot, nullptr, {}).error().text(), kNotFound);
  EXPECT_EQ(locateDeveloperDiskImageDirs(kRoot, nullptr).error().text(),
            "安装目录下未找到名为 DeveloperDiskImage 的文件夹");

  // A folder within five levels of the install root.
  d.Mkdir("D:\\Tarvex\\Other\\DeveloperDiskImage");
  // No center exists, so the depth-5 root search finds Other's folder two levels down.
  EXPECT_EQ(developerDiskImageDirs(kRoot, nullptr, {}).value(), Paths{"D:\\Tarvex\\Other\\DeveloperDiskImage"});

  // An iOS center with a bridgebin but no DeveloperDiskImage yet: the root search still
  // runs when the center gave nothing...
  d.Mkdir("D:\\Tarvex\\Phones\\bridgebin");
  const manifest::Manifest m = WithCenterTarget("Phones");
  // Phones is a home through bridgebin, but its standard places and its walk find nothing, so the
  // root search still supplies Other's folder.
  EXPECT_EQ(developerDiskImageDirs(kRoot, &m, {}).value(), Paths{"D:\\Tarvex\\Other\\DeveloperDiskImage"});
  // ...and without any folder the center's proposed one is given, not created.
  ASSERT_TRUE(platform::RemoveAll("D:\\Tarvex\\Other"));
  // With Other removed nothing exists, and since bridgebin is present the proposal is
  // bridgebin\config\DeveloperDiskImage.
  EXPECT_EQ(developerDiskImageDirs(kRoot, &m, {}).value(), Paths{"D:\\Tarvex\\Phones\\bridgebin\\config\\DeveloperDiskImage"});
  EXPECT_FALSE(platform::Exists("D:\\Tarvex\\Phones\\bridgebin\\config"));
  // Other is restored so that the next steps show the center's folder hiding it.
  d.Mkdir("D:\\Tarvex\\Other\\DeveloperDiskImage");

  // Once the folder exists it is found once, although the walk meets it again.
  d.Mkdir("D:\\Tarvex\\Phones\\bridgebin\\config\\DeveloperDiskImage");
  // The standard place and the walk under Phones both meet the folder, which is kept once; that
  // list is not empty, so the root search never runs and Other is absent.
  EXPECT_EQ(developerDiskImageDirs(kRoot, &m, {}).value(), Paths{"D:\\Tarvex\\Phones\\bridgebin\\config\\DeveloperDiskImage"});
  // locate always searches the root; the walk under D:\Tarvex meets Other before Phones, but the
  // center's folder was added earlier and keeps first place.
  EXPECT_EQ(locateDeveloperDiskImageDirs(kRoot, &m).value(),
            (Paths{"D:\\Tarvex\\Phones\\bridgebin\\config\\DeveloperDiskImage", "D:\\Tarvex\\Other\\DeveloperDiskImage"}));

  // A remembered folder comes first; once deleted it is dropped.
  d.Mkdir("D:\\Mine\\DeveloperDiskImage");
  // The trailing backslash is cleaned away, and D:\Gone, which does not exist, is dropped.
  EXPECT_EQ(developerDiskImageDirs(kRoot, &m, {"D:\\Mine\\DeveloperDiskImage\\", "D:\\Gone"}).value(),
            (Paths{"D:\\Mine\\DeveloperDiskImage", "D:\\Tarvex\\Phones\\bridgebin\\config\\DeveloperDiskImage"}));
}

TEST(CenterHome, ProposesConfigWithoutBridgebin) {
  txtest::TempDrives d;
  d.Write("D:\\Tarvex\\IosCenter\\v3\\IosCenter.exe", "");
  // Without a catalogue the folder is IosCenter; v3 is the home through IosCenter.exe and has no
  // bridgebin, so config is proposed.
  EXPECT_EQ(developerDiskImageDirs(kRoot, nullptr, {}).value(),
            Paths{"D:\\Tarvex\\IosCenter\\v3\\config\\DeveloperDiskImage"});
  EXPECT_EQ(iosCenterHomes(kRoot, nullptr), Paths{"D:\\Tarvex\\IosCenter\\v3"});
  EXPECT_EQ(iosCenterHomes("", nullptr), Paths{});
  // A root that does not exist yields no homes rather than an error.
  EXPECT_EQ(iosCenterHomes("D:\\Empty", nullptr), Paths{});
}

TEST(CenterHome, PreviewNeedsNothingOnDisk) {
  EXPECT_EQ(previewDeveloperDiskImagePaths("D:\\X", nullptr),
            (Paths{"D:\\X\\IosCenter\\bridgebin\\config\\DeveloperDiskImage", "D:\\X\\IosCenter\\config\\DeveloperDiskImage"}));
  // Forward slashes in TargetDir become backslashes.
  const manifest::Manifest m = WithCenterTarget("apps/ios");
  EXPECT_EQ(previewDeveloperDiskImagePaths("D:\\X", &m),
            (Paths{"D:\\X\\apps\\ios\\bridgebin\\config\\DeveloperDiskImage", "D:\\X\\apps\\ios\\config\\DeveloperDiskImage"}));
  const manifest::Manifest blank = WithCenterTarget("   ");
  // An all-space TargetDir falls back to IosCenter.
  EXPECT_EQ(previewDeveloperDiskImagePaths("D:\\X", &blank)[0], "D:\\X\\IosCenter\\bridgebin\\config\\DeveloperDiskImage");
}

TEST(CenterHome, AppendUniquePath) {
  Paths l = appendUniquePath({}, "D:\\A\\DeveloperDiskImage");
  l = appendUniquePath(l, "D:\\A\\DeveloperDiskImage\\");
  // A trailing backslash, forward slashes and a "." segment all clean to the same path, so neither
  // of these is appended.
  l = appendUniquePath(l, "D:/A/./DeveloperDiskImage");
  EXPECT_EQ(l, Paths{"D:\\A\\DeveloperDiskImage"});
  // Cleaning keeps letter case and the comparison is byte for byte, so this becomes a second
  // entry.
  l = appendUniquePath(l, "D:\\a\\developerdiskimage");
  EXPECT_EQ(l, (Paths{"D:\\A\\DeveloperDiskImage", "D:\\a\\developerdiskimage"}));
}

}  // namespace
}  // namespace centerhome
