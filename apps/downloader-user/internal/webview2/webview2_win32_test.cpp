// The runtime check on Windows: the real registry (values the tests write), real message
// boxes and a stand-in installer started with CreateProcessW. The tests change the
// runtime's registry keys, so they run only under Wine, never on a real Windows machine.
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "internal/webview2/message_box.h"
#include "internal/webview2/registry.h"
#include "internal/webview2/webview2.h"
#include "platform/platform.h"
#include "testing/temp_drives.h"
#include "winpath/winpath.h"

namespace webview2 {
namespace {

// Wine's ntdll exports wine_get_version and Windows' own does not, so finding that export tells
// the two apart; if ntdll is not loaded the result is also false.
bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Every Root other than LocalMachine maps to HKEY_CURRENT_USER.
HKEY RootKey(Root r) { return r == Root::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// Two passes: the first call, with no buffer, returns the length in UTF-16 units, and the second
// fills a string of that size. No terminator is counted because the length is explicit, so an
// empty input gives an empty result.
std::wstring Wide(std::string_view s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// RegSetKeyValueW creates the key if it is missing. An ASSERT failure here ends only this helper,
// and the calling test goes on.
void SetString(Root root, std::string_view key, std::string_view name, std::string_view value) {
  const std::wstring v = Wide(value);
  // The size is in bytes and includes the terminator: "120.0.2210.91" is 13 characters, so (13 +
  // 1) * 2 = 28 bytes.
  ASSERT_EQ(RegSetKeyValueW(RootKey(root), Wide(key).c_str(), Wide(name).c_str(), REG_SZ, v.c_str(),
                            static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// The result is ignored, so deleting a key that is not there is not an error.
void DeleteKey(Root root, std::string_view key) { RegDeleteTreeW(RootKey(root), Wide(key).c_str()); }

// Removes every runtime key in kRuntimeKeys, so each check starts with no runtime registered.
void ClearRuntimeKeys() {
  for (const auto& k : kRuntimeKeys) DeleteKey(k.root, k.path);
}

constexpr const char* kTestKey = "Software\\TarvexTest\\Registry";

class Win32Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!UnderWine()) GTEST_SKIP() << "changes registry keys; runs under Wine only";
    // The key is deleted before and after each test, so values left by an earlier run cannot leak
    // into the next.
    DeleteKey(Root::CurrentUser, kTestKey);
  }
  void TearDown() override { DeleteKey(Root::CurrentUser, kTestKey); }
  SystemRegistry reg;
};

TEST_F(Win32Registry, ReadsStringValues) {
  SetString(Root::CurrentUser, kTestKey, "pv", "120.0.2210.91");
  SetString(Root::CurrentUser, kTestKey, "名字", "值");
  EXPECT_EQ(reg.ReadString(Root::CurrentUser, kTestKey, "pv").value_or("?"), "120.0.2210.91");
  // The key path and the value name both match regardless of case.
  EXPECT_EQ(reg.ReadString(Root::CurrentUser, "software\\tarvextest\\REGISTRY", "PV").value_or("?"),
            "120.0.2210.91");  // names ignore case
  EXPECT_EQ(reg.ReadString(Root::CurrentUser, kTestKey, "名字").value_or("?"), "值");
  SetString(Root::CurrentUser, kTestKey, "empty", "");
  // An empty REG_SZ reads back as a present empty string, which is kept apart from a missing
  // value.
  EXPECT_EQ(reg.ReadString(Root::CurrentUser, kTestKey, "empty").value_or("?"), "");

  // A missing value and a missing key both report NotExist.
  auto noValue = reg.ReadString(Root::CurrentUser, kTestKey, "absent");
  ASSERT_FALSE(noValue);
  EXPECT_TRUE(noValue.error().Is(tx::ErrorKind::NotExist));
  auto noKey = reg.ReadString(Root::LocalMachine, "SOFTWARE\\TarvexTest\\Nowhere", "pv");
  ASSERT_FALSE(noKey);
  EXPECT_TRUE(noKey.error().Is(tx::ErrorKind::NotExist));

  const DWORD number = 7;
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, Wide(kTestKey).c_str(), L"number", REG_DWORD, &number, sizeof number),
            ERROR_SUCCESS);
  // A REG_DWORD value is not returned as text.
  EXPECT_FALSE(reg.ReadString(Root::CurrentUser, kTestKey, "number"));  // not text
}

// One message box the host asked for, recorded in place of showing it.
struct Box {
  std::string caption, text;
  unsigned flags;
};

// EnsureRuntime with the system registry and the stand-in installer, which the tests
// put beside a stand-in executable folder under the name the check looks for.
class Win32Runtime : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!UnderWine()) GTEST_SKIP() << "changes the runtime's registry keys; runs under Wine only";
    ClearRuntimeKeys();
    // Clears the force switch and the installer's control variables, so a value set by an earlier
    // test cannot change this one.
    for (const char* v : {kForceSwitch, "TX_FAKE_SETUP_PV", "TX_FAKE_SETUP_EXIT", "TX_FAKE_SETUP_MARK"}) {
      platform::Unsetenv(v);
    }
    drives.Mkdir("D:\\app");
    drives.Mkdir("D:\\work");
    // The callback records each box and returns `answer`. It reads `answer` at call time, so a
    // test can change it after SetUp.
    host = DefaultHost(reg, [this](std::string_view caption, std::string_view text, unsigned flags) {
      boxes.push_back({std::string(caption), std::string(text), flags});
      return answer;
    });
    // Tests place the installer in exeDir or in workDir to cover both places it is looked for.
    host.exeDir = "D:\\app";
    host.workDir = "D:\\work";
    // The installer creates this file when it runs, and InstallerRan checks for it.
    platform::Setenv("TX_FAKE_SETUP_MARK", "D:\\installer-ran");
  }
  void TearDown() override {
    ClearRuntimeKeys();
    for (const char* v : {kForceSwitch, "TX_FAKE_SETUP_PV", "TX_FAKE_SETUP_EXIT", "TX_FAKE_SETUP_MARK"}) {
      platform::Unsetenv(v);
    }
  }
  void PlaceInstaller(const std::string& dir) {
    // Copies the helper executable that sits beside the test binary, under kSetupName, into `dir`.
    auto exe = platform::ReadFile(platform::ExecutableDir() + "\\tx_stand_in_exe.exe");
    ASSERT_TRUE(exe) << exe.error().text();
    ASSERT_TRUE(platform::WriteFile(winpath::Join({dir, kSetupName}), *exe));
  }
  bool InstallerRan() { return platform::FileExists("D:\\installer-ran"); }

  txtest::TempDrives drives;
  SystemRegistry reg;
  Host host;
  std::vector<Box> boxes;
  int answer = kIDYes;
};

TEST_F(Win32Runtime, UsableVersionInAnyKeyMeansInstalled) {
  for (size_t i = 0; i < kRuntimeKeys.size(); ++i) {
    SCOPED_TRACE(kRuntimeKeys[i].path);
    ClearRuntimeKeys();
    EXPECT_FALSE(installed(host));
    SetString(kRuntimeKeys[i].root, kRuntimeKeys[i].path, "pv", "0.0.0.0");
    EXPECT_FALSE(installed(host));
    SetString(kRuntimeKeys[i].root, kRuntimeKeys[i].path, "pv", "");
    EXPECT_FALSE(installed(host));
    SetString(kRuntimeKeys[i].root, kRuntimeKeys[i].path, "pv", "120.0.2210.91");
    EXPECT_TRUE(installed(host));
    EXPECT_TRUE(EnsureRuntime(host));
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Win32Runtime, InstallerRunsAndRegistersTheRuntime) {
  PlaceInstaller("D:\\app");
  // The installer writes this pv into a runtime key, which is why installed() becomes true
  // afterwards.
  platform::Setenv("TX_FAKE_SETUP_PV", "121.0.1");
  // Even after a successful install, EnsureRuntime returns false: first a question box, then an
  // information box.
  EXPECT_FALSE(EnsureRuntime(host));  // the user starts the program again
  EXPECT_TRUE(InstallerRan());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, kCaption);
  EXPECT_EQ(boxes[0].flags, kYesNoQuestion);
  EXPECT_EQ(boxes[1].text, "WebView2 已安装完成，请重新打开本程序。");
  EXPECT_EQ(boxes[1].flags, kOkInformation);
  EXPECT_TRUE(installed(host));  // read back from the key the installer wrote
}

TEST_F(Win32Runtime, InstallerFromTheWorkingFolderWithoutRegistering) {
  // Without TX_FAKE_SETUP_PV the installer registers nothing, so the second box is the fallback
  // text.
  PlaceInstaller("D:\\work");
  EXPECT_FALSE(EnsureRuntime(host));
  EXPECT_TRUE(InstallerRan());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text,
            "若安装程序已结束，请确认 WebView2 安装成功后重新打开本程序。\n（测试模式请关闭 TX_FORCE_NO_WEBVIEW2 "
            "后再启动。）");
}

TEST_F(Win32Runtime, InstallerExitStatusIsReported) {
  PlaceInstaller("D:\\app");
  // The installer's non-zero exit code shows up in an error box.
  platform::Setenv("TX_FAKE_SETUP_EXIT", "5");
  EXPECT_FALSE(EnsureRuntime(host));
  EXPECT_TRUE(InstallerRan());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "启动 WebView2 安装程序失败：exit status 5");
  EXPECT_EQ(boxes[1].flags, kOkError);
}

TEST_F(Win32Runtime, NoAnswerRunsNothing) {
  PlaceInstaller("D:\\app");
  // Answering No to the question shows only that one box and starts nothing.
  answer = kIDNo;
  EXPECT_FALSE(EnsureRuntime(host));
  EXPECT_FALSE(InstallerRan());
  ASSERT_EQ(boxes.size(), 1u);
}

TEST_F(Win32Runtime, NoInstallerAnywhere) {
  // With no installer in either folder, the second box is an error.
  EXPECT_FALSE(EnsureRuntime(host));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "无法准备 WebView2 安装程序：未嵌入 MicrosoftEdgeWebview2Setup.exe");
  EXPECT_EQ(boxes[1].flags, kOkError);
}

TEST_F(Win32Runtime, TestSwitchAsksEvenWhenInstalled) {
  SetString(Root::CurrentUser, kRuntimeKeys[2].path, "pv", "120.0.2210.91");
  // The switch is enabled even with surrounding spaces and mixed case. It asks even though the
  // runtime is registered.
  platform::Setenv(kForceSwitch, " Yes ");
  answer = kIDNo;
  EXPECT_FALSE(EnsureRuntime(host));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.starts_with("【测试模式 TX_FORCE_NO_WEBVIEW2】")) << boxes[0].text;
}

// A real message box: found by its caption, answered by a click on a button.
TEST(Win32MessageBox, ShowsTheBoxAndReturnsTheButton) {
  struct Case {
    unsigned flags;
    int press, want;
  };
  // Each case gives the box flags, the button id to post and the value SystemMessageBox should
  // return.
  for (const Case c : {Case{kYesNoQuestion, IDYES, kIDYes}, Case{kYesNoQuestion, IDNO, kIDNo},
                       Case{kOkError, IDOK, kIDOk}, Case{kOkInformation, IDOK, kIDOk}}) {
    std::atomic<bool> seen{false};
    // Polls up to 200 times, every 25 ms (about 5 s), for a standard dialog window with this
    // caption. It then posts the button's WM_COMMAND to it, which closes the box.
    std::thread clicker([&] {
      for (int i = 0; i < 200 && !seen; ++i) {
        if (HWND w = FindWindowW(L"#32770", L"Tarvex 产品下载器 测试")) {
          seen = true;
          PostMessageW(w, WM_COMMAND, static_cast<WPARAM>(c.press), 0);
        }
        Sleep(25);
      }
    });
    const int got = SystemMessageBox("Tarvex 产品下载器 测试", "是否继续？", c.flags);
    clicker.join();
    // If no box ever appeared and nothing was returned, there is no desktop, and the whole test is
    // skipped.
    if (got <= 0 && !seen) GTEST_SKIP() << "no desktop to show a message box on";
    EXPECT_TRUE(seen);
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
}  // namespace webview2
