/*
 * Drives OpenURL, OpenFolder and RunFile against a fake xdg-open that records each argument list
 * it receives, read back one call at a time. The tests check that Windows-form paths arrive as a
 * single host-path argument even when they hold shell characters. They check that web addresses
 * pass unchanged while anything else is refused before the opener runs. They also check that the
 * opener is looked up on PATH at each call and that its exit status is ignored.
 */
#include "internal/sysdep/sysdep.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "testing/fake_opener.h"
#include "testing/temp_drives.h"
#include "winpath/winpath.h"

namespace sysdep {
namespace {

// Every test runs with the fake xdg-open first on PATH.
class FakeOpener : public ::testing::Test {
 protected:
  // Dereferences without a check, so it is only called on paths that have a host form.
  static std::string host(const std::string& win) { return *platform::HostPath(win); }
  std::optional<std::vector<std::string>> recorded() { return opener_.Next(); }

  // Members initialize in declaration order: opener_ is built from drives_.root(), and root_ and
  // bin_ read drives_ and opener_. Each must stay declared after what it uses.
  txtest::TempDrives drives_;
  txtest::FakeOpener opener_{drives_.root()};
  const std::string root_ = winpath::FromSlash(drives_.root());
  const std::string& bin_ = opener_.bin();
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
    // D:\Tarvex is never created. The expected argument shows drive D mapped to "/d/" under
    // drives_.drives(), with backslashes turned into slashes.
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
  // This is checked once after the loop, since any of the names could have created the canary.
  EXPECT_FALSE(platform::Exists(winpath::Join({root_, "PWNED"})));
}

TEST_F(FakeOpener, OpenURLPassesTheAddressUnchanged) {
  const std::string url = "https://www.tarvex.example/docs?a=1&b=$HOME;c='x'";
  ASSERT_TRUE(OpenURL(url));
  auto args = recorded();
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, std::vector<std::string>{url});
}

// Only web addresses reach the opener: a file address, a path or an option-like text
// would open a local file or change what the opener does.
TEST_F(FakeOpener, OpenURLTakesWebAddressesOnly) {
  // An upper-case scheme, a space in the path, and an IP host with a port are all accepted and
  // passed through as given.
  for (const std::string url : {"http://x.example", "HTTPS://x.example/a b", "https://127.0.0.1:8080/p?q=1"}) {
    SCOPED_TRACE(url);
    ASSERT_TRUE(OpenURL(url));
    auto args = recorded();
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, std::vector<std::string>{url});
  }
  for (const std::string bad : {"file:///etc/passwd", "FILE:C:/Windows/win.ini", "C:\\Windows\\notepad.exe",
                                "\\\\host\\share\\x.exe", "/usr/bin/xterm", "--help", "-v", "", "javascript:alert(1)",
                                "https:x.example", "https://", "http:///etc/passwd", "https://x.example/\nline",
                                "ftp://x.example/", "httpx://x.example"}) {
    SCOPED_TRACE(bad);
    auto st = OpenURL(bad);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text(), "只能打开 http 或 https 网址：" + bad);
  }
  // Confirms that none of the refused addresses reached the opener.
  EXPECT_TRUE(opener_.NothingOpened());
}

TEST_F(FakeOpener, OpenerLookedUpAtCallTime) {
  // Points PATH at a folder with no xdg-open in it, so each of the three calls fails to start with
  // the same error text.
  platform::Setenv("PATH", host(winpath::Join({root_, "empty"})));
  for (auto st : {OpenURL("https://x.example/"), OpenFolder("D:\\Tarvex"), RunFile("D:\\Tarvex\\a.exe")}) {
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text(), "exec: \"xdg-open\": executable file not found in $PATH");
  }
  // Put back on PATH, the next call finds it again.
  platform::Setenv("PATH", opener_.PathValue());
  EXPECT_TRUE(OpenFolder("D:\\Tarvex"));
  EXPECT_TRUE(recorded());
}

TEST_F(FakeOpener, OpenerThatFailsIsNotAnError) {
  const std::string opener = winpath::Join({bin_, "xdg-open"});
  // Replaces the fake opener with a script that exits with status 3. RunFile still succeeds
  // because it returns as soon as the program starts.
  ASSERT_TRUE(platform::WriteFile(opener, "#!/bin/sh\nexit 3\n"));
  EXPECT_TRUE(RunFile("D:\\Tarvex\\a.exe"));
}

}  // namespace
}  // namespace sysdep
