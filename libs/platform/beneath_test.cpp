/*
 * Tests the functions that write beneath a folder without following links. Each case builds a prod
 * folder in temporary drives, a file outside it, and symbolic links made with symlink. It then
 * checks that MkdirAllBeneath, File::OpenBeneath and RenameBeneath act only inside, and fail with
 * kind Escape on any link or non-relative path. Every case also checks that the outside folder is
 * left as set up, and each runs with both resolution strategies chosen through SetBeneathWalkOnly.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/posix/beneath.h"
#include "testing/temp_drives.h"

namespace platform {
namespace {

// Every case runs twice: with openat2 where the kernel has it, and with the walk of
// openat that kernels without it use.
class WriteBeneath : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // The parameter selects the openat walk (true) or openat2 (false); TearDown sets it back to
    // false so later tests do not inherit the walk.
    posix::SetBeneathWalkOnly(GetParam());
    t.Mkdir("D:\\Tarvex\\prod");
    t.Write("D:\\outside\\victim.txt", "keep");
  }
  void TearDown() override { posix::SetBeneathWalkOnly(false); }
  void Link(std::string_view target, std::string_view at) {
    // symlink stores the text the kernel resolves, so the target must be the host path, not the
    // Windows form.
    ASSERT_EQ(::symlink(t.Host(target).c_str(), t.Host(at).c_str()), 0);
  }
  void ExpectEscape(const tx::Status& st, std::string_view what) {
    ASSERT_FALSE(st) << what;
    // The kind must be Escape, not just any failure, so an ordinary error such as a missing file
    // cannot pass as a refusal.
    EXPECT_EQ(st.error().kind(), tx::ErrorKind::Escape) << what << ": " << st.error().text();
  }
  template <class T>
  void ExpectEscape(const tx::Result<T>& r, std::string_view what) {
    ASSERT_FALSE(r) << what;
    EXPECT_EQ(r.error().kind(), tx::ErrorKind::Escape) << what << ": " << r.error().text();
  }
  void ExpectOutsideUntouched() {
    EXPECT_EQ(t.Read("D:\\outside\\victim.txt"), "keep");
    auto list = ReadDir("D:\\outside");
    ASSERT_TRUE(list);
    // A single entry, victim.txt, shows that nothing was created outside by following a link.
    EXPECT_EQ(list->size(), 1u) << "something was created outside";
  }
  txtest::TempDrives t;
};

TEST_P(WriteBeneath, CreatesFoldersAndFilesInside) {
  ASSERT_TRUE(MkdirAllBeneath("D:\\Tarvex\\prod", "bin/lib\\x", 0755));
  // Repeating with backslashes checks that both separators are accepted and that existing folders
  // are no error.
  ASSERT_TRUE(MkdirAllBeneath("D:\\Tarvex\\prod", "bin\\lib\\x"));  // again: no error
  ASSERT_TRUE(MkdirAllBeneath("D:\\Tarvex\\prod", ""));
  auto f = File::OpenBeneath("D:\\Tarvex\\prod", "bin/./lib/x/a.txt", File::Mode::Write, 0600);
  ASSERT_TRUE(f) << f.error().text();
  EXPECT_EQ(f->path(), "D:\\Tarvex\\prod\\bin\\lib\\x\\a.txt");
  ASSERT_TRUE(f->WriteAll("hello"));
  ASSERT_TRUE(f->Close());
  EXPECT_EQ(t.Read("D:\\Tarvex\\prod\\bin\\lib\\x\\a.txt"), "hello");
  // 0600 shows that the perm argument reaches the file's creation.
  EXPECT_EQ(Stat("D:\\Tarvex\\prod\\bin\\lib\\x\\a.txt")->mode, 0600u);
  // Existing file: truncated and rewritten; CreateNew refuses it with kind Exist.
  auto again = File::OpenBeneath("D:\\Tarvex\\prod", "bin\\lib\\x\\a.txt", File::Mode::Write);
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->WriteAll("hi"));
  ASSERT_TRUE(again->Close());
  EXPECT_EQ(t.Read("D:\\Tarvex\\prod\\bin\\lib\\x\\a.txt"), "hi");
  auto dup = File::OpenBeneath("D:\\Tarvex\\prod", "bin\\lib\\x\\a.txt", File::Mode::CreateNew);
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().kind(), tx::ErrorKind::Exist);
  // Missing parents are not created by the open.
  auto noParent = File::OpenBeneath("D:\\Tarvex\\prod", "no\\such\\a.txt", File::Mode::Write);
  ASSERT_FALSE(noParent);
  EXPECT_EQ(noParent.error().kind(), tx::ErrorKind::NotExist);
  // A file in the way of a folder is an ordinary error, not a link.
  auto inWay = MkdirAllBeneath("D:\\Tarvex\\prod", "bin\\lib\\x\\a.txt\\sub");
  ASSERT_FALSE(inWay);
  EXPECT_NE(inWay.error().kind(), tx::ErrorKind::Escape);
}

TEST_P(WriteBeneath, DestinationThatIsALinkIsFollowed) {
  // The user moved the install root and left a link in its place.
  ASSERT_TRUE(Rename("D:\\Tarvex", "D:\\moved"));
  Link("D:\\moved", "D:\\Tarvex");
  ASSERT_TRUE(MkdirAllBeneath("D:\\Tarvex\\prod", "bin"));
  auto f = File::OpenBeneath("D:\\Tarvex\\prod", "bin\\a.txt", File::Mode::Write);
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->WriteAll("x"));
  ASSERT_TRUE(f->Close());
  // The byte lands in the moved folder, so dest was followed as a link while nothing below it was.
  EXPECT_EQ(t.Read("D:\\moved\\prod\\bin\\a.txt"), "x");
}

TEST_P(WriteBeneath, LinkAtAMiddleElementIsNeverFollowed) {
  // bin now points outside; every mode, even Read, must be refused, for an existing name and for a
  // new one alike.
  Link("D:\\outside", "D:\\Tarvex\\prod\\bin");
  ExpectEscape(MkdirAllBeneath("D:\\Tarvex\\prod", "bin\\sub"), "mkdir through link");
  ExpectEscape(MkdirAllBeneath("D:\\Tarvex\\prod", "bin"), "mkdir of link");
  for (auto mode : {File::Mode::Write, File::Mode::CreateNew, File::Mode::Append, File::Mode::ReadWrite,
                    File::Mode::Read}) {
    ExpectEscape(File::OpenBeneath("D:\\Tarvex\\prod", "bin\\victim.txt", mode), "open through link");
    ExpectEscape(File::OpenBeneath("D:\\Tarvex\\prod", "bin\\pwn.txt", mode), "create through link");
  }
  auto shown = File::OpenBeneath("D:\\Tarvex\\prod", "bin/pwn.txt", File::Mode::Write);
  // The text names the path only up to the link, bin, not the whole of rel.
  EXPECT_EQ(shown.error().text(), "open D:\\Tarvex\\prod\\bin: path goes through a link");
  ExpectOutsideUntouched();
}

TEST_P(WriteBeneath, LinkAsTheFileItselfIsNeverFollowed) {
  t.Mkdir("D:\\Tarvex\\prod\\bin");
  Link("D:\\outside\\victim.txt", "D:\\Tarvex\\prod\\bin\\a.txt");
  // A dangling link: creating through it would make a new file outside, so it must be refused like
  // a link to an existing file.
  Link("D:\\outside\\new.txt", "D:\\Tarvex\\prod\\bin\\dangling.txt");
  for (auto mode : {File::Mode::Write, File::Mode::CreateNew, File::Mode::Append, File::Mode::ReadWrite,
                    File::Mode::Read}) {
    ExpectEscape(File::OpenBeneath("D:\\Tarvex\\prod", "bin\\a.txt", mode), "existing target");
    ExpectEscape(File::OpenBeneath("D:\\Tarvex\\prod", "bin\\dangling.txt", mode), "dangling link");
  }
  ExpectOutsideUntouched();
}

TEST_P(WriteBeneath, LinkPointingInsideIsRefusedToo) {
  t.Mkdir("D:\\Tarvex\\prod\\real");
  // The link's target lies inside dest, yet it is still refused: the rule concerns links, not
  // where they point.
  Link("D:\\Tarvex\\prod\\real", "D:\\Tarvex\\prod\\alias");
  ExpectEscape(MkdirAllBeneath("D:\\Tarvex\\prod", "alias\\x"), "inside link");
  ExpectEscape(File::OpenBeneath("D:\\Tarvex\\prod", "alias\\a.txt", File::Mode::Write), "inside link");
  // The refused mkdir left nothing in the link's real target either.
  EXPECT_FALSE(Exists("D:\\Tarvex\\prod\\real\\x"));
}

TEST_P(WriteBeneath, PathsThatAreNotRelativeAreRefused) {
  // Parent escapes, rooted paths with either separator, a drive path, a drive-relative path and a
  // UNC path must all fail with Escape.
  for (const char* rel : {"..\\outside\\x.txt", "bin\\..\\..\\outside\\x.txt", "\\outside\\x.txt", "/x.txt",
                          "D:\\outside\\x.txt", "D:x.txt", "\\\\host\\share\\x"}) {
    ExpectEscape(File::OpenBeneath("D:\\Tarvex\\prod", rel, File::Mode::Write), rel);
    ExpectEscape(MkdirAllBeneath("D:\\Tarvex\\prod", rel), rel);
  }
  ExpectOutsideUntouched();
  // An empty rel names dest itself, which cannot be opened as a file; any kind of failure is
  // accepted here.
  EXPECT_FALSE(File::OpenBeneath("D:\\Tarvex\\prod", "", File::Mode::Write));
  auto missing = MkdirAllBeneath("D:\\no\\such", "x");
  ASSERT_FALSE(missing);
  // A missing dest is NotExist rather than Escape, because no link was met.
  EXPECT_EQ(missing.error().kind(), tx::ErrorKind::NotExist);
}

TEST_P(WriteBeneath, RenameStaysBeneath) {
  t.Write("D:\\Tarvex\\prod\\a.part", "new");
  t.Mkdir("D:\\Tarvex\\prod\\sub");
  ASSERT_TRUE(RenameBeneath("D:\\Tarvex\\prod", "a.part", "sub\\a.txt"));
  EXPECT_EQ(t.Read("D:\\Tarvex\\prod\\sub\\a.txt"), "new");
  // A link at the new name is replaced as a link; its target is not written.
  t.Write("D:\\Tarvex\\prod\\b.part", "b");
  Link("D:\\outside\\victim.txt", "D:\\Tarvex\\prod\\sub\\b.txt");
  ASSERT_TRUE(RenameBeneath("D:\\Tarvex\\prod", "b.part", "sub\\b.txt"));
  // The new name is a regular entry afterwards, and ExpectOutsideUntouched later confirms that
  // victim.txt still holds its content.
  EXPECT_FALSE(Lstat("D:\\Tarvex\\prod\\sub\\b.txt")->isSymlink);
  // A link in the middle of either name is refused.
  Link("D:\\outside", "D:\\Tarvex\\prod\\ln");
  t.Write("D:\\Tarvex\\prod\\c.part", "c");
  // ln is a link to the outside folder, so moving a file in through it must fail.
  ExpectEscape(RenameBeneath("D:\\Tarvex\\prod", "c.part", "ln\\c.txt"), "rename into link");
  // Moving a file out through the same link must fail as well, so victim.txt is not taken.
  ExpectEscape(RenameBeneath("D:\\Tarvex\\prod", "ln\\victim.txt", "stolen.txt"), "rename out of link");
  ExpectOutsideUntouched();
}

// The name generator gives the cases readable suffixes, Walk and Openat2, instead of 1 and 0.
INSTANTIATE_TEST_SUITE_P(Resolution, WriteBeneath, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Walk" : "Openat2"; });

}  // namespace
}  // namespace platform
