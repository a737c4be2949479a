#include "installpath/inside_root.h"

#include <string>

#include <gtest/gtest.h>

#include "manifest/manifest.h"
#include "platform/platform.h"
#include "productdir/product_dir.h"
#include "testing/platform_facts.h"
#include "testing/temp_drives.h"

namespace installpath {
namespace {

constexpr const char* kInvalid = "路径无效";
constexpr const char* kRootItself = "拒绝删除安装根目录";
constexpr const char* kOutside = "卸载路径不在安装根目录内，已拒绝";

// What the catalogue's target_dir turns into, checked as UninstallProduct checks it.
TEST(InsideRoot, UninstallHostileTargetDirs) {
  txtest::TempDrives drives;  // no disk of the machine is looked at
  const std::string root = "D:\\Tarvex";
  struct Case {
    std::string targetDir;
    std::string want;  // "" = accepted
  };
  const Case cases[] = {
      {"", kRootItself},
      {".", kRootItself},
      {"./", kRootItself},
      {"apps\\..", kRootItself},
      {"..", kOutside},
      {"..\\x", kOutside},
      {"../x", kOutside},
      {"a\\..\\..", kOutside},
      {"a/../../Tarvex2", kOutside},
      {"..\\TARVEX\\ios", kOutside},  // the root in another case: another folder on this host
      {"..\\tarvex", kOutside},
      {"\\..\\..\\Windows", kOutside},
      {"apps\\ios", ""},
      {"apps/ios/", ""},
      {"a\\..\\b", ""},
      {"..foo", ""},
      {"C:\\Windows", ""},  // joined under the root, so only a folder inside it
      {"E:/x", ""},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.targetDir);
    manifest::Component c;
    c.TargetDir = tc.targetDir;
    auto st = checkInsideRoot(root, productdir::productTargetDir(root, &c), RootUse::Uninstall);
    if (tc.want.empty()) {
      EXPECT_TRUE(st) << st.error().text();
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().text(), tc.want);
    }
  }
}

TEST(InsideRoot, UninstallRootAndTargetTexts) {
  txtest::TempDrives drives;  // no disk of the machine is looked at
  struct Case {
    std::string root, target, want;
  };
  const Case cases[] = {
      {"", "D:\\Tarvex\\x", kInvalid},
      {"D:\\Tarvex", " \t", kInvalid},
      {"D:\\Tarvex", "D:\\Tarvex\\", kRootItself},
      {" D:/Tarvex ", "D:\\Tarvex", kRootItself},
      {"D:\\Tarvex", "d:\\tarvex", kOutside},
      {"D:\\Tarvex", "D:\\TARVEX\\ios", kOutside},
      {"D:\\Tarvex", "E:\\Tarvex\\ios", kOutside},
      {"D:\\Tarvex", "\\Tarvex\\ios", kOutside},
      {"D:\\Tarvex", "Tarvex\\ios", kOutside},
      {"D:\\Tarvex", "D:\\", kOutside},
      {"D:\\Tarvex", "D:\\Tarvex2\\x", kOutside},
      {"D:\\Tarvex", "D:\\Tarvex\\..\\Tarvex\\x", ""},
      {"D:\\Tarvex", "d:\\Tarvex\\ios", ""},  // drive letters have no case
      {"D:\\Tarvex", "D:/Tarvex/ios", ""},
      {"D:\\", "D:\\ios", ""},
      {"D:\\", "D:\\", kRootItself},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.root + " | " + tc.target);
    auto st = checkInsideRoot(tc.root, tc.target, RootUse::Uninstall);
    if (tc.want.empty()) {
      EXPECT_TRUE(st) << st.error().text();
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().text(), tc.want);
    }
  }
}

constexpr const char* kInstallOutside = "安装目录不在安装根目录内，已拒绝：";

void Link(const txtest::TempDrives& drives, const std::string& target, const std::string& link) {
  (void)drives;
  ASSERT_NO_FATAL_FAILURE(txtest::MakeLink(target, link));
}

TEST(InsideRoot, InstallTexts) {
  txtest::TempDrives drives;  // no disk of the machine is looked at
  struct Case {
    std::string root, target, want;
  };
  const Case cases[] = {
      {" ", "D:\\Tarvex\\x", "请先设置安装目录"},
      {"D:\\Tarvex", "D:\\Tarvex", ""},  // an empty target_dir installs into the root
      {"D:\\Tarvex", "D:\\Tarvex\\a\\..\\b", ""},
      {"D:\\Tarvex", "d:\\Tarvex\\b", ""},
      {"D:\\Tarvex", "D:\\Windows", std::string(kInstallOutside) + "D:\\Windows"},
      {"D:\\Tarvex", "D:\\TARVEX\\x", std::string(kInstallOutside) + "D:\\TARVEX\\x"},
      {"D:\\Tarvex", "E:\\Tarvex\\x", std::string(kInstallOutside) + "E:\\Tarvex\\x"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.root + " | " + tc.target);
    auto st = checkInsideRoot(tc.root, tc.target, RootUse::Install);
    if (tc.want.empty()) {
      EXPECT_TRUE(st) << st.error().text();
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().text(), tc.want);
    }
  }
}

// The text says inside, the disk says elsewhere: a link on the way leaves the root.
TEST(InsideRoot, RealLocationThroughLinks) {
  txtest::TempDrives drives;
  drives.Mkdir("D:\\Outside\\prod");
  drives.Mkdir("D:\\Tarvex\\real");
  drives.Mkdir("D:\\Moved\\app");
  Link(drives, "D:\\Outside", "D:\\Tarvex\\linkdir");
  Link(drives, "D:\\Outside\\prod", "D:\\Tarvex\\prodlink");
  Link(drives, "D:\\Tarvex\\real", "D:\\Tarvex\\inner");
  Link(drives, "D:\\Moved", "D:\\Linked");
  struct Case {
    std::string root, target;
    bool install, uninstall;
  };
  const Case cases[] = {
      {"D:\\Tarvex", "D:\\Tarvex\\linkdir\\prod", false, false},
      {"D:\\Tarvex", "D:\\Tarvex\\linkdir\\new\\deeper", false, false},
      // Deleting a link removes only the link; installing through it writes outside.
      {"D:\\Tarvex", "D:\\Tarvex\\prodlink", false, true},
      {"D:\\Tarvex", "D:\\Tarvex\\inner\\x", true, true},
      {"D:\\Tarvex", "D:\\Tarvex\\missing\\x", true, true},
      // An install root that is itself a link (moved to another disk).
      {"D:\\Linked", "D:\\Linked\\app", true, true},
      {"D:\\Linked", "D:\\Linked\\new", true, true},
      // A root that does not exist yet has nothing below it to follow.
      {"D:\\Fresh", "D:\\Fresh\\app", true, true},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.root + " | " + tc.target);
    auto inst = checkInsideRoot(tc.root, tc.target, RootUse::Install);
    EXPECT_EQ(bool(inst), tc.install);
    if (!inst) {
      EXPECT_EQ(inst.error().text(), kInstallOutside + tc.target);
      EXPECT_EQ(inst.error().kind(), tx::ErrorKind::Escape);
    }
    auto un = checkInsideRoot(tc.root, tc.target, RootUse::Uninstall);
    EXPECT_EQ(bool(un), tc.uninstall);
    if (!un) {
      EXPECT_EQ(un.error().text(), kOutside);
      EXPECT_EQ(un.error().kind(), tx::ErrorKind::Escape);
    }
  }
}

// The text rule shared by the cache path, the product executable search and the check.
TEST(InsideRoot, StrictlyBelowByText) {
  struct Case {
    const char* dir;
    const char* target;
    bool below;
  };
  const Case cases[] = {
      {"D:\\A", "D:\\A\\b", true},     {"D:\\A", "D:\\A\\b\\..\\c", true},
      {"D:\\A", "D:\\A", false},         {"D:\\A", "D:\\A\\b\\..", false},
      {"D:\\A", "D:\\", false},          {"D:\\A", "D:\\AB", false},
      {"D:\\A", "D:\\A\\..x", true},   {"D:\\A", "E:\\A\\b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(strictlyBelow(c.dir, c.target), c.below) << c.dir << " " << c.target;
  EXPECT_TRUE(climbsOut(".."));
  EXPECT_TRUE(climbsOut("..\\x"));
  EXPECT_FALSE(climbsOut("..x"));
  EXPECT_FALSE(climbsOut("."));
}

}  // namespace
}  // namespace installpath
