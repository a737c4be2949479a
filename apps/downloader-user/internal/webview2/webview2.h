// Makes sure the web runtime that renders the launcher's page is present before any
// window exists, and offers to run the runtime's bootstrap installer when it is not.
//
// Everything that touches the outside world goes through Host, so tests can script the
// registry, the message boxes and the installer. EnsureRuntime runs once, on the
// thread that later runs the user interface, before any window, tray icon or log
// exists; it writes nothing but the extracted installer. Failures never escape: each
// ends in a message box and a false answer.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "internal/webview2/registry.h"

namespace webview2 {

inline constexpr const char* kCaption = "Tarvex 产品下载器";
inline constexpr const char* kSetupName = "MicrosoftEdgeWebview2Setup.exe";
inline constexpr const char* kForceSwitch = "TX_FORCE_NO_WEBVIEW2";

// Message box button and icon sets (the Win32 flag values) and the answer for Yes.
inline constexpr unsigned kYesNoQuestion = 0x24;  // Yes and No, question-mark icon
inline constexpr unsigned kOkError = 0x10;        // OK, error icon
inline constexpr unsigned kOkInformation = 0x40;  // OK, information icon
inline constexpr int kIDOk = 1;
inline constexpr int kIDYes = 6;
inline constexpr int kIDNo = 7;

struct RuntimeKey {
  Root root;
  const char* path;
};
// Where the runtime registers its version, in the order they are tried.
inline constexpr std::array<RuntimeKey, 3> kRuntimeKeys{{
    {Root::LocalMachine,
     "SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
    {Root::LocalMachine, "SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
    {Root::CurrentUser, "Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
}};

// Shows a modal message box with no owner window; returns the pressed button's code
// (kIDYes, kIDNo, kIDOk).
using MessageBoxFn = std::function<int(std::string_view caption, std::string_view text, unsigned flags)>;
// Starts the installer at a Windows-form path with no arguments and waits for it;
// returns its exit code, or an error when it could not be started.
using InstallerRunner = std::function<tx::Result<int>(const std::string& path)>;

struct Host {
  const Registry* registry = nullptr;  // not owned; must outlive the calls
  MessageBoxFn showMessageBox;
  InstallerRunner runInstaller;
  std::string_view embeddedSetup;      // the installer stored in the program; empty when none
  std::optional<std::string> exeDir;   // folder of the running executable (Windows form)
  std::optional<std::string> workDir;  // current working folder (Windows form)
  std::string tempDir;                 // the system's temporary folder (Windows form)
};

// The real host: the folders from the platform layer, the stored installer, and the
// installer run through the platform layer. `registry` and `box` come from the caller
// (the shell owns the message boxes; the registry depends on the platform).
Host DefaultHost(const Registry& registry, MessageBoxFn box);

// The installer stored in this program. None is stored in this build, so it is empty.
std::string_view EmbeddedSetup();

// Runs the installer through the platform layer and waits for it.
tx::Result<int> RunInstallerAndWait(const std::string& path);

// True when start-up may continue; false when the program must end now.
bool EnsureRuntime(const Host& h);

// ---- the steps, exposed for tests ----

// True when the variable's value, lower-cased and trimmed, is "1", "true", "yes" or "on".
bool envTruthy(std::string_view name);
bool installed(const Host& h);
// The usable "pv" value of the key: non-empty and not "0.0.0.0"; else "".
std::string readPV(const Host& h, Root root, std::string_view keyPath);
// A path to an installer that exists: one found outside the program, else the stored one.
tx::Result<std::string> resolveSetup(const Host& h);
// The installer beside the executable, else in the working folder; "" when neither is a file.
std::string findExternalSetup(const Host& h);
// Writes the stored installer to <temp>\TarvexDownloader unless a file of its size is there.
tx::Result<std::string> extractEmbeddedSetup(const Host& h);
int messageBox(const Host& h, std::string_view text, unsigned flags);

}  // namespace webview2
