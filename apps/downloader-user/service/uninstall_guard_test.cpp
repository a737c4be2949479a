/*
 * Table tests of assertSafeUninstallPath. The first table builds each target from a catalogue
 * target_dir with productTargetDir under a fixed root. The second passes root and target texts
 * directly. Each case expects either acceptance or one exact error text, so the tests also pin
 * down which refusal wins when several could apply.
 */
#include "service/uninstall_guard.h"

#include <string>

#include <gtest/gtest.h>

#include "manifest/manifest.h"
#include "service/product_dir.h"

namespace service {
namespace {

// These must equal the guard's texts byte for byte, since the cases compare error text.
constexpr const char* kInvalid = "路径无效";
constexpr const char* kRootItself = "拒绝删除安装根目录";
constexpr const char* kOutside = "卸载路径不在安装根目录内，已拒绝";

// What the catalogue's target_dir turns into, checked as UninstallProduct checks it.
TEST(UninstallGuard, HostileTargetDirs) {
  const std::string root = "D:\\Tarvex";
  struct Case {
    std::string targetDir;
    std::string want;  // "" = accepted
  };
  // Empty, "." and "apps\.." all resolve to the root itself. "..foo" is a name that starts with
  // dots, not a parent step, so it is accepted.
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
    auto st = assertSafeUninstallPath(root, productTargetDir(root, &c));
    if (tc.want.empty()) {
      EXPECT_TRUE(st) << st.error().text();
    } else {
      // ASSERT rather than EXPECT, so that error() is never read from a success.
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().text(), tc.want);
    }
  }
}

TEST(UninstallGuard, RootAndTargetTexts) {
  struct Case {
    std::string root, target, want;
  };
  // "d:\tarvex" is not byte-equal to the root, so it passes the equality check. Compared without
  // case it is the root itself (relative path "."), so it gets kOutside. The ".." in
  // "D:\Tarvex\..\Tarvex\x" is folded away by cleaning before any comparison. A root of "D:\"
  // already ends in a separator, so no separator is added to the prefix.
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
    auto st = assertSafeUninstallPath(tc.root, tc.target);
    if (tc.want.empty()) {
      EXPECT_TRUE(st) << st.error().text();
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().text(), tc.want);
    }
  }
}

}  // namespace
}  // namespace service
