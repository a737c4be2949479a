// AppInfo and the window, tray and close-request operations. Window work is the
// host's (AppRuntime); each operation does nothing while no host is attached or the
// host has no window (or tray).
#include "manifest/manifest.h"
#include "service/dispatch.h"
#include "service/downloader_service.h"

namespace service {

// Builds the answer fresh on each call. `manifest_from` and `install_root` are read from their
// atomic texts, so a concurrent load or root change shows up either wholly or not at all.
std::map<std::string, std::string> DownloaderService::AppInfo() {
  std::string docs = settings_.docsBase;
  // Only reads a catalogue that is already published and never triggers a load. The catalogue's
  // `DocsBase` wins only when it is non-empty; otherwise the settings value stays, which is why
  // the test sees the settings URL before anything is loaded.
  if (ManifestPtr m = current_.load(); m && !m->DocsBase.empty()) docs = m->DocsBase;
  return {
      {"name", kAppName},
      {"os", "windows"},
      {"arch", "amd64"},
      {"description", kAppDescription},
      {"docs_base", docs},
      {"manifest_url", settings_.manifestURL},
      {"version", kAppVersion},
      {"manifest_from", manifestSource_.load()},
      {"install_root", installRoot_.load()},
  };
}

void DownloaderService::MinimizeWindow() {
  if (app_ && app_->HasWindow()) app_->MinimizeWindow();
}

void DownloaderService::ToggleMaximizeWindow() {
  if (app_ && app_->HasWindow()) app_->ToggleMaximizeWindow();
}

// The checks short-circuit, so with no host or no window the answer is false and the host is never
// asked.
bool DownloaderService::IsWindowMaximized() { return app_ && app_->HasWindow() && app_->IsWindowMaximized(); }

void DownloaderService::ShowWindow() {
  if (app_ && app_->HasWindow()) app_->ShowWindow();
}

void DownloaderService::HideToTray() {
  if (app_ && app_->HasWindow()) app_->HideWindow();
}

void DownloaderService::QuitApp() {
  // The flag is set before the host's `Quit` runs, so it already reads true once quitting starts.
  // Unlike the window operations, this does not require a window.
  if (allowQuit_) allowQuit_->store(true);
  if (app_) app_->Quit();
}

void DownloaderService::RequestClosePrompt() {
  // Only emits a page event, with payload "close", so it needs a host but not a window.
  if (app_) app_->Emit("app:close-request", "close");
}

// The string keys are the names callers dispatch on through the `OpTable`. They are separate from
// the C++ method names, so renaming a method does not change what callers must send.
void RegisterAppOps(OpTable& t) {
  Bind(t, "AppInfo", &DownloaderService::AppInfo);
  Bind(t, "MinimizeWindow", &DownloaderService::MinimizeWindow);
  Bind(t, "ToggleMaximizeWindow", &DownloaderService::ToggleMaximizeWindow);
  Bind(t, "IsWindowMaximized", &DownloaderService::IsWindowMaximized);
  Bind(t, "ShowWindow", &DownloaderService::ShowWindow);
  Bind(t, "HideToTray", &DownloaderService::HideToTray);
  Bind(t, "QuitApp", &DownloaderService::QuitApp);
  Bind(t, "RequestClosePrompt", &DownloaderService::RequestClosePrompt);
}

}  // namespace service
