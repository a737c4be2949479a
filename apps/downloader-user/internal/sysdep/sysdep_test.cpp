#include "internal/sysdep/sysdep.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "testing/temp_drives.h"
#include "winpath/winpath.h"

namespace sysdep {
namespace {

// A fake xdg-open first on PATH that writes its arguments, NUL-separated, to a record
// file (renamed into place so a reader never sees half of it).
class FakeOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = winpath::FromSlash(drives_.root());
    bin_ = winpath::Join({root_, "bin"});
    record_ = winpath::Join({root_, "record"});
    ASSERT_TRUE(platform::MkdirAll(bin_));
    const std::string script = "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + host(record_) + ".tmp'\nmv '" +
                               host(record_) + ".tmp' '" + host(record_) + "'\n";
    const std::string opener = winpath::Join({bin_, "xdg-open"});
    ASSERT_TRUE(platform::WriteFile(opener, script));
    ASSERT_TRUE(platform::Chmod(opener, 0755));
    savedPath_ = platform::Getenv("PATH");
    platform::Setenv("PATH", host(bin_) + ":/usr/bin:/bin");
  }
  void TearDown() override {
    if (savedPath_) platform::Setenv("PATH", *savedPath_);
  }

  static std::string host(const std::string& win) { return *platform::HostPath(win); }

  // Waits for the fake to run (it is started, not waited for) and returns its arguments.
  std::optional<std::vector<std::string>> recorded() {
    for (int i = 0; i < 500; ++i) {
      if (auto data = platform::ReadFile(record_)) {
        (void)platform::Remove(record_);
        std::vector<std::string> args;
        size_t start = 0;
        for (size_t k = 0; k < data->size(); ++k) {
          if ((*data)[k] == '\0') {
            args.push_back(data->substr(start, k - start));
            start = k + 1;
          }
        }
        return args;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  txtest::TempDrives drives_;
  std::string root_, bin_, record_;
  std::optional<std::string> savedPath_;
};

TEST_F(FakeOpener, PathsWithShellCharactersArriveAsOneHostArgument) {
  // Each name would run `touch` if it ever went through a shell.
  const std::string canary = host(winpath::Join({root_, "PWNED"}));
  const std::vector<std::string> names = {
      "with blank",
      "a&touch " + canary + "&b",
      "x;touch " + canary,
      "$(touch " + canary + ")",
      "`touch " + canary + "`",
      "quote'\"s",
      "paren(s) ^%PATH%",
      "new\nline",
  };
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const std::string dir = winpath::Join({"D:\\Tarvex", name});
    const std::string exe = winpath::Join({dir, name + ".exe"});
    ASSERT_TRUE(RunFile(exe));
    auto args = recorded();
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, std::vector<std::string>{drives_.drives() + "/d/Tarvex/" + name + "/" + name + ".exe"});

    ASSERT_TRUE(OpenFolder(dir));  // missing folders are handed on as they are
    args = recorded();
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, std::vector<std::string>{drives_.drives() + "/d/Tarvex/" + name});
  }
  EXPECT_FALSE(platform::Exists(winpath::Join({root_, "PWNED"})));
}

TEST_F(FakeOpener, OpenURLPassesTheAddressUnchanged) {
  const std::string url = "https://www.tarvex.example/docs?a=1&b=$HOME;c='x'";
  ASSERT_TRUE(OpenURL(url));
  auto args = recorded();
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, std::vector<std::string>{url});
}

TEST_F(FakeOpener, OpenerLookedUpAtCallTime) {
  platform::Setenv("PATH", host(winpath::Join({root_, "empty"})));
  for (auto st : {OpenURL("https://x.example/"), OpenFolder("D:\\Tarvex"), RunFile("D:\\Tarvex\\a.exe")}) {
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text(), "exec: \"xdg-open\": executable file not found in $PATH");
  }
  // Put back on PATH, the next call finds it again.
  platform::Setenv("PATH", host(bin_) + ":/usr/bin:/bin");
  EXPECT_TRUE(OpenFolder("D:\\Tarvex"));
  EXPECT_TRUE(recorded());
}

TEST_F(FakeOpener, OpenerThatFailsIsNotAnError) {
  const std::string opener = winpath::Join({bin_, "xdg-open"});
  ASSERT_TRUE(platform::WriteFile(opener, "#!/bin/sh\nexit 3\n"));
  EXPECT_TRUE(RunFile("D:\\Tarvex\\a.exe"));
}

}  // namespace
}  // namespace sysdep
