/*
 * Tests candidate order, productExePath's three lookup stages, walk order and depth, and the
 * folder helpers. They run on temporary drives, with D:\Tarvex as the install root and every
 * component targeting apps/p.
 */
#include "productdir/product_exe.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "manifest/manifest.h"
#include "platform/platform.h"
#include "productdir/product_dir.h"
#include "testing/platform_facts.h"
#include "testing/temp_drives.h"

namespace productdir {
namespace {

constexpr const char* kRoot = "D:\\Tarvex";
constexpr const char* kDir = "D:\\Tarvex\\apps\\p";

// A shortcut is attached when an exe is given or withShortcut is set, so a blank exe needs
// withShortcut to be tested.
manifest::Component comp(std::string id, std::string shortcutExe = "", bool withShortcut = false) {
  manifest::Component c;
  c.ID = std::move(id);
  c.TargetDir = "apps/p";
  if (withShortcut || !shortcutExe.empty()) c.Shortcut = manifest::Shortcut{shortcutExe, "x"};
  return c;
}

TEST(ProductExeCandidates, BuiltinFirstShortcutAddedUnlessSameName) {
  struct Case {
    manifest::Component c;
    std::vector<std::string> want;
  };
  // The shortcut exe is trimmed but keeps its own separators. An id with no built-in name and no
  // shortcut gets no candidates.
  const Case cases[] = {
      {comp("android_center", "DUVAROVIZ-NEW.EXE"), {"duvaroviz-new.exe"}},
      {comp("android_center", " \t", true), {"duvaroviz-new.exe"}},
      {comp("ios_center", " bin/Other.exe "), {"新中控.exe", "bin/Other.exe"}},
      {comp("harmony_center"), {"新中控.exe"}},
      {comp("corvyn_run"), {"CorvynRun-AI-Agent.exe"}},
      {comp("vc_lib_zip"), {}},
      {comp("tool", "bin\\tool.exe"), {"bin\\tool.exe"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.c.ID);
    EXPECT_EQ(productExeCandidates(tc.c), tc.want);
  }
}

class ProductExe : public ::testing::Test {
 protected:
  // Paths are relative to the product folder kDir.
  void file(const std::string& rel) { drives.Write(std::string(kDir) + "\\" + rel, "x"); }
  std::string at(const std::string& rel) { return std::string(kDir) + "\\" + rel; }
  std::optional<std::string> find(const manifest::Component& c) { return productExePath(kRoot, &c); }

  txtest::TempDrives drives;
};

TEST_F(ProductExe, NotFoundWithoutFolderOrExecutable) {
  auto c = comp("ios_center");
  EXPECT_EQ(productExePath(kRoot, nullptr), std::nullopt);
  EXPECT_EQ(productExePath("", &c), std::nullopt);
  EXPECT_EQ(find(c), std::nullopt);  // folder missing
  file("readme.txt");
  file("lib\\core.dll");
  EXPECT_EQ(find(c), std::nullopt);  // files, but nothing runnable
}

// The direct path beats both a.exe and the deeper copy found by the walk.
TEST_F(ProductExe, BuiltinNameInFolderWinsOverEverything) {
  file("a.exe");
  file("aa\\新中控.exe");
  file("新中控.exe");
  EXPECT_EQ(find(comp("ios_center")), at("新中控.exe"));
}

// There is no direct match, so the named search finds the capitalised file before the any-".exe"
// search could return a.exe.
TEST_F(ProductExe, NamedSearchIgnoresCaseAndBeatsOtherExecutables) {
  file("a.exe");
  file("x\\y\\新中控.EXE");
  EXPECT_EQ(find(comp("ios_center")), at("x\\y\\新中控.EXE"));
}

// Once bin\run.exe is gone, the named search finds run.exe under aaa.
TEST_F(ProductExe, ShortcutPathTriedFirstThenItsNameAnywhere) {
  file("aaa\\run.exe");
  file("bin\\run.exe");
  const auto c = comp("tool", "bin/run.exe");
  EXPECT_EQ(find(c), at("bin\\run.exe"));
  ASSERT_TRUE(platform::Remove(at("bin\\run.exe")));
  EXPECT_EQ(find(c), at("aaa\\run.exe"));
}

TEST_F(ProductExe, WalkOrderDecidesBetweenExecutables) {
  file("start.exe");
  file("bin\\run.exe");
  // Entries are walked in byte order, and the walk enters "bin" before it reaches "start.exe".
  EXPECT_EQ(find(comp("tool")), at("bin\\run.exe"));  // "bin" sorts before "start.exe"
}

// A folder named a.exe is entered rather than matched. The walk finds only readme.txt inside it
// and goes on to b\TOOL.EXE.
TEST_F(ProductExe, OnlyFilesCountAndCapitalExtensionDoes) {
  drives.Mkdir(at("a.exe"));  // a folder named like a program
  file("a.exe\\readme.txt");
  file("b\\TOOL.EXE");
  EXPECT_EQ(find(comp("tool")), at("b\\TOOL.EXE"));
  EXPECT_EQ(findRunnableUnder(at("a.exe"), 3), "");
}

// deep.exe sits at level 4, beyond depth 3, while three.exe sits at level 3, which is beyond depth
// 2.
TEST_F(ProductExe, SearchReachesThreeFolderLevelsAndNoDeeper) {
  file("a\\b\\c\\d\\deep.exe");
  file("a\\b\\c\\notes.txt");
  EXPECT_EQ(findRunnableUnder(kDir, 3), "");
  EXPECT_EQ(findNamedRunnableUnder(kDir, {"deep.exe"}, 3), "");
  EXPECT_EQ(find(comp("tool", "a/b/c/d/deep.exe")), at("a\\b\\c\\d\\deep.exe"));  // the direct check has no depth
  file("a\\b\\c\\three.exe");
  EXPECT_EQ(findRunnableUnder(kDir, 3), at("a\\b\\c\\three.exe"));
  EXPECT_EQ(findRunnableUnder(kDir, 2), "");
}

// Only a candidate's last element counts, so "sub/X.EXE" matches x.exe at the top level.
TEST_F(ProductExe, NamedSearchWithoutNamesDoesNotWalk) {
  file("x.exe");
  EXPECT_EQ(findNamedRunnableUnder(kDir, {}, 3), "");
  EXPECT_EQ(findNamedRunnableUnder(kDir, {"bin\\", ""}, 3), "");
  EXPECT_EQ(findNamedRunnableUnder(kDir, {"sub/X.EXE"}, 3), at("x.exe"));
}

// The "..\" candidates are rejected. With no other executable inside, all lookups give nullopt.
TEST_F(ProductExe, CatalogueCannotPointOutsideTheProductFolder) {
  drives.Write("D:\\Tarvex\\outside.exe", "x");
  drives.Write("D:\\other\\evil.exe", "x");
  file("readme.txt");
  EXPECT_EQ(find(comp("tool", "../../outside.exe")), std::nullopt);
  EXPECT_EQ(find(comp("tool", "..\\..\\..\\other\\evil.exe")), std::nullopt);
  // A linked folder is not entered, even when it leads to a program.
  ASSERT_NO_FATAL_FAILURE(txtest::MakeLink("D:\\other", at("link")));
  EXPECT_EQ(find(comp("tool", "evil.exe")), std::nullopt);
  EXPECT_EQ(find(comp("tool")), std::nullopt);
}

// Separators are cleaned and "." is dropped. ".." may climb out of the root, since nothing here
// checks containment.
TEST(ProductDir, TargetDirJoinedToRoot) {
  struct Case {
    std::string root, target, want;
  };
  const Case cases[] = {
      {"D:\\Tarvex", "apps/ios", "D:\\Tarvex\\apps\\ios"},
      {"D:\\Tarvex", "apps\\\\ios\\", "D:\\Tarvex\\apps\\ios"},
      {"D:\\Tarvex", "", "D:\\Tarvex"},
      {"D:\\Tarvex", ".", "D:\\Tarvex"},
      {"D:\\Tarvex", "../x", "D:\\x"},
      {"", "apps", ""},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.target);
    manifest::Component c;
    c.TargetDir = tc.target;
    EXPECT_EQ(productTargetDir(tc.root, &c), tc.want);
  }
  EXPECT_EQ(productTargetDir("D:\\Tarvex", nullptr), "");
}

// A file at the path and an empty folder both count as absent. One subfolder is enough for
// present.
TEST(ProductDir, PresentOnlyWhenFolderHoldsSomething) {
  txtest::TempDrives drives;
  manifest::Component c;
  c.TargetDir = "apps\\p";
  EXPECT_FALSE(productDirPresent(kRoot, &c));
  drives.Write("D:\\Tarvex\\apps\\p", "a file, not a folder");
  EXPECT_FALSE(productDirPresent(kRoot, &c));
  ASSERT_TRUE(platform::Remove(kDir));
  drives.Mkdir(kDir);
  EXPECT_FALSE(productDirPresent(kRoot, &c));
  drives.Mkdir(std::string(kDir) + "\\sub");
  EXPECT_TRUE(productDirPresent(kRoot, &c));
  EXPECT_FALSE(productDirPresent("", &c));

  manifest::Component atRoot;  // empty target_dir: the root itself, which now holds "apps"
  EXPECT_TRUE(productDirPresent(kRoot, &atRoot));
}

}  // namespace
}  // namespace productdir
