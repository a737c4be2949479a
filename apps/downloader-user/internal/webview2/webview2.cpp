/*
 * Decides at start-up whether the web runtime is present and, if it is not, walks the user through
 * running its bootstrap installer. EnsureRuntime reads the version keys through Host's registry
 * and asks before doing anything. It then takes an installer beside the program or in the working
 * folder, else extracts the stored one to the temporary folder, runs it and reports the outcome in
 * a message box. Every outside effect goes through Host, so its registry, callbacks and folders
 * must be set before EnsureRuntime is called.
 */
#include "internal/webview2/webview2.h"

#include "base/text.h"
#include "platform/platform.h"
#include "winpath/winpath.h"

namespace webview2 {

namespace {

constexpr const char* kAskTestMode =
    "【测试模式 TX_FORCE_NO_WEBVIEW2】模拟未安装 WebView2。\n\n是否运行内置的 MicrosoftEdgeWebview2Setup.exe？";
constexpr const char* kAskInstall =
    "未检测到 Microsoft Edge WebView2 运行时，程序无法显示界面。\n\n是否现在安装 WebView2？（将运行内置的 "
    "MicrosoftEdgeWebview2Setup.exe）";
constexpr const char* kPrepareFailed = "无法准备 WebView2 安装程序：";
constexpr const char* kStartFailed = "启动 WebView2 安装程序失败：";
constexpr const char* kCheckAndReopen =
    "若安装程序已结束，请确认 WebView2 安装成功后重新打开本程序。\n（测试模式请关闭 TX_FORCE_NO_WEBVIEW2 后再启动。）";
constexpr const char* kInstalledReopen = "WebView2 已安装完成，请重新打开本程序。";
constexpr const char* kExtractFolder = "TarvexDownloader";

}  // namespace

std::string_view EmbeddedSetup() {
  // The bootstrap installer is a Windows program; this build stores none, so the
  // extraction step reports that it is missing.
  return {};
}

// Converts the Windows-form path to the host's own form before running it; a failed conversion is
// returned as the error.
tx::Result<int> RunInstallerAndWait(const std::string& path) {
  auto host = platform::HostPath(path);
  if (!host) return tx::Fail(host.error());
  return platform::RunAndWait(*host, {});
}

// The folders are read once, when the host is built, so later changes to the working folder are
// not seen.
Host DefaultHost(const Registry& registry, MessageBoxFn box) {
  Host h;
  h.registry = &registry;
  h.showMessageBox = std::move(box);
  h.runInstaller = RunInstallerAndWait;
  h.embeddedSetup = EmbeddedSetup();
  h.exeDir = platform::ExecutableDir();
  h.workDir = platform::WorkingDir();
  h.tempDir = platform::TempDir();
  return h;
}

// An unset variable reads as empty and so counts as false.
bool envTruthy(std::string_view name) {
  const std::string v = tx::ToLowerASCII(tx::TrimSpace(platform::Getenv(name).value_or("")));
  return v == "1" || v == "true" || v == "yes" || v == "on";
}

std::string readPV(const Host& h, Root root, std::string_view keyPath) {
  auto v = h.registry->ReadString(root, keyPath, "pv");
  if (!v || v->empty() || *v == "0.0.0.0") return "";
  return *v;
}

// Stops at the first key with a usable version, so later keys are not read.
bool installed(const Host& h) {
  for (const auto& k : kRuntimeKeys) {
    if (!readPV(h, k.root, k.path).empty()) return true;
  }
  return false;
}

std::string findExternalSetup(const Host& h) {
  // exeDir is tried first, so a copy beside the executable wins over one in the working folder; an
  // unknown or empty folder is skipped.
  for (const auto& dir : {h.exeDir, h.workDir}) {
    if (!dir || dir->empty()) continue;
    const std::string cand = winpath::Join({*dir, kSetupName});
    if (platform::FileExists(cand)) return cand;
  }
  return "";
}

tx::Result<std::string> extractEmbeddedSetup(const Host& h) {
  // Fails before creating any folder when nothing is stored.
  if (h.embeddedSetup.empty()) return tx::Fail(std::string("未嵌入 ") + kSetupName);
  const std::string dir = winpath::Join({h.tempDir, kExtractFolder});
  if (auto st = platform::MkdirAll(dir); !st) return tx::Fail(st.error());
  const std::string target = winpath::Join({dir, kSetupName});
  auto size = platform::FileSize(target);
  // A file of the right size is taken to be an earlier extraction and reused as it is.
  if (!size || *size != static_cast<int64_t>(h.embeddedSetup.size())) {
    if (auto st = platform::WriteFile(target, h.embeddedSetup, 0644); !st) return tx::Fail(st.error());
  }
  return target;
}

tx::Result<std::string> resolveSetup(const Host& h) {
  // When an external copy is found, nothing is extracted.
  if (std::string p = findExternalSetup(h); !p.empty()) return p;
  return extractEmbeddedSetup(h);
}

int messageBox(const Host& h, std::string_view text, unsigned flags) {
  return h.showMessageBox(kCaption, text, flags);
}

bool EnsureRuntime(const Host& h) {
  // The switch skips the registry check entirely, so test mode asks even on a machine that has the
  // runtime.
  const bool forced = envTruthy(kForceSwitch);
  if (!forced && installed(h)) return true;

  // Any answer other than Yes, including 0 from a box that could not be shown, ends start-up.
  if (messageBox(h, forced ? kAskTestMode : kAskInstall, kYesNoQuestion) != kIDYes) return false;

  auto setup = resolveSetup(h);
  if (!setup) {
    messageBox(h, kPrepareFailed + setup.error().text(), kOkError);
    return false;
  }

  auto code = h.runInstaller(*setup);
  // A non-zero exit counts as failure even when the installer did register the runtime, since the
  // registry is not checked on this path.
  if (!code || *code != 0) {
    // The same text the exit of a failed child process has elsewhere in the program.
    const std::string why = code ? "exit status " + std::to_string(*code) : code.error().text();
    messageBox(h, kStartFailed + why, kOkError);
    return false;
  }

  // In test mode the registry answer is not trusted, so the user is asked to check rather than
  // told that the install worked.
  if (forced || !installed(h)) {
    messageBox(h, kCheckAndReopen, kOkInformation);
  } else {
    messageBox(h, kInstalledReopen, kOkInformation);
  }
  // Even after a successful install the user starts the program again.
  return false;
}

}  // namespace webview2
