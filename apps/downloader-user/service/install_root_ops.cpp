// The install root: its default, setting (create, remember, new log), validation for
// the page and the folder dialog.
#include <string>

#include "base/text.h"
#include "installroot/default_root.h"
#include "installroot/prefs.h"
#include "internal/applog/applog.h"
#include "internal/pathok/pathok.h"
#include "platform/platform.h"
#include "service/dispatch.h"
#include "service/downloader_service.h"
#include "winpath/winpath.h"

namespace service {

tx::Result<std::string> DownloaderService::DefaultInstallRoot() { return installroot::preferredWindowsInstallRoot(); }

tx::Status DownloaderService::SetInstallRoot(const std::string& path) {
  // Same normalisation as the other two entry points: trim, then Clean, so " D:/Tarvex/ " becomes
  // "D:\Tarvex".
  const std::string clean = winpath::Clean(tx::TrimSpace(path));
  // Validation comes before MkdirAll, so a rejected path creates nothing on disk.
  if (auto st = pathok::ValidateInstallRoot(clean); !st) return st;
  if (auto st = platform::MkdirAll(clean); !st) {
    return tx::Fail(tx::Error::Wrap(
        "无法创建安装目录：" + st.error().text() + "（请换有权限的英文路径，如 D:\\Tarvex）", st.error()));
  }
  // The root is stored and saved to prefs only once the folder exists, so a failed mkdir keeps the
  // previous root.
  installRoot_.store(clean);
  installroot::saveInstallRootPrefs(clean);
  // The log opens after the root and prefs are saved, so this error comes back with the new root
  // already stored.
  if (auto st = applog::Init(clean); !st) return tx::Fail(tx::Error::Prefix("无法创建日志目录：", st.error()));
  applog::Infof("install root = {}", clean);
  return {};
}

// Only reports, never creating anything. "ok" follows validation, "message" is the fixed success
// text or the error's text, and "path" is the cleaned form.
nlohmann::json DownloaderService::ValidateInstallRoot(const std::string& path) {
  const std::string clean = winpath::Clean(tx::TrimSpace(path));
  auto st = pathok::ValidateInstallRoot(clean);
  return nlohmann::json{
      {"ok", st.has_value()},
      {"message", st ? std::string("路径可用（仅英文、数字、下划线、短横线与点）") : st.error().text()},
      {"path", clean},
  };
}

// The start folder falls back from the argument to the stored root to the preferred default.
// existingDirOrFallback then turns it into an existing folder for the dialog.
tx::Result<std::string> DownloaderService::SelectInstallDirectory(const std::string& currentPath) {
  if (!app_) return tx::Fail("应用未就绪");
  std::string start = tx::TrimSpace(currentPath);
  if (start.empty()) start = installRoot_.load();
  if (start.empty()) start = installroot::preferredWindowsInstallRoot();
  DialogOptions opts;
  opts.title = "选择安装目录";
  opts.defaultDirectory = installroot::existingDirOrFallback(start);
  opts.canCreateDirectories = true;
  auto answer = app_->OpenDirectoryDialog(opts);
  if (!answer) return tx::Fail(answer.error());
  const std::string trimmed = tx::TrimSpace(*answer);
  // An empty answer is a cancel: an empty string comes back and the root is unchanged.
  if (trimmed.empty()) return std::string();
  const std::string clean = winpath::Clean(trimmed);
  // A rejected or uncreatable choice returns SetInstallRoot's error and keeps the old root.
  if (auto st = SetInstallRoot(clean); !st) return tx::Fail(st.error());
  return clean;
}

std::string DownloaderService::GetInstallRoot() { return installRoot_.load(); }

std::string DownloaderService::GetLogDir() { return applog::Dir(); }

// Binds each name the page calls to its member function.
void RegisterInstallRootOps(OpTable& t) {
  Bind(t, "DefaultInstallRoot", &DownloaderService::DefaultInstallRoot);
  Bind(t, "SetInstallRoot", &DownloaderService::SetInstallRoot);
  Bind(t, "ValidateInstallRoot", &DownloaderService::ValidateInstallRoot);
  Bind(t, "SelectInstallDirectory", &DownloaderService::SelectInstallDirectory);
  Bind(t, "GetInstallRoot", &DownloaderService::GetInstallRoot);
  Bind(t, "GetLogDir", &DownloaderService::GetLogDir);
}

}  // namespace service
