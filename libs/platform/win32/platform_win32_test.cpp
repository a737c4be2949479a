// The platform layer on the real Win32 API (run under Wine by scripts/win/test.sh, whose
// prefix maps a fresh host folder as drive D:; TX_WIN_SCRATCH_HOST names that folder).
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/platform.h"
#include "platform/win32/command_line.h"
#include "testing/temp_drives.h"
#include "winpath/winpath.h"

namespace platform {
namespace {

std::string Helper() { return ExecutableDir() + "\\tx_platform_win32_helper.exe"; }

// Waits until `pred` holds, for a few seconds at most.
template <class F>
bool WaitFor(F pred) {
  for (int i = 0; i < 100; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return pred();
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  auto list = ReadDir(dir);
  EXPECT_TRUE(list) << (list ? "" : list.error().text());
  if (list) {
    for (const auto& e : *list) out.push_back(e.name);
  }
  return out;
}

// The Windows path under which the host's root folder appears (Wine's Z: drive).
std::string HostRootDrive() { return IsDir("Z:\\") ? "Z:" : ""; }

TEST(Win32Drives, ScratchDriveIsTheMappedHostFolder) {
  txtest::TempDrives t;
  auto host = Getenv("TX_WIN_SCRATCH_HOST");
  if (!host || HostRootDrive().empty()) GTEST_SKIP() << "not under the Wine test stage";
  ASSERT_TRUE(WriteFile("D:\\probe.txt", "through D:"));
  // The same file seen through the host's own folder.
  EXPECT_EQ(ReadFile(HostRootDrive() + winpath::FromSlash(*host) + "\\probe.txt").value_or(""), "through D:");

  EXPECT_TRUE(DriveExists('D'));
  EXPECT_TRUE(DriveExists('c'));
  EXPECT_FALSE(DriveExists('Q'));
  EXPECT_FALSE(DriveExists('1'));
  // Windows paths are host paths here.
  EXPECT_EQ(*HostPath("D:\\Tarvex\\apps"), "D:\\Tarvex\\apps");
  EXPECT_EQ(WinPath("D:/Tarvex/apps"), "D:\\Tarvex\\apps");
  EXPECT_EQ(DrivesDir(), "");
  // A missing drive is never created.
  auto m = MkdirAll("Q:\\Tarvex");
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().text(), "mkdir Q:\\: no such file or directory");  // the missing root, as on Linux
  EXPECT_TRUE(m.error().Is(tx::ErrorKind::NotExist));
}

TEST(Win32Files, WriteReadListRemove) {
  txtest::TempDrives t;
  ASSERT_TRUE(MkdirAll("D:\\Tarvex\\a\\b"));
  ASSERT_TRUE(MkdirAll("D:\\Tarvex\\a\\b"));  // again: no error
  ASSERT_TRUE(WriteFile("D:\\Tarvex\\a\\z.txt", "zz"));
  ASSERT_TRUE(WriteFile("D:\\Tarvex\\a\\B.txt", "bb"));
  ASSERT_TRUE(WriteFile("D:\\Tarvex\\a\\中.txt", "cn"));
  EXPECT_EQ(*ReadFile("D:\\Tarvex\\a\\z.txt"), "zz");
  EXPECT_EQ(*ReadFile("D:/Tarvex/a/中.txt"), "cn");
  EXPECT_EQ(*FileSize("D:\\Tarvex\\a\\B.txt"), 2);
  EXPECT_EQ(Stat("D:\\Tarvex\\a\\z.txt")->mode, 0666u);
  EXPECT_TRUE(Stat("D:\\Tarvex\\a\\b")->isDir);
  EXPECT_TRUE(FileExists("D:\\Tarvex\\a\\z.txt"));
  EXPECT_FALSE(FileExists("D:\\Tarvex\\a"));
  EXPECT_TRUE(IsDir("D:\\Tarvex\\a"));
  EXPECT_TRUE(IsDir("D:\\"));

  auto list = ReadDir("D:\\Tarvex\\a");
  ASSERT_TRUE(list);
  EXPECT_EQ(Names("D:\\Tarvex\\a"), (std::vector<std::string>{"B.txt", "b", "z.txt", "中.txt"}));
  EXPECT_TRUE((*list)[1].isDir);
  EXPECT_TRUE((*list)[0].isRegular);
  EXPECT_EQ(Names("D:\\"), (std::vector<std::string>{".tx-scratch-drive", "Tarvex"}));

  ASSERT_TRUE(Rename("D:\\Tarvex\\a\\z.txt", "D:\\Tarvex\\a\\B.txt"));  // replaces
  EXPECT_EQ(*ReadFile("D:\\Tarvex\\a\\B.txt"), "zz");
  EXPECT_FALSE(Exists("D:\\Tarvex\\a\\z.txt"));
  ASSERT_TRUE(RemoveAll("D:\\Tarvex\\a"));
  EXPECT_FALSE(Exists("D:\\Tarvex\\a"));
  EXPECT_TRUE(RemoveAll("D:\\Tarvex\\missing"));
}

TEST(Win32Files, FileHandleOperations) {
  txtest::TempDrives t;
  {
    auto f = File::Open("D:\\f.bin", File::Mode::CreateNew);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->WriteAll("hello world"));
    ASSERT_TRUE(f->Sync());
    EXPECT_EQ(*f->Size(), 11);
    ASSERT_TRUE(f->Truncate(5));
    EXPECT_EQ(*f->Size(), 5);
    ASSERT_TRUE(f->Close());
  }
  auto again = File::Open("D:\\f.bin", File::Mode::CreateNew);
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().Is(tx::ErrorKind::Exist));
  EXPECT_EQ(again.error().text(), "open D:\\f.bin: file exists");
  {
    auto f = File::Open("D:\\f.bin", File::Mode::Append);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->WriteAll("!"));
  }
  {
    auto f = File::Open("D:\\f.bin", File::Mode::ReadWrite);
    ASSERT_TRUE(f);
    EXPECT_EQ(*f->SeekEnd(), 6);
    EXPECT_EQ(*f->Seek(1), 1);
    char buf[8] = {};
    EXPECT_EQ(*f->Read(buf, sizeof buf), 5u);
    EXPECT_EQ(std::string(buf, 5), "ello!");
    EXPECT_EQ(*f->Read(buf, sizeof buf), 0u);  // the end
  }
  EXPECT_EQ(*ReadFile("D:\\f.bin"), "hello!");
}

TEST(Win32Files, ErrorsReadLikeTheLinuxBuild) {
  txtest::TempDrives t;
  auto r = ReadFile("D:\\nope.txt");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "open D:\\nope.txt: no such file or directory");
  EXPECT_TRUE(r.error().Is(tx::ErrorKind::NotExist));
  auto d = ReadFile("D:\\no\\such\\dir.txt");
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().text(), "open D:\\no\\such\\dir.txt: no such file or directory");
  // A file in the way of a folder.
  ASSERT_TRUE(WriteFile("D:\\f", "x"));
  EXPECT_FALSE(MkdirAll("D:\\f\\sub"));
  auto ls = ReadDir("D:\\f");
  ASSERT_FALSE(ls);
  EXPECT_EQ(ls.error().text(), "open D:\\f: not a directory");
  // A NUL character would cut the path short and name another file: refused.
  auto nul = WriteFile(std::string("D:\\f\0.exe", 9), "x");
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().text(), "path \"D:\\\\f\\x00.exe\": invalid argument");
  EXPECT_EQ(ReadFile("D:\\f").value(), "x");
  // Removing a folder that is not empty.
  t.Write("D:\\full\\x", "x");
  auto rm = Remove("D:\\full");
  ASSERT_FALSE(rm);
  EXPECT_EQ(rm.error().text(), "remove D:\\full: directory not empty");
  auto mv = Rename("D:\\missing", "D:\\other");
  ASSERT_FALSE(mv);
  EXPECT_EQ(mv.error().text(), "rename D:\\missing D:\\other: no such file or directory");
}

TEST(Win32Files, ReadOnlyBitIsThePermission) {
  txtest::TempDrives t;
  t.Write("D:\\ro\\x.txt", "x");
  ASSERT_TRUE(Chmod("D:\\ro\\x.txt", 0444));
  EXPECT_EQ(Stat("D:\\ro\\x.txt")->mode, 0444u);
  // (Writing it is refused on Windows; Wine run by root lets the host's root write, so
  // that is not checked here.)
  // Removing is the intent, so a read-only file does not stop it.
  ASSERT_TRUE(RemoveAll("D:\\ro"));
  EXPECT_FALSE(Exists("D:\\ro"));
}

TEST(Win32Files, NamesThatDifferOnlyInCaseAreOneEntry) {
  txtest::TempDrives t;
  t.Write("D:\\Case\\File.txt", "first");
  EXPECT_EQ(*ReadFile("D:\\CASE\\file.TXT"), "first");
  EXPECT_TRUE(FileExists("d:\\case\\FILE.txt"));
  // Writing under another spelling replaces the content and keeps the stored name.
  ASSERT_TRUE(WriteFile("D:\\case\\FILE.TXT", "second"));
  EXPECT_EQ(Names("D:\\Case"), std::vector<std::string>{"File.txt"});
  EXPECT_EQ(*ReadFile("D:\\Case\\File.txt"), "second");
  // A folder under another spelling already exists.
  ASSERT_TRUE(MkdirAll("D:\\CASE"));
  auto mk = Mkdir("D:\\case");
  ASSERT_FALSE(mk);
  EXPECT_TRUE(mk.error().Is(tx::ErrorKind::Exist));
  // A rename that changes only the case succeeds and leaves one entry (Windows stores
  // the new spelling; Wine keeps the old one).
  ASSERT_TRUE(Rename("D:\\Case\\File.txt", "D:\\Case\\file.txt"));
  const auto names = Names("D:\\Case");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(tx::EqualFold(names[0], "file.txt")) << names[0];
  EXPECT_EQ(*ReadFile("D:\\Case\\file.txt"), "second");
  ASSERT_TRUE(RemoveAll("d:\\CASE"));
  EXPECT_FALSE(Exists("D:\\Case"));
}

// A directory link inside a folder being removed: the link goes (or, where the system
// cannot remove it, the removal fails), never what it points at.
TEST(Win32Files, RemoveAllDoesNotFollowLinks) {
  txtest::TempDrives t;
  t.Write("D:\\victim\\own.txt", "own");
  std::string keep = "C:\\tx-link-target\\keep.txt";
  t.Write(keep, "keep");
  bool made = CreateSymbolicLinkW(L"D:\\victim\\link", L"C:\\tx-link-target",
                                  SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
              Exists("D:\\victim\\link\\keep.txt");
  if (!made) {
    // Wine cannot make links itself but shows the host's symbolic links as links: make
    // one with the host's ln, to a host folder the stage provides outside D:.
    auto host = Getenv("TX_WIN_SCRATCH_HOST");
    auto target = Getenv("TX_WIN_LINK_TARGET_HOST");
    if (!host || !target || !FileExists("Z:\\bin\\ln")) GTEST_SKIP() << "cannot make a link here";
    keep = HostRootDrive() + winpath::FromSlash(*target) + "\\keep.txt";
    ASSERT_TRUE(WriteFile(keep, "keep"));
    ASSERT_TRUE(StartDetached("Z:\\bin\\ln", {"-s", *target, *host + "/victim/link"}));
    made = WaitFor([] { return Exists("D:\\victim\\link\\keep.txt"); });
  }
  ASSERT_TRUE(made);
  auto l = Lstat("D:\\victim\\link");
  ASSERT_TRUE(l);
  EXPECT_TRUE(l->isSymlink);
  auto list = ReadDir("D:\\victim");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].name, "link");
  EXPECT_TRUE((*list)[0].isSymlink);
  EXPECT_TRUE((*list)[0].isDir);  // following the link

  auto st = RemoveAll("D:\\victim");
  EXPECT_EQ(ReadFile(keep).value_or(""), "keep");
  EXPECT_FALSE(Exists("D:\\victim\\own.txt"));
  if (st) {
    EXPECT_FALSE(Exists("D:\\victim"));
  } else {
    // Wine cannot remove a host link; the failure is reported, never passed off as done.
    EXPECT_EQ(st.error().text().rfind("unlinkat D:\\victim\\link: ", 0), 0u) << st.error().text();
    // Clear it with the host's rm, so the scratch drive is empty for the next test.
    if (auto host = Getenv("TX_WIN_SCRATCH_HOST"); host && FileExists("Z:\\bin\\rm")) {
      (void)StartDetached("Z:\\bin\\rm", {"-rf", *host + "/victim"});
      EXPECT_TRUE(WaitFor([] { return !Exists("D:\\victim"); }));
    }
  }
  (void)RemoveAll("C:\\tx-link-target");
}

TEST(Win32Files, FileHeldOpenByAnotherProgram) {
  txtest::TempDrives t;
  t.Write("D:\\held\\app.exe", "MZ");
  ASSERT_TRUE(StartDetached(Helper(), {"hold", "D:\\held\\app.exe", "D:\\ready", "D:\\release"}));
  ASSERT_TRUE(WaitFor([] { return FileExists("D:\\ready"); }));

  auto mv = Rename("D:\\held\\app.exe", "D:\\held\\old.exe");
  ASSERT_FALSE(mv);
  EXPECT_EQ(mv.error().text(), "rename D:\\held\\app.exe D:\\held\\old.exe: device or resource busy");
  auto rm = Remove("D:\\held\\app.exe");
  ASSERT_FALSE(rm);
  EXPECT_EQ(rm.error().text(), "remove D:\\held\\app.exe: device or resource busy");
  auto all = RemoveAll("D:\\held");
  ASSERT_FALSE(all);  // reported, never passed off as done
  EXPECT_EQ(all.error().text(), "unlink D:\\held\\app.exe: device or resource busy");
  EXPECT_EQ(*ReadFile("D:\\held\\app.exe"), "MZ");
  // Reading and copying stay possible while it is held.
  EXPECT_TRUE(WriteFile("D:\\held\\copy.exe", *ReadFile("D:\\held\\app.exe")));

  ASSERT_TRUE(WriteFile("D:\\release", ""));
  EXPECT_TRUE(WaitFor([] { return RemoveAll("D:\\held").has_value(); }));
  EXPECT_FALSE(Exists("D:\\held"));
}

TEST(Win32Files, OurOpenFilesDoNotBlockRenames) {
  txtest::TempDrives t;
  ASSERT_TRUE(WriteFile("D:\\log.txt", "a"));
  auto f = File::Open("D:\\log.txt", File::Mode::Append);
  ASSERT_TRUE(f);
  ASSERT_TRUE(Rename("D:\\log.txt", "D:\\log.old"));
  ASSERT_TRUE(f->WriteAll("b"));
  ASSERT_TRUE(f->Close());
  EXPECT_EQ(*ReadFile("D:\\log.old"), "ab");
}

TEST(Win32Files, PathsLongerThan260Characters) {
  txtest::TempDrives t;
  std::string dir = "D:\\long";
  while (dir.size() < 300) dir += "\\segment-of-twenty-ch";
  const std::string file = dir + "\\file.txt";
  ASSERT_GT(file.size(), 300u);
  ASSERT_TRUE(MkdirAll(dir));
  ASSERT_TRUE(WriteFile(file, "deep"));
  EXPECT_EQ(*ReadFile(file), "deep");
  EXPECT_EQ(*FileSize(file), 4);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"file.txt"});
  ASSERT_TRUE(Rename(file, dir + "\\renamed.txt"));
  EXPECT_TRUE(FileExists(dir + "\\renamed.txt"));
  EXPECT_EQ(*ReadFile(winpath::Clean(dir + "\\..\\" + winpath::Base(dir) + "\\renamed.txt")), "deep");
  ASSERT_TRUE(RemoveAll("D:\\long"));
  EXPECT_FALSE(Exists("D:\\long"));
}

// "D:x" is relative to the current folder of drive D:, "D:..\x" to its parent.
TEST(Win32Files, DriveRelativeForms) {
  txtest::TempDrives t;
  ASSERT_TRUE(MkdirAll("D:\\work\\sub"));
  wchar_t before[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, before), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(L"D:\\work\\sub"));
  EXPECT_EQ(WorkingDir().value_or(""), "D:\\work\\sub");
  EXPECT_TRUE(WriteFile("D:x", "1"));
  EXPECT_TRUE(WriteFile("D:..\\y", "2"));
  std::string longRel;
  while (longRel.size() < 260) longRel += "twenty-character-dir\\";
  EXPECT_TRUE(MkdirAll("D:" + longRel));
  EXPECT_TRUE(WriteFile("D:" + longRel + "z", "3"));
  ASSERT_TRUE(SetCurrentDirectoryW(before));
  EXPECT_EQ(ReadFile("D:\\work\\sub\\x").value_or(""), "1");
  EXPECT_EQ(ReadFile("D:\\work\\y").value_or(""), "2");
  EXPECT_EQ(ReadFile("D:\\work\\sub\\" + longRel + "z").value_or(""), "3");
}

TEST(Win32Processes, ArgumentsArriveUnchanged) {
  txtest::TempDrives t;
  const std::vector<std::string> args = {
      "plain", "", "with blank", "q\"uote", "trailing\\", "two\\\\", "back\\\"quote", "a&b|c>d", "%PATH%", "中文",
  };
  std::vector<std::string> all = {"args", "D:\\args.bin"};
  all.insert(all.end(), args.begin(), args.end());
  auto code = RunAndWait(Helper(), all);
  ASSERT_TRUE(code) << code.error().text();
  EXPECT_EQ(*code, 3);
  std::string want;
  for (const auto& a : args) want += a + std::string(1, '\0');
  EXPECT_EQ(ReadFile("D:\\args.bin").value_or(""), want);

  auto bad = StartDetached("tx-no-such-program", {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "exec: \"tx-no-such-program\": executable file not found in %PATH%");
  EXPECT_TRUE(bad.error().Is(tx::ErrorKind::NotExist));
  // A name without a folder is looked up on PATH, with .exe added.
  Setenv("PATH", ExecutableDir() + ";C:\\windows\\system32");
  auto found = RunAndWait("tx_platform_win32_helper", {"args", "D:\\args2.bin", "x"});
  ASSERT_TRUE(found) << found.error().text();
  EXPECT_EQ(*found, 3);
}

TEST(Win32Processes, CommandLineQuoting) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"a", "a"},           {"", "\"\""},
      {"a b", "\"a b\""},   {"a\"b", "\"a\\\"b\""},
      {"a\\b", "a\\b"},     {"a b\\", "\"a b\\\\\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
  };
  for (const auto& c : cases) EXPECT_EQ(win32::QuoteArg(c.in), c.out) << c.in;
  EXPECT_EQ(win32::CommandLine("C:\\Program Files\\x.exe", {"a b"}), "\"C:\\Program Files\\x.exe\" \"a b\"");
}

TEST(Win32Environment, Folders) {
  txtest::TempDrives t;
  EXPECT_EQ(HomeDir(), t.root() + "\\home");
  EXPECT_EQ(TempDir(), t.root() + "\\tmp");
  EXPECT_EQ(*Getenv("APPDATA"), "C:\\Users\\tester\\AppData\\Roaming");
  EXPECT_FALSE(Getenv("TX_SURELY_UNSET_VARIABLE"));
  Setenv("TX_EMPTY_VARIABLE", "");
  EXPECT_EQ(Getenv("TX_EMPTY_VARIABLE"), std::optional<std::string>(""));
  Unsetenv("TX_EMPTY_VARIABLE");
  EXPECT_FALSE(Getenv("TX_EMPTY_VARIABLE"));
  Setenv("TX_WIDE_VARIABLE", "中文 value");
  EXPECT_EQ(*Getenv("TX_WIDE_VARIABLE"), "中文 value");
  EXPECT_TRUE(IsDir(ExecutableDir()));
  EXPECT_EQ(ExecutableDir().find('/'), std::string::npos);
  auto tmp = MakeHostTempDir("tx-x-");
  ASSERT_TRUE(tmp);
  EXPECT_EQ(tmp->rfind(t.root() + "\\tmp\\tx-x-", 0), 0u) << *tmp;
  EXPECT_TRUE(IsDir(*tmp));
}

TEST(Win32Time, LocalTimeCarriesTheOffset) {
  const auto now = std::chrono::system_clock::now();
  const LocalTime lt = ToLocal(now);
  // The local fields minus the offset are the UTC time of the same instant.
  std::tm tm{};
  tm.tm_year = lt.year - 1900;
  tm.tm_mon = lt.month - 1;
  tm.tm_mday = lt.day;
  tm.tm_hour = lt.hour;
  tm.tm_min = lt.minute;
  tm.tm_sec = lt.second;
  const auto utc = _mkgmtime64(&tm) - lt.utcOffsetSeconds;
  EXPECT_EQ(utc, static_cast<__time64_t>(std::chrono::system_clock::to_time_t(now)));
  TIME_ZONE_INFORMATION tz;
  const DWORD kind = GetTimeZoneInformation(&tz);
  const LONG bias = tz.Bias + (kind == TIME_ZONE_ID_DAYLIGHT ? tz.DaylightBias : kind == TIME_ZONE_ID_STANDARD ? tz.StandardBias : 0);
  EXPECT_EQ(lt.utcOffsetSeconds, -bias * 60);
}

}  // namespace
}  // namespace platform
