// Writing beneath a folder on Win32: a link or junction below the destination is never
// followed. Links are made with CreateSymbolicLinkW where the system allows it; under
// Wine, which cannot make them itself but shows the host's symbolic links as links, with
// the host's ln on the scratch drive's host folder (TX_WIN_SCRATCH_HOST).
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "testing/temp_drives.h"
#include "winpath/winpath.h"

namespace platform {
namespace {

// Waits until `pred` holds, for a few seconds at most.
template <class F>
bool WaitFor(F pred) {
  for (int i = 0; i < 100; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return pred();
}

// Whether the parent's listing shows `path` (a link to nothing cannot be opened).
bool Listed(const std::string& path) {
  auto list = ReadDir(winpath::Dir(path));
  if (!list) return false;
  for (const auto& e : *list) {
    if (e.name == winpath::Base(path)) return true;
  }
  return false;
}

class Win32WriteBeneath : public ::testing::Test {
 protected:
  void SetUp() override {
    t.Mkdir("D:\\Tarvex\\prod");
    t.Write("D:\\outside\\victim.txt", "keep");
  }
  void TearDown() override {
    // Wine cannot remove a host link: clear the scratch drive with the host's rm.
    auto host = Getenv("TX_WIN_SCRATCH_HOST");
    if (host && FileExists("Z:\\bin\\rm") && StartDetached("Z:\\bin\\rm", {"-rf", *host + "/Tarvex"})) {
      EXPECT_TRUE(WaitFor([] { return !Exists("D:\\Tarvex"); }));
    }
  }
  // A link at `at` to `target`, both on D:; false when this system cannot make one.
  // Under Wine the host's ln makes it (a link Wine makes itself cannot be followed).
  bool Link(const std::string& target, const std::string& at, bool dir) {
    auto host = Getenv("TX_WIN_SCRATCH_HOST");
    if (host && FileExists("Z:\\bin\\ln")) {
      auto onHost = [&](std::string p) {
        for (char& c : p) c = c == '\\' ? '/' : c;
        return *host + p.substr(2);
      };
      // Wine gives no handle to wait on for a host program: wait for the link instead.
      if (!StartDetached("Z:\\bin\\ln", {"-s", onHost(target), onHost(at)})) return false;
      return WaitFor([&] { return Stat(at) || Listed(at); });
    }
    const DWORD flags = (dir ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    return CreateSymbolicLinkW(std::wstring(at.begin(), at.end()).c_str(),
                               std::wstring(target.begin(), target.end()).c_str(), flags) &&
           Stat(at);
  }
  void ExpectOutsideUntouched() {
    EXPECT_EQ(t.Read("D:\\outside\\victim.txt"), "keep");
    auto list = ReadDir("D:\\outside");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 1u) << "something was created outside";
  }
  txtest::TempDrives t;
};

TEST_F(Win32WriteBeneath, WritesRenamesAndReplacesInsideTheDestination) {
  ASSERT_TRUE(MkdirAllBeneath("D:\\Tarvex\\prod", "bin/sub\\deeper"));
  ASSERT_TRUE(MkdirAllBeneath("D:\\Tarvex\\prod", "bin\\sub"));  // existing folders are fine
  auto f = File::OpenBeneath("D:\\Tarvex\\prod", "bin/sub/a.txt.part", File::Mode::Write);
  ASSERT_TRUE(f) << f.error().text();
  EXPECT_EQ(f->path(), "D:\\Tarvex\\prod\\bin\\sub\\a.txt.part");
  ASSERT_TRUE(f->WriteAll("new"));
  ASSERT_TRUE(f->Close());
  t.Write("D:\\Tarvex\\prod\\bin\\sub\\a.txt", "old");
  auto st = RenameBeneath("D:\\Tarvex\\prod", "bin\\sub\\a.txt.part", "bin/sub/a.txt");
  ASSERT_TRUE(st) << st.error().text();
  EXPECT_EQ(t.Read("D:\\Tarvex\\prod\\bin\\sub\\a.txt"), "new");
  EXPECT_FALSE(Exists("D:\\Tarvex\\prod\\bin\\sub\\a.txt.part"));

  // A file where a folder is wanted, and a missing parent, fail without Escape.
  auto notDir = MkdirAllBeneath("D:\\Tarvex\\prod", "bin\\sub\\a.txt\\x");
  ASSERT_FALSE(notDir);
  EXPECT_NE(notDir.error().kind(), tx::ErrorKind::Escape);
  auto missing = File::OpenBeneath("D:\\Tarvex\\prod", "nope\\a.txt", File::Mode::Write);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(tx::ErrorKind::NotExist)) << missing.error().text();
}

TEST_F(Win32WriteBeneath, RefusesPathsThatLeaveTheDestination) {
  for (const char* rel : {"..\\outside\\x.txt", "bin\\..\\..\\outside\\x.txt", "D:\\outside\\x.txt", "D:x.txt",
                          "\\outside\\x.txt", "C:..\\x.txt"}) {
    auto f = File::OpenBeneath("D:\\Tarvex\\prod", rel, File::Mode::Write);
    ASSERT_FALSE(f) << rel;
    EXPECT_EQ(f.error().kind(), tx::ErrorKind::Escape) << rel << ": " << f.error().text();
    auto mk = MkdirAllBeneath("D:\\Tarvex\\prod", rel);
    ASSERT_FALSE(mk) << rel;
    EXPECT_EQ(mk.error().kind(), tx::ErrorKind::Escape) << rel;
  }
  ExpectOutsideUntouched();
}

TEST_F(Win32WriteBeneath, NeverFollowsALinkBelowTheDestination) {
  if (!Link("D:\\outside", "D:\\Tarvex\\prod\\bin", true)) GTEST_SKIP() << "cannot make a link here";
  if (!Link("D:\\outside\\victim.txt", "D:\\Tarvex\\prod\\f.txt", false)) GTEST_SKIP() << "no file link";
  // The links work when followed, so a refusal below is the rule at work.
  ASSERT_EQ(t.Read("D:\\Tarvex\\prod\\bin\\victim.txt"), "keep");

  auto mk = MkdirAllBeneath("D:\\Tarvex\\prod", "bin\\new");
  ASSERT_FALSE(mk);
  EXPECT_EQ(mk.error().kind(), tx::ErrorKind::Escape) << mk.error().text();
  EXPECT_EQ(mk.error().text(), "open D:\\Tarvex\\prod\\bin: path goes through a link");

  for (auto mode : {File::Mode::Write, File::Mode::Append, File::Mode::ReadWrite, File::Mode::CreateNew,
                    File::Mode::Read}) {
    auto through = File::OpenBeneath("D:\\Tarvex\\prod", "bin\\victim.txt", mode);
    ASSERT_FALSE(through);
    EXPECT_EQ(through.error().kind(), tx::ErrorKind::Escape) << through.error().text();
    auto fresh = File::OpenBeneath("D:\\Tarvex\\prod", "bin\\fresh.txt", mode);
    ASSERT_FALSE(fresh);
    EXPECT_EQ(fresh.error().kind(), tx::ErrorKind::Escape);
    // The last element a link to a file: refused, and its target not truncated.
    auto last = File::OpenBeneath("D:\\Tarvex\\prod", "f.txt", mode);
    ASSERT_FALSE(last);
    EXPECT_EQ(last.error().text(), "open D:\\Tarvex\\prod\\f.txt: path goes through a link");
  }

  // A link to a file that does not exist (any more): opening it to create would make
  // that file outside.
  t.Write("D:\\outside\\made.txt", "");
  ASSERT_TRUE(Link("D:\\outside\\made.txt", "D:\\Tarvex\\prod\\g.txt", false));
  ASSERT_TRUE(Remove("D:\\outside\\made.txt"));
  for (auto mode : {File::Mode::Write, File::Mode::Append, File::Mode::ReadWrite, File::Mode::CreateNew}) {
    auto dangling = File::OpenBeneath("D:\\Tarvex\\prod", "g.txt", mode);
    ASSERT_FALSE(dangling);
    // A new file cannot be made where a name is taken; any other mode meets the link.
    if (mode != File::Mode::CreateNew) EXPECT_EQ(dangling.error().kind(), tx::ErrorKind::Escape) << dangling.error().text();
    EXPECT_FALSE(Exists("D:\\outside\\made.txt"));
  }

  t.Write("D:\\Tarvex\\prod\\a.txt", "a");
  auto into = RenameBeneath("D:\\Tarvex\\prod", "a.txt", "bin\\victim.txt");
  ASSERT_FALSE(into);
  EXPECT_EQ(into.error().kind(), tx::ErrorKind::Escape);
  auto outOf = RenameBeneath("D:\\Tarvex\\prod", "bin\\victim.txt", "stolen.txt");
  ASSERT_FALSE(outOf);
  EXPECT_EQ(outOf.error().kind(), tx::ErrorKind::Escape);
  ExpectOutsideUntouched();
}

TEST_F(Win32WriteBeneath, FollowsTheDestinationItselfWhenItIsALink) {
  t.Mkdir("D:\\Tarvex\\moved");
  if (!Link("D:\\Tarvex\\moved", "D:\\Tarvex\\root", true)) GTEST_SKIP() << "cannot make a link here";
  ASSERT_TRUE(MkdirAllBeneath("D:\\Tarvex\\root", "bin"));
  auto f = File::OpenBeneath("D:\\Tarvex\\root", "bin\\a.txt", File::Mode::Write);
  ASSERT_TRUE(f) << f.error().text();
  ASSERT_TRUE(f->WriteAll("x"));
  ASSERT_TRUE(f->Close());
  EXPECT_EQ(t.Read("D:\\Tarvex\\moved\\bin\\a.txt"), "x");
}

}  // namespace
}  // namespace platform
