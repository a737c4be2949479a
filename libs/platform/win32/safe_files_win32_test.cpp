// Whole-file writes, removal beneath a root and free space on the Win32 API (under Wine).
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "testing/temp_drives.h"
#include "winpath/winpath.h"

namespace platform {
namespace {

// Each of six threads writes 4096+i copies of the letter 'a'+i, so any whole write can be
// recognized from its length alone. Ten rounds give the writers more chances to interleave, which
// would show up as torn or mixed content.
TEST(Win32WriteFileAtomic, ConcurrentWritersLeaveOneWholeFile) {
  txtest::TempDrives t;
  ASSERT_TRUE(MkdirAll("D:\\Tarvex"));
  for (int round = 0; round < 10; ++round) {
    std::vector<std::thread> ws;
    for (int i = 0; i < 6; ++i) {
      // Two spellings of one name: one file, so one lock.
      const char* name = i % 2 ? "D:\\Tarvex\\prefs.json" : "D:\\TARVEX\\Prefs.JSON";
      // i and name are captured by value, so each thread keeps its own writer number and spelling
      // after the loop moves on.
      ws.emplace_back([i, name] { EXPECT_TRUE(WriteFileAtomic(name, std::string(4096 + i, char('a' + i)))); });
    }
    for (auto& w : ws) w.join();
    auto got = ReadFile("D:\\Tarvex\\prefs.json");
    ASSERT_TRUE(got);
    ASSERT_GE(got->size(), 4096u);
    // The length identifies the writer and the content must be that writer's letter throughout;
    // for example, 4101 bytes means writer 5, so all 'f'.
    const size_t i = got->size() - 4096;
    EXPECT_EQ(*got, std::string(4096 + i, char('a' + i)));
  }
  auto list = ReadDir("D:\\Tarvex");
  ASSERT_TRUE(list);
  // Both spellings name one file on this drive, so after every round only prefs.json may remain.
  EXPECT_EQ(list->size(), 1u) << "temporary files left behind";
}

TEST(Win32WriteFileAtomic, FailureKeepsOldContentAndLeavesNoTemporary) {
  txtest::TempDrives t;
  t.Write("D:\\Tarvex\\a.json", "old");
  // A folder in the way cannot be replaced by a file.
  t.Mkdir("D:\\Tarvex\\dir.json");
  EXPECT_FALSE(WriteFileAtomic("D:\\Tarvex\\dir.json", "new"));
  // A missing parent folder fails too; it is not created.
  EXPECT_FALSE(WriteFileAtomic("D:\\Tarvex\\missing\\a.json", "new"));
  EXPECT_EQ(t.Read("D:\\Tarvex\\a.json"), "old");
  EXPECT_EQ(ReadDir("D:\\Tarvex")->size(), 2u);  // a.json and dir.json, no temporary
}

TEST(Win32Beneath, RemovesInsideAndRefusesTheRootAndAbove) {
  txtest::TempDrives t;
  t.Write("D:\\Tarvex\\apps\\prod\\f.txt", "x");
  t.Write("D:\\outside\\prod\\keep.txt", "keep");
  EXPECT_EQ(RealPath("d:\\tarvex\\APPS\\.\\prod").value_or(""), "D:\\Tarvex\\apps\\prod");
  EXPECT_EQ(*IsBeneath("D:\\Tarvex", "d:\\TARVEX\\apps\\prod"), true);
  EXPECT_EQ(*IsBeneath("D:\\Tarvex", "D:\\Tarvex2\\x"), false);
  // Each path is the root itself in another spelling or with a trailing separator, a place above
  // or outside it, or the drive-relative "D:x". Every one must fail with Escape rather than do
  // nothing.
  for (const char* p : {"D:\\Tarvex", "D:\\tarvex\\", "D:\\Tarvex\\..", "D:\\Tarvex\\..\\outside", "D:\\outside\\prod",
                        "D:\\Tarvex\\apps\\..\\..\\outside", "D:x"}) {
    auto st = RemoveAllBeneath("D:\\Tarvex", p);
    ASSERT_FALSE(st) << p;
    EXPECT_EQ(st.error().kind(), tx::ErrorKind::Escape) << p;
  }
  EXPECT_EQ(t.Read("D:\\outside\\prod\\keep.txt"), "keep");
  // A differently cased path under the root is accepted and removes only that subtree, so apps
  // survives.
  EXPECT_TRUE(RemoveAllBeneath("D:\\Tarvex", "D:\\TARVEX\\apps\\prod"));
  EXPECT_FALSE(Exists("D:\\Tarvex\\apps\\prod"));
  EXPECT_TRUE(IsDir("D:\\Tarvex\\apps"));
  // Removing something that does not exist beneath the root succeeds.
  EXPECT_TRUE(RemoveAllBeneath("D:\\Tarvex", "D:\\Tarvex\\no\\such"));
  // With a root that does not exist, the result itself is an error rather than a false answer.
  EXPECT_FALSE(IsBeneath("D:\\NoRoot", "D:\\NoRoot\\x"));
}

TEST(Win32FreeSpace, ReportsTheVolumeOfTheNearestExistingFolder) {
  txtest::TempDrives t;
  auto here = FreeSpace("D:\\");
  ASSERT_TRUE(here) << here.error().text();
  EXPECT_GT(*here, 0u);
  // Folders that do not exist yet still report the free space of the nearest existing ancestor,
  // here D:\.
  auto deeper = FreeSpace("D:\\not\\yet\\made");
  ASSERT_TRUE(deeper) << deeper.error().text();
  EXPECT_GT(*deeper, 0u);
  // A drive letter the fixture does not provide fails.
  EXPECT_FALSE(FreeSpace("Q:\\"));
}

}  // namespace
}  // namespace platform
