// The Windows shell hand-over: a program started as if double-clicked, with a path that
// a command interpreter would split or run parts of.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "internal/sysdep/sysdep.h"
#include "platform/platform.h"
#include "testing/temp_drives.h"
#include "winpath/winpath.h"

namespace sysdep {
namespace {

bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 200; ++i) {
    if (platform::FileExists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(Win32Sysdep, RunFileStartsTheProgramWithoutAShell) {
  txtest::TempDrives t;
  // A stand-in program that touches TX_FAKE_SETUP_MARK when it runs.
  auto exe = platform::ReadFile(platform::ExecutableDir() + "\\tx_stand_in_exe.exe");
  ASSERT_TRUE(exe) << exe.error().text();
  // Names a command interpreter would split or act on ("&" runs a second command).
  // (No "%VAR%": Wine's shell expands it in the file name, which Windows does not.)
  for (const std::string name : {"plain", "with blank", "a&type nul&b", "paren(s) ^x", "q'uote;x", "中文 名"}) {
    SCOPED_TRACE(name);
    const std::string dir = winpath::Join({"D:\\Tarvex", name});
    const std::string mark = winpath::Join({dir, "ran"});
    ASSERT_TRUE(platform::MkdirAll(dir));
    ASSERT_TRUE(platform::WriteFile(winpath::Join({dir, name + ".exe"}), *exe));
    platform::Setenv("TX_FAKE_SETUP_MARK", mark);
    ASSERT_TRUE(RunFile(winpath::Join({dir, name + ".exe"})));
    EXPECT_TRUE(WaitForFile(mark));
  }
  platform::Unsetenv("TX_FAKE_SETUP_MARK");
}

TEST(Win32Sysdep, RunFileOfAMissingFileFails) {
  txtest::TempDrives t;
  auto st = RunFile("D:\\Tarvex\\missing.exe");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "start D:\\Tarvex\\missing.exe: no such file or directory");
  EXPECT_TRUE(st.error().Is(tx::ErrorKind::NotExist));
}

}  // namespace
}  // namespace sysdep
