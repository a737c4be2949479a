/*
 * Tests for atomic whole-file writes, confined removal and free space, each run against temporary
 * drive folders made by TempDrives. The WriteFileAtomic cases check that concurrent writers leave
 * exactly one whole file, and that a failed write keeps the old content and leaves no temporary
 * behind. The Beneath fixture builds an installation tree and an outside tree, then links between
 * them. It checks that a path through a link in the middle is refused as Escape, while a link in
 * the last place is removed as a link. FreeSpace must answer for folders that do not exist yet and
 * refuse network paths.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "testing/temp_drives.h"

namespace platform {
namespace {

TEST(WriteFileAtomic, ConcurrentWritersLeaveOneWholeFile) {
  txtest::TempDrives t;
  ASSERT_TRUE(MkdirAll("D:\\Tarvex"));
  // Each writer writes a long text of its own letter; a torn or interleaved file would
  // mix letters or have the wrong length.
  for (int round = 0; round < 20; ++round) {
    std::vector<std::thread> ws;
    for (int i = 0; i < 8; ++i) {
      // Writer i writes 4096 + i copies of letter 'a' + i, so the length alone tells which writer
      // won.
      ws.emplace_back([i] {
        EXPECT_TRUE(WriteFileAtomic("D:\\Tarvex\\prefs.json", std::string(4096 + i, char('a' + i))));
      });
    }
    for (auto& w : ws) w.join();
    auto got = ReadFile("D:\\Tarvex\\prefs.json");
    ASSERT_TRUE(got);
    ASSERT_GE(got->size(), 4096u);
    // For example, a size of 4099 gives i = 3, so the whole file must be 'd'.
    const size_t i = got->size() - 4096;
    EXPECT_EQ(*got, std::string(4096 + i, char('a' + i)));
  }
  auto list = ReadDir("D:\\Tarvex");
  ASSERT_TRUE(list);
  // A single entry means every writer's temporary was either renamed into place or removed.
  ASSERT_EQ(list->size(), 1u) << "temporary files left behind";
  // WriteFileAtomic applies the mode with fchmod after open, so the umask cannot narrow it.
  EXPECT_EQ(Stat("D:\\Tarvex\\prefs.json")->mode, 0644u);
}

TEST(WriteFileAtomic, FailureKeepsOldContentAndLeavesNoTemporary) {
  txtest::TempDrives t;
  t.Write("D:\\Tarvex\\a.json", "old");
  // A read-only folder makes creating the temporary fail before anything is written.
  ASSERT_TRUE(Chmod("D:\\Tarvex", 0555));
  if (::geteuid() == 0) {
    // root ignores folder permissions; use a missing folder instead.
    ASSERT_TRUE(Chmod("D:\\Tarvex", 0755));
    EXPECT_FALSE(WriteFileAtomic("D:\\Tarvex\\missing\\a.json", "new"));
  } else {
    EXPECT_FALSE(WriteFileAtomic("D:\\Tarvex\\a.json", "new"));
    ASSERT_TRUE(Chmod("D:\\Tarvex", 0755));
  }
  EXPECT_EQ(t.Read("D:\\Tarvex\\a.json"), "old");
  EXPECT_EQ(ReadDir("D:\\Tarvex")->size(), 1u);
}

class Beneath : public ::testing::Test {
 protected:
  void SetUp() override {
    // The layout is D:\Tarvex\apps\prod\f.txt inside the root and D:\outside\prod\keep.txt beside
    // it.
    t.Mkdir("D:\\Tarvex\\apps\\prod");
    t.Write("D:\\Tarvex\\apps\\prod\\f.txt", "x");
    t.Write("D:\\outside\\prod\\keep.txt", "keep");
  }
  void Link(std::string_view target, std::string_view at) {
    ASSERT_EQ(::symlink(t.Host(target).c_str(), t.Host(at).c_str()), 0);
  }
  txtest::TempDrives t;
};

TEST_F(Beneath, RemovesInsideAndRefusesThroughAMiddleLink) {
  // linkdir points outside the root, so resolving the parent of "linkdir\prod" lands in D:\outside
  // and the removal is refused.
  Link("D:\\outside", "D:\\Tarvex\\linkdir");
  EXPECT_EQ(*IsBeneath("D:\\Tarvex", "D:\\Tarvex\\linkdir\\prod"), false);
  auto st = RemoveAllBeneath("D:\\Tarvex", "D:\\Tarvex\\linkdir\\prod");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().kind(), tx::ErrorKind::Escape);
  EXPECT_EQ(t.Read("D:\\outside\\prod\\keep.txt"), "keep");

  EXPECT_TRUE(RemoveAllBeneath("D:\\Tarvex", "D:\\Tarvex\\apps\\prod"));
  EXPECT_FALSE(Exists("D:\\Tarvex\\apps\\prod"));
  EXPECT_TRUE(IsDir("D:\\Tarvex\\apps"));
}

TEST_F(Beneath, LinkAsLastElementIsRemovedAsALink) {
  // Only the parent is resolved, so the link counts as inside. It is then unlinked, and its target
  // is left untouched.
  Link("D:\\outside\\prod", "D:\\Tarvex\\apps\\ln");
  EXPECT_EQ(*IsBeneath("D:\\Tarvex", "D:\\Tarvex\\apps\\ln"), true);
  ASSERT_TRUE(RemoveAllBeneath("D:\\Tarvex", "D:\\Tarvex\\apps\\ln"));
  EXPECT_FALSE(Lstat("D:\\Tarvex\\apps\\ln"));
  EXPECT_EQ(t.Read("D:\\outside\\prod\\keep.txt"), "keep");
}

TEST_F(Beneath, RootThatIsALinkKeepsWorking) {
  // The user moved the install root elsewhere and left a link in its place.
  ASSERT_TRUE(Rename("D:\\Tarvex", "D:\\moved"));
  // Both the root and the parent resolve through the same link, so they still compare as inside.
  Link("D:\\moved", "D:\\Tarvex");
  EXPECT_EQ(*IsBeneath("D:\\Tarvex", "D:\\Tarvex\\apps\\prod"), true);
  ASSERT_TRUE(RemoveAllBeneath("D:\\Tarvex", "D:\\Tarvex\\apps\\prod"));
  EXPECT_FALSE(Exists("D:\\moved\\apps\\prod"));
}

TEST_F(Beneath, RootItselfAndPathsAboveAreRefused) {
  // The root itself and the ".." forms that lead outside are all refused with Escape, and nothing
  // is removed.
  for (const char* p : {"D:\\Tarvex", "D:\\Tarvex\\..", "D:\\Tarvex\\..\\outside", "D:\\outside\\prod",
                        "D:\\Tarvex\\apps\\..\\..\\outside"}) {
    auto st = RemoveAllBeneath("D:\\Tarvex", p);
    ASSERT_FALSE(st) << p;
    EXPECT_EQ(st.error().kind(), tx::ErrorKind::Escape) << p;
  }
  EXPECT_EQ(t.Read("D:\\outside\\prod\\keep.txt"), "keep");
  EXPECT_TRUE(Exists("D:\\Tarvex\\apps\\prod\\f.txt"));
  // Something absent but inside is not an error.
  EXPECT_TRUE(RemoveAllBeneath("D:\\Tarvex", "D:\\Tarvex\\no\\such"));
}

TEST(FreeSpace, ReportsTheVolumeOfTheNearestExistingFolder) {
  txtest::TempDrives t;
  auto here = FreeSpace("D:\\");
  ASSERT_TRUE(here);
  EXPECT_GT(*here, 0u);
  auto deeper = FreeSpace("D:\\not\\yet\\made");
  ASSERT_TRUE(deeper);
  EXPECT_GT(*deeper, 0u);
  // A UNC path has a volume name longer than two characters, which HostPath refuses.
  EXPECT_FALSE(FreeSpace("\\\\host\\share"));
}

}  // namespace
}  // namespace platform
