/*
 * Tests the Windows-path layer on a temporary drives folder, where each drive letter is a
 * lowercase subfolder and rootless paths stay on the host root. Each test builds a
 * txtest::TempDrives first, and the platform calls then resolve drive letters against it. The
 * tests check path mapping both ways, that ".." cannot climb out of a drive folder, file and
 * folder calls with their error texts, link-safe removal, process start and exit, and environment
 * folders.
 */
#include "platform/platform.h"

#include <cstdio>

#include <gtest/gtest.h>
#include <unistd.h>

#include "testing/temp_drives.h"

namespace platform {
namespace {

TEST(PathMapping, DrivesFolder) {
  txtest::TempDrives t;
  const std::string d = t.drives();
  // A drive letter of either case maps to its lowercase folder, and "D:\" maps to the folder
  // itself with no trailing slash.
  EXPECT_EQ(*HostPath("D:\\Tarvex\\apps"), d + "/d/Tarvex/apps");
  EXPECT_EQ(*HostPath("d:/Tarvex"), d + "/d/Tarvex");
  EXPECT_EQ(*HostPath("D:\\"), d + "/d");
  // A path with no drive keeps the host root, and a relative one stays relative; only the
  // separators change.
  EXPECT_EQ(*HostPath("\\home\\me\\x"), "/home/me/x");
  EXPECT_EQ(*HostPath("rel\\x"), "rel/x");
  // A UNC path has no host mapping, so HostPath returns an error.
  EXPECT_FALSE(HostPath("\\\\host\\share\\x"));

  // WinPath is the inverse: a path inside the drives folder becomes an uppercase drive path, and
  // the bare "c" folder becomes "C:\".
  EXPECT_EQ(WinPath(d + "/d/Tarvex/apps"), "D:\\Tarvex\\apps");
  EXPECT_EQ(WinPath(d + "/c"), "C:\\");
  EXPECT_EQ(WinPath("/usr/share/x"), "\\usr\\share\\x");
  EXPECT_TRUE(DriveExists('D'));
  EXPECT_TRUE(DriveExists('c'));
  // Only the drives the fixture made exist; asking never creates one.
  EXPECT_FALSE(DriveExists('E'));
}

// Every path is cleaned before it is mapped, and ".." stops at the drive's root, so no
// path text leaves its drive folder.
TEST(PathMapping, NeverLeavesTheDriveFolder) {
  txtest::TempDrives t;
  const std::string d = t.drives();
  const std::pair<const char*, std::string> cases[] = {
      {"D:..\\..\\escroot", d + "/d/escroot"},  // drive-relative
      {"D:\\..\\..\\escroot", d + "/d/escroot"},
      {"D:a\\..\\..\\b", d + "/d/b"},
      {"d:/Tarvex/./apps//x/..", d + "/d/Tarvex/apps"},
      {"D:..", d + "/d"},
      {"\\home\\..\\..\\x", "/x"},
      {"rel\\.\\x\\..\\y", "rel/y"},
  };
  for (const auto& [win, host] : cases) {
    auto got = HostPath(win);
    ASSERT_TRUE(got) << win;
    EXPECT_EQ(*got, host) << win;
  }
  // Creating through the escaping path lands in "D:\escroot"; the access check confirms nothing
  // appeared beside the drives folder under the fixture root.
  ASSERT_TRUE(MkdirAll("D:..\\..\\escroot"));
  EXPECT_TRUE(IsDir("D:\\escroot"));
  EXPECT_EQ(::access((t.root() + "/escroot").c_str(), F_OK), -1) << "created beside the drives folder";
}

TEST(Files, WriteReadListRemove) {
  txtest::TempDrives t;
  ASSERT_TRUE(MkdirAll("D:\\Tarvex\\a\\b"));
  // An existing folder counts as success.
  ASSERT_TRUE(MkdirAll("D:\\Tarvex\\a\\b"));  // again: no error
  ASSERT_TRUE(WriteFile("D:\\Tarvex\\a\\z.txt", "zz"));
  ASSERT_TRUE(WriteFile("D:\\Tarvex\\a\\B.txt", "bb"));
  ASSERT_TRUE(WriteFile("D:\\Tarvex\\a\\中.txt", "cn"));
  EXPECT_EQ(*ReadFile("D:\\Tarvex\\a\\z.txt"), "zz");
  EXPECT_EQ(*FileSize("D:\\Tarvex\\a\\B.txt"), 2);
  // The modes come from the default permissions, 0644 for files and 0755 for folders.
  EXPECT_EQ(Stat("D:\\Tarvex\\a\\z.txt")->mode, 0644u);
  EXPECT_EQ(Stat("D:\\Tarvex\\a\\b")->mode, 0755u);
  EXPECT_TRUE(FileExists("D:\\Tarvex\\a\\z.txt"));
  EXPECT_FALSE(FileExists("D:\\Tarvex\\a"));
  EXPECT_TRUE(IsDir("D:\\Tarvex\\a"));

  auto list = ReadDir("D:\\Tarvex\\a");
  ASSERT_TRUE(list);
  std::vector<std::string> names;
  for (const auto& e : *list) names.push_back(e.name);
  // Names sort by bytes, so "B.txt" < "b" < "z.txt", and the UTF-8 bytes of "中" sort after all
  // ASCII.
  EXPECT_EQ(names, (std::vector<std::string>{"B.txt", "b", "z.txt", "中.txt"}));
  // Index 1 is the folder "b".
  EXPECT_TRUE((*list)[1].isDir);

  ASSERT_TRUE(Rename("D:\\Tarvex\\a\\z.txt", "D:\\Tarvex\\a\\y.txt"));
  EXPECT_FALSE(Exists("D:\\Tarvex\\a\\z.txt"));
  ASSERT_TRUE(RemoveAll("D:\\Tarvex\\a"));
  EXPECT_FALSE(Exists("D:\\Tarvex\\a"));
  // A path that is already gone is success.
  EXPECT_TRUE(RemoveAll("D:\\Tarvex\\missing"));
}

TEST(Files, ErrorsCarryPathAndKind) {
  txtest::TempDrives t;
  auto r = ReadFile("D:\\nope.txt");
  ASSERT_FALSE(r);
  // The OS reason text is lowercased, and the path keeps its Windows form.
  EXPECT_EQ(r.error().text(), "open D:\\nope.txt: no such file or directory");
  EXPECT_TRUE(r.error().Is(tx::ErrorKind::NotExist));
  // A missing drive is never created.
  auto m = MkdirAll("E:\\Tarvex");
  ASSERT_FALSE(m);
  EXPECT_FALSE(DriveExists('E'));
  // A file in the way of a folder.
  ASSERT_TRUE(WriteFile("D:\\f", "x"));
  // "D:\f" is a file, so the Stat check in MkdirAll fails it with ENOTDIR.
  EXPECT_FALSE(MkdirAll("D:\\f\\sub"));
  // A NUL byte would cut the host path short and name another file: refused.
  auto nul = WriteFile(std::string("D:\\f\0.exe", 9), "x");
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().text(), "path \"D:\\\\f\\x00.exe\": invalid argument");
  // The refused write left the existing "D:\f" unchanged.
  EXPECT_EQ(ReadFile("D:\\f").value(), "x");
}

TEST(Files, RemoveAllDoesNotFollowLinks) {
  txtest::TempDrives t;
  ASSERT_TRUE(WriteFile("C:\\keep.txt", "keep"));
  ASSERT_TRUE(MkdirAll("D:\\victim"));
  // The link inside the victim folder points at the whole C drive; removing the tree must delete
  // the link, not the files it reaches.
  ASSERT_EQ(*RunAndWait("ln", {"-s", t.Host("C:\\"), t.Host("D:\\victim\\link")}), 0);
  ASSERT_TRUE(RemoveAll("D:\\victim"));
  EXPECT_FALSE(Exists("D:\\victim"));
  EXPECT_TRUE(FileExists("C:\\keep.txt"));
}

TEST(Processes, StartAndWait) {
  txtest::TempDrives t;
  // The child's exit status is the result.
  EXPECT_EQ(*RunAndWait("sh", {"-c", "exit 3"}), 3);
  auto bad = StartDetached("tx-no-such-program", {});
  ASSERT_FALSE(bad);
  // The message names the program and the search path it was looked up in.
  EXPECT_EQ(bad.error().text(), "exec: \"tx-no-such-program\": executable file not found in $PATH");
}

// The given status, and what still sat in a stream's buffer reaches its file first.
TEST(Processes, ExitNowFlushesTheStreamsAndEndsWithTheStatus) {
  txtest::TempDrives t;
  const std::string host = *HostPath("C:\\exit-now.txt");
  // EXPECT_EXIT runs the block in a child process; fputs only fills the stdio buffer, so the text
  // reaches the file only if ExitNow flushes it.
  EXPECT_EXIT(
      {
        std::FILE* f = std::fopen(host.c_str(), "w");
        if (f) std::fputs("written before the end", f);
        ExitNow(7);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(t.Read("C:\\exit-now.txt"), "written before the end");
}

TEST(Environment, Folders) {
  txtest::TempDrives t;
  // The fixture's home folder is reported in Windows form.
  EXPECT_EQ(HomeDir(), WinPath(t.root() + "/home"));
  EXPECT_EQ(*Getenv("APPDATA"), "C:\\Users\\tester\\AppData\\Roaming");
  EXPECT_FALSE(Getenv("TX_SURELY_UNSET_VARIABLE"));
}

TEST(Environment, WorkingDirIsWrittenWithItsDrive) {
  txtest::TempDrives t;
  ASSERT_TRUE(MkdirAll("D:\\work"));
  // The old working directory is saved and restored before the result is checked, so a failed
  // check cannot leave the process in the fixture's folder.
  char before[4096];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(::chdir(t.Host("D:\\work").c_str()), 0);
  auto wd = WorkingDir();
  ASSERT_EQ(::chdir(before), 0);
  ASSERT_TRUE(wd);
  // The host working directory comes back in Windows form with its drive letter.
  EXPECT_EQ(*wd, "D:\\work");
}

}  // namespace
}  // namespace platform
