/*
 * Tests the runtime check and installer flow against a scripted Host: a fake registry, recorded
 * message boxes with queued answers, and a recording installer runner on temporary drives. Each
 * step is checked on its own, then EnsureRuntime end to end, and finally the real runner against
 * real programs or scripts. The force switch is cleared when each harness is built and when it is
 * destroyed, so a test that sets it does not leak into the next.
 */
#include "internal/webview2/webview2.h"

#include <map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/platform.h"
#include "testing/platform_facts.h"
#include "testing/temp_drives.h"

namespace webview2 {
namespace {

// Copies of the table's three paths, so cases can name keys without indexing.
const std::string kKeyWow = kRuntimeKeys[0].path;
const std::string kKeyNative = kRuntimeKeys[1].path;
const std::string kKeyUser = kRuntimeKeys[2].path;

// Values by (root, key); a key that is absent cannot be opened. Records what was read.
class FakeRegistry : public Registry {
 public:
  // Keyed by root and exact path; a stored value may itself be a failure, to model a read error.
  std::map<std::pair<Root, std::string>, tx::Result<std::string>> values;
  // Mutable because ReadString is const; each entry is the key path and the value name joined by a
  // backslash.
  mutable std::vector<std::string> reads;

  tx::Result<std::string> ReadString(Root root, std::string_view keyPath, std::string_view name) const override {
    reads.push_back(std::string(keyPath) + "\\" + std::string(name));
    auto it = values.find({root, std::string(keyPath)});
    // An absent key fails, which readPV treats the same as an empty value.
    if (it == values.end()) return tx::Fail("The system cannot find the file specified.");
    return it->second;
  }
};

// One message box as it was shown.
struct Box {
  std::string caption, text;
  unsigned flags;
};

// A host on a temporary drives folder: executable in C:\app, working folder D:\work,
// temporary folder C:\tmp; message boxes answer from a script (then OK) and are recorded.
struct Harness {
  txtest::TempDrives drives;
  FakeRegistry reg;
  std::vector<Box> boxes;
  std::vector<int> answers;
  std::vector<std::string> ran;
  // What the runner returns; a case sets a failure to model an installer that could not start.
  tx::Result<int> installerResult = 0;
  // Runs inside the runner call, before it returns, so a case can register the runtime the way an
  // installer would.
  std::function<void()> afterInstall;
  Host host;

  Harness() {
    drives.Mkdir("C:\\app");
    drives.Mkdir("D:\\work");
    platform::Unsetenv(kForceSwitch);
    host.registry = &reg;
    host.showMessageBox = [this](std::string_view caption, std::string_view text, unsigned flags) {
      boxes.push_back({std::string(caption), std::string(text), flags});
      // Once the script is used up, every box answers OK, which EnsureRuntime treats as not Yes.
      if (answers.empty()) return kIDOk;
      int a = answers.front();
      // Answers are consumed in order, one per box.
      answers.erase(answers.begin());
      return a;
    };
    host.runInstaller = [this](const std::string& path) {
      ran.push_back(path);
      if (afterInstall) afterInstall();
      return installerResult;
    };
    host.exeDir = "C:\\app";
    host.workDir = "D:\\work";
    // The temporary folder is never created here, so its absence later shows that nothing was
    // extracted.
    host.tempDir = "C:\\tmp";
  }
  ~Harness() { platform::Unsetenv(kForceSwitch); }
};

// Whitespace, including tabs and newlines, is trimmed and case is ignored; only the four words
// match, so near misses such as y or 2 give false.
TEST(EnvTruthy, WordsAfterTrimAndLowerCase) {
  txtest::TempDrives t;
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1", true},   {"true", true}, {" Yes ", true}, {"ON", true},     {"\ttrue\n", true},
      {"2", false},  {"enabled", false}, {"", false}, {"y", false},    {"0", false},
  };
  for (const auto& [value, want] : cases) {
    platform::Setenv("TX_TEST_SWITCH", value);
    EXPECT_EQ(envTruthy("TX_TEST_SWITCH"), want) << tx::Quote(value);
  }
  platform::Unsetenv("TX_TEST_SWITCH");
  // Once unset, the variable reads as empty and gives false.
  EXPECT_FALSE(envTruthy("TX_TEST_SWITCH"));
}

// Checks both the answer and how many keys were read, which shows the search stops at the first
// usable version.
TEST(Installed, KeysInOrderAndUnusableValues) {
  struct Case {
    const char* name;
    std::vector<std::tuple<Root, std::string, tx::Result<std::string>>> values;
    bool want;
    size_t reads;  // how many keys were asked before the answer
  };
  // For example, a usable value under the first key answers after one read, while an empty first
  // value followed by a usable second one takes two.
  const std::vector<Case> cases = {
      {"none", {}, false, 3},
      {"only current user", {{Root::CurrentUser, kKeyUser, "120.0.2210.91"}}, true, 3},
      {"first key wins", {{Root::LocalMachine, kKeyWow, "120.0.2210.91"}}, true, 1},
      {"all zero",
       {{Root::LocalMachine, kKeyWow, "0.0.0.0"},
        {Root::LocalMachine, kKeyNative, "0.0.0.0"},
        {Root::CurrentUser, kKeyUser, "0.0.0.0"}},
       false, 3},
      {"empty then usable",
       {{Root::LocalMachine, kKeyWow, ""}, {Root::LocalMachine, kKeyNative, "121.0.1.0"}}, true, 2},
      {"read error counts as missing",
       {{Root::LocalMachine, kKeyWow, tx::Fail("Access is denied.")}}, false, 3},
      {"same key under the wrong root", {{Root::CurrentUser, kKeyNative, "121.0.1.0"}}, false, 3},
  };
  for (const auto& c : cases) {
    Harness h;
    // Each case gets a fresh harness, so reads and values do not carry over between cases.
    for (const auto& [root, key, v] : c.values) h.reg.values[{root, key}] = v;
    EXPECT_EQ(installed(h.host), c.want) << c.name;
    EXPECT_EQ(h.reg.reads.size(), c.reads) << c.name;
    // Every read asks for the value named pv.
    for (const auto& r : h.reg.reads) EXPECT_TRUE(r.ends_with("\\pv")) << c.name;
  }
}

TEST(ReadPV, ReturnsTheUsableValue) {
  Harness h;
  h.reg.values[{Root::CurrentUser, kKeyUser}] = "120.0.2210.91";
  h.reg.values[{Root::LocalMachine, kKeyWow}] = "0.0.0.0";
  EXPECT_EQ(readPV(h.host, Root::CurrentUser, kKeyUser), "120.0.2210.91");
  EXPECT_EQ(readPV(h.host, Root::LocalMachine, kKeyWow), "");
  EXPECT_EQ(readPV(h.host, Root::LocalMachine, kKeyNative), "");
}

// A host with only a registry is enough, since installed and readPV use nothing else.
TEST(LinkedRuntimeRegistry, ReportsTheLinkedRuntimeInstalled) {
  LinkedRuntimeRegistry reg("2.50.6");
  Host h;
  h.registry = &reg;
  EXPECT_TRUE(installed(h));
  EXPECT_EQ(readPV(h, Root::LocalMachine, kKeyWow), "2.50.6");
  // Another key path, or another value name under a runtime key, fails.
  EXPECT_FALSE(reg.ReadString(Root::LocalMachine, "SOFTWARE\\Other", "pv"));
  EXPECT_FALSE(reg.ReadString(Root::CurrentUser, kKeyUser, "name"));
  LinkedRuntimeRegistry unusable("0.0.0.0");
  h.registry = &unusable;
  EXPECT_FALSE(installed(h));
}

// Each write changes the answer: the working-folder copy is found first, then the
// executable-folder copy takes over, then it drops out again once exeDir is unknown.
TEST(FindExternalSetup, ExecutableFolderThenWorkingFolder) {
  Harness h;
  EXPECT_EQ(findExternalSetup(h.host), "");

  h.drives.Write("D:\\work\\MicrosoftEdgeWebview2Setup.exe", "w");
  EXPECT_EQ(findExternalSetup(h.host), "D:\\work\\MicrosoftEdgeWebview2Setup.exe");

  h.drives.Write("C:\\app\\MicrosoftEdgeWebview2Setup.exe", "x");
  EXPECT_EQ(findExternalSetup(h.host), "C:\\app\\MicrosoftEdgeWebview2Setup.exe");

  h.host.exeDir.reset();  // executable path not available: that candidate is skipped
  EXPECT_EQ(findExternalSetup(h.host), "D:\\work\\MicrosoftEdgeWebview2Setup.exe");
}

// A directory named like the installer is not a file and is not returned; with no working folder,
// nothing is left to try.
TEST(FindExternalSetup, FolderOfThatNameIsSkipped) {
  Harness h;
  h.drives.Mkdir("D:\\work\\MicrosoftEdgeWebview2Setup.exe");
  EXPECT_EQ(findExternalSetup(h.host), "");
  h.host.workDir.reset();
  EXPECT_EQ(findExternalSetup(h.host), "");
}

// The build's own stored installer is empty, so extraction fails without creating the folder.
TEST(ExtractEmbeddedSetup, NothingStored) {
  Harness h;
  EXPECT_TRUE(EmbeddedSetup().empty());
  h.host.embeddedSetup = EmbeddedSetup();
  auto r = extractEmbeddedSetup(h.host);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "未嵌入 MicrosoftEdgeWebview2Setup.exe");
  EXPECT_FALSE(platform::Exists("C:\\tmp\\TarvexDownloader"));
}

// Traces the size rule: the 18 stored bytes are written fresh, a 7-byte file is rewritten, and an
// 18-byte file of x is left as it is.
TEST(ExtractEmbeddedSetup, WritesOverwritesTruncatedReusesSameSize) {
  Harness h;
  const std::string stored = "MZ-installer-bytes";
  h.host.embeddedSetup = stored;
  const std::string target = "C:\\tmp\\TarvexDownloader\\MicrosoftEdgeWebview2Setup.exe";

  auto r = extractEmbeddedSetup(h.host);  // fresh: folder made with its parents
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, target);
  EXPECT_EQ(h.drives.Read(target), stored);
  // The written file carries mode 0644 as seen through the platform's stat.
  EXPECT_EQ(platform::Stat(target)->mode, txtest::ModeAsStat(0644));

  h.drives.Write(target, "MZ-inst");  // an earlier extraction cut short
  ASSERT_TRUE(extractEmbeddedSetup(h.host));
  EXPECT_EQ(h.drives.Read(target), stored);

  const std::string sameSize(stored.size(), 'x');  // same size: reused without comparing
  h.drives.Write(target, sameSize);
  ASSERT_TRUE(extractEmbeddedSetup(h.host));
  EXPECT_EQ(h.drives.Read(target), sameSize);
}

TEST(ExtractEmbeddedSetup, FolderFailureIsReturned) {
  Harness h;
  h.host.embeddedSetup = "MZ";
  // A missing drive makes the folder step fail, and its mkdir error is passed through unchanged.
  h.host.tempDir = "Q:\\tmp";  // no such drive
  auto r = extractEmbeddedSetup(h.host);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("mkdir Q:\\")) << r.error().text();
}

// While an external copy exists, the stored installer is not extracted; once that copy is removed,
// the stored one is written to the temporary folder.
TEST(ResolveSetup, ExternalCopyWinsAndNothingIsExtracted) {
  Harness h;
  h.host.embeddedSetup = "MZ";
  h.drives.Write("C:\\app\\MicrosoftEdgeWebview2Setup.exe", "external");
  EXPECT_EQ(*resolveSetup(h.host), "C:\\app\\MicrosoftEdgeWebview2Setup.exe");
  EXPECT_FALSE(platform::Exists("C:\\tmp\\TarvexDownloader"));

  platform::Remove("C:\\app\\MicrosoftEdgeWebview2Setup.exe");
  EXPECT_EQ(*resolveSetup(h.host), "C:\\tmp\\TarvexDownloader\\MicrosoftEdgeWebview2Setup.exe");
}

// The expected texts are written out here, so any change to the shown wording fails the tests.
const std::string kAskInstall =
    "未检测到 Microsoft Edge WebView2 运行时，程序无法显示界面。\n\n是否现在安装 WebView2？（将运行内置的 "
    "MicrosoftEdgeWebview2Setup.exe）";
const std::string kAskTestMode =
    "【测试模式 TX_FORCE_NO_WEBVIEW2】模拟未安装 WebView2。\n\n是否运行内置的 MicrosoftEdgeWebview2Setup.exe？";
const std::string kCheckAndReopen =
    "若安装程序已结束，请确认 WebView2 安装成功后重新打开本程序。\n（测试模式请关闭 TX_FORCE_NO_WEBVIEW2 后再启动。）";
const std::string kInstalledReopen = "WebView2 已安装完成，请重新打开本程序。";

// Also checks that every box used the product caption, and returns only each box's text and flags.
std::vector<std::pair<std::string, unsigned>> Shown(const Harness& h) {
  std::vector<std::pair<std::string, unsigned>> out;
  for (const auto& b : h.boxes) {
    EXPECT_EQ(b.caption, "Tarvex 产品下载器");
    out.emplace_back(b.text, b.flags);
  }
  return out;
}
using Boxes = std::vector<std::pair<std::string, unsigned>>;

// A usable per-user version alone lets start-up continue without asking.
TEST(EnsureRuntime, InstalledContinuesWithoutAnyBox) {
  Harness h;
  h.reg.values[{Root::CurrentUser, kKeyUser}] = "120.0.2210.91";
  EXPECT_TRUE(EnsureRuntime(h.host));
  EXPECT_TRUE(h.boxes.empty());
  EXPECT_TRUE(h.ran.empty());
}

// Answering No shows only the question and never runs an installer.
TEST(EnsureRuntime, DeclinedStopsWithoutInstalling) {
  Harness h;
  h.answers = {kIDNo};
  EXPECT_FALSE(EnsureRuntime(h.host));
  EXPECT_EQ(Shown(h), (Boxes{{kAskInstall, 0x24}}));
  EXPECT_TRUE(h.ran.empty());
}

// The switch value is trimmed and case-folded, so Yes with spaces forces test mode despite an
// installed runtime.
TEST(EnsureRuntime, SwitchAsksInTestModeEvenWhenInstalled) {
  Harness h;
  h.reg.values[{Root::LocalMachine, kKeyWow}] = "120.0.2210.91";
  platform::Setenv(kForceSwitch, " Yes ");
  h.answers = {kIDNo};
  EXPECT_FALSE(EnsureRuntime(h.host));
  EXPECT_EQ(Shown(h), (Boxes{{kAskTestMode, 0x24}}));
}

// With no external copy and nothing stored, the extraction's failure text is appended to the
// prepare-failed message.
TEST(EnsureRuntime, NoInstallerToRun) {
  Harness h;
  h.answers = {kIDYes};
  EXPECT_FALSE(EnsureRuntime(h.host));
  EXPECT_EQ(Shown(h), (Boxes{{kAskInstall, 0x24},
                              {"无法准备 WebView2 安装程序：未嵌入 MicrosoftEdgeWebview2Setup.exe", 0x10}}));
  EXPECT_TRUE(h.ran.empty());
}

// Each outcome runs the installer found beside the executable exactly once and ends with a second
// box; start-up never continues, even after a good install.
TEST(EnsureRuntime, InstallerOutcomes) {
  struct Case {
    const char* name;
    bool forced;
    tx::Result<int> result;
    bool registersRuntime;
    std::string lastBox;
    unsigned lastFlags;
  };
  // A non-zero exit is shown as exit status N and a start failure with its own text, both with the
  // error icon.
  const std::vector<Case> cases = {
      {"installed afterwards", false, 0, true, kInstalledReopen, 0x40},
      {"still missing afterwards", false, 0, false, kCheckAndReopen, 0x40},
      {"test mode even when it registered", true, 0, true, kCheckAndReopen, 0x40},
      {"cancelled by the user", false, 1, false, "启动 WebView2 安装程序失败：exit status 1", 0x10},
      {"could not start", false, tx::Fail("fork/exec /x: permission denied"), false,
       "启动 WebView2 安装程序失败：fork/exec /x: permission denied", 0x10},
  };
  for (const auto& c : cases) {
    Harness h;
    if (c.forced) platform::Setenv(kForceSwitch, "1");
    h.drives.Write("C:\\app\\MicrosoftEdgeWebview2Setup.exe", "external");
    h.answers = {kIDYes};
    h.installerResult = c.result;
    if (c.registersRuntime) {
      // Registers a version under the native key as if the installer had done so, so the check
      // after it sees the runtime.
      h.afterInstall = [&h] { h.reg.values[{Root::LocalMachine, kKeyNative}] = "121.0.1.0"; };
    }
    EXPECT_FALSE(EnsureRuntime(h.host)) << c.name;
    EXPECT_EQ(h.ran, std::vector<std::string>{"C:\\app\\MicrosoftEdgeWebview2Setup.exe"}) << c.name;
    ASSERT_EQ(h.boxes.size(), 2u) << c.name;
    EXPECT_EQ(h.boxes[0].text, c.forced ? kAskTestMode : kAskInstall) << c.name;
    EXPECT_EQ(h.boxes[1].text, c.lastBox) << c.name;
    EXPECT_EQ(h.boxes[1].flags, c.lastFlags) << c.name;
    EXPECT_EQ(h.boxes[1].caption, "Tarvex 产品下载器") << c.name;
    // The external copy was used, so the temporary folder was never made.
    EXPECT_FALSE(platform::Exists("C:\\tmp\\TarvexDownloader")) << c.name;
  }
}

// The real runner: the file is executed directly, without arguments, and its exit
// code is what counts.
TEST(RunInstallerAndWait, ExecutesTheFileAndReportsItsExitCode) {
  // On Windows the branch returns early, so the shell-script half runs only on other systems.
  txtest::TempDrives t;
#ifdef _WIN32
  // Windows starts only programs (the build's stand-in here) and keeps the whole status.
  auto exe = platform::ReadFile(platform::ExecutableDir() + "\\tx_stand_in_exe.exe");
  ASSERT_TRUE(exe) << exe.error().text();
  t.Write("C:\\app\\cancel.exe", *exe);
  t.Write("C:\\app\\plain.exe", "not a program\n");
  // The program reads this variable and exits with it, so 1602 comes back whole; without the
  // variable the exit code is 0.
  platform::Setenv("TX_FAKE_SETUP_EXIT", "1602");
  auto cancelled = RunInstallerAndWait("C:\\app\\cancel.exe");
  platform::Unsetenv("TX_FAKE_SETUP_EXIT");
  EXPECT_EQ(cancelled.value_or(-1), 1602);
  EXPECT_EQ(RunInstallerAndWait("C:\\app\\cancel.exe").value_or(-1), 0);
  // A file that is not a program cannot be started, so the call gives an error rather than an exit
  // code.
  EXPECT_FALSE(RunInstallerAndWait("C:\\app\\plain.exe"));
  return;
#endif
  // ok.exe exits 0 only when it is given no arguments, so a 0 proves that none were passed.
  t.Write("C:\\app\\ok.exe", "#!/bin/sh\n[ $# -eq 0 ] && exit 0\nexit 9\n");
  t.Write("C:\\app\\cancel.exe", "#!/bin/sh\nexit 1602\n");
  t.Write("C:\\app\\plain.exe", "#!/bin/sh\nexit 0\n");
  ASSERT_TRUE(platform::Chmod("C:\\app\\ok.exe", 0755));
  ASSERT_TRUE(platform::Chmod("C:\\app\\cancel.exe", 0755));

  EXPECT_EQ(*RunInstallerAndWait("C:\\app\\ok.exe"), 0);
  // A POSIX exit status keeps only the low eight bits: 1602 & 0xff is 66.
  EXPECT_EQ(*RunInstallerAndWait("C:\\app\\cancel.exe"), 1602 & 0xff);
  // plain.exe was never made executable, so starting it fails with permission denied.
  auto notExecutable = RunInstallerAndWait("C:\\app\\plain.exe");
  ASSERT_FALSE(notExecutable);
  EXPECT_NE(notExecutable.error().text().find("permission denied"), std::string::npos)
      << notExecutable.error().text();
}

}  // namespace
}  // namespace webview2
