// AppInfo and the window, tray and close-request operations. Window work is the
// host's (AppRuntime); each operation does nothing while no host is attached or the
// host has no window (or tray).
#include "manifest/manifest.h"
#include "service/dispatch.h"
#include "service/downloader_service.h"

namespace service {

std::map<std::string, std::string> DownloaderService::AppInfo() {
  std::string docs = settings.docsBase;
  if (ManifestPtr m = current.load(); m && !m->DocsBase.empty()) docs = m->DocsBase;
  return {
      {"name", kAppName},
      {"os", "windows"},
      {"arch", "amd64"},
      {"description", kAppDescription},
      {"docs_base", docs},
      {"manifest_url", settings.manifestURL},
      {"version", kAppVersion},
      {"manifest_from", manifestSource.load()},
      {"install_root", installRoot.load()},
  };
}

void DownloaderService::MinimizeWindow() {
  if (app && app->HasWindow()) app->MinimizeWindow();
}

void DownloaderService::ToggleMaximizeWindow() {
  if (app && app->HasWindow()) app->ToggleMaximizeWindow();
}

bool DownloaderService::IsWindowMaximized() { return app && app->HasWindow() && app->IsWindowMaximized(); }

void DownloaderService::ShowWindow() {
  if (app && app->HasWindow()) app->ShowWindow();
}

void DownloaderService::HideToTray() {
  if (app && app->HasWindow()) app->HideWindow();
}

void DownloaderService::QuitApp() {
  if (allowQuit) allowQuit->store(true);
  if (app) app->Quit();
}

void DownloaderService::RequestClosePrompt() {
  if (app) app->Emit("app:close-request", "close");
}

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
